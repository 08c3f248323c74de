// The article reader: the page table of a text, and whole runs that open an
// article from the contents page and page through it with the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "issue/issue_data.h"
#include "reader/article_reader.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::Bytes;
using testing::CellShowsGlyph;
using testing::RunSession;
using testing::ShownColour;

// Lines whose first character tells them apart: line i starts with
// 'A' + i % 26, followed by its number.
std::vector<std::string> NumberedLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(std::string(1, static_cast<char>('A' + i % 26)) + std::to_string(i));
  return lines;
}

// The offset just past the LF of every 20th line of the text.
std::vector<uint16_t> EveryTwentiethLineEnd(const Bytes& text) {
  std::vector<uint16_t> starts{0};
  int lines = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n' && ++lines % 20 == 0) starts.push_back(static_cast<uint16_t>(i + 2));
  }
  return starts;
}

void LoadArticle(const Bytes& text) {
  archive::ResetArchiveState();
  std::copy(text.begin(), text.end(), archive::ArticleBuffer.begin());
  archive::ArticleBuffer[text.size()] = 0xFF;
}

// ---------------------------------------------------------------------------
// The page table.

TEST(ArticlePageScan, RecordsAPageStartAfterEveryTwentiethLine) {
  struct Case {
    int lines;
    int pages;
  };
  // A text whose line count is a multiple of 20 gets one more, empty page:
  // its last start points at the closing 0x1A.
  const Case cases[] = {{1, 1}, {19, 1}, {20, 2}, {21, 2}, {39, 2}, {40, 3}, {45, 3}, {764, 39}};
  for (const Case& c : cases) {
    const Bytes text = testing::ArticleText(NumberedLines(c.lines));
    LoadArticle(text);
    reader::ArticlePage = 7;
    reader::ScanPages();
    const std::vector<uint16_t> want = EveryTwentiethLineEnd(text);
    ASSERT_EQ(reader::ArticleLastPage, c.pages - 1) << c.lines;
    ASSERT_EQ(want.size(), static_cast<size_t>(c.pages)) << c.lines;
    EXPECT_EQ(reader::ArticlePage, 0) << c.lines;
    for (int p = 0; p < reader::kMaxPages; ++p) {
      EXPECT_EQ(reader::ArticlePageStarts[p], p < c.pages ? want[p] : 0) << c.lines << " page " << p;
    }
  }
}

TEST(ArticlePageScan, KeepsTheFirstFiftyPagesOfALongerText) {
  const Bytes text = testing::ArticleText(NumberedLines(1100));  // 56 pages
  LoadArticle(text);
  reader::ScanPages();
  const std::vector<uint16_t> want = EveryTwentiethLineEnd(text);
  EXPECT_EQ(reader::ArticleLastPage, reader::kMaxPages - 1);
  for (int p = 0; p < reader::kMaxPages; ++p) EXPECT_EQ(reader::ArticlePageStarts[p], want[p]) << p;
}

TEST(ArticlePageScan, StopsAtTheFirstEndByteAndNeverLeavesTheBuffer) {
  // Only CR counts; 0x1A does not end the scan, the first 0xFF does.
  Bytes text;
  for (int i = 0; i < 25; ++i) text.insert(text.end(), {'x', '\r', '\n', 0x1A});
  text.push_back(0xFF);
  for (int i = 0; i < 25; ++i) text.insert(text.end(), {'y', '\r', '\n'});
  LoadArticle(text);
  reader::ScanPages();
  EXPECT_EQ(reader::ArticleLastPage, 1);
  EXPECT_EQ(reader::ArticlePageStarts[1], 19 * 4 + 3);

  // A CR with no LF right before the end would start a page past the text.
  LoadArticle(Bytes(20, '\r'));
  reader::ScanPages();
  EXPECT_EQ(reader::ArticleLastPage, 0);

  // A buffer with no end byte at all: CRs up to its last byte.
  std::fill(archive::ArticleBuffer.begin(), archive::ArticleBuffer.end(), '\r');
  reader::ScanPages();
  EXPECT_EQ(reader::ArticleLastPage, reader::kMaxPages - 1);
  EXPECT_EQ(reader::ArticlePageStarts[1], 21);
  archive::ResetArchiveState();
}

