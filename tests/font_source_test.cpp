/*
 * Checks the font source text format, where ParseFontSource reads text into a PackedFont of
 * kFontGlyphCount glyphs, kFontGlyphRows bytes each, and FormatFontSource writes one back. The
 * demo-font suite parses the demo font file once and checks drawing rules on single glyphs: shared
 * letter heights, accents over unchanged base letters, box-drawing edges that meet their
 * neighbours, and seamless shades. The parser tests build a comment-free source with SourceLines,
 * whose packed result SourceFont predicts, then edit it line by line and check that each error
 * message names the line and the fault. The formatting tests check header and row layout and the
 * round trip through the parser.
 */
#include "tools/codec/font_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gp58::tools {
namespace {

using Glyph = std::array<uint8_t, kFontGlyphRows>;

// Glyph code occupies the bytes from code * kFontGlyphRows onward; with 16 rows, 0x41 starts at
// byte 1040. The code must be below kFontGlyphCount for the copy to stay inside the font.
Glyph GlyphOf(const PackedFont& font, int code) {
  Glyph glyph{};
  std::copy_n(font.begin() + code * kFontGlyphRows, kFontGlyphRows, glyph.begin());
  return glyph;
}

// Column 0 is the leftmost pixel, bit 7 (mask 0x80), and column 7 is bit 0; column 3 tests mask
// 0x10.
bool Ink(const Glyph& glyph, int row, int column) { return (glyph[row] & (0x80 >> column)) != 0; }

// If the file cannot be opened, nothing is streamed and the result is empty, which SetUp then
// reports as a missing file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---------------------------------------------------------------- the demo font

class DemoFontTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so every test shares one parse of the file. Any parse error is
  // kept in parseError_ and reported in each test by SetUp.
  static void SetUpTestSuite() {
    // The macro and the literal join into one path string at compile time.
    text_ = ReadFile(GP58_FIXTURES_DIR "/../../demo/font8x16.txt");
    font_ = ParseFontSource(text_, &parseError_);
  }
  // A missing file or a failed parse stops each test here, so At never dereferences an empty
  // font_.
  void SetUp() override {
    ASSERT_FALSE(text_.empty()) << "demo/font8x16.txt is missing or empty";
    ASSERT_TRUE(font_.has_value()) << parseError_;
  }
  static Glyph At(int code) { return GlyphOf(*font_, code); }

  static inline std::string text_;
  static inline std::string parseError_;
  static inline std::optional<PackedFont> font_;
};

// Formatting the parsed font and parsing that text again must give byte-identical glyphs, and the
// demo text must parse with no error message at all.
TEST_F(DemoFontTest, ParsesWithoutErrorAndReformatsToTheSameBytes) {
  EXPECT_TRUE(parseError_.empty()) << parseError_;
  const auto again = ParseFontSource(FormatFontSource(*font_), nullptr);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *font_);
}

