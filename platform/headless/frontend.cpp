/*
 * Drives the machine from a script, one display frame at a time. Frame and Idle both look for a
 * quit signal first and then call Advance. Advance counts the frame against the limit and renders
 * one frame of sound when a sink is set. It then runs script commands until it reaches a wait that
 * still has frames to go. Idle differs only in ending the run once the script is finished. The
 * held mouse buttons are kept here and sent to the machine whole after each press or release.
 */
#include "platform/headless/frontend.h"

#include <utility>

#include "platform/machine/machine.h"
#include "platform/machine/music_player.h"
#include "platform/host/quit_signal.h"

namespace gp58::headless {

HeadlessFrontEnd::HeadlessFrontEnd(Script script, SnapshotWriter writer)
    : script_(std::move(script)), writeSnapshot_(std::move(writer)) {}

void HeadlessFrontEnd::Frame(platform::Machine& machine) {
  NoticeQuitSignal();
  Advance(machine);
}

void HeadlessFrontEnd::Idle(platform::Machine& machine) {
  NoticeQuitSignal();
  if (finished()) throw platform::InputExhausted{"script ended while the program waits for input"};
  Advance(machine);
}

void HeadlessFrontEnd::NoticeQuitSignal() {
  // quitting_ lets the throw happen only once, so the frames of the program's shutdown pass here
  // without throwing again.
  if (quitting_ || !platform::QuitSignalled()) return;
  // The program leaves through its shutdown, whose frames go on as usual.
  quitting_ = true;
  throw platform::QuitRequested{};
}

void HeadlessFrontEnd::Advance(platform::Machine& machine) {
  // The frame limit is checked before anything else, so a stuck program ends even while a long
  // wait is pending.
  if (++frames_ > frameLimit_) throw platform::InputExhausted{"the headless run reached its frame limit"};
  if (soundSink_) {
    // The frame that has just ended, as the sound device would have played it.
    soundFrame_.resize(size_t{platform::kSoundFramesPerDisplayFrame} * platform::kSoundChannels);
    machine.musicPlayer()->Render(soundFrame_.data(), platform::kSoundFramesPerDisplayFrame);
    soundSink_(soundFrame_);
  }
  // A pending wait uses up this frame, and the commands after it run on the frame that brings
  // waitLeft_ to zero. For example, a wait 2 met at frame 5 returns at frame 6 (waitLeft_ 1) and
  // runs on at frame 7.
  if (waitLeft_ > 0 && --waitLeft_ > 0) return;
  const std::vector<Command>& commands = script_.commands();
  while (next_ < commands.size()) {
    const Command& command = commands[next_++];
    Run(command, machine);
    // A wait of 0 frames does not stop the loop, so the next command runs in the same frame.
    if (command.kind == Command::Kind::Wait && command.frames > 0) {
      waitLeft_ = command.frames;
      return;
    }
  }
}

void HeadlessFrontEnd::Run(const Command& command, platform::Machine& machine) {
  switch (command.kind) {
    case Command::Kind::Move:
      // The driver counts half pixels.
      machine.HostMouseMove(2 * command.x, 2 * command.y);
      break;
    case Command::Kind::Press:
      buttons_ |= command.value;
      machine.HostMouseButtons(buttons_);
      break;
    case Command::Kind::Release:
      // Release clears only its own bit, so a second held button stays down.
      buttons_ &= static_cast<uint16_t>(~command.value);
      machine.HostMouseButtons(buttons_);
      break;
    case Command::Kind::Key:
      machine.PushKey(command.value);
      break;
    case Command::Kind::Wait:
      break;
    case Command::Kind::Snapshot:
      try {
        snapshots_.push_back(writeSnapshot_(command.name, machine));
      } catch (const SnapshotError& error) {
        // The script line is added so the message points at the snapshot command that failed.
        throw SnapshotError("line " + std::to_string(command.line) + ": snapshot failed: " + error.what());
      }
      break;
  }
}

}  // namespace gp58::headless