TEST(ArticleTitle, StartsAsSpacesAndAnEmptyCounter) {
  reader::ResetReaderState();
  const std::string title(reader::ArticleTitleText.begin(), reader::ArticleTitleText.end() - 1);
  EXPECT_EQ(title, std::string(41, ' ') + "00/00");
  EXPECT_EQ(reader::ArticleTitleText.back(), 0);
}

// ---------------------------------------------------------------------------
// Whole runs: the article under test is the "Welcome" row (contents row 4).

constexpr int kArticleRow = 4;

std::string MoveToButton(int button) {
  static constexpr int kCentres[] = {60, 164, 268, 372, 476, 580};
  return "move " + std::to_string(kCentres[button - 1]) + " 440\n";
}
// Past the title pictures (the second waits for a click) to the contents
// page, clicking where the contents page has no target.
const std::string kIntro = "wait 2\nmove 320 20\nwait 900\nclick left\nwait 200\n";
std::string OpenArticle() { return kIntro + "move 40 " + std::to_string(96 + 16 * kArticleRow + 6) + "\nclick left\nwait 2\n"; }
std::string ClickButton(int button, const char* mouse = "left") {
  return MoveToButton(button) + "click " + mouse + "\nwait 1\n";
}
std::string Quit() { return ClickButton(6); }

testing::TestIssueContent ContentWithArticle(const Bytes& text, std::vector<Bytes> illustrations = {}) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  content.articles[0] = {text, std::move(illustrations)};
  return content;
}

// One full background restore moves the picture in ten pieces.
constexpr int kMovesPerRestore = 10;
// Restores up to the first contents page, counted once from a run that
// only starts and quits.
int StartupMoves() {
  static const int moves = RunSession(testing::DefaultTestIssueContent(), kIntro + MoveToButton(6) + "click left\n")
                               .TraceCount("xms.move");
  return moves;
}
// Those, and the reader's first page.
int MovesAtOpen() { return StartupMoves() + kMovesPerRestore; }

bool ShowsCounter(const platform::RgbImage& image, const testing::TestIssueContent& content, int page, int pages) {
  const auto ink = ShownColour(content.palette, reader::kTextColour);
  const std::string counter = std::string(1, static_cast<char>('0' + page / 10)) + static_cast<char>('0' + page % 10) +
                              "/" + static_cast<char>('0' + pages / 10) + static_cast<char>('0' + pages % 10);
  for (int i = 0; i < 5; ++i) {
    if (!CellShowsGlyph(image, content.font, 63 + i, reader::kTitleRow, static_cast<uint8_t>(counter[i]), ink)) {
      return false;
    }
  }
  return true;
}

// Whether text row `row` starts with the first character of `line`.
bool ShowsLineStart(const platform::RgbImage& image, const testing::TestIssueContent& content, int row,
                    const std::string& line) {
  return CellShowsGlyph(image, content.font, reader::kLineColumn, row, static_cast<uint8_t>(line[0]),
                        ShownColour(content.palette, reader::kTextColour));
}

TEST(ArticleSession, PagesShowTheirLinesAndTheCounter) {
  struct Case {
    int lines;
    int pages;
  };
  const Case cases[] = {{3, 1}, {19, 1}, {21, 2}, {40, 3}};
  for (const Case& c : cases) {
    const std::vector<std::string> lines = NumberedLines(c.lines);
    const testing::TestIssueContent content = ContentWithArticle(testing::ArticleText(lines));
    std::string script = OpenArticle() + "snapshot page1\n";
    for (int p = 2; p <= c.pages; ++p) script += ClickButton(2) + "snapshot page" + std::to_string(p) + "\n";
    const testing::Session session = RunSession(content, script + Quit());
    ASSERT_EQ(session.exitCode, 0) << c.lines << session.inputEnded;
    for (int p = 1; p <= c.pages; ++p) {
      const platform::RgbImage image = session.Snapshot("page" + std::to_string(p));
      EXPECT_TRUE(ShowsCounter(image, content, p, c.pages)) << c.lines << " page " << p;
      const int first = 20 * (p - 1);
      const int shown = std::clamp(c.lines - first, 0, 20);
      for (int k = 0; k < shown; ++k) {
        EXPECT_TRUE(ShowsLineStart(image, content, 6 + k, lines[first + k])) << c.lines << " page " << p << " line " << k;
      }
      // The row after the last line is empty.
      if (shown < 20) {
        const std::string next = std::string(1, static_cast<char>('A' + (first + shown) % 26));
        EXPECT_FALSE(ShowsLineStart(image, content, 6 + shown, next)) << c.lines << " page " << p;
      }
    }
    // Each page was drawn once from the background; the quit redraws nothing.
    EXPECT_EQ(session.TraceCount("xms.move"), MovesAtOpen() + (c.pages - 1) * kMovesPerRestore) << c.lines;
  }
}

