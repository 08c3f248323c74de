#include "reader/article_reader.h"

#include <algorithm>

#include "archive/archive.h"
#include "contents/contents.h"
#include "display/text.h"
#include "input/events.h"
#include "music/music_menu.h"
#include "shell/lifecycle.h"

namespace gp58::reader {

namespace {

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

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kEndOfText = 0xFF;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr int kRightButton = 2;

void SetTitle() {
  const issue::ContentsRow* row = contents::SelectedRow;
  if (row == nullptr) return;
  std::copy_n(row->RowText.begin(), issue::kRowTextLength, ArticleTitleText.begin());
}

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
        if (ArticleLastPage > 0) TurnTo(ArticleLastPage);
      } else if (ArticlePage < ArticleLastPage) {
        TurnTo(static_cast<uint16_t>(ArticlePage + 1));
      }
      return true;
    case 3:
      return false;
    case 4:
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
  ArticlePageStarts.fill(0);
  ArticlePage = 0;
  ArticleLastPage = 0;
  const auto& text = archive::ArticleBuffer;
  const uint32_t limit = std::min<uint32_t>(kMaxScanBytes, static_cast<uint32_t>(text.size()));
  int recorded = 0;
  int crCount = 0;
  for (uint32_t at = 0; at < limit; ++at) {
    const uint8_t b = text[at];
    if (b == kEndOfText) {
      // A last CR with no LF before the end would start a page past the text.
      while (recorded > 0 && ArticlePageStarts[recorded] > at) --recorded;
      break;
    }
    if (b != kCr || ++crCount < kLinesPerPage) continue;
    crCount = 0;
    // Pages past the table's room are not shown.
    if (recorded + 1 < kMaxPages) ArticlePageStarts[++recorded] = static_cast<uint16_t>(at + 2);
  }
  ArticleLastPage = static_cast<uint16_t>(recorded);
  ArticlePage = 0;
}

void DrawArticlePage() {
  WriteTwoDigits(kPageDigitsAt, ArticlePage + 1);
  WriteTwoDigits(kPageDigitsAt + 3, ArticleLastPage + 1);
  display::DrawString(ArticleTitleText.data(), kTitleColumn, kTitleRow, kTextColour);

  const auto& text = archive::ArticleBuffer;
  uint32_t lineStart = ArticlePageStarts[std::min<uint16_t>(ArticlePage, kMaxPages - 1)];
  ReaderRow = kFirstLineRow;
  LineByteCount = 0;
  for (int line = 0; line < kLinesPerPage; ++line) {
    uint32_t at = lineStart;
    uint8_t b = kEndOfText;
    // The end of the buffer ends the page like the end of the text.
    while (at < text.size()) {
      b = text[at];
      ++LineByteCount;
      if (b == kCr || b == 0x00 || b == kEndOfText || b == kEndOfFile) break;
      ++at;
    }
    if (at >= text.size() || b == kEndOfText || b == kEndOfFile) return;
    text[at] = 0x00;
    const int row = ReaderRow++;
    display::DrawString(&text[lineStart], kLineColumn, row, kTextColour);
    LineByteCount = 0;
    lineStart = at + 2;
  }
}

void ReadArticle() {
  SetTitle();
  ScanPages();
  contents::DrawBackdrop();
  DrawArticlePage();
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
