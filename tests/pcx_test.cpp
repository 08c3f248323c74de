/*
 * Tests the PCX codec. WritePcx encodes an 8-bit, single-plane picture as a 128-byte header,
 * per-line run-length data, a 0x0C marker and the 768-byte palette, and ReadPcx must give the
 * picture back. DecodePcxLinear models a viewer that ignores the header and expands every later
 * byte, so tests check what it yields for the pixels, the marker, the palette and the padding.
 * Assemble builds files by hand to cover header fields and the habits of other writers. Further
 * tests check the PcxError messages, and truncate or corrupt encoded files to require either a
 * consistent picture or an error.
 */
#include "tools/codec/pcx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace gp58::tools {
namespace {

using Bytes = std::vector<uint8_t>;
using Palette = std::array<uint8_t, 768>;

Palette GradientPalette() {
  Palette palette{};
  // i * 7 / 3 wraps modulo 256, so the palette holds values both below 0xC0 and at or above it.
  for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7 / 3);
  return palette;
}

Palette RandomPalette(unsigned seed) {
  std::mt19937 random(seed);
  Palette palette{};
  for (uint8_t& v : palette) v = static_cast<uint8_t>(random());
  return palette;
}

// A picture with long runs, runs across the 63 limit, values of 0xC0 and up
// alone and in runs, and noise.
IndexedImage Mixed(int width, int height, unsigned seed) {
  // Rows come in bands of three chosen by (y / 3) % 4. Band 0 steps its value every 100 columns
  // from 0xBE upward, band 2 alternates pairs of 0x3F and 0xC0, and band 3 repeats y along the
  // row, so a 640-wide row there is one run of 640.
  std::mt19937 random(seed);
  IndexedImage image = MakeIndexedImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t v;
      switch ((y / 3) % 4) {
        case 0: v = static_cast<uint8_t>(x / 100 + 0xBE); break;  // runs of 100 around 0xC0
        case 1: v = static_cast<uint8_t>(random()); break;        // noise
        case 2: v = static_cast<uint8_t>((x / 2) % 2 ? 0xC0 : 0x3F); break;
        default: v = static_cast<uint8_t>(y); break;              // whole-line runs
      }
      image.at(x, y) = v;
    }
  }
  image.palette = RandomPalette(seed);
  return image;
}

IndexedImage Filled(int width, int height, uint8_t value) {
  IndexedImage image = MakeIndexedImage(width, height, value);
  image.palette = GradientPalette();
  return image;
}

IndexedImage FromRows(const std::vector<Bytes>& rows) {
  // The width comes from the first row, and every row is expected to have that length.
  IndexedImage image = MakeIndexedImage(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y) {
    std::copy(rows[y].begin(), rows[y].end(), image.pixels.begin() + static_cast<ptrdiff_t>(y * rows[0].size()));
  }
  image.palette = GradientPalette();
  return image;
}

void ExpectSameImage(const IndexedImage& actual, const IndexedImage& expected) {
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.pixels, expected.pixels);
  EXPECT_EQ(actual.palette, expected.palette);
}

// PCX header fields are little-endian, so Put16(bytes, 8, 639) writes 0x7F, 0x02.
void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The run-length data of an encoded picture: after the header, before the
// 0x0C marker and the palette.
Bytes DataOf(const Bytes& pcx) { return Bytes(pcx.begin() + 128, pcx.end() - 769); }

// A PCX file from a header and hand-made run-length data.
Bytes Assemble(int width, int height, int bytesPerLine, const Bytes& data, const Palette& palette) {
  // Sets only the mark 0x0A, version 5, encoding 1, 8 bits per pixel, one plane at offset 65,
  // Xmax, Ymax and bytes per line. Xmin and Ymin stay 0, so the window is width x height.
  Bytes pcx(128, 0);
  pcx[0] = 0x0A;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  Put16(pcx, 8, static_cast<uint16_t>(width - 1));
  Put16(pcx, 10, static_cast<uint16_t>(height - 1));
  pcx[65] = 1;
  Put16(pcx, 66, static_cast<uint16_t>(bytesPerLine));
  pcx.insert(pcx.end(), data.begin(), data.end());
  // The marker and palette follow the data directly, whatever the data holds.
  pcx.push_back(0x0C);
  pcx.insert(pcx.end(), palette.begin(), palette.end());
  return pcx;
}