TEST(ArticleSession, PreviousAndNextFollowTheMouseButton) {
  struct Case {
    const char* name;
    int lines;
    std::vector<std::pair<int, const char*>> clicks;  // button, mouse button
    int page;                                          // 1-based, shown at the end
    int redraws;
  };
  const Case cases[] = {
      {"one page, left previous and next", 5, {{1, "left"}, {2, "left"}}, 1, 0},
      {"one page, right previous redraws", 5, {{1, "right"}}, 1, 1},
      {"one page, right next does nothing", 5, {{2, "right"}}, 1, 0},
      {"right next jumps to the last page", 90, {{2, "right"}}, 5, 1},
      {"right next on the last page redraws it", 90, {{2, "right"}, {2, "right"}}, 5, 2},
      {"right previous goes back to page 1", 90, {{2, "right"}, {1, "right"}}, 1, 2},
      {"left next and previous step by one", 90, {{2, "left"}, {2, "left"}, {1, "left"}}, 2, 3},
      {"left next stops at the last page", 30, {{2, "left"}, {2, "left"}}, 2, 1},
      {"left previous stops at page 1", 30, {{1, "left"}}, 1, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = NumberedLines(c.lines);
    const testing::TestIssueContent content = ContentWithArticle(testing::ArticleText(lines));
    std::string script = OpenArticle();
    for (const auto& [button, mouse] : c.clicks) script += ClickButton(button, mouse);
    const testing::Session session = RunSession(content, script + "snapshot end\n" + Quit());
    ASSERT_EQ(session.exitCode, 0) << c.name << session.inputEnded;
    const int pages = (c.lines + 20) / 20;
    const platform::RgbImage image = session.Snapshot("end");
    EXPECT_TRUE(ShowsCounter(image, content, c.page, pages)) << c.name;
    EXPECT_TRUE(ShowsLineStart(image, content, 6, lines[20 * (c.page - 1)])) << c.name;
    EXPECT_EQ(session.TraceCount("xms.move"), MovesAtOpen() + c.redraws * kMovesPerRestore) << c.name;
  }
}

TEST(ArticleSession, ClosingFollowsTheMouseButton) {
  struct Case {
    const char* name;
    std::string action;
    bool closes;
    int restores = 0;  // background restores besides a closing one
  };
  // Contents row 3 is blank, so the press still held when the reader has
  // closed does nothing on the contents page.
  const std::string inText = "move 200 150\n";
  const std::string onNothing = "move 320 40\n";
  const Case cases[] = {
      {"right in the text area", inText + "click right\nwait 1\n", true},
      {"left in the text area", inText + "click left\nwait 1\n", false},
      {"right on no target", onNothing + "click right\nwait 1\n", true},
      {"left on no target", onNothing + "click left\nwait 1\n", false},
      {"third button, left", ClickButton(3, "left"), true},
      {"third button, right", ClickButton(3, "right"), true},
      {"fourth button, left", ClickButton(4, "left"), false},
      {"fourth button, right", ClickButton(4, "right"), true},
      // The music menu over the bare background, and the page drawn again.
      {"fifth button twice", ClickButton(5, "left") + ClickButton(5, "right"), false, 2},
  };
  for (const Case& c : cases) {
    const testing::TestIssueContent content = ContentWithArticle(testing::ArticleText(NumberedLines(3)));
    const testing::Session session = RunSession(content, OpenArticle() + c.action + "snapshot end\n" + Quit());
    ASSERT_EQ(session.exitCode, 0) << c.name << session.inputEnded;
    const platform::RgbImage image = session.Snapshot("end");
    EXPECT_EQ(ShowsCounter(image, content, 1, 1), !c.closes) << c.name;
    // The contents page is drawn again on closing, and only then.
    EXPECT_EQ(session.TraceCount("xms.move"), MovesAtOpen() + ((c.closes ? 1 : 0) + c.restores) * kMovesPerRestore)
        << c.name;
    if (c.closes) {
      EXPECT_TRUE(CellShowsGlyph(image, content.font, 4, 6 + kArticleRow, 'W', ShownColour(content.palette, 4)))
          << c.name;
    }
  }
}

TEST(ArticleSession, SixthButtonQuitsFromTheReader) {
  const testing::TestIssueContent content = ContentWithArticle(testing::ArticleText(NumberedLines(30)));
  const testing::Session session = RunSession(content, OpenArticle() + ClickButton(2) + Quit());
  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  EXPECT_EQ(session.machine->mode, platform::DisplayMode::Text80x25);
  EXPECT_EQ(session.TraceCount("xms.move"), MovesAtOpen() + kMovesPerRestore);  // no contents page on the way out
}

TEST(ArticleSession, ALineLongerThanTheRowGoesOnAtColumnZeroOfTheNextRow) {
  std::string longLine;
  for (int i = 0; i < 93; ++i) longLine += static_cast<char>('a' + i % 26);
  const std::vector<std::string> lines = {longLine, "NEXT LINE IS HERE"};
  const testing::TestIssueContent content = ContentWithArticle(testing::ArticleText(lines));
  const testing::Session session = RunSession(content, OpenArticle() + "snapshot page\n" + Quit());
  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;
  const platform::RgbImage image = session.Snapshot("page");
  const auto ink = ShownColour(content.palette, reader::kTextColour);
  // 78 characters fit from column 2; the 79th to 93rd start the next row.
  EXPECT_TRUE(CellShowsGlyph(image, content.font, 79, 6, static_cast<uint8_t>(longLine[77]), ink));
  EXPECT_TRUE(CellShowsGlyph(image, content.font, 0, 7, static_cast<uint8_t>(longLine[78]), ink));
  EXPECT_TRUE(CellShowsGlyph(image, content.font, 1, 7, static_cast<uint8_t>(longLine[79]), ink));
  // The second line is drawn on its own row all the same.
  EXPECT_TRUE(CellShowsGlyph(image, content.font, 17, 7, 'R', ink));
}

// Whether the illustration's pixels stand on the screen with their top-left
// corner at (x, y).
bool ShowsIllustration(const platform::RgbImage& image, const testing::TestIssueContent& content, const Bytes& member,
                       int width, int height, int x, int y) {
  const Bytes pixels = testing::IllustrationPixels(member);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const auto want = ShownColour(content.palette, pixels[row * width + column]);
      const uint8_t* got = image.At(x + column, y + row);
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) return false;
    }
  }
  return true;
}

