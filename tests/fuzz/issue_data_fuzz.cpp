// Fuzz target for the issue data parser, both layouts (scripts/fuzz.sh issue_data).
//
// Whatever the bytes, the parser returns a message starting "issue data: " or
// tables that pass the shared checks again, with a language tag the front
// ends may put into a page as it is.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/issue_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const gp58::issue::IssueDataResult result = gp58::issue::ParseIssueData(file);
  if (result.data) {
    if (!gp58::issue::CheckIssueTables(*result.data, file).empty()) std::abort();
    if (!gp58::issue::LanguageTagProblem(result.data->language).empty()) std::abort();
  } else if (result.error.rfind("issue data: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
