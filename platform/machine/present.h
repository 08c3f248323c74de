#pragma once
// What the display shows, as an RGB image: the one presentation every front
// end uses (the window, the browser, the headless snapshots).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "format/rgb_image.h"
#include "platform/machine/machine.h"

namespace gp58::platform {

using RgbImage = format::RgbImage;

// The 8-bit value a 6-bit DAC component shows as.
constexpr uint8_t ExpandDac(uint8_t v) { return static_cast<uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4)); }

// The DAC entry a text attribute's colour (0-15) is shown through.
uint8_t TextColourDacEntry(uint8_t colour);

// The size, in pixels, of the picture a mode is presented as: 640 x 480 for
// the VESA mode and the 16-colour console, 320 x 200 for mode 13h, 640 x 400
// for text mode.
struct PresentedSize {
  int width = 0;
  int height = 0;
};
PresentedSize PresentedSizeOf(DisplayMode mode);

// The screen as the monitor shows it now, at PresentedSizeOf its mode; all
// black while the display is off. Text is drawn with machine.textFont, the
// VGA BIOS's 8 x 16 ROM font.
RgbImage Present(const Machine& machine);

// Tells a front end whether the display may look different from when it last
// asked: the mode, the display switch, the visible video memory, the DAC or
// the text cells changed. The first question is always yes.
class DisplayChangeTracker {
 public:
  bool Changed(const Machine& machine);

 private:
  std::vector<uint8_t> memory_;
  std::vector<uint8_t> dac_;
  std::vector<uint8_t> text_;
  int mode_ = -1;
  bool displayOn_ = false;
};

}  // namespace gp58::platform
