#pragma once
// The issue source folder (docs/issue-source.md): a manifest, article texts
// with a small markup, indexed PNG pictures, modules and files. `pack` builds
// an issue file from such a folder; `export` writes an issue file out as one,
// so that packing the export gives the same issue file again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "format/article_pages.h"
#include "format/issue_data.h"
#include "tools/tool_error.h"

namespace gp58::tools {

// A source folder, an article or an issue file that cannot be packed or
// exported; what() names the file (and the line, for text) and the problem.
class IssueSourceError : public ToolError {
 public:
  using ToolError::ToolError;
};

inline constexpr std::string_view kManifestName = "issue.txt";
inline constexpr std::string_view kContentsListingName = "contents.txt";

// ---- Articles -------------------------------------------------------------

// The longest article line the reader shows on its own row.
inline constexpr size_t kArticleLineWidth = 78;
// The reader's article buffer holds the text and one terminator byte.
inline constexpr size_t kArticleMaxBytes = 64'999;
// Its table of page starts has room for 50 pages.
inline constexpr int kArticleMaxPages = format::kArticleShownPages;
// Letters 'A' to 'Z'.
inline constexpr size_t kArticleMaxIllustrations = 26;

struct ConvertedArticle {
  std::vector<uint8_t> bytes;              // the member: CP437, CR LF, 0x1A at the end
  std::vector<std::string> illustrations;  // names in letter order: [0] is 'A'
  std::vector<size_t> lineStarts;          // byte offset in `bytes` where each source line begins
  std::vector<std::string> warnings;       // "NAME line N: ..."
};

// Converts an article's UTF-8 markup into the member the reader takes.
// `name` prefixes every message. Throws IssueSourceError naming the line.
ConvertedArticle ConvertArticle(std::string_view utf8, std::string_view name);

// The markup of an article member, such that ConvertArticle gives the member
// back byte for byte. `letterCount` is how many illustration letters the
// article may ask for (from 'A'); `nameFor(i)` names the illustration of
// letter 'A' + i the first time the text asks for it in order. Illustration
// bytes that do not follow that order, and any byte the markup cannot show
// as a character, are written as [#XX] escapes.
std::string FormatArticle(std::span<const uint8_t> member, size_t letterCount,
                          const std::function<std::string(size_t)>& nameFor);

// Where the reader draws the illustrations of an article member: the article
// page scan and line walk (format/article_pages.h) in screen places.
struct IllustrationUse {
  size_t offset = 0;   // of the 0xFD byte in the member
  uint8_t letter = 0;  // the byte after it
  int page = 0;        // 0-based
  int row = 0;         // 0 to 19 within the page
  int x = 0, y = 0;    // the picture's top-left pixel
};
struct ArticleLayout {
  int pages = 0;                            // pages the text has; the reader shows kArticleMaxPages at most
  std::vector<IllustrationUse> uses;        // in drawing order
  std::vector<size_t> markerWithoutLetter;  // offsets of 0xFD bytes that end their line
};
ArticleLayout LayOutArticle(std::span<const uint8_t> member);

// ---- Pack and export --------------------------------------------------------

struct PackResult {
  std::vector<uint8_t> file;          // the whole issue file
  std::vector<std::string> warnings;  // things that pack but look wrong
};

// Builds the issue file from a source folder, in our layout (a GP58DATA
// block) or in the original's (the tables in a load image of the original's
// size, found by their structure). The same folder always gives the same
// bytes. Throws IssueSourceError.
PackResult PackIssueSource(const std::filesystem::path& source,
                           issue::IssueLayout layout = issue::IssueLayout::Ours);

// Writes the issue file out as a source folder at `folder`, which must not
// exist yet or be empty (an empty folder is filled where it stands, keeping
// its mode, owner and group). The folder is resolved once, before any work
// (ResolveExportFolder). It appears whole or not at all. Returns
// warnings about what would not pack back exactly. Throws IssueSourceError.
std::vector<std::string> ExportIssueSource(std::span<const uint8_t> issueFile, const std::filesystem::path& folder);

}  // namespace gp58::tools
