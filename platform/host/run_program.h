#pragma once
// One run of the reader on a machine, from its entry to its end, the way the
// host entry and the tests start it: every way the run can end becomes an
// exit code, with a message where the run did not end through the program.
#include <cstdint>
#include <span>
#include <string>

#include "platform/machine/machine.h"

namespace gp58::host {

// The front end had no more input to give the waiting program (the end of a
// headless script).
constexpr int kExitInputEnded = 3;
// The front end failed (a snapshot that could not be written).
constexpr int kExitFrontEndFailed = 1;

struct RunResult {
  int exitCode = 0;
  // Empty when the program ended itself; otherwise why the run ended.
  std::string message;
};

// Runs the reader with the machine active until it ends. Closing the window
// leaves through the program's Shutdown, as the quit button does.
RunResult RunProgram(platform::Machine& machine);

// The line the reader ends with at its start on this issue file, read whole,
// or "" when it can show it: a front end that is handed an issue file (the
// browser's file picker) checks it before it runs the reader on it.
std::string IssueFileProblem(std::span<const uint8_t> issueFile);

}  // namespace gp58::host
