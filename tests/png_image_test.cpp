/*
 * Tests the indexed (palette) PNG reader and writer against files built here from zlib alone.
 * MakePng, AppendPass and AppendChunk encode every palette bit depth, plain or Adam7-interlaced,
 * as well as the non-palette colour types. Chunks splits the writer's output back into chunks so
 * each one can be checked. Round trips go through EncodeIndexedPng and ReadIndexedPng, both in
 * memory and through TempFile paths. Refusals are caught by RefusalOf, which checks that messages
 * begin with the given name. Robustness tests truncate or randomly damage files, and FixChecksums
 * re-seals CRCs so that the damage reaches the checks past them.
 */
#include "tools/codec/png_image.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace gp58::tools {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Colour type codes as IHDR stores them; Channels turns each into a count of samples per pixel.
constexpr uint8_t kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;

// --- A small PNG encoder of its own, independent of libpng, for files of
// every bit depth, colour type and interlacing --------------------------------

void AppendBe32(Bytes& out, uint32_t v) {
  // Big-endian, most significant byte first: 33 becomes 00 00 00 21.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A chunk is length, type, data, then a CRC that covers the type and the data but not the length.
void AppendChunk(Bytes& png, std::string_view type, const Bytes& data) {
  AppendBe32(png, static_cast<uint32_t>(data.size()));
  // start marks where the type begins, so the CRC below leaves out the four length bytes.
  const size_t start = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  // crc32 started from 0 is zlib's CRC-32, the checksum PNG uses.
  AppendBe32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// Defaults describe a 1 x 1, 8-bit, non-interlaced palette picture; tests overwrite the fields
// they need.
struct PngFixture {
  uint32_t width = 1, height = 1;
  uint8_t bitDepth = 8;
  uint8_t colourType = kPalette;
  bool interlaced = false;
  Bytes samples;  // width x height x channels values, each below 2^bitDepth
  Bytes palette;  // PLTE content, 3 bytes an entry; none when empty
  Bytes transparency;  // tRNS content; none when empty
};

// Palette and greyscale both fall to the default of one sample per pixel.
int Channels(uint8_t colourType) {
  switch (colourType) {
    case kRgb: return 3;
    case kGreyAlpha: return 2;
    case kRgba: return 4;
    default: return 1;
  }
}

// One pass (or the whole picture): rows of filter type 0 and packed samples.
void AppendPass(const PngFixture& fixture, uint32_t x0, uint32_t y0, uint32_t dx, uint32_t dy, Bytes& raw) {
  // A pass with no columns or rows adds nothing, not even filter bytes. For example, a
  // 4-pixel-wide picture has no pixels in the pass that starts at x0 = 4.
  if (x0 >= fixture.width || y0 >= fixture.height) return;
  const size_t channels = static_cast<size_t>(Channels(fixture.colourType));
  for (uint32_t y = y0; y < fixture.height; y += dy) {
    // Filter type 0 (None), so the row's bytes are the packed samples unchanged.
    raw.push_back(0);
    // Declared per row, so packing restarts at each row; bits collects samples most significant
    // first, and used counts the bits held.
    unsigned bits = 0, used = 0;
    for (uint32_t x = x0; x < fixture.width; x += dx) {
      for (size_t c = 0; c < channels; ++c) {
        // Samples are always looked up at full-picture coordinates; the pass only chooses which
        // ones.
        const uint8_t sample = fixture.samples[(size_t{y} * fixture.width + x) * channels + c];
        if (fixture.bitDepth == 8) {
          raw.push_back(sample);
          continue;
        }
        // At depth 2, the samples 1, 2, 3, 0 pack as 01 10 11 00, which is 0x6C.
        bits = bits << fixture.bitDepth | sample;
        used += fixture.bitDepth;
        // Depths 1, 2 and 4 divide 8, so used reaches exactly 8 and never passes it.
        if (used == 8) {
          raw.push_back(static_cast<uint8_t>(bits));
          bits = used = 0;
        }
      }
    }
    // A partial last byte is padded with zero bits on the right. At depth 4 and width 13, a row
    // holds 6 full bytes and then one byte whose low nibble is 0.
    if (used > 0) raw.push_back(static_cast<uint8_t>(bits << (8 - used)));
  }
}

Bytes MakePng(const PngFixture& fixture) {
  Bytes raw;
  if (fixture.interlaced) {
    // Each entry is x0, y0, dx, dy for one Adam7 pass, in pass order.
    static const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) AppendPass(fixture, p[0], p[1], p[2], p[3], raw);
  } else {
    AppendPass(fixture, 0, 0, 1, 1, raw);
  }
  // compressBound gives the worst-case size; compress then lowers packedSize to the real length.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedSize);
  EXPECT_EQ(compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  packed.resize(packedSize);

  // The eight-byte PNG signature.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  AppendBe32(ihdr, fixture.width);
  AppendBe32(ihdr, fixture.height);
  // Compression method 0 and filter method 0, then the interlace flag.
  ihdr.insert(ihdr.end(), {fixture.bitDepth, fixture.colourType, 0, 0, static_cast<uint8_t>(fixture.interlaced ? 1 : 0)});
  AppendChunk(png, "IHDR", ihdr);
  // PLTE comes before tRNS, and both come before IDAT, in the order PNG needs.
  if (!fixture.palette.empty()) AppendChunk(png, "PLTE", fixture.palette);
  if (!fixture.transparency.empty()) AppendChunk(png, "tRNS", fixture.transparency);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  return png;
}

// A palette picture of random indexes below `colours`.
PngFixture PalettePng(uint32_t width, uint32_t height, uint8_t bitDepth, int colours, bool interlaced, unsigned seed) {
  // The seed makes every fixture reproducible.
  std::mt19937 random(seed);
  PngFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.bitDepth = bitDepth;
  fixture.interlaced = interlaced;
  fixture.samples.resize(size_t{width} * height);
  // colours must be at least 1, or the modulo divides by zero; with colours up to 2^bitDepth every
  // index fits the depth.
  for (uint8_t& v : fixture.samples) v = static_cast<uint8_t>(random() % static_cast<unsigned>(colours));
  fixture.palette.resize(static_cast<size_t>(colours) * 3);
  for (uint8_t& v : fixture.palette) v = static_cast<uint8_t>(random());
  return fixture;
}

// One chunk with its length and CRC stripped off.
struct ChunkView {
  std::string type;
  Bytes data;
};

// The chunks of a PNG, checking the signature and every length.
std::vector<ChunkView> Chunks(const Bytes& png) {
  std::vector<ChunkView> chunks;
  EXPECT_GE(png.size(), 8u);
  size_t at = 8;
  // 12 bytes are the length, type and CRC around the data; parsing stops once fewer remain.
  while (at + 12 <= png.size()) {
    const uint32_t length = uint32_t{png[at]} << 24 | uint32_t{png[at + 1]} << 16 | uint32_t{png[at + 2]} << 8 | png[at + 3];
    // A length that runs past the end stops the walk, and the check below then fails because at
    // stays short of the size. CRCs are not checked here.
    if (at + 12 + length > png.size()) break;
    chunks.push_back({std::string(png.begin() + static_cast<ptrdiff_t>(at + 4), png.begin() + static_cast<ptrdiff_t>(at + 8)),
                      Bytes(png.begin() + static_cast<ptrdiff_t>(at + 8),
                            png.begin() + static_cast<ptrdiff_t>(at + 8 + length))});
    at += 12 + length;
  }
  // Trailing bytes or a cut-off chunk leave at short of the end and fail this.
  EXPECT_EQ(at, png.size());
  return chunks;
}

IndexedImage Picture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  IndexedImage image = MakeIndexedImage(width, height);
  for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(random());
  for (uint8_t& v : image.palette) v = static_cast<uint8_t>(random());
  return image;
}

// Each field is compared on its own, so a failure names the field that differs.
void ExpectSameImage(const IndexedImage& actual, const IndexedImage& expected) {
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.pixels, expected.pixels);
  EXPECT_EQ(actual.palette, expected.palette);
}