// Each byte is one row, bit 7 leftmost; 0xC6 is "##...##.", the two legs of the A.
TEST_F(DemoFontTest, SampleGlyphsHaveTheirRequiredBytes) {
  const Glyph capitalA = {0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6,
                          0xFE, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  const Glyph smallEAcute = {0x00, 0x00, 0x0C, 0x18, 0x30, 0x00, 0x7C, 0xC6,
                             0xFE, 0xC0, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(At(0x41), capitalA);
  EXPECT_EQ(At(0x82), smallEAcute);
}

// The map is keyed by the whole 16-byte glyph, so emplace fails when an identical glyph was
// already seen, and it->second then names the first code drawn that way.
TEST_F(DemoFontTest, OnlyNulSpaceAndFfAreEmptyAndNoTwoOtherGlyphsAreAlike) {
  std::map<Glyph, int> seen;
  for (int code = 0; code < kFontGlyphCount; ++code) {
    const Glyph glyph = At(code);
    const bool empty = std::all_of(glyph.begin(), glyph.end(), [](uint8_t b) { return b == 0; });
    const bool shouldBeEmpty = code == 0x00 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(empty, shouldBeEmpty) << "glyph 0x" << std::hex << code;
    if (empty) continue;
    const auto [it, inserted] = seen.emplace(glyph, code);
    EXPECT_TRUE(inserted) << std::hex << "glyph 0x" << code << " is drawn like 0x" << it->second;
  }
}

// Ink extent of letters and digits: capitals and ascenders from row 3, small
// letters from row 6, all standing on row 11; descenders end on row 14.
TEST_F(DemoFontTest, LettersShareCapHeightXHeightBaselineAndDescenders) {
  // Expected first and last inked rows shared by every character in the group.
  struct Group {
    std::string_view characters;
    int top, bottom;  // first and last row with ink
  };
  // Q, j and the descender letters reach lower, and t starts one row below the other ascenders.
  const Group groups[] = {
      {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 3, 11},
      {"Q", 3, 13},
      {"bdfhikl", 3, 11},
      {"t", 4, 11},
      {"acemnorsuvwxz", 6, 11},
      {"gpqy", 6, 14},
      {"j", 3, 14},
  };
  for (const Group& group : groups) {
    for (char c : group.characters) {
      const Glyph glyph = At(static_cast<uint8_t>(c));
      // Index of the first non-zero row; for an all-empty glyph this is the end, 16, which fails
      // the top check.
      const auto first = std::find_if(glyph.begin(), glyph.end(), [](uint8_t b) { return b != 0; });
      // Searching from the end finds the last inked row as a reverse iterator.
      const auto last = std::find_if(glyph.rbegin(), glyph.rend(), [](uint8_t b) { return b != 0; });
      EXPECT_EQ(first - glyph.begin(), group.top) << "top of '" << c << "'";
      // Converts the reverse iterator to a row index: if row 11 is the last inked row, last is
      // rbegin + 4, rend - last is 12, and subtracting 1 gives 11.
      EXPECT_EQ(glyph.rend() - last - 1, group.bottom) << "bottom of '" << c << "'";
      // Column 7 stays paper so that neighbouring letters never touch.
      for (uint8_t row : glyph) EXPECT_EQ(row & 0x01, 0) << "'" << c << "' reaches column 7";
    }
  }
}

// The accented letters a Hungarian text needs (with ô and û standing in for
// ő and ű): each is its base letter with an accent above an empty gap row,
// and no two letters on the same base carry the same accent.
TEST_F(DemoFontTest, HungarianAccentedLettersKeepTheirBaseAndDifferInTheAccent) {
  // gapRow is 5 for small letters and 2 for capitals, whose ink starts at row 3.
  struct Accented {
    uint8_t code;
    char base;
    int gapRow;  // accent above this row, the base letter's rows below it
  };
  // í stands on a dotless i: it matches "i" below the dot (rows 3-4).
  const Accented letters[] = {
      {0xA0, 'a', 5}, {0x82, 'e', 5}, {0xA1, 'i', 5}, {0xA2, 'o', 5}, {0x94, 'o', 5},
      {0x93, 'o', 5}, {0xA3, 'u', 5}, {0x81, 'u', 5}, {0x96, 'u', 5}, {0x90, 'E', 2},
      {0x99, 'O', 2}, {0x9A, 'U', 2},
  };
  // The key pairs the base letter with the accent rows, so the same accent may sit on different
  // bases, such as a and e, but two codes on one base must carry different accents.
  std::map<std::pair<char, Glyph>, uint8_t> accents;
  for (const Accented& letter : letters) {
    SCOPED_TRACE(::testing::Message() << "0x" << std::hex << int{letter.code} << " ("
                                      << Cp437Description(letter.code) << ")");
    const Glyph glyph = At(letter.code);
    const Glyph base = At(static_cast<uint8_t>(letter.base));
    Glyph accent{};
    // Only rows 0 to gapRow - 1 are copied into accent, and the rest stay zero; for gapRow 5 these
    // are rows 0 to 4.
    std::copy_n(glyph.begin(), letter.gapRow, accent.begin());
    EXPECT_NE(accent, Glyph{}) << "no accent";
    EXPECT_EQ(glyph[letter.gapRow], 0) << "accent touches the letter";
    // Every row below the gap must match the plain letter byte for byte.
    for (int row = letter.gapRow + 1; row < kFontGlyphRows; ++row) {
      EXPECT_EQ(glyph[row], base[row]) << "row " << row << " differs from '" << letter.base << "'";
    }
    const auto [it, inserted] = accents.emplace(std::make_pair(letter.base, accent), letter.code);
    EXPECT_TRUE(inserted) << "same accent as 0x" << std::hex << int{it->second};
  }
}

// Which way a box-drawing character continues into each neighbouring cell.
enum Line { kNone, kSingle, kDouble };

// For each of the four directions, whether the character continues into that neighbouring cell
// with no line, a single line or a double line.
struct BoxCharacter {
  uint8_t code;
  Line up, down, left, right;
};

// Ordered by code from 0xB3 to 0xDA; the test below depends on index i holding code 0xB3 + i.
constexpr BoxCharacter kBoxCharacters[] = {
    {0xB3, kSingle, kSingle, kNone, kNone},     {0xB4, kSingle, kSingle, kSingle, kNone},
    {0xB5, kSingle, kSingle, kDouble, kNone},   {0xB6, kDouble, kDouble, kSingle, kNone},
    {0xB7, kNone, kDouble, kSingle, kNone},     {0xB8, kNone, kSingle, kDouble, kNone},
    {0xB9, kDouble, kDouble, kDouble, kNone},   {0xBA, kDouble, kDouble, kNone, kNone},
    {0xBB, kNone, kDouble, kDouble, kNone},     {0xBC, kDouble, kNone, kDouble, kNone},
    {0xBD, kDouble, kNone, kSingle, kNone},     {0xBE, kSingle, kNone, kDouble, kNone},
    {0xBF, kNone, kSingle, kSingle, kNone},     {0xC0, kSingle, kNone, kNone, kSingle},
    {0xC1, kSingle, kNone, kSingle, kSingle},   {0xC2, kNone, kSingle, kSingle, kSingle},
    {0xC3, kSingle, kSingle, kNone, kSingle},   {0xC4, kNone, kNone, kSingle, kSingle},
    {0xC5, kSingle, kSingle, kSingle, kSingle}, {0xC6, kSingle, kSingle, kNone, kDouble},
    {0xC7, kDouble, kDouble, kNone, kSingle},   {0xC8, kDouble, kNone, kNone, kDouble},
    {0xC9, kNone, kDouble, kNone, kDouble},     {0xCA, kDouble, kNone, kDouble, kDouble},
    {0xCB, kNone, kDouble, kDouble, kDouble},   {0xCC, kDouble, kDouble, kNone, kDouble},
    {0xCD, kNone, kNone, kDouble, kDouble},     {0xCE, kDouble, kDouble, kDouble, kDouble},
    {0xCF, kSingle, kNone, kDouble, kDouble},   {0xD0, kDouble, kNone, kSingle, kSingle},
    {0xD1, kNone, kSingle, kDouble, kDouble},   {0xD2, kNone, kDouble, kSingle, kSingle},
    {0xD3, kDouble, kNone, kNone, kSingle},     {0xD4, kSingle, kNone, kNone, kDouble},
    {0xD5, kNone, kSingle, kNone, kDouble},     {0xD6, kNone, kDouble, kNone, kSingle},
    {0xD7, kDouble, kDouble, kSingle, kSingle}, {0xD8, kSingle, kSingle, kDouble, kDouble},
    {0xD9, kSingle, kNone, kSingle, kNone},     {0xDA, kNone, kSingle, kNone, kSingle},
};

// Ink on the top or bottom edge row: single lines in columns 3-4, double
// lines in columns 1-2 and 5-6.
uint8_t VerticalEdge(Line line) { return line == kSingle ? 0x18 : line == kDouble ? 0x66 : 0x00; }

// Ink down the left or right edge column, one bit per row: single lines on
// row 8, double lines on rows 7 and 9.
uint16_t HorizontalEdge(Line line) {
  // A double line gives (1 << 7) | (1 << 9) = 0x280, the same bit layout Column returns.
  return line == kSingle ? uint16_t{1u << 8} : line == kDouble ? uint16_t{(1u << 7) | (1u << 9)} : 0;
}

// Collects one pixel column into a mask where bit k is row k, so it compares directly with
// HorizontalEdge.
uint16_t Column(const Glyph& glyph, int column) {
  uint16_t rows = 0;
  for (int row = 0; row < kFontGlyphRows; ++row) {
    if (Ink(glyph, row, column)) rows |= static_cast<uint16_t>(1u << row);
  }
  return rows;
}

// Edges are checked against the table: the top and bottom rows must hold exactly the vertical line
// pattern, and the outer columns exactly the horizontal line pattern, so adjacent cells join
// without gaps or stray ink.
TEST_F(DemoFontTest, LineDrawingMeetsEachNeighbourOnItsEdgeRowsAndColumns) {
  // The table lists the line-drawing codes 0xB3 to 0xDA, each once, in order.
  ASSERT_EQ(std::size(kBoxCharacters), 0xDA - 0xB3 + 1u);
  // Checks the table's order, which the per-character checks assume.
  for (size_t i = 0; i < std::size(kBoxCharacters); ++i) ASSERT_EQ(kBoxCharacters[i].code, 0xB3 + i);

  for (const BoxCharacter& box : kBoxCharacters) {
    const Glyph glyph = At(box.code);
    SCOPED_TRACE(::testing::Message() << "glyph 0x" << std::hex << int{box.code} << " ("
                                      << Cp437Description(box.code) << ")");
    EXPECT_EQ(glyph[0], VerticalEdge(box.up)) << "top edge";
    EXPECT_EQ(glyph[kFontGlyphRows - 1], VerticalEdge(box.down)) << "bottom edge";
    EXPECT_EQ(Column(glyph, 0), HorizontalEdge(box.left)) << "left edge";
    EXPECT_EQ(Column(glyph, 7), HorizontalEdge(box.right)) << "right edge";
  }
}

// In a framed box the two lines of a double frame must not cross inside the
// corner: the inside of "╔" is paper below row 9 and right of column 6, and
// the corners and tees of the other kinds close their lines the same way.
TEST_F(DemoFontTest, DoubleLinesStayApartThroughCornersAndTees) {
  // Only characters with two double lines running through them are checked; corners and tees whose
  // double line ends are left out.
  for (const BoxCharacter& box : kBoxCharacters) {
    const Glyph glyph = At(box.code);
    // Between two double lines (columns 3-4 of a double vertical, row 8 of
    // a double horizontal) there is ink only where a single line crosses.
    if (box.up == kDouble && box.down == kDouble) {
      // Only 0xD7 puts a single horizontal line through a double vertical one, and only there may
      // columns 3-4 carry ink, on row 8.
      const bool crossed = box.left == kSingle && box.right == kSingle;
      for (int row = 0; row < kFontGlyphRows; ++row) {
        const bool ink = Ink(glyph, row, 3) || Ink(glyph, row, 4);
        EXPECT_EQ(ink, crossed && row == 8) << std::hex << "0x" << int{box.code} << std::dec << " row " << row;
      }
    }
    // Checks the same rule across: row 8 between the two horizontal lines is paper except where a
    // single vertical line crosses, which happens only for 0xD8.
    if (box.left == kDouble && box.right == kDouble) {
      const bool crossed = box.up == kSingle && box.down == kSingle;
      for (int column = 0; column < 8; ++column) {
        EXPECT_EQ(Ink(glyph, 8, column), crossed && (column == 3 || column == 4))
            << std::hex << "0x" << int{box.code} << std::dec << " column " << column;
      }
    }
  }
}

// Straight lines and block elements are checked byte for byte, so any extra or missing pixel
// fails.
TEST_F(DemoFontTest, StraightLinesAndBlocksFillTheirRowsEdgeToEdge) {
  struct Filled {
    uint8_t code;
    uint8_t pixels;   // every inked row is this byte
    uint16_t rows;    // bit k set: row k is inked, otherwise empty
  };
  // For example, 0xDC inks rows 8 to 15 (0xFF00) fully, and 0xDD inks the left four columns (0xF0)
  // of every row.
  const Filled cases[] = {
      {0xB3, 0x18, 0xFFFF}, {0xBA, 0x66, 0xFFFF},       {0xC4, 0xFF, 1u << 8},
      {0xCD, 0xFF, (1u << 7) | (1u << 9)},              {0xDB, 0xFF, 0xFFFF},
      {0xDC, 0xFF, 0xFF00}, {0xDD, 0xF0, 0xFFFF},       {0xDE, 0x0F, 0xFFFF},
      {0xDF, 0xFF, 0x00FF},
  };
  for (const Filled& c : cases) {
    const Glyph glyph = At(c.code);
    for (int k = 0; k < kFontGlyphRows; ++k) {
      // Row k is either the full pattern byte or empty, chosen by bit k of rows.
      const uint8_t expected = (c.rows >> k) & 1 ? c.pixels : 0;
      EXPECT_EQ(glyph[k], expected) << std::hex << "0x" << int{c.code} << std::dec << " row " << k;
    }
  }
}

// The shades grow darker from 0xB0 to 0xB2 and tile without a seam: each is
// a pattern whose period divides the cell both ways, so it runs on across
// the cell edges exactly as it does inside the cell.
TEST_F(DemoFontTest, ShadesDarkenInTurnAndTileWithoutSeams) {
  // Pixel counts must rise strictly from one shade to the next, starting above zero.
  int previous = 0;
  for (int code : {0xB0, 0xB1, 0xB2}) {
    const Glyph glyph = At(code);
    int ink = 0;
    // popcount counts the inked pixels of one row; a full cell would have 8 * 16 = 128.
    for (uint8_t row : glyph) ink += std::popcount(row);
    EXPECT_GT(ink, previous) << std::hex << "0x" << code;
    EXPECT_LT(ink, 8 * kFontGlyphRows) << std::hex << "0x" << code;
    previous = ink;

    // Candidates run from 8 down to 1, so the last one that fits, the smallest period, wins; each
    // candidate divides 16, so the wrapped index (r + p) % 16 also compares across the
    // bottom-to-top edge.
    int rowPeriod = kFontGlyphRows;
    for (int p : {8, 4, 2, 1}) {
      bool repeats = true;
      for (int r = 0; r < kFontGlyphRows; ++r) repeats = repeats && glyph[r] == glyph[(r + p) % kFontGlyphRows];
      if (repeats) rowPeriod = p;
    }
    // Rotating a row left by q columns and getting it back means its pattern repeats every q
    // columns, wrapping across the left and right edges; 8 means no smaller period.
    int columnPeriod = 8;
    for (int q : {4, 2, 1}) {
      bool repeats = true;
      for (uint8_t row : glyph) repeats = repeats && std::rotl(row, q) == row;
      if (repeats) columnPeriod = q;
    }
    // A period equal to the full cell would mean the pattern only repeats at the cell size, which
    // these checks reject.
    EXPECT_LT(rowPeriod, kFontGlyphRows) << std::hex << "0x" << code;
    EXPECT_LT(columnPeriod, 8) << std::hex << "0x" << code;
  }
}

// ---------------------------------------------------------------- parse errors

// A well-formed source with no comments: glyph c has its header on line
// 17c + 1 and its rows on lines 17c + 2 to 17c + 17. Glyph c has a single
// ink pixel in row (c % 16), column (c / 32).
std::vector<std::string> SourceLines() {
  // Each glyph takes exactly 17 lines, a header and 16 rows, which HeaderLine and the error cases
  // rely on.
  std::vector<std::string> lines;
  for (int code = 0; code < kFontGlyphCount; ++code) {
    char header[16];
    std::snprintf(header, sizeof header, "0x%02X", code);
    lines.push_back(header);
    for (int row = 0; row < kFontGlyphRows; ++row) {
      std::string pixels(8, '.');
      // Code 0x41 (65) puts its pixel in row 65 % 16 = 1, column 65 / 32 = 2, giving "..#.....".
      if (row == code % 16) pixels[code / 32] = '#';
      lines.push_back(pixels);
    }
  }
  return lines;
}

PackedFont SourceFont() {
  PackedFont font{};
  for (int code = 0; code < kFontGlyphCount; ++code) {
    // Matches SourceLines byte for byte: for 0x41, byte 65 * 16 + 1 = 1041 is 0x80 >> 2 = 0x20.
    font[code * kFontGlyphRows + code % 16] = static_cast<uint8_t>(0x80 >> (code / 32));
  }
  return font;
}

// The end string follows every line, the last one included, so the text always ends with it.
std::string Join(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

int HeaderLine(int code) { return 17 * code + 1; }  // 1-based

TEST(ParseFontSource, ReadsTheLayoutRowByRowLeftmostPixelInBit7) {
  // Starting with a non-empty string checks that a successful parse clears it.
  std::string error = "stale";
  const auto font = ParseFontSource(Join(SourceLines()), &error);
  ASSERT_TRUE(font.has_value()) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(*font, SourceFont());
  EXPECT_EQ((*font)[0x00 * 16 + 0], 0x80);  // "#......." is bit 7
  EXPECT_EQ((*font)[0xFF * 16 + 15], 0x01);  // ".......#" is bit 0
}

// Each variant rewrites the synthetic source without changing a pixel, so every one must parse to
// SourceFont.
TEST(ParseFontSource, AcceptsCommentsBlankLinesCrlfLowercaseHexAnyOrderAndDescriptions) {
  struct Variant {
    const char* name;
    std::function<std::string()> text;
  };
  const Variant variants[] = {
      {"comments and blank lines between glyphs",
       [] {
         std::vector<std::string> lines = SourceLines();
         std::vector<std::string> out = {"; a font", "", ";"};
         for (size_t i = 0; i < lines.size(); ++i) {
           // Before every header (i % 17 == 0) a blank line, a comment and a whitespace-only line
           // are inserted.
           if (i % 17 == 0) out.insert(out.end(), {"", "; next glyph", "   "});
           out.push_back(lines[i]);
         }
         return Join(out);
       }},
      {"CR LF line ends and trailing blanks", [] { return Join(SourceLines(), " \t\r\n"); }},
      {"no final line end",
       [] {
         std::string text = Join(SourceLines());
         // Drops only the final newline, leaving the last pixel row unterminated.
         text.pop_back();
         return text;
       }},
      {"lowercase hex and descriptions",
       [] {
         std::vector<std::string> lines = SourceLines();
         for (int code = 0; code < kFontGlyphCount; ++code) {
           std::string& header = lines[HeaderLine(code) - 1];
           for (char& c : header) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
           // Alternates space and tab between the header and its description.
           header += (code % 2 == 0 ? " " : "\t") + std::string(Cp437Description(static_cast<uint8_t>(code)));
         }
         return Join(lines);
       }},
      {"glyphs in reverse order",
       [] {
         const std::vector<std::string> lines = SourceLines();
         std::vector<std::string> out;
         for (int code = kFontGlyphCount - 1; code >= 0; --code) {
           // Copies each glyph's 17-line block whole, so headers stay with their rows.
           out.insert(out.end(), lines.begin() + 17 * code, lines.begin() + 17 * code + 17);
         }
         return Join(out);
       }},
  };
  for (const Variant& variant : variants) {
    std::string error;
    const auto font = ParseFontSource(variant.text(), &error);
    ASSERT_TRUE(font.has_value()) << variant.name << ": " << error;
    EXPECT_EQ(*font, SourceFont()) << variant.name;
  }
}

// Each case edits the synthetic source once and lists substrings the error message must contain.
TEST(ParseFontSource, RejectsBrokenSourcesNamingTheLine) {
  using Edit = std::function<void(std::vector<std::string>&)>;
  struct Broken {
    const char* name;
    Edit edit;
    std::vector<std::string> expected;  // parts of the message
  };
  const int a = 0x41;
  // Edits use 0-based vector indices while messages use 1-based lines: in "short row", index
  // HeaderLine(a) + 2 is row 2 of 0x41 and is reported as line HeaderLine(a) + 3. In "many missing
  // glyphs" only 0x00 to 0x0F remain; the message names 0x10 to 0x17 and counts the other 240 - 8
  // = 232.
  const Broken cases[] = {
      {"short row", [&](auto& l) { l[HeaderLine(a) + 2] = "#######"; },
       {"line " + std::to_string(HeaderLine(a) + 3) + ": ", "0x41", "7 pixels, expected 8"}},
      {"long row", [&](auto& l) { l[HeaderLine(a)] = "........#"; },
       {"line " + std::to_string(HeaderLine(a) + 1) + ": ", "9 pixels, expected 8"}},
      {"bad character", [&](auto& l) { l[HeaderLine(a) + 5] = "##x#####"; },
       {"line " + std::to_string(HeaderLine(a) + 6) + ": ", "bad character 'x' in column 3", "0x41"}},
      {"space inside a row", [&](auto& l) { l[HeaderLine(a) + 15] = "#### ###"; },
       {"line " + std::to_string(HeaderLine(a) + 16) + ": ", "bad character ' '"}},
      {"glyph cut short by the next header", [&](auto& l) { l.erase(l.begin() + HeaderLine(a) + 3); },
       {"line " + std::to_string(HeaderLine(a + 1) - 1) + ": ",
        "glyph 0x41 (line " + std::to_string(HeaderLine(a)) + ") has 15 rows, expected 16"}},
      {"blank line inside a glyph", [&](auto& l) { l.insert(l.begin() + HeaderLine(a) + 4, ""); },
       {"line " + std::to_string(HeaderLine(a) + 5) + ": ", "has 4 rows, expected 16"}},
      {"last glyph cut short", [](auto& l) { l.pop_back(); },
       {"end of text: ", "glyph 0xFF", "15 rows"}},
      {"seventeenth row", [&](auto& l) { l.insert(l.begin() + HeaderLine(a) + 16, "#......."); },
       {"line " + std::to_string(HeaderLine(a) + 17) + ": ", "pixel row outside a glyph", "0x41"}},
      {"row before any header", [](auto& l) { l.insert(l.begin(), "........"); },
       {"line 1: ", "before the first glyph header"}},
      {"duplicate glyph", [&](auto& l) { l[HeaderLine(a + 1) - 1] = "0x41 A again"; },
       {"line " + std::to_string(HeaderLine(a + 1)) + ": ", "glyph 0x41 appears twice",
        "first at line " + std::to_string(HeaderLine(a))}},
      {"missing glyph",
       [&](auto& l) { l.erase(l.begin() + HeaderLine(a) - 1, l.begin() + HeaderLine(a) + 16); },
       {"end of text: 255 glyphs, expected 256; missing 0x41"}},
      {"many missing glyphs", [](auto& l) { l.resize(17 * 16); },
       {"end of text: 16 glyphs", "missing 0x10, 0x11", "0x17 and 232 more"}},
      {"header with a bad hex digit", [&](auto& l) { l[HeaderLine(a) - 1] = "0x4G"; },
       {"line " + std::to_string(HeaderLine(a)) + ": ", "bad glyph header \"0x4G\""}},
      {"header with three digits", [&](auto& l) { l[HeaderLine(a) - 1] = "0x141 A"; },
       {"line " + std::to_string(HeaderLine(a)) + ": ", "bad glyph header"}},
      {"header without 0x", [&](auto& l) { l[HeaderLine(a) - 1] = "41 A"; },
       {"line " + std::to_string(HeaderLine(a)) + ": ", "expected a glyph header"}},
  };
  // Each case starts from a fresh copy of the source, so edits never add up.
  for (const Broken& broken : cases) {
    std::vector<std::string> lines = SourceLines();
    broken.edit(lines);
    std::string error;
    EXPECT_FALSE(ParseFontSource(Join(lines), &error).has_value()) << broken.name;
    // The message is matched by parts, so extra wording around them is allowed.
    for (const std::string& part : broken.expected) {
      EXPECT_NE(error.find(part), std::string::npos)
          << broken.name << ": \"" << error << "\" lacks \"" << part << "\"";
    }
    // Without an error string the result is the same.
    EXPECT_FALSE(ParseFontSource(Join(lines), nullptr).has_value()) << broken.name;
  }
}

// Empty text yields zero glyphs, reported against the expected 256.
TEST(ParseFontSource, RejectsAnEmptyText) {
  std::string error;
  EXPECT_FALSE(ParseFontSource("", &error).has_value());
  EXPECT_NE(error.find("0 glyphs, expected 256"), std::string::npos) << error;
}

// ---------------------------------------------------------------- formatting

TEST(FormatFontSource, WritesEachGlyphUnderItsCodeAndCharacter) {
  // 0x81 in the last row of 0x82 sets both the leftmost and rightmost pixels.
  PackedFont font{};
  font[0x41 * 16 + 3] = 0x80;
  font[0x82 * 16 + 15] = 0x81;
  const std::string text = FormatFontSource(font);
  const struct {
    std::string header;
    int row;
    std::string pixels;
  } expected[] = {
      {"0x41 A", 3, "#......."},
      {"0x82 é", 15, "#......#"},
      {"0xC9 ╔", 0, "........"},
      {"0x00 (empty)", 8, "........"},
  };
  for (const auto& e : expected) {
    const size_t at = text.find("\n" + e.header + "\n");
    ASSERT_NE(at, std::string::npos) << e.header;
    // Skips the newline before the header, the header, its newline, then 9 bytes per row (8 pixels
    // and a newline); for "0x41 A", row 3 starts at at + 1 + 6 + 1 + 27. size() counts bytes, so
    // multi-byte characters in headers are counted as the text holds them.
    const size_t rowStart = at + 1 + e.header.size() + 1 + e.row * 9;
    EXPECT_EQ(text.substr(rowStart, 9), e.pixels + "\n") << e.header << " row " << e.row;
  }
}

TEST(FormatFontSource, RoundTripsThroughTheParser) {
  // A fixed seed makes the noise font the same on every run.
  std::mt19937 random(58);
  std::uniform_int_distribution<int> byte(0, 255);
  PackedFont noise{};
  for (uint8_t& b : noise) b = static_cast<uint8_t>(byte(random));
  PackedFont full{};
  full.fill(0xFF);
  // Covers random bytes, all ink, all paper and the synthetic font.
  for (const PackedFont& font : {noise, full, PackedFont{}, SourceFont()}) {
    std::string error;
    const std::string text = FormatFontSource(font);
    const auto parsed = ParseFontSource(text, &error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_EQ(*parsed, font);
    // Formatting must be stable: the parsed font formats to exactly the same text.
    EXPECT_EQ(FormatFontSource(*parsed), text);
  }
}

}  // namespace
}  // namespace gp58::tools
