// Fuzz target for article members: the page scan and the layout of the
// illustration markers over it, the reader's page table filled from the same
// scan, and the drawing of every page (the text renderer with its control
// bytes, illustration markers included). The input is the member as unpacked
// into the ArticleBuffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "format/article_pages.h"
#include "reader/article_reader.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gp58;
  const std::span<const uint8_t> member(data, std::min<size_t>(size, archive::kBufferCapacity - 1));
  const std::vector<uint8_t> buffer = format::ArticleBufferOf(member);

  // Page starts rise, begin at 0 and never pass the 0xFF after the member
  // (a page may start on it, and then shows empty).
  const std::vector<uint32_t> starts = format::ScanArticlePages(buffer);
  if (starts.empty() || starts.front() != 0) std::abort();
  for (size_t page = 1; page < starts.size(); ++page) {
    if (starts[page] <= starts[page - 1] || starts[page] > member.size()) std::abort();
  }

  // The layout pages the same way, and every marker it reports lies inside
  // the member, on a row of a page, in the order the pages are drawn.
  const format::ArticleLayout layout = format::LayOutArticle(buffer);
  if (layout.pageStarts != starts) std::abort();
  // (A line ended by 0x00 or a CR without LF is not what the scan counts, so
  // a page's lines may run on into the next page: a marker there is met on
  // both.)
  std::tuple<int, int, size_t> previous{-1, 0, 0};
  for (const format::ArticleIllustrationUse& use : layout.uses) {
    if (use.offset + 1 >= member.size() || member[use.offset] != format::kIllustrationMarker) std::abort();
    if (use.letter != member[use.offset + 1]) std::abort();
    if (use.page < 0 || static_cast<size_t>(use.page) >= starts.size() || use.offset < starts[use.page]) std::abort();
    if (use.row < 0 || use.row >= format::kArticleLinesPerPage) std::abort();
    const std::tuple<int, int, size_t> place{use.page, use.row, use.offset};
    if (place <= previous) std::abort();
    previous = place;
  }
  for (const size_t at : layout.markersWithoutLetter) {
    if (at >= member.size() || member[at] != format::kIllustrationMarker) std::abort();
  }

  // The reader's table holds the first fifty of those pages, the rest 0.
  fuzz::FreshMachine();
  std::copy(member.begin(), member.end(), archive::ArticleBuffer.begin());
  archive::ArticleBuffer[member.size()] = archive::kBufferTerminator;
  archive::ArticleLength = static_cast<uint16_t>(member.size());
  reader::ScanPages();
  const size_t shown = std::min<size_t>(starts.size(), reader::kMaxPages);
  if (reader::ArticlePage != 0 || reader::ArticleLastPage + 1u != shown) std::abort();
  for (size_t page = 0; page < reader::ArticlePageStarts.size(); ++page) {
    if (reader::ArticlePageStarts[page] != (page < shown ? starts[page] : 0)) std::abort();
  }
  for (uint16_t page = 0; page <= reader::ArticleLastPage; ++page) {
    reader::ArticlePage = page;
    reader::DrawArticlePage();
  }
  return 0;
}
