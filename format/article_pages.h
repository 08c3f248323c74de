#pragma once
// An article as the reader holds it: the unpacked member followed by one 0xFF
// byte, shown in pages of twenty lines. The page scan here is the one the
// reader runs when it opens an article; the line walk is the one it draws a
// page with. The issue tools use the same two to page an article and to find
// where its illustrations land.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gp58::format {

inline constexpr int kArticleLinesPerPage = 20;
// The reader's table of page starts has room for 50 pages (1,000 lines);
// text past the fiftieth page is not shown.
inline constexpr int kArticleShownPages = 50;
// The most of the buffer the page scan looks at.
inline constexpr size_t kArticleScanLimit = 65535;

inline constexpr uint8_t kArticleCr = 0x0D;
inline constexpr uint8_t kArticleTextEnd = 0x1A;    // ends the text of a member
inline constexpr uint8_t kArticleBufferEnd = 0xFF;  // put after the member when it is unpacked
// 0xFD and the byte after it draw an illustration: 'A' the article's first.
inline constexpr uint8_t kIllustrationMarker = 0xFD;
// Bytes that switch the highlight colour on and off; they draw nothing.
inline constexpr uint8_t kArticleHighlightOn = 0xAB;
inline constexpr uint8_t kArticleHighlightOff = 0xAC;

// The member as the reader holds it: its bytes and the 0xFF after them.
std::vector<uint8_t> ArticleBufferOf(std::span<const uint8_t> member);

// Where every page of the text in `buffer` starts: 0 for the first, then the
// offset two bytes past every twentieth CR (just past its LF) among the first
// kArticleScanLimit bytes, up to the first 0xFF. A page that would start past
// that 0xFF (the text ends in a twentieth CR with no LF) is not one; a page
// that starts at it is, and shows empty. Not capped at kArticleShownPages:
// the reader keeps the first 50.
std::vector<uint32_t> ScanArticlePages(std::span<const uint8_t> buffer);

// One line of a page, found the way the reader finds it before drawing it.
struct ArticleLine {
  size_t end = 0;         // the byte that ends it; where the buffer runs out first, its size (or the start past it)
  bool shown = false;     // ended by CR or 0x00; 0xFF, 0x1A or the buffer's end end the page instead
  uint8_t byteCount = 0;  // bytes looked at, the ending byte included, counted in 8 bits (it wraps)
};
// The line that starts at `start`. The next line starts two bytes past `end`.
ArticleLine FindArticleLine(std::span<const uint8_t> buffer, size_t start);

// An illustration marker of a shown line and the letter after it.
struct ArticleIllustrationUse {
  size_t offset = 0;          // of the 0xFD byte in the buffer
  uint8_t letter = 0;         // the byte after it
  int page = 0;               // 0-based
  int row = 0;                // 0 to 19 within the page
  uint8_t lineByteCount = 0;  // the line's byte count: the picture's left edge is 8 * (count + 2)
};

struct ArticleLayout {
  std::vector<uint32_t> pageStarts;            // ScanArticlePages
  std::vector<ArticleIllustrationUse> uses;    // in drawing order, on every page
  std::vector<size_t> markersWithoutLetter;    // 0xFD bytes that end their line: no letter follows
};
// Pages the text and walks every line of every page (past the fiftieth too),
// collecting the illustration markers the text renderer would act on.
ArticleLayout LayOutArticle(std::span<const uint8_t> buffer);

// The text of the page that starts at `start`, as the reader draws it: its
// shown lines in CP437 without the bytes that draw no character (the
// highlight switches, an illustration marker and its letter, bytes below
// 0x20), the blank lines at the page's end left out. The buffer may be the
// reader's own, whose drawn lines end in 0x00 instead of CR.
std::vector<std::string> ArticlePageLines(std::span<const uint8_t> buffer, size_t start);

// The text of each page the reader shows for an article member (at most
// kArticleShownPages), as UTF-8 lines (ArticlePageLines).
std::vector<std::vector<std::string>> ArticlePageTexts(std::span<const uint8_t> member);

}  // namespace gp58::format
