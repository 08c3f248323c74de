#include "platform/headless/frontend.h"

#include <system_error>
#include <utility>

#include "platform/machine.h"
#include "platform/music_player.h"
#include "platform/present.h"
#include "platform/quit_signal.h"

namespace gp58::headless {

HeadlessFrontEnd::HeadlessFrontEnd(Script script, std::filesystem::path outDir)
    : script_(std::move(script)), outDir_(std::move(outDir)) {}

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
  if (quitting_ || !platform::QuitSignalled()) return;
  // The program leaves through its shutdown, whose frames go on as usual.
  quitting_ = true;
  throw platform::QuitRequested{};
}

void HeadlessFrontEnd::Advance(platform::Machine& machine) {
  if (++frames_ > frameLimit_) throw platform::InputExhausted{"the headless run reached its frame limit"};
  if (soundSink_) {
    // The frame that has just ended, as the sound device would have played it.
    soundFrame_.resize(size_t{platform::kSoundFramesPerDisplayFrame} * platform::kSoundChannels);
    machine.musicPlayer()->Render(soundFrame_.data(), platform::kSoundFramesPerDisplayFrame);
    soundSink_(soundFrame_);
  }
  if (waitLeft_ > 0 && --waitLeft_ > 0) return;
  const std::vector<Command>& commands = script_.commands();
  while (next_ < commands.size()) {
    const Command& command = commands[next_++];
    Run(command, machine);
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
      buttons_ &= static_cast<uint16_t>(~command.value);
      machine.HostMouseButtons(buttons_);
      break;
    case Command::Kind::Key:
      machine.PushKey(command.value);
      break;
    case Command::Kind::Wait:
      break;
    case Command::Kind::Snapshot: {
      std::error_code ignored;
      std::filesystem::create_directories(outDir_, ignored);
      const std::filesystem::path file = outDir_ / (command.name + ".png");
      std::string error;
      if (!platform::SaveSnapshot(machine, file, &error)) {
        throw SnapshotError("line " + std::to_string(command.line) + ": snapshot failed: " + error);
      }
      snapshots_.push_back(file);
      break;
    }
  }
}

}  // namespace gp58::headless
