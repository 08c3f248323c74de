#pragma once
// An RGB picture: what the display shows, what a PNG file holds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gp58::format {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height RGB triples, rows top to bottom

  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

}  // namespace gp58::format
