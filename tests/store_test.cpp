/*
 * Tests the background store: filling extended memory from the issue file, painting it back to the
 * screen, and the exits taken when memory, the driver or the file is missing. The fixture writes a
 * test issue into a temporary folder, loads its data, and runs a traced machine there. Tests then
 * count trace lines by prefix to see which XMS and BIOS calls were made. Start rebuilds the
 * machine and resets program state, so one test can start over inside a loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "format/fixed_names.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/machine/machine.h"
#include "platform/machine/svga_kit.h"
#include "shell/lifecycle.h"
#include "store/background_store.h"
#include "tests/support/program_exit.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::ExitCodeOf;

// An issue in a folder, its data loaded, and a machine that runs there.
class StoreTest : public ::testing::Test {
 protected:
  // By default the machine has one free block of 15360 KB and an XMS driver.
  void Start(std::vector<uint16_t> xmsBlocksKb = {15360}, bool xmsDriver = true) {
    // The active binding is made from the machine, so it is released before the machine.
    active_.reset();
    machine_.reset();
    issue_ = testing::WriteTestIssue(folder_.path(), testing::DefaultTestIssueContent());
    // An empty string from LoadIssueData means the data loaded.
    ASSERT_EQ(issue::LoadIssueData(issue_.file), "");
    platform::MachineConfig config;
    config.directory = folder_.path();
    config.trace = true;
    config.xmsDriver = xmsDriver;
    config.xmsFreeBlocksKb = std::move(xmsBlocksKb);
    machine_ = std::make_unique<platform::Machine>(config);
    active_ = std::make_unique<platform::ActiveMachine>(*machine_);
    // Resetting here keeps program-wide state, such as StoreHeld, from carrying over from an
    // earlier Start in the same test.
    shell::ResetProgramState();
  }

  // Counts trace lines that begin with the prefix, so "xms.move" matches both "xms.move 32768" and
  // "xms.move 12288" lines.
  int TraceCount(std::string_view prefix) const {
    return static_cast<int>(std::count_if(machine_->trace().begin(), machine_->trace().end(),
                                          [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }

  testing::TempDir folder_;
  testing::TestIssue issue_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::ActiveMachine> active_;
};

TEST_F(StoreTest, FillShowsTenMarksAndRestorePaintsTheBackground) {
  Start();
  store::FillBackgroundStore();
  EXPECT_EQ(machine_->consoleLog(), "XMS init OK.\r\nXMS filling: ΘΘΘΘΘΘΘΘΘΘ");
  EXPECT_EQ(TraceCount("xms.alloc 302"), 1);
  // Nine moves of 32768 bytes and one of 12288 make 307200 bytes, which is 640 × 480: one byte per
  // screen pixel, and one mark per move.
  EXPECT_EQ(TraceCount("xms.move 32768"), 9);
  EXPECT_EQ(TraceCount("xms.move 12288"), 1);
  EXPECT_TRUE(store::StoreHeld);

  kit::SetVideoMode(2);
  input::SaveUnderStale = false;
  store::RestoreBackground();
  EXPECT_TRUE(input::SaveUnderStale);
  const testing::Bytes expected = testing::TestBackgroundPixels();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), machine_->videoMemory.begin()));
  EXPECT_EQ(machine_->bank, 0);  // the copy ends on bank 0
  // Ten moves fill the store and ten more copy it back on restore.
  EXPECT_EQ(TraceCount("xms.move"), 10 + 10);
}

TEST_F(StoreTest, RestoreLeavesOffScreenMemoryAlone) {
  Start();
  store::FillBackgroundStore();
  kit::SetVideoMode(2);
  // Index 640 × 480 is the first byte past the visible screen.
  machine_->videoMemory[640 * 480] = 0x5A;
  store::RestoreBackground();
  EXPECT_EQ(machine_->videoMemory[640 * 480], 0x5A);
}

TEST_F(StoreTest, FreeMemoryIsCheckedInTotalAtThreeHundredTwoKb) {
  struct Case {
    std::vector<uint16_t> blocks;
    int exitCode;  // -1: the fill goes through
  };
  // 302 KB passes, and 301 KB fails. Two blocks of 200 KB fail too, because the allocation needs
  // one block.
  const Case cases[] = {
      {{302}, -1},
      {{301}, 1},
      {{200, 200}, 1},  // enough in total, but in no single piece: the allocation fails
  };
  for (const Case& c : cases) {
    Start(c.blocks);
    // The lambda returns -1 when the fill returns normally. ExitCodeOf would add a failure for
    // that passing case.
    const int code = [&] {
      try {
        store::FillBackgroundStore();
      } catch (const platform::ProgramExit& exit) {
        return exit.code;
      }
      return -1;
    }();
    EXPECT_EQ(code, c.exitCode) << c.blocks.size() << " blocks";
    if (c.exitCode == 1) {
      EXPECT_EQ(machine_->consoleLog(),
                "XMS init OK.\r\nXMS filling: You have NO enough XMS!\r\n"
                "You must have at least 305 KByte free extended memory in one block!\r\n");
      // With no video mode set, nothing was restored after the failed fill.
      EXPECT_EQ(TraceCount("bios.setmode"), 0);  // nothing restored
    }
  }
}

TEST_F(StoreTest, NoDriverSaysSoAndExitsWithOne) {
  Start({15360}, /*xmsDriver=*/false);
  EXPECT_EQ(ExitCodeOf([] { store::FillBackgroundStore(); }), 1);
  EXPECT_EQ(machine_->consoleLog(), "XMS init error!\r\n");
  // When the driver is missing, no block is ever requested.
  EXPECT_EQ(TraceCount("xms.alloc"), 0);
}

TEST_F(StoreTest, AnIssueFileThatDoesNotOpenForTheFillShutsDownAndFreesTheBlock) {
  Start();
  // The issue data is already loaded by Start, so only the fill's own open of the file fails. The
  // block it allocated is then freed exactly once.
  std::filesystem::remove(folder_ / format::kProgramFile);
  EXPECT_EQ(ExitCodeOf([] { store::FillBackgroundStore(); }), 1);
  EXPECT_EQ(TraceCount("xms.free"), 1);
  EXPECT_NE(machine_->consoleLog().find("cannot open GP#58.EXE"), std::string::npos);
  EXPECT_FALSE(store::StoreHeld);
}

TEST_F(StoreTest, ShutdownBeforeTheFillMakesNoXmsCall) {
  Start();
  // A shutdown before any allocation makes no XMS call, not even a free.
  EXPECT_EQ(ExitCodeOf([] { shell::Shutdown("cannot create GP#58.CFG"); }), 1);
  EXPECT_EQ(TraceCount("xms."), 0);
}

}  // namespace
}  // namespace gp58
