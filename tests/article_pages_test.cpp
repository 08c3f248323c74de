// The article page scan, the line walk the reader draws a page with, and the
// layout of illustration markers over both.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "format/article_pages.h"

namespace gp58 {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Repeat(std::string_view piece, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes kEnd = {0xFF};

TEST(ArticlePageStarts, StartsAPageTwoBytesPastEveryTwentiethCr) {
  struct Case {
    const char* what;
    Bytes buffer;
    std::vector<uint32_t> starts;
  };
  // Twenty lines "x" CR LF take 60 bytes: the twentieth CR is at 58.
  const Case cases[] = {
      {"empty text", kEnd, {0}},
      {"nineteen lines", Join({Repeat("x\r\n", 19), B("\x1A"), kEnd}), {0}},
      {"twenty lines: an empty last page on the 0x1A", Join({Repeat("x\r\n", 20), B("\x1A"), kEnd}), {0, 60}},
      {"twenty lines, no 0x1A: a page on the 0xFF itself", Join({Repeat("x\r\n", 20), kEnd}), {0, 60}},
      {"a twentieth CR with no LF before the end", Join({Repeat("x\r\n", 19), B("x\r"), kEnd}), {0}},
      {"0x1A does not end the scan", Join({Repeat("x\r\n", 20), B("\x1A"), Repeat("y\r\n", 20), kEnd}), {0, 60, 121}},
      {"the first 0xFF does", Join({Repeat("x\r\n", 20), kEnd, Repeat("y\r\n", 20), kEnd}), {0, 60}},
      {"only CR counts, 0x00 and LF do not", Join({Repeat("\n\0"sv, 30), Repeat("\r", 20), B("ab"), kEnd}), {0, 81}},
  };
  for (const Case& c : cases) EXPECT_EQ(format::ScanArticlePages(c.buffer), c.starts) << c.what;
}

TEST(ArticlePageStarts, CountsEveryPageAndStopsAtTheScanLimit) {
  // Pages past the fiftieth are counted: the reader keeps the first 50 and
  // the packer refuses the rest.
  const std::vector<uint32_t> long_ = format::ScanArticlePages(Join({Repeat("x\r\n", 1100), kEnd}));
  ASSERT_EQ(long_.size(), 56u);
  for (size_t page = 0; page < long_.size(); ++page) EXPECT_EQ(long_[page], 60 * page) << page;

  // A buffer with no 0xFF: CRs up to byte 65,534 count, none after.
  const std::vector<uint32_t> endless = format::ScanArticlePages(Bytes(70'000, '\r'));
  ASSERT_EQ(endless.size(), 65'535u / 20 + 1);
  EXPECT_EQ(endless.back(), 65'519u + 2);
}

TEST(ArticleLineWalk, EndsALineWhereTheReaderDoes) {
  struct Case {
    const char* what;
    Bytes buffer;
    size_t start;
    size_t end;
    bool shown;
    uint8_t byteCount;
  };
  const Case cases[] = {
      {"CR", B("ab\r\nc"), 0, 2, true, 3},
      {"0x00, a CR the reader overwrote", B("ab\0c"sv), 0, 2, true, 3},
      {"an empty line", B("\r\n"), 0, 0, true, 1},
      {"from a later start", B("ab\r\ncde\r\n"), 4, 7, true, 4},
      {"control bytes are text", B("\xAB\xFD" "A\xAC\r"), 0, 4, true, 5},
      {"0x1A ends the page", B("ab\x1A\r"), 0, 2, false, 3},
      {"0xFF ends the page", B("ab\xFF\r"), 0, 2, false, 3},
      {"the buffer runs out", B("abc"), 0, 3, false, 3},
      {"a start past the buffer", B("ab"), 5, 5, false, 0},
      {"the count wraps after 255", Join({Bytes(300, 'x'), B("\r")}), 0, 300, true, 301 % 256},
  };
  for (const Case& c : cases) {
    const format::ArticleLine line = format::FindArticleLine(c.buffer, c.start);
    EXPECT_EQ(line.end, c.end) << c.what;
    EXPECT_EQ(line.shown, c.shown) << c.what;
    EXPECT_EQ(line.byteCount, c.byteCount) << c.what;
  }
}

TEST(ArticleMarkerLayout, FindsTheMarkersTheRendererActsOn) {
  const Bytes buffer = Join({B("ab\xFD" "Acd\r\n"),  // row 0: 'A' at 2, a line of 7 bytes with its CR
                             B("\xFD\r\n"),          // row 1: the line end where the letter should be
                             B("\xFD\xFD" "B\r\n"),  // row 2: the letter is 0xFD, 'B' is text
                             B("\r\n"), kEnd});
  const format::ArticleLayout layout = format::LayOutArticle(buffer);
  EXPECT_EQ(layout.pageStarts, std::vector<uint32_t>{0});
  ASSERT_EQ(layout.uses.size(), 2u);
  EXPECT_EQ(layout.uses[0].offset, 2u);
  EXPECT_EQ(layout.uses[0].letter, 'A');
  EXPECT_EQ(layout.uses[0].row, 0);
  EXPECT_EQ(layout.uses[0].lineByteCount, 7);
  EXPECT_EQ(layout.uses[1].offset, 11u);
  EXPECT_EQ(layout.uses[1].letter, 0xFD);
  EXPECT_EQ(layout.uses[1].row, 2);
  EXPECT_EQ(layout.uses[1].lineByteCount, 4);
  EXPECT_EQ(layout.markersWithoutLetter, std::vector<size_t>{8});
}

TEST(ArticleMarkerLayout, WalksLinesNotCrCountsAndPagesPastTheFiftieth) {
  // Lines of lone CRs: the walk skips the byte after each CR, so page 0's
  // rows run into page 1, and the marker at 21 is drawn on both.
  const Bytes overlapping = Join({Repeat("\r", 20), B("x\xFD" "A\r"), kEnd});
  const format::ArticleLayout both = format::LayOutArticle(overlapping);
  EXPECT_EQ(both.pageStarts, (std::vector<uint32_t>{0, 21}));
  ASSERT_EQ(both.uses.size(), 2u);
  for (const auto& use : both.uses) EXPECT_EQ(use.offset, 21u);
  EXPECT_EQ(both.uses[0].page, 0);
  EXPECT_EQ(both.uses[0].row, 10);
  EXPECT_EQ(both.uses[0].lineByteCount, 4);
  EXPECT_EQ(both.uses[1].page, 1);
  EXPECT_EQ(both.uses[1].row, 0);
  EXPECT_EQ(both.uses[1].lineByteCount, 3);

  // The last line of 1,100: page 55, its last row.
  const Bytes long_ = Join({Repeat("x\r\n", 1099), B("\xFD" "C\r\n\x1A"), kEnd});
  const format::ArticleLayout far = format::LayOutArticle(long_);
  EXPECT_EQ(far.pageStarts.size(), 56u);
  ASSERT_EQ(far.uses.size(), 1u);
  EXPECT_EQ(far.uses[0].offset, 1099u * 3);
  EXPECT_EQ(far.uses[0].page, 54);
  EXPECT_EQ(far.uses[0].row, 19);
}

}  // namespace
}  // namespace gp58
