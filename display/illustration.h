#pragma once
// Inline pictures of the articles, IllustrationImage members (the layout is
// format/illustration.h's). Only the width, the height and the pixels are
// read; the member's palette is never loaded.
#include <cstdint>

namespace gp58::display {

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
