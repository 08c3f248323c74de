/*
 * Builds a complete test issue in memory and writes it into a folder. Generators make
 * deterministic article texts, illustrations, PCX pictures, S3M modules, a PBM background and
 * display data from small seeds. DefaultTestIssueContent assembles them under a two-page contents
 * table, and BuildTestIssue packs every member into one archive, records where each lies and fills
 * the tables pointing at them. WriteTestIssue puts the result, with the configuration for a
 * configured folder, on disk.
 */
#include "tests/support/test_issue.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "format/byte_order.h"
#include "format/fixed_names.h"
#include "format/illustration.h"
#include "format/original_layout.h"
#include "format/pbm.h"
#include "tools/codec/pbm.h"
#include "tools/codec/pcx.h"
#include "tools/demo/demo_art.h"

namespace gp58::testing {

namespace {

using format::WriteLe16;
using format::WriteLe32;

void Append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Rounds the size up to a multiple of `alignment` with zero bytes: 0x66 bytes at alignment 16
// become 0x70.
void PadTo(Bytes& out, size_t alignment) { out.resize((out.size() + alignment - 1) / alignment * alignment, 0); }

// A row of 31 characters: the left text, spaces, and the right text ending in
// the last character.
std::string AlignedRow(std::string_view left, std::string_view right) {
  // Left text overwrites from column 0 and right text from the end, each cut to 31: "Welcome" and
  // "/tester" give 7 letters, 17 spaces, 7 letters. If together they exceed 31, the right text
  // wins.
  std::string row(issue::kRowTextLength, ' ');
  row.replace(0, std::min(left.size(), row.size()), left.substr(0, row.size()));
  const size_t width = std::min(right.size(), row.size());
  row.replace(row.size() - width, width, right.substr(0, width));
  return row;
}

std::string CentredRow(std::string_view text) {
  // Text longer than the row gets no margin and is cut by the resize; "PAGE TWO" gets (31 - 8) / 2
  // = 11 spaces before and 12 after.
  const size_t left = (issue::kRowTextLength - std::min<size_t>(text.size(), issue::kRowTextLength)) / 2;
  std::string row(left, ' ');
  row += text;
  row.resize(issue::kRowTextLength, ' ');
  return row;
}

const std::string kRule(issue::kRowTextLength, '-');
const std::string kBlank(issue::kRowTextLength, ' ');

void AddHeading(std::vector<TestRow>& rows, std::string_view heading) {
  rows.push_back({kRule});
  rows.push_back({CentredRow(heading)});
  rows.push_back({kRule});
}

}  // namespace

TempDir::TempDir() {
  // Shared by all TempDirs of the process so names within it do not repeat; the process id keeps
  // parallel test processes apart.
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto candidate =
        base / ("gp58-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // create_directory returns false when the name exists, and the loop tries the next number;
    // other failures throw from here.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
  // The stream is checked only after the write, so a failed open and a short write both end in the
  // exception.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes Cp437(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes ArticleText(const std::vector<std::string>& lines) {
  Bytes text;
  for (const std::string& line : lines) {
    Append(text, line);
    Append(text, "\r\n");
  }
  text.push_back(0x1A);
  return text;
}

Bytes ArticleText(std::initializer_list<std::string_view> lines) {
  return ArticleText(std::vector<std::string>(lines.begin(), lines.end()));
}

Bytes MakeIllustration(uint16_t width, uint16_t height, const Bytes& pixels) {
  // Both sizes are widened before multiplying, so the product cannot wrap.
  if (pixels.size() != size_t{width} * height) throw std::invalid_argument("illustration pixel count");
  // The header area starts zeroed; WriteIllustrationHeader fills its fields and the 6-bit test
  // palette is copied into the same area, so the pixels follow directly at
  // kIllustrationHeaderSize.
  Bytes member(format::kIllustrationHeaderSize, 0);
  format::IllustrationHeader header;
  header.width = width;
  header.height = height;
  header.depth = format::kIllustrationDepth;
  header.pixelCount = uint32_t{width} * height;
  format::WriteIllustrationHeader(member, header);
  const auto palette = TestPalette();
  std::copy(palette.begin(), palette.end(), member.begin() + format::kIllustrationPaletteOffset);
  member.insert(member.end(), pixels.begin(), pixels.end());
  return member;
}

Bytes MakeIllustration(uint16_t width, uint16_t height, uint8_t seed) {
  Bytes pixels(size_t{width} * height);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t v = x / 4 + y * 3 + seed;
      // Colour 0 lies exactly where x + y + seed is a multiple of 11, every other pixel is 1 to
      // 255: for x = 0, y = 0, seed 1, v = 1 and the pixel is 2.
      pixels[y * width + x] = (x + y + seed) % 11 == 0 ? 0 : static_cast<uint8_t>(1 + v % 255);
    }
  }
  return MakeIllustration(width, height, pixels);
}

