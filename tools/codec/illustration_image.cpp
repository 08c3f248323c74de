/*
 * Converts between an IndexedImage and the illustration byte format. The format is a fixed-size
 * header, which also holds the palette at kIllustrationPaletteOffset, followed by one byte per
 * pixel. WriteIllustration checks the size limits, then writes the header fields, the palette
 * turned to 6-bit values and the pixels. ReadIllustration checks the magic, the pixel count and
 * the exact length, then rebuilds the image with the palette widened to 8-bit. Writing reports bad
 * input with std::invalid_argument, reading with IllustrationError.
 */
#include "tools/codec/illustration_image.h"

#include <algorithm>

namespace gp58::tools {
namespace {

using format::kIllustrationHeaderSize;
using format::kIllustrationPaletteOffset;

// Formats a size as "320 x 200" for messages.
std::string Size(size_t width, size_t height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

std::vector<uint8_t> WriteIllustration(const IndexedImage& image) {
  // Each dimension is checked on its own before they are multiplied.
  if (image.width < 1 || image.width > kIllustrationMaxWidth || image.height < 1 ||
      image.height > kIllustrationMaxHeight) {
    throw std::invalid_argument("an illustration is 1 to 640 pixels wide and 1 to 480 high, not " +
                                std::to_string(image.width) + " x " + std::to_string(image.height));
  }
  const size_t width = static_cast<size_t>(image.width);
  const size_t height = static_cast<size_t>(image.height);
  const size_t count = width * height;
  // A size within both dimension limits can still be refused here, because the product is checked
  // against a separate cap.
  if (count > kIllustrationMaxPixelsInBuffer) {
    throw std::invalid_argument("a " + Size(width, height) + " illustration has " + std::to_string(count) +
                                " pixels; the reader's image buffer holds at most 64199");
  }
  if (image.pixels.size() != count) {
    throw std::invalid_argument("the illustration holds " + std::to_string(image.pixels.size()) +
                                " pixels, not width x height = " + std::to_string(count));
  }

  // Zero-filled, so any byte that neither the header writer nor the palette copy sets stays zero.
  std::vector<uint8_t> out(kIllustrationHeaderSize + count, 0);
  format::IllustrationHeader header;
  header.width = static_cast<uint16_t>(width);
  header.height = static_cast<uint16_t>(height);
  header.depth = format::kIllustrationDepth;
  header.pixelCount = static_cast<uint32_t>(count);
  format::WriteIllustrationHeader(out, header);
  // Each palette entry is narrowed by PaletteTo6Bit and placed inside the header at the palette
  // offset.
  std::transform(image.palette.begin(), image.palette.end(), out.begin() + kIllustrationPaletteOffset,
                 PaletteTo6Bit);
  std::copy(image.pixels.begin(), image.pixels.end(), out.begin() + kIllustrationHeaderSize);
  return out;
}

IndexedImage ReadIllustration(std::span<const uint8_t> bytes) {
  if (bytes.size() < kIllustrationHeaderSize) {
    throw IllustrationError(std::to_string(bytes.size()) + " bytes, shorter than the 800-byte header");
  }
  const format::IllustrationHeader header = format::ParseIllustrationHeader(bytes);
  if (!header.magic) throw IllustrationError("the magic bytes are not 19 91");
  const size_t width = header.width;
  const size_t height = header.height;
  // The count comes from the header's own Pixels(), and is checked for zero and for its cap before
  // the length is compared.
  const size_t count = header.Pixels();
  if (count == 0) throw IllustrationError("an empty picture (" + Size(width, height) + ")");
  if (count > kIllustrationMaxPixels) {
    throw IllustrationError(Size(width, height) + " is " + std::to_string(count) + " pixels, more than 65535");
  }
  // The data must be exactly the header plus one byte per pixel: a 10 x 10 picture is the header
  // size plus 100.
  if (bytes.size() != kIllustrationHeaderSize + count) {
    throw IllustrationError(std::to_string(bytes.size()) + " bytes, but a " + Size(width, height) +
                            " illustration is " + std::to_string(kIllustrationHeaderSize + count));
  }

  // The copy below writes bytes.size() minus the header size bytes into pixels, so it relies on
  // MakeIndexedImage sizing pixels to width x height.
  IndexedImage image = MakeIndexedImage(static_cast<int>(width), static_cast<int>(height));
  const auto palette = bytes.subspan(kIllustrationPaletteOffset, image.palette.size());
  std::transform(palette.begin(), palette.end(), image.palette.begin(), PaletteTo8Bit);
  std::copy(bytes.begin() + kIllustrationHeaderSize, bytes.end(), image.pixels.begin());
  return image;
}

}  // namespace gp58::tools
