// Starting and stopping a module: the loader's DOS calls in their order, the
// whole file in the block, the fade, deinit and free in that order, and the
// failures that end the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "format/dos_memory.h"
#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "music/music_control.h"
#include "platform/machine/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/music_player.h"
#include "shell/lifecycle.h"
#include "tests/support/program_exit.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::ExitCodeOf;

// A machine in a folder holding the module files, with the program's block
// already shrunk as at startup and music enabled.
struct MusicRig {
  explicit MusicRig(uint32_t programBlockKb = format::kTypicalProgramBlockKb) {
    shell::ResetProgramState();
    platform::MachineConfig config;
    config.directory = dir.path();
    config.trace = true;
    config.dosProgramBlockKb = programBlockKb;
    machine = std::make_unique<platform::Machine>(config);
    active = std::make_unique<platform::ActiveMachine>(*machine);
    dos::ResizeMemory(dos::ProgramSegmentPrefix(), static_cast<uint16_t>(format::kProgramParagraphs));
    music::MusicState.enabled = true;
  }
  ~MusicRig() { shell::ResetProgramState(); }

  // The trace lines of the music's DOS and kit calls, from `from` on.
  std::vector<std::string> Calls(size_t from = 0) const {
    std::vector<std::string> calls;
    for (size_t i = from; i < machine->trace().size(); ++i) {
      const std::string& line = machine->trace()[i];
      for (const char* prefix : {"dos.open", "dos.alloc", "dos.free", "dos.close", "kit."}) {
        if (line.rfind(prefix, 0) == 0) calls.push_back(line);
      }
    }
    return calls;
  }
  const uint8_t* Block(uint16_t segment) const {
    return machine->state().conventionalMemory.data() + size_t{segment} * 16;
  }

  testing::TempDir dir;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<platform::ActiveMachine> active;
};

