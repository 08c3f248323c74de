// DOS memory: the program's block as DOS loads it, the shrink at entry, and
// allocation, freeing and resizing over conventional memory, first fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "format/dos_memory.h"
#include "platform/machine/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using platform::Machine;
using platform::MachineConfig;

MachineConfig WithProgramBlock(uint32_t kb) {
  MachineConfig config;
  config.dosProgramBlockKb = kb;
  config.trace = true;
  return config;
}

constexpr uint16_t kProgram = format::kProgramParagraphs;

TEST(DosMemory, TheProgramOwnsAllMemoryUntilItShrinksItsBlock) {
  Machine machine(WithProgramBlock(format::kTypicalProgramBlockKb));
  platform::ActiveMachine active(machine);
  // 619 KB up to A000h: the prefix stands at 0540h.
  const uint16_t psp = dos::ProgramSegmentPrefix();
  EXPECT_EQ(psp, 0x0540);

  // Before the shrink nothing is free: a module could not be loaded.
  dos::MemoryResult none = dos::AllocateMemory(1);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.value, dos::kInsufficientMemory);
  EXPECT_EQ(none.largest, 0);

  ASSERT_TRUE(dos::ResizeMemory(psp, kProgram).ok);
  const uint32_t free = format::FreeParagraphsAfterShrink(format::kTypicalProgramBlockKb);
  EXPECT_EQ(free, 21179u);

  // All of it in one block, right behind the program's (and its control block).
  const dos::MemoryResult all = dos::AllocateMemory(static_cast<uint16_t>(free));
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.value, psp + kProgram + 1);
  EXPECT_EQ(size_t{all.value} * 16 + size_t{free} * 16, 0xA0000u);
  EXPECT_FALSE(dos::AllocateMemory(1).ok);

  // Given back, one paragraph more than there is fails and says how much there is.
  ASSERT_TRUE(dos::FreeMemory(all.value).ok);
  const dos::MemoryResult tooMuch = dos::AllocateMemory(static_cast<uint16_t>(free + 1));
  EXPECT_FALSE(tooMuch.ok);
  EXPECT_EQ(tooMuch.value, dos::kInsufficientMemory);
  EXPECT_EQ(tooMuch.largest, free);

  // The largest module the typical machine takes fits; one byte more does not.
  EXPECT_TRUE(dos::AllocateMemory(static_cast<uint16_t>(format::ModuleParagraphs(format::kLargestModuleSize))).ok);
}

TEST(DosMemory, TheProgramBlockFollowsTheMachinesFreeMemory) {
  struct Case {
    uint32_t kb;
    uint32_t freeAfterShrink;
  };
  const Case cases[] = {
      {619, 21179},
      {640 - 10, 21883},  // the most a machine gives
      {300, 763},
      {289, 59},  // just above the program's own size
  };
  for (const Case& c : cases) {
    Machine machine(WithProgramBlock(c.kb));
    platform::ActiveMachine active(machine);
    EXPECT_EQ(dos::ProgramSegmentPrefix(), 0xA000 - c.kb * 64) << c.kb;
    ASSERT_TRUE(dos::ResizeMemory(dos::ProgramSegmentPrefix(), kProgram).ok) << c.kb;
    EXPECT_EQ(format::FreeParagraphsAfterShrink(c.kb), c.freeAfterShrink) << c.kb;
    EXPECT_TRUE(dos::AllocateMemory(static_cast<uint16_t>(c.freeAfterShrink)).ok) << c.kb;
    EXPECT_FALSE(dos::AllocateMemory(1).ok) << c.kb;
  }
}

