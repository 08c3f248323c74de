#pragma once
// A headless script written in code, which keeps count of the frame each of
// its commands runs at, so that a test can find them in the recorded sound.
#include <string>

namespace gp58::testing {

// A script with the frame each command runs at: commands before the first
// wait run at frame 1, and every wait moves the frame on.
class TimedScript {
 public:
  TimedScript& Wait(int frames) {
    text_ += "wait " + std::to_string(frames) + "\n";
    frame_ += frames;
    return *this;
  }
  TimedScript& Line(const std::string& line) {
    text_ += line + "\n";
    return *this;
  }
  TimedScript& Move(int x, int y) { return Line("move " + std::to_string(x) + " " + std::to_string(y)); }
  // A press of one frame: a row reacts while the button is down, so a
  // choice that takes no time must not see it still down.
  int Tap(int x, int y) {
    Move(x, y);
    const int at = frame_;
    Line("press left");
    Wait(1);
    Line("release left");
    Wait(1);
    return at;
  }
  int Button(int button) {
    static constexpr int kCentres[] = {60, 164, 268, 372, 476, 580};
    Move(kCentres[button - 1], 440);
    const int at = frame_;
    Line("click left");
    frame_ += 4;  // press, wait 2, release, wait 2
    return at;
  }
  // Past the two title pictures to contents page 1; returns the frame of the
  // click that closes the second one.
  int PastTheCover() {
    Wait(420);
    const int at = frame_;
    Line("click left");
    frame_ += 4;
    Wait(140);
    return at;
  }
  TimedScript& Snapshot(const std::string& name) { return Line("snapshot " + name); }
  int frame() const { return frame_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int frame_ = 1;
};

}  // namespace gp58::testing
