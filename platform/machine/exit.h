#pragma once
// Ending the emulated program unwinds to main (or to a test) with the exit code.

namespace gp58::platform {

struct ProgramExit {
  int code;
};

}  // namespace gp58::platform
