#pragma once
// Inline pictures of the articles. An IllustrationImage is, little-endian:
// magic 19 91, width, height, two unused words, depth, pixel count (u32),
// 16 reserved bytes, a 768-byte palette that is never loaded, and then
// width x height colour indexes, row by row.
#include <cstdint>

namespace gp58::display {

constexpr uint32_t kIllustrationHeaderSize = 800;

// The rows the copy loop of the original copies for a header's width and
// height, before any clipping: it counts pixels in 16 bits and copies whole
// rows until it has reached width x height, so it always copies at least one
// row. The product is taken in 32 bits: any pair of 16-bit sizes fits.
constexpr uint32_t IllustrationCopyRows(uint16_t width, uint16_t height) {
  const uint16_t total = static_cast<uint16_t>(uint32_t{width} * uint32_t{height});
  if (width == 0 || total <= width) return 1;
  return (total + width - 1u) / width;
}

// Copies the IllustrationImage held in the ImageBuffer to the screen with its
// top-left corner at (x, y), opaque, rows split at bank boundaries. A picture
// that would pass the right or bottom edge of the screen is clipped there,
// and only pixels the member really holds are copied.
void DrawIllustration(uint16_t x, uint16_t y);

}  // namespace gp58::display
