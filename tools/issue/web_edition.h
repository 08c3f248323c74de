#pragma once
// The web edition of an issue: a static site with no script, made of the
// screens the reader itself shows (taken by running it headless) and the
// issue's texts as UTF-8.
//
//   index.html            the eight contents pages, rows linked to their pages
//   article-NNN.html      one article: its pages as pictures, each followed by its text
//   picture-NNN.html      one full-screen picture
//   img/*.png             the screens
//   music/GP_58_1.S3M,    the two modules, to download
//   music/GP_58_2.S3M
//
// NNN is the row's place in the table of contents (000 to 319).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/article_pages.h"
#include "tools/tool_error.h"

namespace gp58::tools {

class WebEditionError : public ToolError {
 public:
  using ToolError::ToolError;
};

// How many pages the reader shows for an article member (1 to 50), counted
// as its page scan counts them.
int ReaderPageCount(std::span<const uint8_t> member);

// The text of each page the reader shows, as UTF-8 lines without the
// control bytes (highlight and illustration markers): the extraction the
// reader's own text view uses too.
using format::ArticlePageTexts;

// Text for HTML: &, <, >, " and ' escaped.
std::string HtmlEscape(std::string_view text);

// Writes the web edition of the issue file into `folder`, which must not
// exist yet or be empty (an empty folder is filled where it stands, keeping
// its mode, owner and group), resolved once before any work
// (ResolveExportFolder); it appears whole or not at all. `progress` hears a
// line now and then. Throws WebEditionError.
void ExportWebEdition(std::span<const uint8_t> issueFile, const std::filesystem::path& folder,
                      const std::function<void(const std::string&)>& progress = {});

}  // namespace gp58::tools
