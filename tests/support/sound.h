#pragma once
// Measures of recorded sound, display frame by display frame: what a test
// "hears" in a headless run's output.
#include <cstdint>
#include <span>
#include <vector>

namespace gp58::testing {

// Root mean square of each display frame (800 stereo frames, both channels),
// in sample units (0 for digital silence, up to 32,767).
std::vector<double> FrameLoudness(std::span<const int16_t> interleaved);
// How often the left channel changes sign within display frame `frame`: a
// measure of the pitch heard (0 for silence).
int FrameSignChanges(std::span<const int16_t> interleaved, size_t frame);
// The first display frame from `from` on whose loudness is above `level`;
// the number of frames when there is none.
size_t FirstFrameAbove(const std::vector<double>& loudness, double level, size_t from = 0);
// Whether frames [from, to) are all digital silence.
bool SilentFrames(const std::vector<double>& loudness, size_t from, size_t to);

}  // namespace gp58::testing
