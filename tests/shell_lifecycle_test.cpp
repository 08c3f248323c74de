/*
 * Tests the shell's lifecycle functions on a machine made current through ActiveMachine, catching
 * the program's exit with ExitCodeOf. Each test reads the machine's trace, filtered by prefix, to
 * check which restore steps ran and in what order (mouse, extended memory, video mode, DOS exit),
 * and reads the console log for what was printed. The tests cover Shutdown's quit and failure
 * paths, the '$'-terminated printing of ExitWithMessage and PrintAndPause, CheckVga, the reader
 * entry's early failures, and IssueFileProblem giving the same line the entry prints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/fixed_names.h"
#include "format/issue_data.h"
#include "platform/machine/bios.h"
#include "platform/machine/machine.h"
#include "shell/lifecycle.h"
#include "tests/support/program_exit.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::ExitCodeOf;

// Tracing must be on for TraceOf to see any steps; the tests that only read the console log use a
// default config.
platform::MachineConfig TracedConfig() {
  platform::MachineConfig config;
  config.trace = true;
  return config;
}

// The trace lines from `from` on that match one of the given prefixes, in order.
std::vector<std::string> TraceOf(const platform::Machine& machine, std::vector<std::string> prefixes, size_t from = 0) {
  std::vector<std::string> lines;
  // Starting at `from` lets a test ignore trace lines from its own setup, such as the mode switch
  // made before the call under test.
  for (size_t i = from; i < machine.trace().size(); ++i) {
    const std::string& line = machine.trace()[i];
    // rfind(p, 0) == 0 is a prefix test, so "bios.setmode" matches "bios.setmode 03".
    if (std::any_of(prefixes.begin(), prefixes.end(),
                    [&](const std::string& p) { return line.rfind(p, 0) == 0; })) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The expected lists below contain no xms.free line, since these machines hold no extended memory;
// the prefix still catches a stray free.
const std::vector<std::string> kShutdownSteps = {"mouse.hide", "xms.free", "bios.setmode", "dos.exit"};

TEST(Shutdown, QuitRestoresTheMachineInOrderAndExitsWithZero) {
  platform::Machine machine(TracedConfig());
  platform::ActiveMachine active(machine);
  // Switching to 320 x 200 first makes the return to text mode observable, and `before` excludes
  // this switch from the trace that is checked.
  bios::SetVideoMode(bios::kVga320x200);
  const size_t before = machine.trace().size();
  const uint64_t framesBefore = machine.frame();

  EXPECT_EQ(ExitCodeOf([] { shell::Shutdown(); }), 0);
  EXPECT_EQ(machine.frame() - framesBefore, 64u);  // the fade to black, a frame per step

  EXPECT_EQ(TraceOf(machine, kShutdownSteps, before),
            (std::vector<std::string>{"mouse.hide", "bios.setmode 03", "dos.exit 0"}));
  EXPECT_EQ(machine.mode, platform::DisplayMode::Text80x25);
  EXPECT_EQ(machine.consoleLog(), "");  // the quit path prints nothing
}

TEST(Shutdown, FailureTakesTheSameStepsThenNamesTheFailureAndExitsWithOne) {
  platform::Machine machine(TracedConfig());
  platform::ActiveMachine active(machine);

  EXPECT_EQ(ExitCodeOf([] { shell::Shutdown("cannot create GP#58.CFG"); }), 1);

  EXPECT_EQ(TraceOf(machine, kShutdownSteps),
            (std::vector<std::string>{"mouse.hide", "bios.setmode 03", "dos.exit 1"}));
  // A failure takes the same steps, then prints "gp58 stopped: " and the reason with CR LF, and
  // exits with 1.
  EXPECT_EQ(machine.consoleLog(), "gp58 stopped: cannot create GP#58.CFG\r\n");
}

TEST(Shutdown, FailureTextWithADollarSignIsPrintedWhole) {
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  // Shutdown prints its text whole, so a '$' in a file name does not cut the message short as it
  // would in a '$'-terminated print.
  EXPECT_EQ(ExitCodeOf([] { shell::Shutdown("cannot create $$$.TMP"); }), 1);
  EXPECT_EQ(machine.consoleLog(), "gp58 stopped: cannot create $$$.TMP\r\n");
}

TEST(ExitWithMessage, PrintsUpToTheDollarAndRestoresNothing) {
  platform::Machine machine(TracedConfig());
  platform::ActiveMachine active(machine);
  bios::SetVideoMode(bios::kVga320x200);
  const size_t before = machine.trace().size();

  // ExitWithMessage prints only up to the first '$' and exits with 1 without hiding the mouse or
  // changing the mode, so the screen stays in 320 x 200.
  EXPECT_EQ(ExitCodeOf([] { shell::ExitWithMessage("XMS init error!\r\n$ not this"); }), 1);

  EXPECT_EQ(machine.consoleLog(), "XMS init error!\r\n");
  EXPECT_EQ(TraceOf(machine, {"mouse.", "bios.setmode"}, before), std::vector<std::string>{});
  EXPECT_EQ(machine.mode, platform::DisplayMode::Graphics320x200);
}

TEST(PrintAndPause, PrintsAndReturns) {
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  // PrintAndPause also stops at '$', but it returns instead of exiting.
  shell::PrintAndPause("XMS init OK.\r\nXMS filling: $");
  EXPECT_EQ(machine.consoleLog(), "XMS init OK.\r\nXMS filling: ");
}

TEST(CheckVga, ReturnsWhenTheVgaBiosAnswers) {
  platform::Machine machine(TracedConfig());
  platform::ActiveMachine active(machine);
  shell::CheckVga();
  EXPECT_EQ(machine.consoleLog(), "");
}

TEST(CheckVga, WithoutAVgaBiosPrintsTheThreeLinesInCp437AndExitsWithOne) {
  platform::MachineConfig config = TracedConfig();
  config.vgaBios = false;
  platform::Machine machine(config);
  platform::ActiveMachine active(machine);

  // Without a VGA BIOS, CheckVga prints a blank line and two message lines, then exits with 1
  // without touching the screen mode or the mouse.
  EXPECT_EQ(ExitCodeOf([] { shell::CheckVga(); }), 1);

  EXPECT_EQ(machine.consoleLog(),
            "\r\n"
            "Hová rejtetted el a VGA kártyád? Nem találom!!!\r\n"
            "Használd a karakteres olvasót:  DIRURODE.EXE\r\n");
  // No screen mode is changed and nothing is restored.
  EXPECT_EQ(TraceOf(machine, {"bios.setmode", "mouse."}), std::vector<std::string>{});
}

// The entry, before any screen: what a missing or unusable issue file, or a
// machine without VGA, ends with.
TEST(RunReader, EndsAtOnceWithAClearMessageWhenTheIssueCannotBeUsed) {
  struct Case {
    const char* what;
    bool writeIssue;
    testing::Bytes garbage;  // written as GP#58.EXE when not empty
    bool vga;
    const char* message;
  };
  // Each case exits with 1 and prints its own message; the check for a missing or unusable issue
  // file needs a VGA machine to show that it comes first.
  const Case cases[] = {
      {"no issue file", false, {}, true, "GP#58.EXE is not in this folder"},
      {"not an issue file", false, testing::Bytes(5000, 0x4D), true, "GP#58.EXE is not a usable issue file"},
      {"no VGA", true, {}, false, "Hová rejtetted el a VGA kártyád?"},
  };
  for (const Case& c : cases) {
    testing::TempDir folder;
    if (c.writeIssue) testing::WriteTestIssue(folder.path(), testing::DefaultTestIssueContent());
    if (!c.garbage.empty()) testing::WriteFileBytes(folder / format::kProgramFile, c.garbage);
    platform::MachineConfig config = TracedConfig();
    config.directory = folder.path();
    config.vgaBios = c.vga;
    platform::Machine machine(config);
    platform::ActiveMachine active(machine);

    EXPECT_EQ(ExitCodeOf([] { shell::RunReader(); }), 1) << c.what;
    EXPECT_NE(machine.consoleLog().find(c.message), std::string::npos) << c.what << ": " << machine.consoleLog();
    // None of the cases may use extended memory or set any screen mode, so each ends before the
    // reader starts.
    EXPECT_EQ(TraceOf(machine, {"xms.", "vesa.setmode", "bios.setmode"}), std::vector<std::string>{}) << c.what;
  }
}

// A front end handed an issue file (the browser's file picker) checks it with
// the entry's own words before it runs the reader on it.
TEST(IssueFileProblem, GivesTheLineTheEntryEndsWith) {
  const testing::Bytes usable = testing::BuildTestIssue(testing::DefaultTestIssueContent()).file;
  // A usable file gives an empty string; an unusable one gives the prefix followed by a reason,
  // and a file larger than kLargestIssueFile gives a fixed line.
  EXPECT_EQ(shell::IssueFileProblem(usable), "");
  const std::string unusable = shell::IssueFileProblem(testing::Bytes(5000, 0x4D));
  EXPECT_EQ(unusable.rfind("gp58: GP#58.EXE is not a usable issue file: ", 0), 0u) << unusable;
  EXPECT_GT(unusable.size(), std::string("gp58: GP#58.EXE is not a usable issue file: ").size()) << "says why";
  EXPECT_EQ(shell::IssueFileProblem(testing::Bytes(size_t{issue::kLargestIssueFile} + 1, 0)),
            "gp58: GP#58.EXE cannot be read as an issue file.");

  // The same line as a run of the reader on that file prints.
  testing::TempDir folder;
  testing::WriteFileBytes(folder / format::kProgramFile, testing::Bytes(5000, 0x4D));
  platform::MachineConfig config = TracedConfig();
  config.directory = folder.path();
  platform::Machine machine(config);
  platform::ActiveMachine active(machine);
  EXPECT_EQ(ExitCodeOf([] { shell::RunReader(); }), 1);
  // The reader run on the same bytes must print exactly the line IssueFileProblem returned.
  EXPECT_NE(machine.consoleLog().find(unusable), std::string::npos) << machine.consoleLog();
}

}  // namespace
}  // namespace gp58