// --- Writing and reading back ------------------------------------------------

struct RoundTripCase {
  std::string name;
  std::function<IndexedImage()> make;
};

// Lets gtest print a case by its name, since a std::function member cannot be printed.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class PcxRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(PcxRoundTrip, ReadingWhatWasWrittenGivesThePictureBack) {
  const IndexedImage image = GetParam().make();
  const Bytes pcx = WritePcx(image);
  ExpectSameImage(ReadPcx(pcx), image);
}

// The last argument names each instance after its case, so case names must stay valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PcxRoundTrip,
    ::testing::Values(RoundTripCase{"IssueSizeMixed", [] { return Mixed(640, 480, 1); }},
                      RoundTripCase{"SinglePixelC0", [] { return Filled(1, 1, 0xC0); }},
                      RoundTripCase{"SinglePixelFF", [] { return Filled(1, 1, 0xFF); }},
                      RoundTripCase{"LongRunsOfFF", [] { return Filled(200, 3, 0xFF); }},
                      RoundTripCase{"RunOf63", [] { return Filled(63, 2, 0x21); }},
                      RoundTripCase{"RunOf64", [] { return Filled(64, 2, 0xC1); }},
                      RoundTripCase{"OddWidth", [] { return Mixed(3, 13, 2); }},
                      RoundTripCase{"OddWidthWide", [] { return Mixed(641, 7, 3); }},
                      RoundTripCase{"OneColumn", [] { return Mixed(1, 40, 4); }},
                      RoundTripCase{"Noise", [] { return Mixed(17, 5, 5); }},
                      RoundTripCase{"Widest", [] { return Filled(kPcxMaxWidth, 2, 0xE0); }}),
    [](const auto& info) { return info.param.name; });

// --- The bytes the writer produces -------------------------------------------

TEST(PcxWriter, HeaderCarriesTheIssuePictureFields) {
  IndexedImage image = Mixed(640, 480, 7);
  const Bytes pcx = WritePcx(image);
  Bytes expected(128, 0);
  expected[0] = 0x0A;  // manufacturer
  expected[1] = 5;     // version
  expected[2] = 1;     // run-length
  expected[3] = 8;     // bits per pixel
  // Xmax and Ymax hold the last pixel index, and the resolution fields at offsets 12 and 14 carry
  // the width and height.
  Put16(expected, 8, 639);
  Put16(expected, 10, 479);
  Put16(expected, 12, 640);
  Put16(expected, 14, 480);
  expected[65] = 1;
  Put16(expected, 66, 640);
  // Offset 68 holds 1, and every header byte not set above must be zero.
  Put16(expected, 68, 1);
  EXPECT_EQ(Bytes(pcx.begin(), pcx.begin() + 128), expected);

  const PcxHeader header = ParsePcxHeader(pcx);
  EXPECT_EQ(header.yMax, 479);  // neither 199 nor 350: no special mode in the viewer
  EXPECT_EQ(header.vDpi, 480);  // not 200
}