Bytes IllustrationPixels(const Bytes& member) {
  return Bytes(member.begin() + format::kIllustrationHeaderSize, member.end());
}

Bytes MakePcx(const Bytes& pixels, const std::array<uint8_t, 768>& palette8, uint16_t width, uint16_t height) {
  if (pixels.size() != size_t{width} * height) throw std::invalid_argument("picture pixel count");
  tools::IndexedImage image = tools::MakeIndexedImage(width, height);
  image.pixels = pixels;
  image.palette = palette8;
  Bytes pcx = tools::WritePcx(image);
  // The screen size fields, which the pack command leaves at zero: a picture
  // the export cannot give back byte for byte from its pixels.
  format::WriteLe16(pcx, 70, width);
  format::WriteLe16(pcx, 72, height);
  return pcx;
}

Bytes TestPicturePixels(uint8_t seed) {
  Bytes pixels(kPicturePixels);
  for (size_t y = 0; y < kPictureHeight; ++y) {
    for (size_t x = 0; x < kPictureWidth; ++x) {
      // Vertical stripes 8 + seed % 5 pixels wide in bands of 16 rows; the cast wraps past 255.
      // For seed 3, pixel (22, 20) is 22 / 11 + 3 + 3 = 8.
      uint8_t colour = static_cast<uint8_t>(x / (8 + seed % 5) + (y / 16) * 3 + seed);
      // Scattered pixels get a value with both top bits set, which PCX run-length coding must
      // store with a count byte, so that path of the encoder is used.
      if ((x * 7 + y * 13 + seed) % 29 == 0) colour = static_cast<uint8_t>((x ^ y ^ seed) | 0xC0);
      pixels[y * kPictureWidth + x] = colour;
    }
  }
  return pixels;
}

std::array<uint8_t, 768> TestPicturePalette(uint8_t seed) {
  std::array<uint8_t, 768> palette{};
  for (size_t i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>(i * 4 + seed);
    palette[i * 3 + 1] = static_cast<uint8_t>(255 - i + seed);
    palette[i * 3 + 2] = static_cast<uint8_t>(i * 7 + seed * 3);
  }
  return palette;
}

Bytes MakeTestPicture(uint8_t seed) { return MakePcx(TestPicturePixels(seed), TestPicturePalette(seed)); }