TEST(ArticleSession, AnIllustrationMarkerPlacesThePictureAfterItsLineAndTurningBackShowsItAgain) {
  constexpr int kWidth = 64;
  constexpr int kHeight = 40;
  const Bytes picture = testing::MakeIllustration(kWidth, kHeight, 7);
  // The marker on the page's second line, after 32 spaces; the lines under
  // the picture are empty so that nothing is drawn over it.
  std::vector<std::string> lines = {"Above the picture", std::string(32, ' ') + "\xFD" "A"};
  for (int i = 0; i < 23; ++i) lines.push_back("");
  lines.push_back("Second page");
  const testing::TestIssueContent content = ContentWithArticle(testing::ArticleText(lines), {picture});
  const std::string script = OpenArticle() + "snapshot first\n" + ClickButton(2) + "snapshot second\n" +
                             ClickButton(1) + "snapshot again\n";
  const testing::Session session = RunSession(content, script + Quit());
  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;

  // Left edge 8 x (34 bytes + terminator + 2) = 296, top at row 7.
  EXPECT_TRUE(ShowsIllustration(session.Snapshot("first"), content, picture, kWidth, kHeight, 296, 112));
  EXPECT_FALSE(ShowsIllustration(session.Snapshot("first"), content, picture, kWidth, kHeight, 288, 112));
  EXPECT_FALSE(ShowsIllustration(session.Snapshot("second"), content, picture, kWidth, kHeight, 296, 112));
  EXPECT_TRUE(ShowsIllustration(session.Snapshot("again"), content, picture, kWidth, kHeight, 296, 112));
}

}  // namespace
}  // namespace gp58
