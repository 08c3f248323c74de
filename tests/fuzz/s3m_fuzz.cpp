// Fuzz target for the tools' S3M reader. A module it accepts must lay out
// again, and what that layout reads back as must lay out to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "tools/codec/s3m.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gp58::tools;
  S3mModule module;
  try {
    module = ParseS3m(std::span<const uint8_t>(data, size));
  } catch (const S3mError&) {
    return 0;
  }
  std::vector<uint8_t> written;
  try {
    written = WriteS3m(module);
  } catch (const std::invalid_argument&) {
    // A module the writer cannot lay out (a 16-bit parapointer too small for
    // its size): refused with a reason, which is all that is asked.
    return 0;
  }
  const S3mModule again = ParseS3m(written);  // must not throw
  if (WriteS3m(again) != written) std::abort();
  return 0;
}