TEST(DosMemory, FirstFitSplitsMergesAndResizes) {
  Machine machine(WithProgramBlock(619));
  platform::ActiveMachine active(machine);
  const uint16_t psp = dos::ProgramSegmentPrefix();
  ASSERT_TRUE(dos::ResizeMemory(psp, kProgram).ok);
  const uint16_t first = static_cast<uint16_t>(psp + kProgram + 1);

  const uint16_t a = dos::AllocateMemory(100).value;
  const uint16_t b = dos::AllocateMemory(200).value;
  const uint16_t c = dos::AllocateMemory(300).value;
  EXPECT_EQ(a, first);
  EXPECT_EQ(b, a + 101);
  EXPECT_EQ(c, b + 201);

  // A freed hole is taken first when the request fits it, and split.
  ASSERT_TRUE(dos::FreeMemory(b).ok);
  EXPECT_EQ(dos::AllocateMemory(50).value, b);
  // The rest of the hole (149 paragraphs) is too small for 150: that goes behind c.
  EXPECT_EQ(dos::AllocateMemory(150).value, c + 301);

  // Freeing an address that is no block, or twice, is refused.
  EXPECT_EQ(dos::FreeMemory(static_cast<uint16_t>(a + 1)).value, dos::kInvalidBlockAddress);
  ASSERT_TRUE(dos::FreeMemory(a).ok);
  EXPECT_FALSE(dos::FreeMemory(a).ok);
  EXPECT_EQ(dos::ResizeMemory(a, 10).value, dos::kInvalidBlockAddress);

  // Shrinking gives the tail back; growing takes from the free block behind.
  const uint16_t d = dos::AllocateMemory(100).value;
  EXPECT_EQ(d, a);
  ASSERT_TRUE(dos::ResizeMemory(d, 20).ok);
  EXPECT_EQ(dos::AllocateMemory(79).value, d + 21);  // 100 - 20 - 1 control block
  ASSERT_TRUE(dos::FreeMemory(static_cast<uint16_t>(d + 21)).ok);
  ASSERT_TRUE(dos::ResizeMemory(d, 100).ok);
  // Growing past what is free behind it fails, tells the most it can have,
  // and leaves the block as it was.
  const dos::MemoryResult grow = dos::ResizeMemory(d, 200);
  EXPECT_FALSE(grow.ok);
  EXPECT_EQ(grow.value, dos::kInsufficientMemory);
  EXPECT_EQ(grow.largest, 100);
  EXPECT_EQ(dos::AllocateMemory(1).value, b + 51);  // after b's 50 paragraphs: d did not move
}

TEST(DosMemory, AFreedBlockJoinsBothNeighbours) {
  Machine machine(WithProgramBlock(619));
  platform::ActiveMachine active(machine);
  ASSERT_TRUE(dos::ResizeMemory(dos::ProgramSegmentPrefix(), kProgram).ok);
  const uint32_t free = format::FreeParagraphsAfterShrink(619);
  const uint16_t a = dos::AllocateMemory(1000).value;
  const uint16_t b = dos::AllocateMemory(1000).value;
  const uint16_t c = dos::AllocateMemory(1000).value;
  ASSERT_TRUE(dos::FreeMemory(a).ok);
  ASSERT_TRUE(dos::FreeMemory(c).ok);
  ASSERT_TRUE(dos::FreeMemory(b).ok);
  // The control blocks between them are free paragraphs again.
  const dos::MemoryResult all = dos::AllocateMemory(static_cast<uint16_t>(free));
  EXPECT_TRUE(all.ok);
  EXPECT_EQ(all.value, a);
}

TEST(DosMemory, ReadsIntoMemoryStayInsideConventionalMemory) {
  testing::TempDir dir;
  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  testing::WriteFileBytes(dir / "DATA.BIN", bytes);
  MachineConfig config;
  config.directory = dir.path();
  Machine machine(config);
  platform::ActiveMachine active(machine);

  const dos::Result handle = dos::Open("DATA.BIN");
  ASSERT_TRUE(handle.ok);
  const dos::Result read = dos::ReadToMemory(handle.value, 0x3000, 0x10, 32768);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value, 32768);
  const std::vector<uint8_t>& memory = machine.state().conventionalMemory;
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 32768, memory.begin() + 0x30010));
  EXPECT_EQ(memory[0x3000F], 0);
  EXPECT_EQ(memory[0x30010 + 32768], 0);

  // A read that would run past 640 KB reads nothing.
  const dos::Result past = dos::ReadToMemory(handle.value, 0x9FFF, 0, 32);
  EXPECT_FALSE(past.ok);
  const dos::Result last = dos::ReadToMemory(handle.value, 0x9FFF, 0, 16);
  ASSERT_TRUE(last.ok);
  EXPECT_EQ(last.value, 16);
  EXPECT_EQ(memory[0x9FFF0], bytes[32768]);  // the failed read did not move the file position
  dos::Close(handle.value);
}

}  // namespace
}  // namespace gp58
