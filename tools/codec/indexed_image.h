#pragma once
// A picture of colour indexes with its 256-colour palette, the form every
// picture of an issue takes before it is written in one of the issue's
// formats (PCX, IFF PBM, IllustrationImage) or as an indexed PNG.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gp58::tools {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;        // width x height, row by row
  std::array<uint8_t, 768> palette{}; // 256 x (red, green, blue), 8-bit components

  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline IndexedImage MakeIndexedImage(int width, int height, uint8_t fill = 0) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, fill);
  return image;
}

}  // namespace gp58::tools