// A playable Scream Tracker 3 module: one looped square-wave instrument and one
// pattern of four notes on the first channel, padded to `size` bytes.
Bytes MakeModule(std::string_view title, size_t size, uint8_t seed) {
  // Laid out with parts on 16-byte boundaries, as S3M parapointers need: the 0x60-byte header, the
  // order list, two reserved parapointers, the 0x50-byte instrument, the packed pattern, the
  // 256-byte sample, then filler up to `size`.
  Bytes module(0x60, 0);
  std::copy_n(title.begin(), std::min<size_t>(title.size(), 27), module.begin());
  module[0x1C] = 0x1A;
  module[0x1D] = 16;  // S3M
  WriteLe16(module, 0x20, 2);       // orders
  WriteLe16(module, 0x22, 1);       // instruments
  WriteLe16(module, 0x24, 1);       // patterns
  WriteLe16(module, 0x28, 0x1320);  // tracker version
  WriteLe16(module, 0x2A, 2);       // unsigned samples
  std::copy_n("SCRM", 4, module.begin() + 0x2C);
  module[0x30] = 64;    // global volume
  module[0x31] = 6;     // speed
  module[0x32] = 125;   // tempo
  module[0x33] = 0xB0;  // stereo, master volume 0x30
  module[0x34] = 16;
  std::fill(module.begin() + 0x40, module.begin() + 0x60, 0xFF);
  module[0x40] = 0;  // left 1
  module[0x41] = 8;  // right 1
  module.push_back(0);     // order 0: pattern 0
  module.push_back(0xFF);  // end of the order list
  // Two 16-bit slots, filled once the offsets are known with offset / 16: they end at 0x66, padded
  // to 0x70, so the instrument's pointer is 7 and the pattern's, at 0xC0, is 12.
  const size_t instrumentPointer = module.size();
  module.resize(module.size() + 4, 0);
  PadTo(module, 16);

  const size_t instrument = module.size();
  WriteLe16(module, instrumentPointer, static_cast<uint16_t>(instrument / 16));
  module.resize(instrument + 0x50, 0);
  const uint32_t sampleLength = 256;
  module[instrument] = 1;
  std::copy_n("SQUARE.SMP", 10, module.begin() + static_cast<ptrdiff_t>(instrument) + 1);
  WriteLe32(module, instrument + 0x10, sampleLength);
  WriteLe32(module, instrument + 0x14, 0);
  WriteLe32(module, instrument + 0x18, sampleLength);
  module[instrument + 0x1C] = 64;
  module[instrument + 0x1F] = 1;  // looped
  WriteLe32(module, instrument + 0x20, 8363);
  std::copy_n("square", 6, module.begin() + static_cast<ptrdiff_t>(instrument) + 0x30);
  std::copy_n("SCRS", 4, module.begin() + static_cast<ptrdiff_t>(instrument) + 0x4C);
  PadTo(module, 16);

  const size_t pattern = module.size();
  WriteLe16(module, instrumentPointer + 2, static_cast<uint16_t>(pattern / 16));
  Bytes rows;
  const uint8_t notes[4] = {0x40, 0x44, 0x47, static_cast<uint8_t>(0x50 + seed % 2)};
  // 64 rows, with a note for instrument 1 on channel 0 at rows 0, 16, 32 and 48; those rows take
  // four bytes and every other row one, 76 in all, so the length word, which counts itself, is 78.
  for (int row = 0; row < 64; ++row) {
    if (row % 16 == 0) {
      rows.push_back(0x20);  // channel 0: note and instrument
      rows.push_back(notes[row / 16]);
      rows.push_back(1);
    }
    rows.push_back(0);  // end of row
  }
  module.resize(pattern + 2, 0);
  WriteLe16(module, pattern, static_cast<uint16_t>(rows.size() + 2));
  module.insert(module.end(), rows.begin(), rows.end());
  PadTo(module, 16);

  const size_t sample = module.size();
  // The sample parapointer is split into a high byte at 0x0D and a low word at 0x0E: the pattern
  // ends at 0xC0 + 78 = 270, padded to 0x110, giving 0x11 and 0.
  module[instrument + 0x0D] = static_cast<uint8_t>((sample / 16) >> 16);
  WriteLe16(module, instrument + 0x0E, static_cast<uint16_t>(sample / 16));
  // A square wave around 0x80, the midpoint of unsigned samples, with a period of 16, 32 or 64
  // bytes by seed: seed 1 gives 32, seed 2 gives 64.
  const uint32_t period = 16u << (seed % 3);
  for (uint32_t i = 0; i < sampleLength; ++i) module.push_back((i % period) < period / 2 ? 0xA0 : 0x60);

  // The built module is 528 bytes; a larger `size` is filled from an mt19937 seeded by `seed`, so
  // equal arguments give equal blobs, and a smaller `size` cuts nothing.
  if (module.size() < size) {
    std::mt19937 random(seed);
    while (module.size() < size) module.push_back(static_cast<uint8_t>(random()));
  }
  return module;
}

