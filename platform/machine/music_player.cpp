#include "platform/machine/music_player.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <string>
#include <libopenmpt/libopenmpt.hpp>

#include "platform/machine/shared_byte.h"

namespace gp58::platform {

namespace {

std::unique_ptr<openmpt::module> Parse(std::span<const uint8_t> image, std::ostream& log) {
  // No dither on the 16-bit output: the same module played twice gives the
  // same samples, and silence is exactly 0.
  static const std::map<std::string, std::string> kControls = {{"dither", "0"}};
  try {
    return std::make_unique<openmpt::module>(image.data(), image.size(), log, kControls);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The master gain that scales the output by volume / start, in millibel.
int32_t GainMillibel(uint8_t volume, uint8_t start) {
  if (volume == start || start == 0) return 0;
  return static_cast<int32_t>(std::lround(2000.0 * std::log10(static_cast<double>(volume) / static_cast<double>(start))));
}

}  // namespace

MusicPlayer::MusicPlayer() = default;
MusicPlayer::~MusicPlayer() = default;

bool MusicPlayer::CanPlay(std::span<const uint8_t> image) {
  std::ostream log(nullptr);
  return Parse(image, log) != nullptr;
}

bool MusicPlayer::Play(std::span<const uint8_t> image, uint8_t* globalVolume) {
  std::unique_ptr<openmpt::module> module = Parse(image, log_);
  if (module) module->set_repeat_count(-1);
  const std::lock_guard<std::mutex> lock(mutex_);
  module_ = std::move(module);
  globalVolume_ = module_ ? globalVolume : nullptr;
  startVolume_ = globalVolume_ ? LoadSharedByte(*globalVolume_) : 0;
  gainVolume_ = startVolume_;
  return module_ != nullptr;
}

void MusicPlayer::Stop() {
  std::unique_ptr<openmpt::module> gone;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    gone = std::move(module_);
    globalVolume_ = nullptr;
  }
}

bool MusicPlayer::playing() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return module_ != nullptr;
}

void MusicPlayer::Render(int16_t* out, size_t frames) {
  const std::lock_guard<std::mutex> lock(mutex_);
  size_t done = 0;
  // The byte is the program's side of the fade: it only ever writes it, the
  // player only reads it.
  const uint8_t volume = globalVolume_ ? LoadSharedByte(*globalVolume_) : 0;
  if (module_ && volume > 0) {
    if (volume != gainVolume_) {
      module_->set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, GainMillibel(volume, startVolume_));
      gainVolume_ = volume;
    }
    done = module_->read_interleaved_stereo(kSoundRate, frames, out);
  }
  std::fill(out + done * kSoundChannels, out + frames * kSoundChannels, int16_t{0});
}

}  // namespace gp58::platform
