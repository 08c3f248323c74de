// Fuzz target for the issue loader: a whole issue file. A file the loader
// refuses must leave the loaded tables as they were.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "issue/issue_data.h"

using namespace gp58;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto resources = issue::ResourceOffsetTable;
  const auto contents = issue::ContentsTable;
  const auto illustrations = issue::IllustrationTable;
  const std::string error = issue::LoadIssueData(std::span<const uint8_t>(data, size));
  if (!error.empty()) {
    if (issue::ResourceOffsetTable != resources || issue::ContentsTable != contents ||
        issue::IllustrationTable != illustrations) {
      std::abort();
    }
  }
  return 0;
}
