#pragma once
// The headless front end: a virtual clock (a frame costs no time), input from
// a script, PNG snapshots of the display, and the sound the music kit plays,
// exactly 1/60 s of it per frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <stdexcept>
#include <vector>

#include "platform/frontend.h"
#include "platform/headless/script.h"

namespace gp58::headless {

// A snapshot that could not be written ends the run.
struct SnapshotError : platform::FrontEndFailure {
  using platform::FrontEndFailure::FrontEndFailure;
};

class HeadlessFrontEnd : public platform::FrontEnd {
 public:
  // A run that has not ended after this many frames is stuck.
  static constexpr uint64_t kDefaultFrameLimit = 10'000'000;

  // Keeps one snapshot: what the machine's display shows now, under the
  // script's name for it. Returns where it went; throws SnapshotError when it
  // cannot be kept.
  using SnapshotWriter = std::function<std::filesystem::path(const std::string& name, const platform::Machine&)>;
  HeadlessFrontEnd(Script script, SnapshotWriter writer);
  // Snapshots as PNG files NAME.png in `outDir`, made when the first one is
  // written (platform/headless/png_snapshots.cpp).
  HeadlessFrontEnd(Script script, std::filesystem::path outDir);

  // Each frame boundary runs the commands that are due, up to a wait that
  // still has frames to go.
  void Frame(platform::Machine& machine) override;
  // The same; with the script at its end, the run ends (InputExhausted).
  void Idle(platform::Machine& machine) override;

  // Every command has run and no wait is pending.
  bool finished() const { return next_ >= script_.commands().size() && waitLeft_ == 0; }
  // The snapshot files written, in order.
  const std::vector<std::filesystem::path>& snapshots() const { return snapshots_; }
  void SetFrameLimit(uint64_t frames) { frameLimit_ = frames; }

  // Where the sound goes: at every frame boundary the music kit's player
  // renders one frame of sound (platform::kSoundFramesPerDisplayFrame stereo
  // frames, interleaved) and the sink is given it. Without a sink nothing is
  // rendered.
  using SoundSink = std::function<void(std::span<const int16_t>)>;
  void SetSoundSink(SoundSink sink) { soundSink_ = std::move(sink); }

 private:
  // A quit signal ends the run through the program's shutdown, once.
  void NoticeQuitSignal();
  void Advance(platform::Machine& machine);
  void Run(const Command& command, platform::Machine& machine);

  Script script_;
  SnapshotWriter writeSnapshot_;
  size_t next_ = 0;
  uint32_t waitLeft_ = 0;
  uint16_t buttons_ = 0;
  uint64_t frames_ = 0;
  bool quitting_ = false;
  uint64_t frameLimit_ = kDefaultFrameLimit;
  std::vector<std::filesystem::path> snapshots_;
  SoundSink soundSink_;
  std::vector<int16_t> soundFrame_;
};

}  // namespace gp58::headless