std::string Hex4(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

TEST(MusicControl, StartLoadsTheWholeFileThenPlaysAndStopFadesDeinitsAndFrees) {
  MusicRig rig;
  const testing::Bytes module = testing::MakeModule("tune", 95'528, 1);
  testing::WriteFileBytes(rig.dir / format::kModuleFile1, module);
  const uint16_t expectedBlock = static_cast<uint16_t>(dos::ProgramSegmentPrefix() + format::kProgramParagraphs + 1);

  music::StartModule(format::kModuleFile1);
  EXPECT_TRUE(music::MusicState.playing);
  EXPECT_EQ(music::MusicState.moduleBlock, expectedBlock);
  EXPECT_EQ(rig.Calls(), (std::vector<std::string>{"kit.init 0000", "dos.open GP_58_1.S3M", "dos.alloc 5971",
                                                    "dos.close 5", "kit.play " + Hex4(expectedBlock)}));
  EXPECT_TRUE(std::equal(module.begin(), module.end(), rig.Block(expectedBlock)));
  EXPECT_TRUE(rig.machine->musicPlayer()->playing());

  // While it plays, a second start does nothing.
  const size_t mark = rig.machine->trace().size();
  music::StartModule(format::kModuleFile2);
  EXPECT_TRUE(rig.Calls(mark).empty());

  const uint64_t before = rig.machine->frame();
  music::StopModule();
  EXPECT_EQ(rig.machine->frame() - before, 64u);  // the module's global volume was 64
  EXPECT_FALSE(music::MusicState.playing);
  EXPECT_EQ(rig.Calls(mark), (std::vector<std::string>{"kit.fadeout " + Hex4(expectedBlock), "kit.deinit",
                                                        "dos.free " + Hex4(expectedBlock)}));
  EXPECT_FALSE(rig.machine->musicPlayer()->playing());
  // The block is free again: all the memory there is can be had in one piece.
  EXPECT_TRUE(dos::AllocateMemory(static_cast<uint16_t>(format::FreeParagraphsAfterShrink(619))).ok);

  // Stopping again does nothing.
  const size_t mark2 = rig.machine->trace().size();
  music::StopModule();
  EXPECT_TRUE(rig.Calls(mark2).empty());
}

TEST(MusicControl, FilesOfEverySizeAroundThe32KbPiecesLoadWhole) {
  for (const size_t size : {size_t{2000}, size_t{32767}, size_t{32768}, size_t{32769}, size_t{65536}, size_t{98304},
                            size_t{format::kLargestModuleSize}}) {
    MusicRig rig;
    const testing::Bytes module = testing::MakeModule("tune", size, 2);
    testing::WriteFileBytes(rig.dir / format::kModuleFile2, module);
    uint16_t block = 0;
    ASSERT_EQ(music::LoadModule(format::kModuleFile2, block), music::kLoaded) << size;
    EXPECT_TRUE(std::equal(module.begin(), module.end(), rig.Block(block))) << size;
    EXPECT_EQ(rig.Calls().at(1), "dos.alloc " + std::to_string(size / 16 + 1)) << size;
    // The file was closed after its last piece.
    EXPECT_EQ(rig.Calls().back(), "dos.close 5") << size;
  }
}

TEST(MusicControl, WithMusicDisabledNothingIsLoadedOrCalled) {
  MusicRig rig;
  testing::WriteFileBytes(rig.dir / format::kModuleFile1, testing::MakeModule("tune", 2000, 1));
  music::MusicState.enabled = false;
  music::StartModule(format::kModuleFile1);
  EXPECT_FALSE(music::MusicState.playing);
  music::MusicState.playing = true;  // as the menu may leave it
  music::StopModule();
  EXPECT_TRUE(rig.Calls().empty());
}

struct FailureCase {
  const char* name;
  uint32_t programBlockKb;
  size_t moduleSize;  // 0: no file
  bool garbage;
  const char* message;
};

class MusicControlFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MusicControlFailure, EndsThroughShutdownNamingTheModule) {
  const FailureCase& c = GetParam();
  MusicRig rig(c.programBlockKb);
  testing::Bytes bytes(3000, uint8_t{0x33});
  if (c.moduleSize > 0) {
    bytes = testing::MakeModule("tune", c.moduleSize, 1);
    if (c.garbage) std::fill(bytes.begin(), bytes.end(), uint8_t{0x33});
    testing::WriteFileBytes(rig.dir / format::kModuleFile1, bytes);
  }
  // The issue's own copy, which a module file that does not load is unpacked
  // from again, fails the same way (a missing file: it cannot be played).
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  content.modules[0] = bytes;
  testing::WriteTestIssue(rig.dir.path(), content, testing::FolderState::Fresh);
  ASSERT_EQ(issue::LoadIssueData(testing::ReadFileBytes(rig.dir / format::kProgramFile)), "");
  EXPECT_EQ(ExitCodeOf([] { music::StartModule(format::kModuleFile1); }), 1);
  EXPECT_EQ(testing::ReadFileBytes(rig.dir / format::kModuleFile1), bytes);
  EXPECT_FALSE(music::MusicState.playing);
  EXPECT_EQ(rig.machine->consoleLog(), std::string("gp58 stopped: ") + c.message + "\r\n");
  EXPECT_FALSE(rig.machine->musicPlayer()->playing());
  EXPECT_EQ(rig.machine->mode, platform::DisplayMode::Text80x25);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MusicControlFailure,
    ::testing::Values(
        FailureCase{"Missing", 619, 0, false, "the music module GP_58_1.S3M cannot be read or played"},
        FailureCase{"NotAModule", 619, 3000, true, "the music module GP_58_1.S3M cannot be read or played"},
        // 290 KB leaves 123 paragraphs after the program's own: 1,968 bytes.
        FailureCase{"TooLittleMemory", 290, 1968, false,
                    "there is not enough DOS memory for the music module GP_58_1.S3M"},
        FailureCase{"LargerThanTheTypicalMachineHas", 619, format::kLargestModuleSize + 1, false,
                    "there is not enough DOS memory for the music module GP_58_1.S3M"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A module file that is there is not unpacked again at startup: when it does
// not load (damaged, or far too large) the issue's own copy is unpacked over
// it once and loaded; when that fails too the program ends.
TEST(MusicControl, AModuleFileThatDoesNotLoadIsUnpackedAgainOnce) {
  const testing::Bytes good = testing::MakeModule("tune", 2000, 1);
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
  } cases[] = {
      {"damaged", [](const std::filesystem::path& file) { testing::WriteFileBytes(file, testing::Bytes(3000, 0x33)); }},
      {"100 MB",
       [](const std::filesystem::path& file) {
         testing::WriteFileBytes(file, testing::Bytes{0});
         std::filesystem::resize_file(file, uint64_t{100} << 20);  // sparse
       }},
      {"missing", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MusicRig rig;
    testing::TestIssueContent content = testing::DefaultTestIssueContent();
    content.modules[0] = good;
    testing::WriteTestIssue(rig.dir.path(), content, testing::FolderState::Fresh);
    ASSERT_EQ(issue::LoadIssueData(testing::ReadFileBytes(rig.dir / format::kProgramFile)), "");
    c.spoil(rig.dir / format::kModuleFile1);
    music::StartModule(format::kModuleFile1);
    EXPECT_TRUE(music::MusicState.playing);
    EXPECT_EQ(testing::ReadFileBytes(rig.dir / format::kModuleFile1), good);
    EXPECT_EQ(std::string(rig.Block(music::MusicState.moduleBlock), rig.Block(music::MusicState.moduleBlock) + 4),
              std::string(good.begin(), good.begin() + 4));
    music::StopModule();

    // Once a run: spoilt again, the file is not unpacked a second time.
    c.spoil(rig.dir / format::kModuleFile1);
    EXPECT_EQ(ExitCodeOf([] { music::StartModule(format::kModuleFile1); }), 1);
    EXPECT_FALSE(music::MusicState.playing);
    const bool missing = !std::filesystem::exists(rig.dir / format::kModuleFile1);
    EXPECT_TRUE(missing || testing::ReadFileBytes(rig.dir / format::kModuleFile1) != good);
  }
}

TEST(MusicControl, AModuleJustFittingTheMemoryLeftLoads) {
  MusicRig rig(290);
  testing::WriteFileBytes(rig.dir / format::kModuleFile1, testing::MakeModule("tune", 1967, 1));
  music::StartModule(format::kModuleFile1);
  EXPECT_TRUE(music::MusicState.playing);
}

TEST(MusicControl, WithoutGivingBackMemoryAtEntryNoModuleFits) {
  MusicRig rig;
  // Undo the shrink: the program's block reaches the end of memory again.
  dos::ResizeMemory(dos::ProgramSegmentPrefix(), static_cast<uint16_t>(0xA000 - dos::ProgramSegmentPrefix()));
  testing::WriteFileBytes(rig.dir / format::kModuleFile1, testing::MakeModule("tune", 2000, 1));
  uint16_t block = 0;
  EXPECT_EQ(music::LoadModule(format::kModuleFile1, block), music::kNoMemory);
}

TEST(MusicControl, ThePlayingModuleNeedsNoFile) {
  MusicRig rig;
  testing::WriteFileBytes(rig.dir / format::kModuleFile1, testing::MakeModule("tune", 2000, 1));
  music::StartModule(format::kModuleFile1);
  std::filesystem::remove(rig.dir / format::kModuleFile1);
  std::vector<int16_t> sound(800 * 2);
  rig.machine->musicPlayer()->Render(sound.data(), 800);
  EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](int16_t s) { return s != 0; }));
}

}  // namespace
}  // namespace gp58
