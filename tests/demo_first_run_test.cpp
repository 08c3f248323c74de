// The reader program itself on its built-in demo issue: the first start in a
// fresh demo folder asks the setup questions, a later start asks nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "format/fixed_names.h"
#include "format/png.h"
#include "platform/machine/bios_font.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"
#include "tests/support/tool_run.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;

using testing::ShellQuoted;

// Runs `gp58 --demo --headless` with the script, the demo folder kept under
// `data` (XDG_DATA_HOME); returns the exit code.
int RunDemo(const fs::path& data, const fs::path& work, const std::string& script, const std::string& out) {
  const fs::path scriptFile = work / (out + ".txt");
  std::ofstream(scriptFile) << script;
  fs::create_directories(work / out);
  const std::string command = "XDG_DATA_HOME=" + ShellQuoted(data.string()) + " " + ShellQuoted(GP58_READER) +
                              " --demo --headless --script " + ShellQuoted(scriptFile.string()) + " --out " +
                              ShellQuoted((work / out).string()) + " >" + ShellQuoted((work / (out + ".log")).string()) +
                              " 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr char kThroughToQuit[] = "wait 420\nclick left\nwait 140\nmove 580 440\nclick left\n";

TEST(DemoFirstRun, AFreshDemoFolderAsksTheSetupQuestionsOnce) {
  testing::TempDir work;
  const fs::path data = work / "data";
  const fs::path demo = data / "gp58" / "demo";

  ASSERT_EQ(RunDemo(data, work.path(), std::string("wait 2\nsnapshot setup\nkey i\nwait 2\nkey g\n") + kThroughToQuit,
                    "first"),
            0);
  EXPECT_EQ(testing::ReadFileBytes(demo / format::kConfigFile),
            (testing::Bytes{0x01, 0x00, 0x10, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01}));
  for (const char* module : {format::kModuleFile1, format::kModuleFile2}) {
    const testing::Bytes bytes = testing::ReadFileBytes(demo / module);
    ASSERT_GT(bytes.size(), 0x30u) << module;
    EXPECT_EQ(std::string(bytes.begin() + 0x2C, bytes.begin() + 0x30), "SCRM") << module;
  }
  std::string error;
  const std::optional<platform::RgbImage> setup = format::ReadPng(work / "first" / "setup.png", &error);
  ASSERT_TRUE(setup) << error;
  const std::string question = "AKARSZ ZEN\x90T? (I/N)";
  for (size_t i = 0; i < question.size(); ++i) {
    EXPECT_TRUE(testing::CellShowsGlyph(*setup, platform::BiosFont8x16, 31 + static_cast<int>(i), 6,
                                        static_cast<uint8_t>(question[i]), {170, 170, 170}))
        << i;
  }

  // The second start goes straight to the title pictures: a script with no
  // keys reaches the quit button.
  const fs::file_time_type written = fs::last_write_time(demo / format::kModuleFile1);
  EXPECT_EQ(RunDemo(data, work.path(), kThroughToQuit, "second"), 0);
  EXPECT_EQ(fs::last_write_time(demo / format::kModuleFile1), written);
}

// Where the demo issue is put, nothing planted is written through, and no
// temporary file is left.
TEST(DemoFirstRun, ALinkPlantedInTheDemoFolderIsNeverWrittenThrough) {
  testing::TempDir work;
  const fs::path data = work / "data";
  const fs::path demo = data / "gp58" / "demo";
  fs::create_directories(demo);
  std::ofstream(work / "victim") << "precious";
  // Under the name an earlier version wrote through, and as the issue file
  // itself (a link to a file that is no issue).
  fs::create_symlink(work / "victim", demo / ".GP#58.EXE.partial");
  fs::create_symlink(work / "victim", demo / format::kProgramFile);

  // The run stops at the setup question when the script ends.
  EXPECT_EQ(RunDemo(data, work.path(), "wait 1\n", "planted"), 3);
  EXPECT_EQ(testing::ReadFileBytes(work / "victim"), (testing::Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(demo / format::kProgramFile)));
  EXPECT_EQ(testing::ReadFileBytes(demo / format::kProgramFile), testing::ReadFileBytes(GP58_DEMO_ISSUE));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(demo)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".GP#58.EXE.partial", format::kProgramFile}));
}

// A double click on the menu entry: first runs started together each put the
// demo issue in place and start.
TEST(DemoFirstRun, FirstRunsStartedTogetherAllStart) {
  testing::TempDir work;
  const fs::path data = work / "data";
  constexpr int kRuns = 12;
  std::ofstream(work / "script.txt") << "wait 1\n";
  std::string command = "cd " + ShellQuoted(work.path().string()) + " && for i in $(seq " + std::to_string(kRuns) +
                        "); do (mkdir -p out$i; XDG_DATA_HOME=" + ShellQuoted(data.string()) + " " +
                        ShellQuoted(GP58_READER) +
                        " --demo --headless --script script.txt --out out$i >log$i 2>&1; echo $? >rc$i) & done; wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (int i = 1; i <= kRuns; ++i) {
    SCOPED_TRACE(i);
    std::ifstream rc(work / ("rc" + std::to_string(i)));
    int code = -1;
    rc >> code;
    std::ifstream log(work / ("log" + std::to_string(i)));
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Each reached the setup question and waited there until its script ended.
    EXPECT_EQ(code, 3) << said;
    EXPECT_NE(said.find("AKARSZ ZEN"), std::string::npos) << said;
  }
  const fs::path demo = data / "gp58" / "demo";
  EXPECT_EQ(testing::ReadFileBytes(demo / format::kProgramFile), testing::ReadFileBytes(GP58_DEMO_ISSUE));
  for (const auto& entry : fs::directory_iterator(demo)) {
    EXPECT_EQ(entry.path().filename().string(), format::kProgramFile);
  }
}

}  // namespace
}  // namespace gp58
