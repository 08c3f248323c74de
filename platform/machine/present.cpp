/*
 * Turns the machine's display state into an RGB image, mapping each video-memory byte or text-cell
 * colour through the DAC palette and expanding its 6-bit components to 8 bits. Present sizes the
 * image from the mode and leaves it black while the display is off. Graphics modes are copied
 * pixel by pixel, and text modes are drawn cell by cell from an 8-pixel-wide font.
 * DisplayChangeTracker keeps copies of everything Present reads, so a front end can skip
 * presenting when nothing differs.
 */
#include "platform/machine/present.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/machine/bios_font.h"

namespace gp58::platform {

namespace {

constexpr size_t kFontSize = kBiosFontSize;

void PutPixel(RgbImage& image, int x, int y, const Machine& m, uint8_t entry) {
  // Three bytes per pixel, rows in order; callers keep x and y inside the image.
  uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  // ExpandDac repeats the top bits in the low bits, so 63 becomes (63 << 2) | (63 >> 4) = 255 and
  // 0 stays 0.
  p[0] = ExpandDac(m.dac[size_t{entry} * 3 + 0]);
  p[1] = ExpandDac(m.dac[size_t{entry} * 3 + 1]);
  p[2] = ExpandDac(m.dac[size_t{entry} * 3 + 2]);
}

void PresentPixels(const Machine& m, RgbImage& image) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Video memory is read with the image width as its stride, so mode 13h reads its first 320 ×
      // 200 bytes as 320-wide rows.
      PutPixel(image, x, y, m, m.videoMemory[static_cast<size_t>(y) * image.width + x]);
    }
  }
}

void PresentText(const Machine& m, RgbImage& image) {
  // A font of the wrong size (a test's) falls back to the ROM font.
  const uint8_t* font = m.textFont.size() == kFontSize ? m.textFont.data() : BiosFont8x16.data();
  // Rows and columns that would fall outside the image are not drawn.
  const int rows = std::min(m.textRows, image.height / kCellHeight);
  const int columns = std::min(m.textColumns, image.width / kCellWidth);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // The buffer is indexed with textColumns as the stride, not the clipped count, so each row
      // stays aligned when columns are dropped.
      const TextCell& cell = m.text[static_cast<size_t>(row) * m.textColumns + column];
      // For example, attribute 0x1E gives foreground colour 14, shown through entry 62, and
      // background colour 1, shown through entry 1.
      const uint8_t foreground = TextColourDacEntry(cell.attribute & 0x0F);
      // Bit 7 of the attribute is the blink bit, not a background intensity.
      const uint8_t background = TextColourDacEntry((cell.attribute >> 4) & 0x07);
      for (int y = 0; y < kCellHeight; ++y) {
        const uint8_t bits = font[size_t{cell.ch} * kCellHeight + y];
        for (int x = 0; x < kCellWidth; ++x) {
          // Bit 7 of the font byte is the leftmost pixel.
          const bool on = ((bits >> (7 - x)) & 1) != 0;
          PutPixel(image, column * kCellWidth + x, row * kCellHeight + y, m, on ? foreground : background);
        }
      }
    }
  }
}

}  // namespace

uint8_t TextColourDacEntry(uint8_t colour) {
  // The attribute controller's default palette: the EGA colour numbers.
  constexpr std::array<uint8_t, 16> kEntries = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  return kEntries[colour & 0x0F];
}

PresentedSize PresentedSizeOf(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::Graphics640x480:
    case DisplayMode::Console640x480:
      return {640, 480};
    case DisplayMode::Graphics320x200:
      return {320, 200};
    case DisplayMode::Text80x25:
      return {640, 400};
  }
  // A value outside the listed modes gives a 0 × 0 size.
  return {};
}

RgbImage Present(const Machine& m) {
  RgbImage image;
  const PresentedSize size = PresentedSizeOf(m.mode);
  image.width = size.width;
  image.height = size.height;
  // The buffer is zeroed first, so a switched-off display still yields a black image at the mode's
  // size.
  image.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  if (!m.displayOn) return image;
  switch (m.mode) {
    case DisplayMode::Graphics640x480:
    case DisplayMode::Graphics320x200:
      PresentPixels(m, image);
      break;
    case DisplayMode::Text80x25:
    case DisplayMode::Console640x480:
      PresentText(m, image);
      break;
  }
  return image;
}

bool DisplayChangeTracker::Changed(const Machine& machine) {
  // Only the first 640 × 480 bytes are compared, so video memory beyond them never counts as a
  // change.
  const size_t visible = std::min<size_t>(machine.videoMemory.size(), size_t{640} * 480);
  const uint8_t* textBytes = reinterpret_cast<const uint8_t*>(machine.text.data());
  const size_t textSize = machine.text.size() * sizeof(TextCell);
  // The && chain stops at the first mismatch, so the cheap mode and switch checks run before the
  // memory comparisons.
  const bool same = mode_ == static_cast<int>(machine.mode) && displayOn_ == machine.displayOn &&
                    memory_.size() == visible && std::memcmp(memory_.data(), machine.videoMemory.data(), visible) == 0 &&
                    std::equal(machine.dac.begin(), machine.dac.end(), dac_.begin(), dac_.end()) &&
                    text_.size() == textSize && std::memcmp(text_.data(), textBytes, textSize) == 0;
  if (same) return false;
  mode_ = static_cast<int>(machine.mode);
  displayOn_ = machine.displayOn;
  memory_.assign(machine.videoMemory.begin(), machine.videoMemory.begin() + static_cast<long>(visible));
  dac_.assign(machine.dac.begin(), machine.dac.end());
  text_.assign(textBytes, textBytes + textSize);
  return true;
}

}  // namespace gp58::platform
