#pragma once
// The raw picture format of the illustrations inside articles; the layout is
// format/illustration.h's.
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

#include "format/illustration.h"
#include "tools/codec/indexed_image.h"
#include "tools/tool_error.h"

namespace gp58::tools {

// An illustration that cannot be read; what() says why.
class IllustrationError : public ToolError {
 public:
  explicit IllustrationError(const std::string& what) : ToolError("illustration: " + what) {}
};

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
