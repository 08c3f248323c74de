// The machine itself: the active machine, its clock, the keyboard queue and
// the service trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/bios.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/mouse.h"

namespace gp58 {
namespace {

using platform::Machine;
using platform::MachineConfig;

// Front end that counts idle calls and pushes a single key when the count reaches atIdle; Frame
// does nothing.
class KeyFrontEnd : public platform::FrontEnd {
 public:
  // Pushes the key when the given idle poll comes.
  KeyFrontEnd(int atIdle, uint16_t key) : atIdle_(atIdle), key_(key) {}
  void Frame(Machine&) override {}
  void Idle(Machine& m) override {
    if (++idles == atIdle_) m.PushKey(key_);
  }
  int idles = 0;

 private:
  int atIdle_;
  uint16_t key_;
};

// The failing idle still advances the clock, which stands at frame 1 when the exception arrives.
TEST(Machine, IdleWithNoFrontEndEndsTheWait) {
  Machine machine;
  try {
    machine.Idle();
    FAIL() << "Idle returned";
  } catch (const platform::InputExhausted& e) {
    EXPECT_STREQ(e.why, "no input source");
  }
  EXPECT_EQ(machine.frame(), 1u);
}

// ActiveMachine guards nest like a stack: the inner one replaces the current machine, the outer
// returns when it goes out of scope, and a service changes only whichever machine is current.
TEST(Machine, ActiveMachinesNestAndRestore) {
  Machine outer;
  Machine inner;
  platform::ActiveMachine activeOuter(outer);
  EXPECT_EQ(&platform::Current(), &outer);
  {
    platform::ActiveMachine activeInner(inner);
    EXPECT_EQ(&platform::Current(), &inner);
    bios::SetVideoMode(bios::kVga320x200);
  }
  EXPECT_EQ(&platform::Current(), &outer);
  EXPECT_EQ(inner.mode, platform::DisplayMode::Graphics320x200);
  EXPECT_EQ(outer.mode, platform::DisplayMode::Text80x25);
}

TEST(MachineDeathTest, AServiceWithNoActiveMachineStopsWithAMessage) {
  EXPECT_DEATH(mouse::ShowPointer(), "no machine active");
}

TEST(Machine, ReadKeyWaitsFrameByFrameForAKey) {
  Machine machine;
  platform::ActiveMachine active(machine);
  KeyFrontEnd frontEnd(3, 0x1769);  // 'i'
  machine.AttachFrontEnd(&frontEnd);
  EXPECT_FALSE(bios::KeyAvailable());
  EXPECT_EQ(bios::ReadKey(), 0x1769);
  // Each idle is one frame, and the key was pushed on the third idle, so the clock is at frame 3.
  EXPECT_EQ(frontEnd.idles, 3);
  EXPECT_EQ(machine.frame(), 3u);

  // Keys already queued come back in order without waiting.
  machine.PushKey(0x011B);
  machine.PushKey(0x1C0D);
  EXPECT_TRUE(bios::KeyAvailable());
  EXPECT_EQ(bios::ReadKey(), 0x011B);
  EXPECT_EQ(bios::ReadKey(), 0x1C0D);
  EXPECT_FALSE(bios::KeyAvailable());
  // Reading keys that are already queued takes no frames.
  EXPECT_EQ(machine.frame(), 3u);
}

TEST(Machine, TraceIsKeptOnlyWhenAsked) {
  Machine quiet;
  quiet.Trace("anything");
  EXPECT_TRUE(quiet.trace().empty());

  MachineConfig config;
  config.trace = true;
  Machine traced(config);
  platform::ActiveMachine active(traced);
  bios::SetVideoMode(bios::kPlanar640x480);
  bios::SetDisplayRefresh(false);
  traced.PushKey(0x0F09);
  bios::ReadKey();
  // The key is traced as its four hex digits, 0F09 for 0x0F09.
  EXPECT_EQ(traced.trace(), (std::vector<std::string>{"bios.setmode 12", "bios.display off", "bios.readkey 0F09"}));
}

TEST(Machine, BusyLoopsCountOnTheActiveMachineOnly) {
  Machine first;
  Machine second;
  {
    platform::ActiveMachine active(first);
    cpu::BusyLoop(0xFA00);
    cpu::BusyLoop(3);
  }
  {
    platform::ActiveMachine active(second);
    cpu::BusyLoop(7);
  }
  // Busy-loop counts add up on the machine that was current, 0xFA00 + 3 = 0xFA03, and a fresh
  // machine starts at 0.
  EXPECT_EQ(first.state().busyLoopIterations, 0xFA03u);
  EXPECT_EQ(second.state().busyLoopIterations, 7u);
  EXPECT_EQ(Machine().state().busyLoopIterations, 0u);
}

}  // namespace
}  // namespace gp58