TEST(PcxWriter, SizeFieldsFollowThePicture) {
  struct Case {
    int width, height;
    uint16_t bytesPerLine;
  };
  // Bytes per line is the width rounded up to even: 3 gives 4, 1 gives 2 and 641 gives 642.
  for (const Case& c : {Case{640, 480, 640}, Case{3, 2, 4}, Case{1, 1, 2}, Case{320, 200, 320}, Case{641, 1, 642}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const PcxHeader header = ParsePcxHeader(WritePcx(Filled(c.width, c.height, 1)));
    EXPECT_EQ(header.xMin, 0);
    EXPECT_EQ(header.yMin, 0);
    EXPECT_EQ(header.xMax, c.width - 1);
    EXPECT_EQ(header.yMax, c.height - 1);
    EXPECT_EQ(header.hDpi, c.width);
    EXPECT_EQ(header.vDpi, c.height);
    EXPECT_EQ(header.bytesPerLine, c.bytesPerLine);
  }
}

TEST(PcxWriter, EndsWithTheMarkerAndThePalette) {
  const IndexedImage image = Mixed(30, 4, 9);
  const Bytes pcx = WritePcx(image);
  // At least one data byte must sit between the header and the 769-byte trailer.
  ASSERT_GT(pcx.size(), 128u + 769u);
  EXPECT_EQ(pcx[pcx.size() - 769], 0x0C);
  EXPECT_TRUE(std::equal(image.palette.begin(), image.palette.end(), pcx.end() - 768));
}

TEST(PcxWriter, RunLengthCodingOfLines) {
  struct Case {
    std::string name;
    std::vector<Bytes> rows;
    Bytes data;
  };
  // A byte below 0xC0 is written alone; any other byte becomes a count 0xC0 + n followed by the
  // value, with n at most 63. So 130 bytes of 0xC8 become runs of 63 + 63 + 4, and 0xE8 is a run
  // of 40. Runs end at line ends, but a line's pad byte can join a run, so 0, 0 plus the pad
  // become 0xC3, 0.
  const std::vector<Case> cases = {
      {"LiteralsBelowC0", {{0x00, 0x01, 0xBF}}, {0x00, 0x01, 0xBF, 0x00}},  // odd width: pad byte 0
      {"SingleHighValuesAreRunsOfOne", {{0xC0, 0x05, 0xFF, 0x06}}, {0xC1, 0xC0, 0x05, 0xC1, 0xFF, 0x06}},
      {"RepeatsAreRuns", {{7, 7, 7, 0xC5, 0xC5, 9}}, {0xC3, 7, 0xC2, 0xC5, 9}},
      {"RunOf64SplitsAt63", {Bytes(64, 0x05)}, {0xFF, 0x05, 0x05}},
      {"RunOf130HighValue", {Bytes(130, 0xC8)}, {0xFF, 0xC8, 0xFF, 0xC8, 0xC4, 0xC8}},
      {"RunsStopAtTheLineEnd", {Bytes(40, 9), Bytes(40, 9)}, {0xE8, 9, 0xE8, 9}},
      {"PadByteJoinsARunOfZeros", {{4, 0, 0}, {0, 0, 0}}, {4, 0xC3, 0, 0xC4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DataOf(WritePcx(FromRows(c.rows))), c.data);
  }
}

TEST(PcxWriter, RefusesPicturesItCannotDescribe) {
  struct Case {
    std::string name;
    IndexedImage image;
  };
  // One pixel short of 4 x 4 = 16, so the writer must compare the pixel count with the size.
  IndexedImage shortPixels = Filled(4, 4, 0);
  shortPixels.pixels.pop_back();
  IndexedImage negative = Filled(1, 1, 0);
  negative.width = -1;
  const std::vector<Case> cases = {
      {"NoWidth", Filled(0, 5, 0)},
      {"NoHeight", Filled(5, 0, 0)},
      {"Negative", negative},
      {"TooWide", Filled(kPcxMaxWidth + 1, 1, 0)},
      {"TooHigh", Filled(1, kPcxMaxHeight + 1, 0)},
      {"PixelsDoNotMatchTheSize", shortPixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The writer throws std::invalid_argument here, unlike the PcxError the reader throws.
    EXPECT_THROW(WritePcx(c.image), std::invalid_argument);
  }
}

// --- The viewer's linear decoding --------------------------------------------

TEST(PcxLinearDecode, IssuePictureGivesThePixelsThenTheMarkerAndPalette) {
  IndexedImage image = Mixed(640, 480, 11);
  for (uint8_t& v : image.palette) v &= 0xBF;  // palette bytes below 0xC0 decode as themselves
  // Width 640 is even, so no pad bytes sit between lines and the decoded bytes line up with the
  // pixels one for one.
  const Bytes decoded = DecodePcxLinear(WritePcx(image));
  Bytes expected = image.pixels;
  expected.push_back(0x0C);
  expected.insert(expected.end(), image.palette.begin(), image.palette.end());
  EXPECT_EQ(decoded, expected);
}

TEST(PcxLinearDecode, PaletteBytesOfC0AndAboveActAsRunCounts) {
  // What the viewer writes past the last pixel when the palette holds bytes
  // of 0xC0 and up: they are read as run counts like any other byte.
  struct Case {
    std::string name;
    std::vector<std::pair<size_t, uint8_t>> paletteBytes;  // the rest are zero
    Bytes tail;                                             // expected after the pixels
  };
  auto zeros = [](size_t n) { return Bytes(n, 0); };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // In RunInTheMiddle, palette byte 10 is 0xC5, a count of 5 for the value 0x10 at byte 11. The
  // tail is therefore the marker, 10 zeros, five 0x10 and the 756 palette bytes after byte 11. A
  // count 0xC2 before 0xC3 yields two 0xC3 bytes, and 0xFF as the final byte has no value to
  // repeat.
  const std::vector<Case> cases = {
      {"RunInTheMiddle", {{10, 0xC5}, {11, 0x10}}, join({{0x0C}, zeros(10), Bytes(5, 0x10), zeros(756)})},
      {"CountSwallowsTheNextCount", {{0, 0xC2}, {1, 0xC3}}, join({{0x0C, 0xC3, 0xC3}, zeros(766)})},
      {"CountZeroWritesOnce", {{0, 0xC0}, {1, 0x22}}, join({{0x0C, 0x22}, zeros(766)})},
      {"CountAsLastByteWritesNothing", {{767, 0xFF}}, join({{0x0C}, zeros(767)})},
  };
  IndexedImage image = Mixed(640, 2, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The palette is reset for each case, since cases set only the bytes they list.
    image.palette.fill(0);
    for (const auto& [at, value] : c.paletteBytes) image.palette[at] = value;
    const Bytes decoded = DecodePcxLinear(WritePcx(image));
    ASSERT_GE(decoded.size(), image.pixels.size());
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), decoded.begin()));
    EXPECT_EQ(Bytes(decoded.begin() + static_cast<ptrdiff_t>(image.pixels.size()), decoded.end()), c.tail);
  }
}