Bytes MakeBackgroundPbm(const Bytes& pixels, const std::array<uint8_t, issue::kPaletteSize>& palette6) {
  if (pixels.size() != format::kBackgroundPixels) throw std::invalid_argument("background pixel count");
  tools::IndexedImage image = tools::MakeIndexedImage(format::kBackgroundWidth, format::kBackgroundHeight);
  image.pixels = pixels;
  // 6-bit components become 8-bit by shifting left two bits: 63 becomes 252.
  std::transform(palette6.begin(), palette6.end(), image.palette.begin(),
                 [](uint8_t component) { return static_cast<uint8_t>(component << 2); });
  return tools::WritePbm(image);
}

Bytes TestBackgroundPixels() {
  Bytes pixels(kPicturePixels);
  for (size_t y = 0; y < kPictureHeight; ++y) {
    for (size_t x = 0; x < kPictureWidth; ++x) {
      // Tiles of 40 x 30 pixels in colours 0x80 to 0xBF, the pattern repeating every four bands:
      // pixel (45, 35) is tile 1 of band 1, so 0x80 + 17 = 0x91.
      pixels[y * kPictureWidth + x] = static_cast<uint8_t>(0x80 + (x / 40 + (y / 30) * 16) % 64);
    }
  }
  return pixels;
}

std::array<uint8_t, issue::kFontSize> TestFont() {
  std::array<uint8_t, issue::kFontSize> font{};
  for (size_t glyph = 0; glyph < 256; ++glyph) {
    if (glyph == 0 || glyph == 0x20 || glyph == 0xFF) continue;
    // Rows 0, 1, 14 and 15 stay empty; rows 2 to 13 always have bits 0x80 and 0x01 set, so ink
    // reaches both outermost bits of each such row.
    for (size_t row = 2; row < 14; ++row) {
      uint8_t bits = static_cast<uint8_t>((glyph * 0x9E + row * 0x3B) ^ (glyph << (row % 3)));
      if (row == 2) bits = static_cast<uint8_t>(glyph);  // makes every glyph distinct
      font[glyph * 16 + row] = static_cast<uint8_t>(bits | 0x81);
    }
  }
  // A few line and block glyphs that reach the cell edges, as the boxes need.
  for (size_t row = 0; row < 16; ++row) {
    // 0xB3, 0xBA and 0xDB fill every row; 0xC4 and 0xCD are empty except for full rows 8, or 7 and
    // 9.
    font[0xB3 * 16 + row] = 0x18;
    font[0xBA * 16 + row] = 0x6C;
    font[0xDB * 16 + row] = 0xFF;
    font[0xC4 * 16 + row] = row == 8 ? 0xFF : 0x00;
    font[0xCD * 16 + row] = (row == 7 || row == 9) ? 0xFF : 0x00;
  }
  return font;
}

std::array<uint8_t, issue::kPaletteSize> TestPalette() {
  std::array<uint8_t, issue::kPaletteSize> palette{};
  // Entry 0 stays black because the loop starts at 1; every component is masked to 6 bits, 0 to
  // 63.
  for (size_t i = 1; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>((i * 5) & 63);
    palette[i * 3 + 1] = static_cast<uint8_t>((i * 3 + 20) & 63);
    palette[i * 3 + 2] = static_cast<uint8_t>((i * 7 + 40) & 63);
  }
  // Of the entries set below, 0xC5 and 0xFE draw the arrow cursor and 0x06, 0x12 and 0xE1 the save
  // cursor.
  auto set = [&](size_t index, uint8_t r, uint8_t g, uint8_t b) {
    palette[index * 3] = r;
    palette[index * 3 + 1] = g;
    palette[index * 3 + 2] = b;
  };
  set(3, 34, 47, 43);    // title text
  set(4, 25, 39, 34);    // row text
  set(0x46, 63, 61, 8);  // highlighted text
  set(0x06, 11, 23, 18);
  set(0x12, 57, 57, 57);
  set(0xC5, 63, 49, 41);
  set(0xE1, 0, 0, 0);
  set(0xFE, 49, 10, 10);
  return palette;
}