// A file name of its own in the temporary folder (the process and the test
// in its name, so that concurrent runs do not meet), removed afterwards.
class TempFile {
 public:
  // Only the path is made here; no file is created.
  explicit TempFile(std::string_view name) : path_(fs::path(::testing::TempDir()) / UniqueName(name)) {}
  ~TempFile() {
    std::error_code ignored;
    // The error_code overload keeps a file that was never written from throwing out of the
    // destructor.
    fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  static std::string UniqueName(std::string_view name) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // current_test_info needs a running test, so a TempFile must be made inside a test body.
    std::string unique = "gp58-" + std::to_string(getpid()) + "-" + test->test_suite_name() + "-" + test->name() + "-";
    unique += name;
    for (char& c : unique) {
      // Parameterised suite and test names contain '/', which would otherwise add folders to the
      // path.
      if (c == '/') c = '_';
    }
    return unique;
  }

  fs::path path_;
};

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // An ASSERT in a void helper only returns from WriteFile; the calling test goes on.
  ASSERT_TRUE(out.good());
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `read` and returns the PngError message, or fails the test.
template <typename Read>
std::string RefusalOf(Read read) {
  try {
    read();
  } catch (const PngError& error) {
    // Any other exception type passes through and fails the test.
    return error.what();
  }
  // Returning an empty string also makes the callers' starts-with and find checks fail.
  ADD_FAILURE() << "read without error";
  return {};
}

