// libFuzzer target for the configuration file "GP#58.CFG"; not part of the
// normal build.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/config_fuzz.cpp -o config-fuzz
//   ./config-fuzz -max_len=32
//
// Any file content decodes; what is decoded encodes back to the file's first
// nine bytes, with zeros for those a shorter file does not have.
#include <cstdint>
#include <cstdlib>

#include "format/config_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const gp58::format::ConfigBytes encoded = gp58::format::EncodeConfigRecord(gp58::format::DecodeConfigRecord(file));
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != (i < size ? data[i] : 0)) std::abort();
  }
  return 0;
}