TEST(PcxLinearDecode, IgnoresTheHeaderAndDecodesEveryByteAfterIt) {
  struct Case {
    std::string name;
    Bytes afterHeader;
    Bytes decoded;
  };
  const std::vector<Case> cases = {
      {"Literals", {0x00, 0x0C, 0xBF}, {0x00, 0x0C, 0xBF}},
      {"Runs", {0xC3, 0x07, 0xFF, 0xC0}, [] {
         Bytes b(3, 0x07);
         b.insert(b.end(), 63, 0xC0);
         return b;
       }()},
      {"CountZeroCountsAsOne", {0xC0, 0x41, 0x42}, {0x41, 0x42}},
      {"DanglingCount", {0x01, 0xC9}, {0x01}},
      {"Nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes member(128, 0xC7);  // a header of run-count bytes: must not be decoded
    member.insert(member.end(), c.afterHeader.begin(), c.afterHeader.end());
    EXPECT_EQ(DecodePcxLinear(member), c.decoded);
  }
  // Input shorter than the 128-byte header decodes to nothing.
  EXPECT_TRUE(DecodePcxLinear(Bytes(100, 0x01)).empty());
}

TEST(PcxLinearDecode, OddWidthPaddingShowsAsAnExtraBytePerLine) {
  const IndexedImage image = FromRows({{1, 2, 3}, {4, 5, 6}});
  const Bytes decoded = DecodePcxLinear(WritePcx(image));
  // Width 3 is stored in 4 bytes per line, so the pad 0 appears after each row.
  const Bytes pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  ASSERT_GE(decoded.size(), pixels.size());
  EXPECT_EQ(Bytes(decoded.begin(), decoded.begin() + 8), pixels);
}

// --- Reading other writers' files ---------------------------------------------

TEST(PcxReader, HonoursTheHeaderAndCommonWriterHabits) {
  const Palette palette = RandomPalette(21);
  struct Case {
    std::string name;
    Bytes pcx;
    int width, height;
    Bytes pixels;
  };
  Bytes window = Assemble(2, 2, 2, {1, 2, 3, 4}, palette);
  Put16(window, 4, 10);  // Xmin 10, Ymin 20, Xmax 11, Ymax 21
  Put16(window, 6, 20);
  Put16(window, 8, 11);
  Put16(window, 10, 21);
  const std::vector<Case> cases = {
      {"RunAcrossLines", Assemble(4, 2, 4, {0xC8, 0x09}, palette), 4, 2, Bytes(8, 0x09)},
      {"WideLinesAreCut", Assemble(2, 2, 4, {1, 2, 0xC2, 0xEE, 3, 4, 5, 6}, palette), 2, 2, {1, 2, 3, 4}},
      {"PaddingRunAcrossLines", Assemble(3, 2, 4, {1, 2, 3, 0xC2, 0xAA, 5, 6, 0}, palette), 3, 2, {1, 2, 3, 0xAA, 5, 6}},
      {"CountZeroCountsAsOne", Assemble(2, 1, 2, {0xC0, 0x07, 0x08}, palette), 2, 1, {0x07, 0x08}},
      {"LastRunOvershoots", Assemble(2, 1, 2, {0xCA, 0x33}, palette), 2, 1, {0x33, 0x33}},
      {"DataLeftBeforeThePalette", Assemble(2, 1, 2, {5, 6, 0xC4, 1, 0x0C}, palette), 2, 1, {5, 6}},
      {"WindowNotAtTheOrigin", window, 2, 2, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexedImage image = ReadPcx(c.pcx);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.pixels, c.pixels);
    EXPECT_EQ(image.palette, palette);
  }
}

TEST(PcxReader, RejectsWhatItCannotRead) {
  const Palette palette = GradientPalette();
  const Bytes good = Assemble(4, 2, 4, {0xC4, 1, 0xC4, 2}, palette);
  ASSERT_NO_THROW(ReadPcx(good));
  auto with = [&](size_t at, uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // Bytes per line of 0xFFFF makes the claimed picture need far more data than the file holds, so
  // ReadPcx must refuse it from the data size.
  Bytes huge = good;
  Put16(huge, 8, 0xFFFE);  // 65535 x 65536 pixels claimed
  Put16(huge, 10, 0xFFFF);
  Put16(huge, 66, 0xFFFF);
  Bytes emptyWindow = good;
  Put16(emptyWindow, 4, 5);  // Xmin 5 > Xmax 3
  struct Case {
    std::string name;
    Bytes bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Empty", {}, "header"},
      {"HeaderOnly", Bytes(good.begin(), good.begin() + 128), "palette"},
      {"NotPcx", with(0, 0x0B), "PCX mark"},
      {"Uncompressed", with(2, 0), "encoding"},
      {"FourBits", with(3, 4), "bits per pixel"},
      {"ThreePlanes", with(65, 3), "planes"},
      {"EmptyWindow", emptyWindow, "empty"},
      {"LinesTooShort", with(66, 3), "bytes per line"},
      {"NoMarker", with(good.size() - 769, 0x0D), "palette"},
      {"DataEndsEarly", Assemble(4, 2, 4, {0xC4, 1, 0xC3, 2}, palette), "ends in line 1"},
      {"DataEndsInsideARun", Assemble(4, 2, 4, {0xC4, 1, 0xC4}, palette), "inside a run"},
      {"HugeSizeFromLittleData", huge, "cannot come from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadPcx(c.bytes);
      ADD_FAILURE() << "read without error";
    } catch (const PcxError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// --- Damaged files --------------------------------------------------------------

// Reading must either fail with PcxError or give a consistent picture; the
// sanitizer builds catch any access outside the input.
void ReadOrReject(const Bytes& bytes) {
  try {
    const IndexedImage image = ReadPcx(bytes);
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  } catch (const PcxError&) {
  }
  // The viewer decode must also finish. Two input bytes give at most 63 output bytes and a literal
  // gives one, so the output never exceeds 32 times the input.
  const Bytes linear = DecodePcxLinear(bytes);
  ASSERT_LE(linear.size(), bytes.size() * 32);
}

TEST(PcxRobustness, EveryTruncationIsRejectedOrRead) {
  // Odd width 37 brings pad bytes and all four bands into a small file; each prefix only has to be
  // rejected or give a consistent picture.
  const Bytes pcx = WritePcx(Mixed(37, 9, 13));
  for (size_t length = 0; length < pcx.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(pcx.begin(), pcx.begin() + static_cast<ptrdiff_t>(length));
    ASSERT_NO_FATAL_FAILURE(ReadOrReject(cut));
  }
}

TEST(PcxRobustness, RandomCorruptionsAreRejectedOrRead) {
  const Bytes pcx = WritePcx(Mixed(37, 9, 17));
  std::mt19937 random(58);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = pcx;
    // Changes 1 to 8 bytes, then truncates one time in four; 3000 rounds with the fixed seed 58
    // keep any failure reproducible.
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      // Mostly the header, where sizes live; sometimes anywhere.
      const size_t at = random() % 2 ? random() % 128 : random() % bytes.size();
      bytes[at] = static_cast<uint8_t>(random());
    }
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(ReadOrReject(bytes));
  }
}

}  // namespace
}  // namespace gp58::tools