std::array<uint8_t, issue::kButtonImagesSize> TestButtonImages() {
  std::array<uint8_t, issue::kButtonImagesSize> images{};
  constexpr int w = issue::kButtonImageWidth;
  constexpr int h = issue::kButtonImageHeight;
  // Twelve images, two per button 1 to 6: even indices are the pressed state, odd the released.
  for (int image = 0; image < 12; ++image) {
    const int button = image / 2 + 1;
    const bool pressed = image % 2 == 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool frame = x < 2 || x >= w - 2 || y < 2 || y >= h - 2;
        // A two-pixel frame in colour 1 when pressed and 7 when released; inside, 6 x 6 blocks of
        // colours 1 to 7 shifted by 3 when pressed, so the states differ at every pixel.
        const int colour = frame ? (pressed ? 1 : 7) : 1 + (x / 6 + y / 6 + button + (pressed ? 3 : 0)) % 7;
        images[static_cast<size_t>(image * w * h + y * w + x)] = static_cast<uint8_t>(colour);
      }
    }
  }
  return images;
}

std::array<uint8_t, issue::kCursorImageSize> TestArrowCursor() {
  std::array<uint8_t, issue::kCursorImageSize> image{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t colour = 0;
      // Rows 0 to 10 hold a triangle outlined in 0xFE (left edge, diagonal, row 10) and filled
      // with 0xC5; rows 11 to 15 a bar over columns 2 to 12; everything else 0.
      if (y < 11 && x <= y) colour = (x == 0 || x == y || y == 10) ? 0xFE : 0xC5;
      if (y >= 11 && x >= 2 && x <= 12) colour = (x + y) % 3 == 0 ? 0xFE : 0xC5;
      image[static_cast<size_t>(y * 16 + x)] = colour;
    }
  }
  return image;
}

std::array<uint8_t, issue::kCursorImageSize> TestSaveCursor() {
  std::array<uint8_t, issue::kCursorImageSize> image{};
  image.fill(0x06);
  for (int y = 1; y <= 4; ++y) {
    for (int x = 1; x <= 9; ++x) {
      const bool outline = y == 1 || y == 4 || x == 1 || x == 9;
      // A rectangle from (1, 1) to (9, 4) outlined in 0xE1 and checkered inside, on a 0x06 ground
      // that leaves only two pixels transparent.
      image[static_cast<size_t>(y * 16 + x)] = outline || (x + y) % 2 == 0 ? 0xE1 : 0x12;
    }
  }
  image[4 * 16 + 14] = 0;
  image[4 * 16 + 15] = 0;
  return image;
}

