#include "format/article_pages.h"

#include <algorithm>

#include "format/cp437.h"

namespace gp58::format {

std::vector<uint8_t> ArticleBufferOf(std::span<const uint8_t> member) {
  std::vector<uint8_t> buffer(member.begin(), member.end());
  buffer.push_back(kArticleBufferEnd);
  return buffer;
}

std::vector<uint32_t> ScanArticlePages(std::span<const uint8_t> buffer) {
  std::vector<uint32_t> starts = {0};
  const size_t limit = std::min(buffer.size(), kArticleScanLimit);
  int crCount = 0;
  for (size_t at = 0; at < limit; ++at) {
    const uint8_t b = buffer[at];
    if (b == kArticleBufferEnd) {
      // A twentieth CR right before the end, with no LF, would start a page
      // past the text.
      if (starts.size() > 1 && starts.back() > at) starts.pop_back();
      break;
    }
    if (b != kArticleCr || ++crCount < kArticleLinesPerPage) continue;
    crCount = 0;
    starts.push_back(static_cast<uint32_t>(at + 2));
  }
  return starts;
}

ArticleLine FindArticleLine(std::span<const uint8_t> buffer, size_t start) {
  ArticleLine line;
  for (line.end = start; line.end < buffer.size(); ++line.end) {
    ++line.byteCount;
    const uint8_t b = buffer[line.end];
    if (b == kArticleCr || b == 0x00) {
      line.shown = true;
      return line;
    }
    if (b == kArticleBufferEnd || b == kArticleTextEnd) return line;
  }
  return line;
}

ArticleLayout LayOutArticle(std::span<const uint8_t> buffer) {
  ArticleLayout layout;
  layout.pageStarts = ScanArticlePages(buffer);
  for (size_t page = 0; page < layout.pageStarts.size(); ++page) {
    size_t pos = layout.pageStarts[page];
    for (int row = 0; row < kArticleLinesPerPage; ++row) {
      const ArticleLine line = FindArticleLine(buffer, pos);
      if (!line.shown) break;
      for (size_t i = pos; i < line.end; ++i) {
        if (buffer[i] != kIllustrationMarker) continue;
        if (i + 1 == line.end) {
          // The renderer meets the line's end where the letter should be.
          layout.markersWithoutLetter.push_back(i);
          break;
        }
        layout.uses.push_back({i, buffer[i + 1], static_cast<int>(page), row, line.byteCount});
        ++i;  // the letter is not text
      }
      pos = line.end + 2;
    }
  }
  return layout;
}

std::vector<std::string> ArticlePageLines(std::span<const uint8_t> buffer, size_t start) {
  std::vector<std::string> lines;
  size_t pos = start;
  for (int row = 0; row < kArticleLinesPerPage && pos < buffer.size(); ++row) {
    // The lines the reader draws, found as it finds them; a line ended by
    // the end of the text is not drawn, so it is not text of the page.
    const ArticleLine line = FindArticleLine(buffer, pos);
    if (!line.shown) break;
    std::string& shown = lines.emplace_back();
    for (size_t at = pos; at < line.end; ++at) {
      const uint8_t b = buffer[at];
      if (b == kIllustrationMarker) {
        // The marker and its letter draw a picture, not text.
        if (at + 1 < line.end) ++at;
        continue;
      }
      if (b == kArticleHighlightOn || b == kArticleHighlightOff || b < 0x20) continue;
      shown.push_back(static_cast<char>(b));
    }
    pos = line.end + 2;
  }
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
  return lines;
}

std::vector<std::vector<std::string>> ArticlePageTexts(std::span<const uint8_t> member) {
  const std::vector<uint8_t> buffer = ArticleBufferOf(member);
  std::vector<uint32_t> starts = ScanArticlePages(buffer);
  if (starts.size() > static_cast<size_t>(kArticleShownPages)) starts.resize(kArticleShownPages);
  std::vector<std::vector<std::string>> pages;
  for (const uint32_t start : starts) {
    std::vector<std::string>& page = pages.emplace_back();
    for (const std::string& line : ArticlePageLines(buffer, start)) page.push_back(Cp437ToUtf8(line));
  }
  return pages;
}

}  // namespace gp58::format
