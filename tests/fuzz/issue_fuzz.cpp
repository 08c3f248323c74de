// Fuzz target for the issue loader: a whole issue file. A file the loader
// refuses must leave the loaded tables as they were.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "issue/issue_data.h"

namespace {

using namespace gp58;

bool SameRows(const std::array<issue::ContentsRow, issue::kContentsRows>& a,
              const std::array<issue::ContentsRow, issue::kContentsRows>& b) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].RowText != b[i].RowText || a[i].RowKind != b[i].RowKind || a[i].MemberOffset != b[i].MemberOffset ||
        a[i].PackedLength != b[i].PackedLength || a[i].IllustrationIndex != b[i].IllustrationIndex) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto resources = issue::ResourceOffsetTable;
  const auto contents = issue::ContentsTable;
  const auto illustrations = issue::IllustrationTable.size();
  const std::string error = issue::LoadIssueData(std::span<const uint8_t>(data, size));
  if (!error.empty()) {
    if (issue::ResourceOffsetTable != resources || !SameRows(issue::ContentsTable, contents) ||
        issue::IllustrationTable.size() != illustrations) {
      std::abort();
    }
  }
  return 0;
}
