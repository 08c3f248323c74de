#pragma once
// The raw picture format of the illustrations inside articles
// (little-endian):
//
//   offset  size   field
//        0     2   magic bytes 0x19, 0x91
//        2     2   width
//        4     2   height
//        6     2   unused, written as 0
//        8     2   unused, written as 0
//       10     2   depth, 8
//       12     4   pixel count, width x height
//       16    16   reserved, zero
//       32   768   palette: 256 x (red, green, blue), 6-bit components
//      800   w*h   pixels, rows top to bottom, no padding
//
// The reader program reads only the magic's place, the width, the height and
// the pixels: the depth, the count and the palette are carried, not used (an
// illustration is shown in the contents palette).
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/codec/indexed_image.h"

namespace gp58::tools {

// An illustration that cannot be read; what() says why.
class IllustrationError : public std::runtime_error {
 public:
  explicit IllustrationError(const std::string& what) : std::runtime_error("illustration: " + what) {}
};

inline constexpr size_t kIllustrationHeaderSize = 800;  // header and palette, before the pixels
inline constexpr size_t kIllustrationPaletteOffset = 32;
// The drawing counts the pixels in 16 bits.
inline constexpr size_t kIllustrationMaxPixels = 65'535;
// The reader unpacks an illustration into a 65,000-byte buffer that also holds
// one terminator byte after it: 800 + w*h + 1 <= 65,000.
inline constexpr size_t kIllustrationMaxPixelsInBuffer = 64'199;
// The drawing does not clip, so an illustration is never larger than the screen.
inline constexpr int kIllustrationMaxWidth = 640;
inline constexpr int kIllustrationMaxHeight = 480;

// 8-bit palette component to the stored 6-bit one (v >> 2), and back: the
// 6-bit value spread over 8 bits, (v << 2) | (v >> 4), so 0 -> 0 and
// 63 -> 255. Stored values above 63 are taken modulo 64, as the VGA palette
// registers do.
constexpr uint8_t PaletteTo6Bit(uint8_t v) { return static_cast<uint8_t>(v >> 2); }
constexpr uint8_t PaletteTo8Bit(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>(v << 2 | v >> 4);
}

// Encodes an illustration: 800 + w*h bytes. Refuses (std::invalid_argument)
// an empty picture, one wider than 640 or higher than 480, one of more than
// 64,199 pixels (it would not fit the reader's buffer), and a pixel vector
// that does not hold width x height bytes.
std::vector<uint8_t> WriteIllustration(const IndexedImage& image);

// Reads an illustration member. Throws IllustrationError for a wrong magic, a
// width or height of 0, more than 65,535 pixels, or a length other than
// 800 + w*h. The depth and count fields are not checked (the reader program
// does not read them); the palette is widened to 8 bits with PaletteTo8Bit.
IndexedImage ReadIllustration(std::span<const uint8_t> bytes);

}  // namespace gp58::tools
