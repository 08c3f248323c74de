#pragma once
// The article reader: one article in pages of twenty lines.
#include <array>
#include <cstdint>

#include "format/article_pages.h"

namespace gp58::reader {

// The text row the next article line is drawn on (6 to 26 during a page).
extern uint8_t ReaderRow;
// Bytes of the current line scanned so far, its terminator included.
extern uint8_t LineByteCount;

constexpr int kLinesPerPage = format::kArticleLinesPerPage;
// Room for 50 pages (1,000 lines). Text beyond the fiftieth page is not shown.
constexpr int kMaxPages = format::kArticleShownPages;
// The most of the ArticleBuffer the page scan looks at.
constexpr uint32_t kMaxScanBytes = format::kArticleScanLimit;

constexpr int kTitleLength = 46;
constexpr int kTitleColumn = 22;
constexpr int kTitleRow = 4;
constexpr int kPageDigitsAt = 41;  // "pp/nn": page at 41..42, count at 44..45
constexpr int kLineColumn = 2;
constexpr int kFirstLineRow = 6;
constexpr uint8_t kTextColour = 3;

// Offsets into the ArticleBuffer of each page's first line; entry 0 is 0.
extern std::array<uint16_t, kMaxPages> ArticlePageStarts;
// The page shown, 0-based, and the index of the last page (page count - 1).
extern uint16_t ArticlePage;
extern uint16_t ArticleLastPage;
// The title line: the row text in 0..30, spaces, then the counter "pp/nn"
// in 41..45, ended by a 0 byte. Starts as 41 spaces and "00/00".
extern std::array<uint8_t, kTitleLength + 1> ArticleTitleText;

// Shows the article held in the ArticleBuffer (ended by 0xFF) for the
// contents::SelectedRow until the user closes it, then redraws the contents
// page and returns. Does not return when the user quits from inside it.
void ReadArticle();

// Records the page starts of the text in the ArticleBuffer and sets
// ArticlePage to 0 and ArticleLastPage to the last page's index.
void ScanPages();
// Draws the counter, the title and the lines of page ArticlePage over what
// is on the screen.
void DrawArticlePage();

// The state a fresh program starts with (tests).
void ResetReaderState();

}  // namespace gp58::reader
