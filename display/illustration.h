#pragma once
// Inline pictures of the articles. An IllustrationImage is, little-endian:
// magic 19 91, width, height, two unused words, depth, pixel count (u32),
// 16 reserved bytes, a 768-byte palette that is never loaded, and then
// width x height colour indexes, row by row.
#include <cstdint>

namespace gp58::display {

constexpr uint32_t kIllustrationHeaderSize = 800;

// Copies the IllustrationImage held in the ImageBuffer to the screen with its
// top-left corner at (x, y), opaque, rows split at bank boundaries. A picture
// that would pass the right or bottom edge of the screen is clipped there,
// and only pixels the member really holds are copied.
void DrawIllustration(uint16_t x, uint16_t y);

}  // namespace gp58::display
