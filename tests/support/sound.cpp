/*
 * Turns interleaved 16-bit stereo samples into measures per display frame: loudness as root mean
 * square, a count of sign changes on the left channel, and searches over the loudness list. Each
 * display frame spans kSamplesPerFrame samples, and a trailing partial frame is never measured.
 */
#include "tests/support/sound.h"

#include <algorithm>
#include <cmath>

#include "platform/machine/music_player.h"

namespace gp58::testing {

namespace {
// 800 sound frames of two channels: 1,600 int16 values per display frame.
constexpr size_t kSamplesPerFrame = size_t{platform::kSoundFramesPerDisplayFrame} * platform::kSoundChannels;
}

std::vector<double> FrameLoudness(std::span<const int16_t> interleaved) {
  std::vector<double> loudness;
  for (size_t at = 0; at + kSamplesPerFrame <= interleaved.size(); at += kSamplesPerFrame) {
    double sum = 0;
    for (size_t i = at; i < at + kSamplesPerFrame; ++i) sum += static_cast<double>(interleaved[i]) * interleaved[i];
    loudness.push_back(std::sqrt(sum / kSamplesPerFrame));
  }
  return loudness;
}

int FrameSignChanges(std::span<const int16_t> interleaved, size_t frame) {
  const size_t at = frame * kSamplesPerFrame;
  if (at + kSamplesPerFrame > interleaved.size()) return 0;
  int changes = 0;
  int previous = 0;
  for (size_t i = at; i < at + kSamplesPerFrame; i += platform::kSoundChannels) {
    const int sign = interleaved[i] > 0 ? 1 : (interleaved[i] < 0 ? -1 : 0);
    // Zero samples are skipped rather than resetting the sign, so +, 0, - counts as one change.
    if (sign != 0 && previous != 0 && sign != previous) ++changes;
    if (sign != 0) previous = sign;
  }
  return changes;
}

size_t FirstFrameAbove(const std::vector<double>& loudness, double level, size_t from) {
  for (size_t i = from; i < loudness.size(); ++i) {
    if (loudness[i] > level) return i;
  }
  return loudness.size();
}

bool SilentFrames(const std::vector<double>& loudness, size_t from, size_t to) {
  // A range past the end or a reversed range is not silent; an empty range, from == to, is.
  if (to > loudness.size() || from > to) return false;
  return std::all_of(loudness.begin() + static_cast<long>(from), loudness.begin() + static_cast<long>(to),
                     [](double l) { return l == 0.0; });
}

}  // namespace gp58::testing