// Page one holds articles 0 to 2, picture 0 and file 0 in ten rows, padded with blanks to
// kRowsPerPage, so page two's heading and article 3 begin the second page.
TestIssueContent DefaultTestIssueContent() {
  TestIssueContent content;

  // Article 0: a short text.
  content.articles.push_back({ArticleText({"Welcome to the test issue.", "", "It has a few articles, a picture",
                                        "and a file to unpack."}),
                           {}});
  // Article 1: two illustrations, asked for as A and B.
  content.articles.push_back({ArticleText({"Two illustrations follow.", "", std::string(32, ' ') + "\xFD" "A",
                                        "The first one is 253 x 77 pixels.", "", "", "", "",
                                        std::string(8, ' ') + "\xFD" "B", "The second one is smaller."}),
                           {MakeIllustration(253, 77, 1), MakeIllustration(120, 40, 2)}});
  // Article 2: longer than one page of 20 lines, with highlighted passages
  // and accented letters.
  std::vector<std::string> lines;
  for (int i = 1; i <= 45; ++i) {
    std::string line = "Line " + std::to_string(i) + " of the long article";
    if (i % 7 == 0) line += " with a \xAB" "highlighted\xAC passage";
    if (i % 10 == 3) line += " (\x82\xA0\xA2)";
    lines.push_back(line);
  }
  content.articles.push_back({ArticleText(lines), {}});
  // Article 3, on the second page.
  content.articles.push_back({ArticleText({"The second page's article."}), {}});

  content.pictures.push_back(MakeTestPicture(3));
  content.files.push_back(Cp437("This file was unpacked from the test issue.\r\n"));
  content.firstTitlePicture = MakeTestPicture(4);
  content.secondTitlePicture = MakeTestPicture(5);
  content.modules = {MakeModule("Test tune one", 2000, 1), MakeModule("Test tune two", 3000, 2)};
  content.palette = TestPalette();
  content.background = MakeBackgroundPbm(TestBackgroundPixels(), content.palette);

  std::vector<TestRow>& rows = content.rows;
  AddHeading(rows, "THE TEST ISSUE");
  rows.push_back({kBlank});
  rows.push_back({AlignedRow("Welcome", "/tester"), issue::kRowArticle, 0});
  rows.push_back({AlignedRow("Two illustrations", "/artist"), issue::kRowArticle, 1});
  rows.push_back({AlignedRow("A long r\x82sz", "/writer"), issue::kRowArticle, 2});
  rows.push_back({kBlank});
  rows.push_back({AlignedRow("Test picture", "[pic]"), issue::kRowPicture, 0});
  rows.push_back({AlignedRow("GP58TEST.TXT", "[file]"), issue::kRowFile, 0});
  rows.resize(issue::kRowsPerPage, TestRow{kBlank});
  AddHeading(rows, "PAGE TWO");
  rows.push_back({kBlank});
  rows.push_back({AlignedRow("Second page", "/tester"), issue::kRowArticle, 3});

  content.font = TestFont();
  content.buttons = TestButtonImages();
  content.arrowCursor = TestArrowCursor();
  content.saveCursor = TestSaveCursor();
  content.credits = {tools::MakeModuleCredit("Test tune one", "the tests"),
                  tools::MakeModuleCredit("Test tune two", "the tests")};
  return content;
}

