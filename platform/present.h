#pragma once
// What the display shows, as an RGB image: the one presentation every front
// end uses (the window, the headless snapshots).
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace gp58::platform {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height RGB triples, rows top to bottom

  const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The 8-bit value a 6-bit DAC component shows as.
constexpr uint8_t ExpandDac(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

// The DAC entry a text attribute's colour (0-15) is shown through.
uint8_t TextColourDacEntry(uint8_t colour);

// The screen as the monitor shows it now: 640 x 480 for the VESA mode and the
// 16-colour console, 320 x 200 for mode 13h, 640 x 400 for text mode; all
// black while the display is off. Text is drawn with machine.textFont, the
// VGA BIOS's 8 x 16 ROM font.
RgbImage Present(const Machine& machine);

}  // namespace gp58::platform