// --- Writing --------------------------------------------------------------------

TEST(IndexedPngWriter, WritesAn8BitPaletteImageWithAll256Entries) {
  // 33 x 7 is 231 pixels, with an odd width.
  const IndexedImage image = Picture(33, 7, 1);
  const std::vector<ChunkView> chunks = Chunks(EncodeIndexedPng(image));
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  Bytes ihdr;
  AppendBe32(ihdr, 33);
  AppendBe32(ihdr, 7);
  ihdr.insert(ihdr.end(), {8, kPalette, 0, 0, 0});  // 8 bits, palette, not interlaced
  EXPECT_EQ(chunks.front().data, ihdr);
  EXPECT_EQ(chunks.back().type, "IEND");

  int palettes = 0;
  for (const ChunkView& chunk : chunks) {
    // The writer never writes transparency.
    EXPECT_NE(chunk.type, "tRNS");
    if (chunk.type != "PLTE") continue;
    ++palettes;
    // PLTE carries all 768 bytes, that is 256 entries, whatever indexes the pixels use.
    EXPECT_EQ(chunk.data, Bytes(image.palette.begin(), image.palette.end()));
  }
  EXPECT_EQ(palettes, 1);
}

TEST(IndexedPngWriter, RefusesPicturesItCannotDescribe) {
  IndexedImage mismatch = Picture(4, 4, 2);
  // One pixel fewer than width x height.
  mismatch.pixels.pop_back();
  for (const IndexedImage& image : {MakeIndexedImage(0, 1), MakeIndexedImage(1, 0), MakeIndexedImage(kPngMaxSide + 1, 1),
                                    mismatch}) {
    SCOPED_TRACE(std::to_string(image.width) + " x " + std::to_string(image.height));
    EXPECT_THROW(EncodeIndexedPng(image), std::invalid_argument);
  }
}

TEST(IndexedPngWriter, ReportsAFileItCannotCreate) {
  // The parent folder does not exist, so the file cannot be created.
  const fs::path path = fs::path(::testing::TempDir()) / "no-such-folder" / "picture.png";
  const std::string message = RefusalOf([&] { WriteIndexedPng(Picture(2, 2, 3), path); });
  // The message must name the path.
  EXPECT_NE(message.find(path.string()), std::string::npos) << message;
}

// --- Round trips --------------------------------------------------------------------

class IndexedPngRoundTrip : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(IndexedPngRoundTrip, InMemoryAndThroughAFile) {
  const auto [width, height] = GetParam();
  // The seed comes from the size, so each instance draws different pixels.
  IndexedImage image = Picture(width, height, static_cast<unsigned>(width * 7 + height));
  // Only sizes of at least 256 pixels (every size here except 1 x 1) get all 256 indexes written.
  if (image.pixels.size() >= 256) {
    for (size_t i = 0; i < 256; ++i) image.pixels[i] = static_cast<uint8_t>(i);  // every index
  }
  ExpectSameImage(ReadIndexedPng(EncodeIndexedPng(image)), image);

  TempFile file("picture.png");
  WriteIndexedPng(image, file.path());
  // The file must hold exactly the bytes of the in-memory encoding.
  EXPECT_EQ(ReadFile(file.path()), EncodeIndexedPng(image));
  ExpectSameImage(ReadIndexedPng(file.path()), image);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IndexedPngRoundTrip,
                         ::testing::Values(std::pair{1, 1}, std::pair{16, 16}, std::pair{3, 97},
                                           std::pair{640, 480}, std::pair{315, 188}));

// --- Reading other encoders' files ------------------------------------------------

struct DepthCase {
  uint8_t bitDepth;
  bool interlaced;
};

// Lets gtest print a DepthCase readably in failure output.
void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << int{c.bitDepth} << " bits" << (c.interlaced ? ", interlaced" : "");
}

class IndexedPngDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(IndexedPngDepths, EveryPaletteBitDepthGivesOneIndexPerPixel) {
  const auto [depth, interlaced] = GetParam();
  // Depth 1 gives 2 colours; depth 8 gives 256, the cap.
  const int colours = std::min(1 << depth, 256);
  // Odd sizes: packed rows end in a partial byte, and some passes are narrow.
  const PngFixture fixture = PalettePng(13, 9, depth, colours, interlaced, depth * 10u + interlaced);
  // "fixture" is the name the reader puts in any message.
  const IndexedImage image = ReadIndexedPng(MakePng(fixture), "fixture");
  EXPECT_EQ(image.width, 13);
  EXPECT_EQ(image.height, 9);
  EXPECT_EQ(image.pixels, fixture.samples);
  // The reader's palette always has 768 bytes; entries the file lacks stay zero.
  std::array<uint8_t, 768> palette{};
  std::copy(fixture.palette.begin(), fixture.palette.end(), palette.begin());
  EXPECT_EQ(image.palette, palette);
}

INSTANTIATE_TEST_SUITE_P(Depths, IndexedPngDepths,
                         ::testing::Values(DepthCase{1, false}, DepthCase{2, false}, DepthCase{4, false},
                                           DepthCase{8, false}, DepthCase{1, true}, DepthCase{2, true},
                                           DepthCase{4, true}, DepthCase{8, true}),
                         [](const auto& info) {
                           // Gives names such as "4BitInterlaced".
                           return std::to_string(info.param.bitDepth) + (info.param.interlaced ? "BitInterlaced" : "Bit");
                         });

TEST(IndexedPngReader, ShortPaletteLeavesTheRestBlackAndTransparencyIsIgnored) {
  PngFixture fixture = PalettePng(5, 4, 8, 3, false, 4);
  fixture.samples[7] = 200;  // beyond the palette: kept as it is, shown black
  // Two tRNS entries, which the reader must ignore.
  fixture.transparency = {0, 128};
  const IndexedImage image = ReadIndexedPng(MakePng(fixture));
  EXPECT_EQ(image.pixels, fixture.samples);
  std::array<uint8_t, 768> palette{};
  std::copy(fixture.palette.begin(), fixture.palette.end(), palette.begin());
  EXPECT_EQ(image.palette, palette);
}

// --- Refusals ---------------------------------------------------------------------

