#pragma once
// A front end for tests: a queue of steps, one taken at each frame the
// program waits for. When the program idles for input with no step left, the
// run ends with InputExhausted.
#include <deque>
#include <functional>
#include <utility>

#include "platform/frontend.h"
#include "platform/machine/machine.h"

namespace gp58::testing {

class InputScript : public platform::FrontEnd {
 public:
  using Step = std::function<void(platform::Machine&)>;

  InputScript& Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  // Pointer moves to screen pixel (x, y): the driver's units are half pixels.
  InputScript& Move(int x, int y) {
    return Then([x, y](platform::Machine& m) { m.HostMouseMove(2 * x, 2 * y); });
  }
  InputScript& Buttons(uint16_t buttons) {
    return Then([buttons](platform::Machine& m) { m.HostMouseButtons(buttons); });
  }
  InputScript& Wait(int frames) {
    for (int i = 0; i < frames; ++i) Then([](platform::Machine&) {});
    return *this;
  }
  // Press and release one button at (x, y), a frame apart.
  InputScript& Click(int x, int y, uint16_t button = 1) {
    return Move(x, y).Buttons(button).Wait(1).Buttons(0).Wait(1);
  }

  bool done() const { return steps_.empty(); }
  int framesSeen() const { return frames_; }

  void Frame(platform::Machine& machine) override { Take(machine); }
  void Idle(platform::Machine& machine) override {
    if (steps_.empty()) throw platform::InputExhausted{"the test's input ran out"};
    Take(machine);
  }

 private:
  void Take(platform::Machine& machine) {
    ++frames_;
    if (steps_.empty()) return;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(machine);
  }

  std::deque<Step> steps_;
  int frames_ = 0;
};

}  // namespace gp58::testing
