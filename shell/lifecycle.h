#pragma once
// The program's spine: the entry with its startup order, the one shutdown
// path, and the early exits.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gp58::shell {

// Restores the machine (pointer hidden, screen faded to black, music stopped,
// the background store freed, text mode 3) and ends with exit code 0.
[[noreturn]] void Shutdown();
// The same steps for a failure: afterwards one line naming what failed is
// printed on the text screen, and the exit code is 1.
[[noreturn]] void Shutdown(std::string_view failure);
// Prints a "$"-terminated message through DOS and ends with exit code 1,
// restoring nothing.
[[noreturn]] void ExitWithMessage(const char* message);
// Prints a "$"-terminated message, then pauses a fixed 64,000 loop iterations.
void PrintAndPause(const char* message);
// Returns only when a VGA BIOS answers; otherwise prints the VGA message and
// ends with exit code 1.
void CheckVga();

// Puts every subsystem's process-wide state back to its value at program
// start, so the program can run more than once in one process (tests).
void ResetProgramState();

// What the entry says, on a line of its own, of an issue file read whole that
// it cannot show; empty for a usable one. (A front end that is handed an
// issue file checks it with this before it runs the reader on it.)
std::string IssueFileProblem(std::span<const uint8_t> file);

// The entry: loads the issue's data from "GP#58.EXE" in the current folder and
// runs the startup steps in order. Ends through one of the exits above.
[[noreturn]] void RunReader();

}  // namespace gp58::shell
