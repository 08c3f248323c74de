/*
 * Finds the language tag of an issue by parsing the issue file, either given whole or gathered
 * from a magazine folder's program file piece by piece; a file that is too large, unread or not
 * parsed gives an empty string.
 */
#include "platform/host/issue_language.h"

#include <vector>

#include "format/fixed_names.h"
#include "format/issue_data.h"
#include "platform/host/user_folder.h"

namespace gp58::host {

std::string IssueLanguage(std::span<const uint8_t> issueFile) {
  // The size is checked before parsing, so oversized input never reaches the parser.
  if (issueFile.size() > issue::kLargestIssueFile) return {};
  const issue::IssueDataResult parsed = issue::ParseIssueData(issueFile);
  return parsed.data ? parsed.data->language : std::string();
}

std::string IssueLanguageInFolder(const std::filesystem::path& magazine) {
  std::vector<uint8_t> file;
  const bool read = platform::ReadIssueFileInPieces(
      magazine / format::kProgramFile,
      [&file](std::span<const uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); });
  return read ? IssueLanguage(file) : std::string();
}

}  // namespace gp58::host
