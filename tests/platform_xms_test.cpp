// The XMS driver: free memory, allocation in one piece, and block moves
// between extended memory, mapped program buffers and the video window.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "platform/machine/bios.h"
#include "platform/machine/machine.h"
#include "platform/machine/vga.h"
#include "platform/machine/xms.h"

namespace gp58 {
namespace {

using platform::Machine;
using platform::MachineConfig;

MachineConfig WithBlocks(std::vector<uint16_t> blocks) {
  MachineConfig config;
  config.trace = true;
  config.xmsFreeBlocksKb = std::move(blocks);
  return config;
}

// A program buffer with a real-mode address for the length of a test.
class Mapped {
 public:
  explicit Mapped(size_t size) : bytes(size) { address = xms::MapConventional(bytes.data(), static_cast<uint32_t>(size)); }
  ~Mapped() { xms::UnmapConventional(address); }
  std::vector<uint8_t> bytes;
  uint32_t address = 0;
};

TEST(Xms, DriverPresenceAndVersion) {
  Machine machine;
  platform::ActiveMachine active(machine);
  EXPECT_TRUE(xms::InstallationCheck());
  EXPECT_EQ(xms::Version(), 0x0300);

  MachineConfig config;
  config.xmsDriver = false;
  Machine none(config);
  platform::ActiveMachine activeNone(none);
  EXPECT_FALSE(xms::InstallationCheck());
}

TEST(Xms, FreeMemoryAndFirstFitAllocation) {
  Machine machine(WithBlocks({200, 302, 400}));
  platform::ActiveMachine active(machine);
  xms::FreeMemory free = xms::QueryFree();
  EXPECT_EQ(free.totalKb, 902);
  EXPECT_EQ(free.largestKb, 400);

  struct Step {
    uint16_t kb;
    bool ok;
    uint16_t largestAfter;
    uint16_t totalAfter;
  };
  const Step steps[] = {
      {302, true, 400, 600},  // the first block that holds it: the 302 KB one
      {100, true, 400, 500},  // from the 200 KB block
      {350, true, 100, 150},  // from the 400 KB block
      {101, false, 100, 150}, // 150 KB free in total, but no 101 KB piece
  };
  std::vector<uint16_t> handles;
  for (const Step& s : steps) {
    const xms::AllocateResult result = xms::Allocate(s.kb);
    EXPECT_EQ(result.ok, s.ok) << s.kb;
    if (result.ok) {
      EXPECT_NE(result.handle, 0);
      handles.push_back(result.handle);
    } else {
      EXPECT_EQ(result.error, 0xA0);
    }
    free = xms::QueryFree();
    EXPECT_EQ(free.largestKb, s.largestAfter) << s.kb;
    EXPECT_EQ(free.totalKb, s.totalAfter) << s.kb;
  }
  EXPECT_EQ(handles, (std::vector<uint16_t>{1, 2, 3}));

  // Freeing gives the memory back; it joins its own block again, not others.
  EXPECT_TRUE(xms::Free(1));
  EXPECT_FALSE(xms::Free(1));
  EXPECT_FALSE(xms::Free(0));
  EXPECT_EQ(xms::QueryFree().largestKb, 302);
  EXPECT_TRUE(xms::Free(2));
  EXPECT_TRUE(xms::Free(3));
  free = xms::QueryFree();
  EXPECT_EQ(free.totalKb, 902);
  EXPECT_EQ(free.largestKb, 400);
  EXPECT_FALSE(xms::Allocate(401).ok);
  EXPECT_EQ(machine.trace()[1], "xms.alloc 302");
  EXPECT_EQ(machine.trace().back(), "xms.alloc 401");
}

TEST(Xms, ExactlyEnoughMemoryIsEnough) {
  Machine machine(WithBlocks({302}));
  platform::ActiveMachine active(machine);
  EXPECT_TRUE(xms::Allocate(302).ok);
  EXPECT_EQ(xms::QueryFree().totalKb, 0);
  EXPECT_FALSE(xms::Allocate(1).ok);
}

TEST(Xms, MovesBetweenAProgramBufferAndABlock) {
  Machine machine(WithBlocks({302}));
  platform::ActiveMachine active(machine);
  const uint16_t handle = xms::Allocate(302).handle;
  Mapped transfer(32768);
  std::iota(transfer.bytes.begin(), transfer.bytes.end(), uint8_t{1});

  ASSERT_TRUE(xms::Move({32768, 0, transfer.address, handle, 262144}));
  Mapped back(32768);
  ASSERT_TRUE(xms::Move({32768, handle, 262144, 0, back.address}));
  EXPECT_EQ(back.bytes, transfer.bytes);
  // A move from the middle of a mapped buffer, addressed by its offset.
  ASSERT_TRUE(xms::Move({2, handle, 262144 + 10, 0, back.address + 100}));
  EXPECT_EQ(back.bytes[100], transfer.bytes[10]);
  EXPECT_EQ(machine.trace().back(), "xms.move 2");
}

TEST(Xms, MovesThatAreRefusedMoveNothing) {
  Machine machine(WithBlocks({302}));
  platform::ActiveMachine active(machine);
  const uint16_t handle = xms::Allocate(302).handle;
  Mapped buffer(4096);
  std::fill(buffer.bytes.begin(), buffer.bytes.end(), uint8_t{0xAB});
  const uint32_t blockSize = 302 * 1024;
  const uint32_t unmapped = 0x10000000;  // 1000:0000, below every mapping
  struct Case {
    const char* what;
    xms::MoveRecord record;
  };
  const Case cases[] = {
      {"odd length", {3, 0, buffer.address, handle, 0}},
      {"unknown source handle", {2, 7, 0, handle, 0}},
      {"unknown destination handle", {2, 0, buffer.address, 9, 0}},
      {"past the block's end", {4, 0, buffer.address, handle, blockSize - 2}},
      {"offset beyond the block", {2, handle, blockSize, 0, buffer.address}},
      {"past the mapped buffer", {4098, 0, buffer.address, handle, 0}},
      {"unmapped address", {2, 0, unmapped, handle, 0}},
      {"past the video window", {4, handle, 0, 0, xms::kVideoWindowAddress + 0xFFFE}},
  };
  for (const Case& c : cases) EXPECT_FALSE(xms::Move(c.record)) << c.what;
  // Nothing arrived anywhere.
  Mapped check(4096);
  ASSERT_TRUE(xms::Move({4096, handle, 0, 0, check.address}));
  EXPECT_TRUE(std::all_of(check.bytes.begin(), check.bytes.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(machine.videoMemory.begin(), machine.videoMemory.end(), [](uint8_t b) { return b == 0; }));
  // A block given back is unknown from then on.
  xms::Free(handle);
  EXPECT_FALSE(xms::Move({2, 0, buffer.address, handle, 0}));
}

TEST(Xms, ConventionalMappingsArePackedParagraphsThatNeverOverlap) {
  Machine machine;
  platform::ActiveMachine active(machine);
  Mapped a(100);
  Mapped b(65000);
  Mapped c(16);
  const auto linear = [](uint32_t address) { return (address >> 16) * 16 + (address & 0xFFFF); };
  for (const Mapped* m : {&a, &b, &c}) {
    EXPECT_EQ(linear(m->address) % 16, 0u);
    EXPECT_GE(linear(m->address), 0x20000u);
    EXPECT_LT(linear(m->address) + m->bytes.size(), 0xA0000u);
  }
  const auto disjoint = [&](const Mapped& x, const Mapped& y) {
    return linear(x.address) + x.bytes.size() <= linear(y.address) ||
           linear(y.address) + y.bytes.size() <= linear(x.address);
  };
  EXPECT_TRUE(disjoint(a, b));
  EXPECT_TRUE(disjoint(a, c));
  EXPECT_TRUE(disjoint(b, c));
  // Mapping the same buffer, or a part of it, again keeps its address.
  EXPECT_EQ(xms::MapConventional(b.bytes.data(), 65000), b.address);
  EXPECT_EQ(linear(xms::MapConventional(b.bytes.data() + 32, 100)), linear(b.address) + 32);
}

TEST(Xms, ConventionalAddressesBelongToTheMachineThatGaveThem) {
  Machine first(WithBlocks({64}));
  Machine second(WithBlocks({64}));
  std::vector<uint8_t> buffer(256, 0x5A);
  uint32_t address = 0;
  {
    platform::ActiveMachine active(first);
    address = xms::MapConventional(buffer.data(), 256);
    const uint16_t handle = xms::Allocate(64).handle;
    EXPECT_TRUE(xms::Move({256, 0, address, handle, 0}));
  }
  platform::ActiveMachine active(second);
  const uint16_t handle = xms::Allocate(64).handle;
  // Not mapped on this machine: the move fails and moves nothing.
  EXPECT_FALSE(xms::Move({256, 0, address, handle, 0}));
  // Mapped here, it gets the same first address the other machine gave.
  EXPECT_EQ(xms::MapConventional(buffer.data(), 256), address);
  EXPECT_TRUE(xms::Move({256, 0, address, handle, 0}));
}

TEST(Xms, TheVideoWindowIsTheBankSelectedAtTheTimeOfTheMove) {
  Machine machine(WithBlocks({302}));
  platform::ActiveMachine active(machine);
  const uint16_t handle = xms::Allocate(302).handle;
  Mapped source(65536);
  for (size_t i = 0; i < source.bytes.size(); ++i) source.bytes[i] = static_cast<uint8_t>(i / 256 + 1);
  ASSERT_TRUE(xms::Move({65536, 0, source.address, handle, 0}));

  // The background restore's pattern: half a bank at window offset 0, half
  // at 32768 (A800:0000 is the same place as A000:8000).
  for (uint16_t bank = 0; bank < 5; ++bank) {
    vesa::SetWindow(bank);
    ASSERT_TRUE(xms::Move({32768, handle, 0, 0, xms::kVideoWindowAddress}));
    ASSERT_TRUE(xms::Move({32768, handle, 32768, 0, bank % 2 ? 0xA8000000 : xms::kVideoWindowAddress + 0x8000}));
  }
  for (uint32_t bank = 0; bank < 5; ++bank) {
    for (uint32_t offset : {0u, 255u, 32767u, 32768u, 65535u}) {
      EXPECT_EQ(machine.videoMemory[bank * 65536 + offset], source.bytes[offset]) << bank << ":" << offset;
    }
  }
  EXPECT_EQ(machine.videoMemory[5 * 65536], 0);

  // And back out of the screen into a block.
  vesa::SetWindow(3);
  vga::Window()[10] = 0x77;
  ASSERT_TRUE(xms::Move({16, 0, xms::kVideoWindowAddress, handle, 1000}));
  Mapped check(16);
  ASSERT_TRUE(xms::Move({16, handle, 1000, 0, check.address}));
  EXPECT_EQ(check.bytes[10], 0x77);
  // A bank with no memory behind it cannot be moved to.
  vesa::SetWindow(12);
  EXPECT_FALSE(xms::Move({16, handle, 0, 0, xms::kVideoWindowAddress}));
}

TEST(Xms, WithoutTheDriverNothingIsGiven) {
  MachineConfig config;
  config.xmsDriver = false;
  Machine machine(config);
  platform::ActiveMachine active(machine);
  EXPECT_EQ(xms::QueryFree().totalKb, 0);
  const xms::AllocateResult result = xms::Allocate(1);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error, 0);
}

}  // namespace
}  // namespace gp58
