// RunProgram, the one place a run of the reader starts and its ends become
// exit codes: the program's own exits, the window closed by its user, a
// script that ran out and a front end that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/host/run_program.h"
#include "platform/machine/machine.h"
#include "tests/support/input_script.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

// How the front end ends the run once the steps that bring the contents
// page up have been taken.
enum class Ending { QuitButton, CloseWindow, InputRunsOut, FrontEndFails };

class EndingFrontEnd : public platform::FrontEnd {
 public:
  explicit EndingFrontEnd(Ending ending) : ending_(ending) {
    // Past the title pictures (the second waits for a click) to the contents page.
    script_.Wait(2).Move(320, 20).Wait(900).Buttons(1).Wait(2).Buttons(0).Wait(200);
    if (ending == Ending::QuitButton) script_.Click(580, 440);
  }
  void Frame(platform::Machine& machine) override { script_.Frame(machine); }
  void Idle(platform::Machine& machine) override {
    if (script_.done()) {
      if (ending_ == Ending::CloseWindow) throw platform::QuitRequested{};
      if (ending_ == Ending::FrontEndFails) throw platform::FrontEndFailure("the window went away");
    }
    script_.Idle(machine);
  }

 private:
  Ending ending_;
  testing::InputScript script_;
};

struct Outcome {
  host::RunResult result;
  std::vector<std::string> trace;
  platform::DisplayMode mode;
};

Outcome RunWith(Ending ending, bool vga = true) {
  testing::TempDir folder;
  testing::WriteTestIssue(folder.path(), testing::DefaultTestIssueContent());
  platform::MachineConfig config;
  config.directory = folder.path();
  config.trace = true;
  config.vgaBios = vga;
  platform::Machine machine(config);
  EndingFrontEnd frontEnd(ending);
  machine.AttachFrontEnd(&frontEnd);
  const host::RunResult result = host::RunProgram(machine);
  return {result, machine.trace(), machine.mode};
}

// The trace from the last time the pointer was hidden: the shutdown steps.
std::vector<std::string> ShutdownSteps(const std::vector<std::string>& trace) {
  const auto last = std::find(trace.rbegin(), trace.rend(), "mouse.hide");
  if (last == trace.rend()) return {};
  return {last.base() - 1, trace.end()};
}

TEST(RunProgram, ClosingTheWindowShutsDownTheWayTheQuitButtonDoes) {
  const Outcome quit = RunWith(Ending::QuitButton);
  const Outcome closed = RunWith(Ending::CloseWindow);
  EXPECT_EQ(quit.result.exitCode, 0);
  EXPECT_EQ(quit.result.message, "");
  EXPECT_EQ(closed.result.exitCode, 0);
  EXPECT_EQ(closed.result.message, "");
  EXPECT_EQ(closed.mode, platform::DisplayMode::Text80x25);

  const std::vector<std::string> steps = ShutdownSteps(closed.trace);
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps, ShutdownSteps(quit.trace));
  EXPECT_EQ(steps[steps.size() - 3].rfind("xms.free", 0), 0u) << steps[steps.size() - 3];
  EXPECT_EQ(steps[steps.size() - 2], "bios.setmode 03");
  EXPECT_EQ(steps.back(), "dos.exit 0");
}

TEST(RunProgram, EndsThatAreNotTheProgramsOwnCarryACodeAndAMessage) {
  const Outcome ranOut = RunWith(Ending::InputRunsOut);
  EXPECT_EQ(ranOut.result.exitCode, host::kExitInputEnded);
  EXPECT_EQ(ranOut.result.message, "the test's input ran out");
  EXPECT_NE(ranOut.trace.back(), "dos.exit 0");  // the program never reached its exit

  const Outcome failed = RunWith(Ending::FrontEndFails);
  EXPECT_EQ(failed.result.exitCode, host::kExitFrontEndFailed);
  EXPECT_EQ(failed.result.message, "the window went away");
}

TEST(RunProgram, PassesTheProgramsOwnExitCodeOn) {
  const Outcome noVga = RunWith(Ending::QuitButton, /*vga=*/false);
  EXPECT_EQ(noVga.result.exitCode, 1);
  EXPECT_EQ(noVga.result.message, "");
  EXPECT_EQ(noVga.trace.back(), "dos.exit 1");
}

}  // namespace
}  // namespace gp58
