// The reader program itself on its built-in demo issue: the first start in a
// fresh demo folder asks the setup questions, a later start asks nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace gp58