TestIssue BuildTestIssue(const TestIssueContent& content) {
  // The table is always written in full: rows beyond those given become blank labels.
  if (content.rows.size() > issue::kContentsRows) throw std::invalid_argument("more than 320 contents rows");
  TestIssue built;
  tools::ArchiveBuilder archive;
  std::vector<uint16_t> firstIllustration;
  // Members go into the archive in a fixed order: each article's text and its illustrations, then
  // pictures, packed files, raw files, the second title picture, both modules, the first title
  // picture and the background.
  for (const TestArticle& article : content.articles) {
    built.articles.push_back(archive.AddMember(article.text, content.textOptions));
    // The 1-based illustration table index of the article's first illustration, 0 for none: by
    // default article 1 gets 1, its illustrations being entries 1 and 2, and the others 0.
    firstIllustration.push_back(article.illustrations.empty() ? 0
                                                              : static_cast<uint16_t>(built.illustrations.size() + 1));
    for (const Bytes& illustration : article.illustrations) {
      built.illustrations.push_back(archive.AddMember(illustration, content.binaryOptions));
    }
  }
  for (const Bytes& picture : content.pictures) built.pictures.push_back(archive.AddMember(picture, content.binaryOptions));
  for (const Bytes& file : content.files) built.files.push_back(archive.AddMember(file, content.binaryOptions));
  for (const Bytes& file : content.rawFiles) built.files.push_back(archive.AddRaw(file));
  built.secondTitlePicture = archive.AddMember(content.secondTitlePicture, content.binaryOptions);
  built.modules[0] = archive.AddMember(content.modules[0], content.binaryOptions);
  built.modules[1] = archive.AddMember(content.modules[1], content.binaryOptions);
  built.firstTitlePicture = archive.AddMember(content.firstTitlePicture, content.binaryOptions);
  built.background = archive.AddRaw(content.background);

  issue::IssueData& tables = built.tables;
  // Resource entry 0 stays at offset 0; entries 1 to 5 hold the archive offsets of the second
  // title picture, both modules, the first title picture and the background.
  tables.resources = {0, built.secondTitlePicture.offset, built.modules[0].offset, built.modules[1].offset,
                      built.firstTitlePicture.offset, built.background.offset};
  for (const tools::MemberPlacement& placement : built.illustrations) {
    tables.illustrations.push_back({placement.offset, placement.packedLength});
  }
  for (size_t r = 0; r < issue::kContentsRows; ++r) {
    if (r >= content.rows.size()) {
      tables.contents[r] = tools::MakeContentsRow(kBlank);
      continue;
    }
    const TestRow& row = content.rows[r];
    tools::MemberPlacement member;
    uint16_t illustrationIndex = 0;
    const auto pick = [&](const std::vector<tools::MemberPlacement>& members) {
      if (row.member < 0 || static_cast<size_t>(row.member) >= members.size()) {
        throw std::invalid_argument("contents row " + std::to_string(r) + " names no member");
      }
      return members[static_cast<size_t>(row.member)];
    };
    // Only article rows carry an illustration index; other kinds, labels included, get an empty
    // placement and index 0.
    if (row.kind == issue::kRowArticle) {
      member = pick(built.articles);
      illustrationIndex = firstIllustration[static_cast<size_t>(row.member)];
    } else if (row.kind == issue::kRowPicture) {
      member = pick(built.pictures);
    } else if (row.kind == issue::kRowFile) {
      member = pick(built.files);
    }
    tables.contents[r] = tools::MakeContentsRow(row.text, row.kind, member, illustrationIndex);
  }
  tables.font = content.font;
  tables.palette = content.palette;
  tables.buttons = content.buttons;
  tables.arrowCursor = content.arrowCursor;
  tables.saveCursor = content.saveCursor;
  tables.credits = content.credits;

  built.file = content.originalLayout ? tools::BuildOriginalIssueFile(tables, archive.bytes())
                                       : tools::BuildIssueFile(tables, archive.bytes());
  // The archive is taken to end the file: an archive of N bytes in a file of M bytes starts at M -
  // N.
  built.archiveStart = static_cast<uint32_t>(built.file.size() - archive.size());
  return built;
}

void UseOriginalDisplayData(TestIssueContent& content) {
  const auto glyph = [&](int code) { return content.font.begin() + code * 16; };
  std::copy(issue::original::kGlyphA.begin(), issue::original::kGlyphA.end(), glyph(0x41));
  std::copy(issue::original::kGlyphEAcute.begin(), issue::original::kGlyphEAcute.end(), glyph(0x82));
  // Box glyphs are set as TestFont sets them and the three blank codes cleared, whatever the font
  // held before.
  std::fill_n(glyph(0xB3), 16, 0x18);
  std::fill_n(glyph(0xDB), 16, 0xFF);
  std::fill_n(glyph(0xC4), 16, 0x00);
  glyph(0xC4)[8] = 0xFF;
  for (int blank : {0x00, 0x20, 0xFF}) std::fill_n(glyph(blank), 16, 0x00);
  content.arrowCursor = tools::DemoArrowCursor();
  content.saveCursor = tools::DemoSaveCursor();
}

TestIssue WriteTestIssue(const std::filesystem::path& directory, const TestIssueContent& content,
                         FolderState state) {
  TestIssue built = BuildTestIssue(content);
  // The folder and its parents are created when missing; an existing issue file is replaced.
  std::filesystem::create_directories(directory);
  WriteFileBytes(directory / format::kProgramFile, built.file);
  // Only a configured folder gets kTestConfig and the two module files, written unpacked; a fresh
  // one holds the issue file alone.
  if (state == FolderState::Configured) {
    WriteFileBytes(directory / format::kConfigFile, Bytes(kTestConfig.begin(), kTestConfig.end()));
    WriteFileBytes(directory / format::kModuleFile1, content.modules[0]);
    WriteFileBytes(directory / format::kModuleFile2, content.modules[1]);
  }
  return built;
}

}  // namespace gp58::testing