TEST(IndexedPngReader, RefusesPicturesWithoutAPalette) {
  struct Case {
    uint8_t colourType;
    std::string kind;
  };
  for (const Case& c : {Case{kGrey, "greyscale"}, Case{kGreyAlpha, "greyscale with alpha"},
                        Case{kRgb, "truecolour"}, Case{kRgba, "truecolour with alpha"}}) {
    SCOPED_TRACE(c.kind);
    PngFixture fixture;
    fixture.width = 3;
    fixture.height = 2;
    fixture.colourType = c.colourType;
    // 3 x 2 pixels times the samples per pixel, all 0x40, with no palette.
    fixture.samples.assign(6u * static_cast<size_t>(Channels(c.colourType)), 0x40);
    const std::string message = RefusalOf([&] { ReadIndexedPng(MakePng(fixture), "cover.png"); });
    // rfind(prefix, 0) == 0 is a starts-with test.
    EXPECT_EQ(message.rfind("cover.png: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.kind), std::string::npos) << message;
    EXPECT_NE(message.find("palette"), std::string::npos) << message;
  }
}

TEST(IndexedPngReader, MessagesNameTheFile) {
  PngFixture rgb;
  rgb.width = rgb.height = 2;
  rgb.colourType = kRgb;
  // 2 x 2 pixels times 3 samples each.
  rgb.samples.assign(12, 7);
  TempFile truecolour("truecolour.png");
  WriteFile(truecolour.path(), MakePng(rgb));
  TempFile text("notes.png");
  // Plain text with no PNG signature.
  WriteFile(text.path(), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  // Never written, so opening it fails.
  TempFile missing("missing.png");

  struct Case {
    // Held by reference; the TempFiles outlive the loop.
    const TempFile& file;
    std::string says;
  };
  for (const Case& c : {Case{truecolour, "truecolour"}, Case{text, "not a PNG"}, Case{missing, "cannot open"}}) {
    SCOPED_TRACE(c.file.path().string());
    const std::string message = RefusalOf([&] { ReadIndexedPng(c.file.path()); });
    EXPECT_EQ(message.rfind(c.file.path().string() + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

TEST(IndexedPngReader, RefusesDamagedAndOversizedFiles) {
  const Bytes good = MakePng(PalettePng(6, 6, 8, 16, false, 5));
  // Checks the undamaged file reads, so each case below fails only because of its damage.
  ASSERT_NO_THROW(ReadIndexedPng(good));
  Bytes badCrc = good;
  // With 16 entries, PLTE data is 48 bytes and starts at 33 + 8, so this offset flips the first
  // byte of PLTE's stored CRC.
  badCrc[33 + 8 + 48] ^= 0x01;  // inside the PLTE chunk, after IHDR (8 + 25 bytes)
  PngFixture noPalette = PalettePng(4, 4, 8, 4, false, 6);
  noPalette.palette.clear();
  // Sizes the pixels of a 1 x 1 picture cannot fill; refused before any
  // memory is taken for them.
  PngFixture huge = PalettePng(1, 1, 8, 2, false, 7);
  Bytes hugePng = MakePng(huge);
  Bytes tooWide = hugePng;
  auto setSize = [](Bytes& png, uint32_t width, uint32_t height) {
    Bytes ihdr;
    AppendBe32(ihdr, width);
    AppendBe32(ihdr, height);
    // IHDR data sits at bytes 16 to 28; 24 to 28 are the depth, colour type, compression, filter
    // and interlace bytes, copied unchanged.
    ihdr.insert(ihdr.end(), png.begin() + 24, png.begin() + 29);
    Bytes rebuilt(png.begin(), png.begin() + 8);
    AppendChunk(rebuilt, "IHDR", ihdr);
    // Everything after the old IHDR, byte 33 on, is kept, so IDAT still holds a single pixel.
    rebuilt.insert(rebuilt.end(), png.begin() + 33, png.end());
    png = rebuilt;
  };
  // 16384 x 16384 is 268,435,456 pixels.
  setSize(hugePng, 16'384, 16'384);
  setSize(tooWide, 100'000, 1);

  struct Case {
    std::string name;
    Bytes bytes;
    std::string says;
  };
  // Each case pairs bytes with a fragment its message must contain.
  const std::vector<Case> cases = {
      {"Empty", {}, "not a PNG"},
      {"SignatureOnly", Bytes(good.begin(), good.begin() + 8), "cannot read"},
      {"BadChecksum", badCrc, "CRC"},
      {"PaletteMissing", MakePng(noPalette), "cannot read"},
      {"NoEnd", Bytes(good.begin(), good.end() - 12), "cannot read"},
      {"TooManyPixels", hugePng, "more than"},
      {"TooWide", tooWide, "cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = RefusalOf([&] { ReadIndexedPng(c.bytes, "art.png"); });
    EXPECT_EQ(message.rfind("art.png: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// --- Damaged files --------------------------------------------------------------------

void ReadOrReject(const Bytes& bytes) {
  // A read must either throw PngError or give a consistent picture; any other exception fails the
  // test.
  try {
    const IndexedImage image = ReadIndexedPng(bytes);
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    // The ASSERTs return at once, and ASSERT_NO_FATAL_FAILURE in the caller then stops the loop.
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  } catch (const PngError&) {
  }
}

TEST(IndexedPngRobustness, EveryTruncationIsRejected) {
  const Bytes png = EncodeIndexedPng(Picture(11, 5, 8));
  // Every prefix shorter than the file, from empty through signature-only.
  for (size_t length = 0; length < png.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_THROW(ReadIndexedPng(Bytes(png.begin(), png.begin() + static_cast<ptrdiff_t>(length))), PngError);
  }
}

// Sets the checksum of every chunk to match its content again.
void FixChecksums(Bytes& png) {
  // The same walk as Chunks, but it rewrites each CRC in place.
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
    // Written as a subtraction so a huge length cannot overflow; the loop condition keeps the
    // subtraction from going below zero.
    if (length > png.size() - at - 12) return;
    // The CRC covers the type and data: length + 4 bytes starting at the type.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4)));
    // Stored big-endian, right after the data.
    for (int i = 0; i < 4; ++i) png[at + 8 + length + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

TEST(IndexedPngRobustness, RandomCorruptionsAreRejectedOrRead) {
  // Interlaced and packed, so that damage reaches every decoding path. Every
  // other round mends the checksums, so that the damage gets past them to the
  // header checks, the palette and the zlib stream.
  const Bytes png = MakePng(PalettePng(13, 11, 4, 16, true, 9));
  // A fixed seed makes any failing round reproducible by its number.
  std::mt19937 random(58);
  for (int round = 0; round < 4000; ++round) {
    Bytes bytes = png;
    const int changes = 1 + static_cast<int>(random() % 4);
    // The signature is never changed, so damage reaches the chunks.
    for (int i = 0; i < changes; ++i) bytes[8 + random() % (bytes.size() - 8)] = static_cast<uint8_t>(random());
    if (round % 2 == 0) FixChecksums(bytes);
    // One round in four also truncates, to some length below the current size.
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(ReadOrReject(bytes));
  }
}

}  // namespace
}  // namespace gp58::tools
