#pragma once
// The music kit's player: plays one Scream Tracker 3 module image through
// libopenmpt, following the image's global-volume byte as it renders, the way
// the kit's timer handler read it on every tick. A front end's sound output
// renders from it, on whatever thread the output runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>

namespace openmpt {
class module;
}

namespace gp58::platform {

// The sound the front ends put out: 48,000 frames a second, stereo, 16 bits.
constexpr int kSoundRate = 48000;
constexpr int kSoundChannels = 2;
// One display frame (1/60 s) of sound.
constexpr int kSoundFramesPerDisplayFrame = kSoundRate / 60;

class MusicPlayer {
 public:
  MusicPlayer();
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // Whether libopenmpt can play the image.
  static bool CanPlay(std::span<const uint8_t> image);

  // Starts the image from its beginning, looping for ever. The player parses
  // its own copy of the image; `globalVolume` is the image's global-volume
  // byte in the machine's memory, read at every render: the output is scaled
  // by its value over its value now. The byte must stay valid until Stop.
  // False (and silence) when the image cannot be played.
  bool Play(std::span<const uint8_t> image, uint8_t* globalVolume);
  // Silence; the player forgets the image and the byte.
  void Stop();
  bool playing() const;

  // Writes `frames` stereo frames, interleaved, at kSoundRate: the module, or
  // silence when none plays or its global volume is 0.
  void Render(int16_t* out, size_t frames);

 private:
  mutable std::mutex mutex_;
  std::ostream log_{nullptr};  // libopenmpt's messages go nowhere
  std::unique_ptr<openmpt::module> module_;
  uint8_t* globalVolume_ = nullptr;
  uint8_t startVolume_ = 0;
  uint8_t gainVolume_ = 0;  // the volume the module's master gain is set for
};

}  // namespace gp58::platform
