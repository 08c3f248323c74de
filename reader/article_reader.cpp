/*
 * Shows one article from the ArticleBuffer a page at a time, keeping its state in the globals the
 * header declares. ReadArticle copies the selected row's title, scans the page starts, draws the
 * page and then handles events until one closes the reader, after which the contents page is
 * redrawn. Each draw writes the page counter into the title, draws the page's lines and hands the
 * screen's description to screen_text. ResetReaderState puts every global back to its starting
 * value.
 */
#include "reader/article_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "contents/contents.h"
#include "display/text.h"
#include "format/article_pages.h"
#include "input/events.h"
#include "music/music_menu.h"
#include "platform/machine/screen_text.h"
#include "shell/lifecycle.h"

namespace gp58::reader {

namespace {

// Built at compile time: the counter's five characters are copied without their own 0, and index
// kTitleLength ends the string.
constexpr std::array<uint8_t, kTitleLength + 1> InitialTitle() {
  std::array<uint8_t, kTitleLength + 1> title{};
  for (int i = 0; i < kPageDigitsAt; ++i) title[i] = ' ';
  const char counter[] = "00/00";
  for (int i = 0; i < 5; ++i) title[kPageDigitsAt + i] = static_cast<uint8_t>(counter[i]);
  title[kTitleLength] = 0;
  return title;
}

}  // namespace

uint8_t ReaderRow = 0;
uint8_t LineByteCount = 0;

std::array<uint16_t, kMaxPages> ArticlePageStarts{};
uint16_t ArticlePage = 0;
uint16_t ArticleLastPage = 0;
std::array<uint8_t, kTitleLength + 1> ArticleTitleText = InitialTitle();

namespace {

constexpr int kRightButton = 2;

// With no selected row the previous title stays; only the row text's bytes are replaced, so the
// spaces and counter after them are kept.
void SetTitle() {
  const issue::ContentsRow* row = contents::SelectedRow;
  if (row == nullptr) return;
  std::copy_n(row->RowText.begin(), issue::kRowTextLength, ArticleTitleText.begin());
}

// Keeps the last two decimal digits: 7 gives "07", 123 gives "23".
void WriteTwoDigits(int at, int value) {
  ArticleTitleText[at] = static_cast<uint8_t>('0' + value / 10 % 10);
  ArticleTitleText[at + 1] = static_cast<uint8_t>('0' + value % 10);
}

void Redraw() {
  contents::DrawBackdrop();
  DrawArticlePage();
}

void TurnTo(uint16_t page) {
  ArticlePage = page;
  Redraw();
}

// Acts on one event; false when it closes the reader.
bool HandleEvent(uint16_t eventCode) {
  // A right click changes most events' meaning: it jumps to the first or last page, and it keeps
  // the reader open where a left click on a row or event 5 closes it.
  const bool right = input::LastButton == kRightButton;
  if (input::IsRowEvent(eventCode)) return !right;
  switch (eventCode) {
    case 1:
      if (right) {
        TurnTo(0);
      } else if (ArticlePage > 0) {
        TurnTo(static_cast<uint16_t>(ArticlePage - 1));
      }
      return true;
    case 2:
      if (right) {
        // With a single page there is nothing to turn to, so the page is not redrawn.
        if (ArticleLastPage > 0) TurnTo(ArticleLastPage);
      } else if (ArticlePage < ArticleLastPage) {
        TurnTo(static_cast<uint16_t>(ArticlePage + 1));
      }
      return true;
    case 3:
      return false;
    case 4:
      // The music menu draws over the page, so the page is redrawn when it returns.
      music::MusicMenu();
      Redraw();
      return true;
    case 5:
      return !right;
    case 6:
      shell::Shutdown();
    case input::kEventNothing:
      return !right;
    default:
      return true;
  }
}

}  // namespace

void ScanPages() {
  const std::vector<uint32_t> starts = format::ScanArticlePages(archive::ArticleBuffer);
  // Pages past the table's room are not shown.
  const size_t kept = std::min<size_t>(starts.size(), kMaxPages);
  ArticlePageStarts.fill(0);
  for (size_t page = 0; page < kept; ++page) ArticlePageStarts[page] = static_cast<uint16_t>(starts[page]);
  ArticleLastPage = static_cast<uint16_t>(kept - 1);
  ArticlePage = 0;
}

namespace {

// The index is clamped so an ArticlePage past the table reads its last entry.
uint32_t ShownPageStart() { return ArticlePageStarts[std::min<uint16_t>(ArticlePage, kMaxPages - 1)]; }

void DrawPageLines() {
  const auto& text = archive::ArticleBuffer;
  uint32_t lineStart = ShownPageStart();
  ReaderRow = kFirstLineRow;
  LineByteCount = 0;
  for (int line = 0; line < kLinesPerPage; ++line) {
    // The end of the buffer ends the page like the end of the text.
    const format::ArticleLine found = format::FindArticleLine(text, lineStart);
    // When the page ends early, LineByteCount keeps the byte count of the line that was not shown.
    LineByteCount = found.byteCount;
    if (!found.shown) return;
    // The renderer draws up to a 0 byte: the line's end becomes one, so a
    // second draw of the page finds the same lines.
    text[found.end] = 0x00;
    const int row = ReaderRow++;
    display::DrawString(&text[lineStart], kLineColumn, row, kTextColour);
    LineByteCount = 0;
    // The next line starts two bytes past this line's end.
    lineStart = found.end + 2;
  }
}

// The article's page as the screen's description: its title, where it is,
// the buttons that act and the page's text.
void DescribeArticlePage() {
  screen_text::Screen screen;
  screen.kind = screen_text::Kind::Article;
  if (const issue::ContentsRow* row = contents::SelectedRow; row != nullptr) screen.title = contents::RowLabel(*row);
  // Page numbers are 1-based here; Previous and Next are listed only when there is a page to go
  // to.
  screen.page = ArticlePage + 1;
  screen.pages = ArticleLastPage + 1;
  if (ArticlePage > 0) screen.targets.push_back(input::ButtonTarget(1, "Previous page"));
  if (ArticlePage < ArticleLastPage) screen.targets.push_back(input::ButtonTarget(2, "Next page"));
  screen.targets.push_back(input::ButtonTarget(3, "Back to the contents"));
  screen.targets.push_back(input::ButtonTarget(5, "Music menu"));
  screen.targets.push_back(input::ButtonTarget(6, "Quit"));
  screen.pageText = format::ArticlePageLines(archive::ArticleBuffer, ShownPageStart());
  screen_text::Describe(std::move(screen));
}

}  // namespace

void DrawArticlePage() {
  // Example: ArticlePage 2 with ArticleLastPage 4 shows "03/05".
  WriteTwoDigits(kPageDigitsAt, ArticlePage + 1);
  WriteTwoDigits(kPageDigitsAt + 3, ArticleLastPage + 1);
  display::DrawString(ArticleTitleText.data(), kTitleColumn, kTitleRow, kTextColour);
  DrawPageLines();
  DescribeArticlePage();
}

void ReadArticle() {
  SetTitle();
  ScanPages();
  contents::DrawBackdrop();
  DrawArticlePage();
  // Each event is handled in the condition; the loop ends once HandleEvent returns false.
  while (HandleEvent(input::WaitEvent())) {
  }
  contents::DrawContentsPage();
}

void ResetReaderState() {
  ReaderRow = 0;
  LineByteCount = 0;
  ArticlePageStarts.fill(0);
  ArticlePage = 0;
  ArticleLastPage = 0;
  ArticleTitleText = InitialTitle();
}

}  // namespace gp58::reader
