// Fuzz target for the headless script parser: any text is either a script
// or one error naming a line; a script's faults apply to a configuration.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace gp58;
  std::string error;
  const auto script = headless::Script::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!script) {
    if (error.empty()) std::abort();
    return 0;
  }
  platform::MachineConfig config;
  script->ApplyFaults(config);
  for (const headless::Command& command : script->commands()) {
    if (command.line < 1) std::abort();
  }
  return 0;
}
