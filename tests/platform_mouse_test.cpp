// The mouse driver: reset, ranges, positions, and reads that wait for the
// next frame when nothing has changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/mouse.h"

namespace gp58 {
namespace {

using platform::Machine;
using platform::MachineConfig;

// Runs one action per idle frame, then reports the input exhausted.
class StepFrontEnd : public platform::FrontEnd {
 public:
  std::vector<std::function<void(Machine&)>> steps;
  int idles = 0;
  void Frame(Machine&) override {}
  void Idle(Machine& m) override {
    if (static_cast<size_t>(idles) >= steps.size()) throw platform::InputExhausted{"test steps used up"};
    steps[static_cast<size_t>(idles++)](m);
  }
};

class MouseTest : public ::testing::Test {
 protected:
  MouseTest() { machine_.AttachFrontEnd(&frontEnd_); }
  Machine machine_{[] {
    MachineConfig config;
    config.trace = true;
    return config;
  }()};
  platform::ActiveMachine active_{machine_};
  StepFrontEnd frontEnd_;
};

TEST_F(MouseTest, ResetCentresThePointerInTheDefaultRanges) {
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
  mouse::SetPosition(1000, 900);
  EXPECT_EQ(mouse::Reset(), 0xFFFF);
  mouse::State state = mouse::Read();
  EXPECT_EQ(state.x, 320);
  EXPECT_EQ(state.y, 100);
  // The ranges are back to 0..639 and 0..199.
  machine_.HostMouseMove(5000, 5000);
  state = mouse::Read();
  EXPECT_EQ(state.x, 639);
  EXPECT_EQ(state.y, 199);
}

TEST_F(MouseTest, WithoutAMouseResetAnswersZero) {
  MachineConfig config;
  config.mouse = false;
  Machine machine(config);
  platform::ActiveMachine active(machine);
  EXPECT_EQ(mouse::Reset(), 0);
}

TEST_F(MouseTest, PositionsStayInsideTheRanges) {
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(944, 0);  // given the wrong way round
  // Reads that see no change wait a frame; let those frames pass quietly.
  frontEnd_.steps.assign(10, [](Machine&) {});
  struct Case {
    int hostX, hostY;
    uint16_t x, y;
  };
  const Case cases[] = {
      {0, 0, 0, 0}, {1247, 944, 1247, 944}, {1248, 945, 1247, 944}, {-5, -1, 0, 0}, {600, 470, 600, 470},
  };
  for (const Case& c : cases) {
    machine_.HostMouseMove(c.hostX, c.hostY);
    const mouse::State state = mouse::Read();
    EXPECT_EQ(state.x, c.x) << c.hostX;
    EXPECT_EQ(state.y, c.y) << c.hostY;
  }
  mouse::SetPosition(2000, 300);
  EXPECT_EQ(mouse::Read().x, 1247);
  // Narrowing a range pulls the pointer inside it.
  mouse::SetHorizontalRange(10, 100);
  EXPECT_EQ(mouse::Read().x, 100);
  // The driver takes its coordinates as signed words: 0xFFFF is -1, left of
  // the range, so the pointer stops at the left edge (not the right).
  mouse::SetPosition(0xFFFF, 0xFFFE);
  const mouse::State left = mouse::Read();
  EXPECT_EQ(left.x, 10);
  EXPECT_EQ(left.y, 0);
}

TEST_F(MouseTest, SetPositionIsWhatTheNextReadReturns) {
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
  machine_.HostMouseMove(20, 30);
  mouse::Read();
  mouse::SetPosition(640, 480);
  const mouse::State state = mouse::Read();
  EXPECT_EQ(state.x, 640);
  EXPECT_EQ(state.y, 480);
  EXPECT_EQ(frontEnd_.idles, 0);  // a new position is news: no wait
  EXPECT_EQ(machine_.trace().back(), "mouse.setpos 640 480");
}

TEST_F(MouseTest, ALoopThatActsOnAHeldButtonStillLetsFramesPass) {
  // The program acts on a press and, while the button is held, puts the
  // driver back as it was (a reset and the old position); the user lets go
  // two frames later.
  frontEnd_.steps = {
      [](Machine&) {},
      [](Machine& m) { m.HostMouseButtons(0); },
  };
  machine_.HostMouseMove(100, 60);
  machine_.HostMouseButtons(1);
  int actions = 0;
  while (mouse::Read().buttons == 1) {
    ASSERT_LT(++actions, 10);
    mouse::Reset();
    mouse::SetPosition(100, 60);
  }
  EXPECT_EQ(actions, 2);
  EXPECT_EQ(machine_.frame(), 2u);
}

TEST_F(MouseTest, MovesTheProgramMakesAreCountedForTheHostPointer) {
  const platform::MouseDriver& driver = machine_.state().mouse;
  const uint32_t before = driver.programMoves;
  machine_.HostMouseMove(10, 10);  // the host's own moves do not count
  EXPECT_EQ(driver.programMoves, before);
  mouse::SetPosition(20, 20);
  EXPECT_EQ(driver.programMoves, before + 1);
  mouse::Reset();
  EXPECT_EQ(driver.programMoves, before + 2);
  mouse::SetHorizontalRange(0, 100);  // pulls x from 320 to 100
  EXPECT_EQ(driver.programMoves, before + 3);
  mouse::SetVerticalRange(0, 944);  // y stays where it is
  EXPECT_EQ(driver.programMoves, before + 3);
}

TEST_F(MouseTest, APollThatFindsNothingNewWaitsForTheNextFrame) {
  frontEnd_.steps = {
      [](Machine&) {},                                 // frame 1: nothing happens
      [](Machine& m) { m.HostMouseButtons(1); },       // frame 2: left button down
      [](Machine& m) { m.HostMouseMove(100, 50); },    // frame 3: moves
  };
  const uint64_t start = machine_.frame();
  EXPECT_EQ(mouse::Read().buttons, 0);  // the first read answers at once
  EXPECT_EQ(machine_.frame(), start);

  // Polling until the button goes down sleeps frame by frame.
  int polls = 1;
  while (mouse::Read().buttons == 0) ++polls;
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(machine_.frame() - start, 2u);

  const mouse::State moved = mouse::Read();
  EXPECT_EQ(moved.x, 100);
  EXPECT_EQ(moved.y, 50);
  EXPECT_EQ(moved.buttons, 1);
  EXPECT_EQ(machine_.frame() - start, 3u);
  // Nothing more to come: the next idle poll ends the run.
  EXPECT_THROW(mouse::Read(), platform::InputExhausted);
}

TEST_F(MouseTest, ButtonBitsAndDriverCallsAreTraced) {
  machine_.HostMouseButtons(0xFF);
  EXPECT_EQ(mouse::Read().buttons, 3);
  mouse::Reset();
  mouse::ShowPointer();
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
  mouse::SetSensitivity(70, 70, 50);
  mouse::HidePointer();
  EXPECT_EQ(machine_.trace(), (std::vector<std::string>{"mouse.reset", "mouse.show", "mouse.hrange 0 1247",
                                                        "mouse.vrange 0 944", "mouse.sensitivity 70 70 50",
                                                        "mouse.hide"}));
}

}  // namespace
}  // namespace gp58
