// libFuzzer target for the issue data parser, both layouts; not part of the
// normal build.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/issue_data_fuzz.cpp format/issue_data.cpp format/original_layout.cpp -o issue-data-fuzz
//   ./issue-data-fuzz -max_len=400000 CORPUS
// (a corpus of issue files: `gp58-issue pack` and `pack --layout original`
// of a small source folder).
//
// Whatever the bytes, the parser returns a message starting "issue data: " or
// tables that pass the shared checks again.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/issue_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const gp58::issue::IssueDataResult result = gp58::issue::ParseIssueData(file);
  if (result.data) {
    if (!gp58::issue::CheckIssueTables(*result.data, file).empty()) std::abort();
  } else if (result.error.rfind("issue data: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
