// Fuzz target for article members: the reader's page scan and the drawing of
// every page (the text renderer with its control bytes, illustration markers
// included), and the packer's layout of the same text. The input is the
// member as unpacked into the ArticleBuffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "archive/archive.h"
#include "reader/article_reader.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tools/issue/issue_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gp58;
  const std::span<const uint8_t> member(data, std::min<size_t>(size, archive::kBufferCapacity - 1));

  fuzz::FreshMachine();
  std::copy(member.begin(), member.end(), archive::ArticleBuffer.begin());
  archive::ArticleBuffer[member.size()] = archive::kBufferTerminator;
  archive::ArticleLength = static_cast<uint16_t>(member.size());

  reader::ScanPages();
  if (reader::ArticlePage != 0 || reader::ArticleLastPage >= reader::kMaxPages) std::abort();
  uint16_t previous = 0;
  for (int page = 1; page <= reader::ArticleLastPage; ++page) {
    const uint16_t start = reader::ArticlePageStarts[page];
    if (start <= previous || start > member.size()) std::abort();
    previous = start;
  }
  for (uint16_t page = 0; page <= reader::ArticleLastPage; ++page) {
    reader::ArticlePage = page;
    reader::DrawArticlePage();
  }

  const tools::ArticleLayout layout = tools::LayOutArticle(member);
  if (layout.pages < 1) std::abort();
  return 0;
}
