#pragma once
// The illustrations inside articles, IllustrationImage members. Little-endian:
//
//   offset  size   field
//        0     2   magic bytes 0x19, 0x91
//        2     2   width
//        4     2   height
//        6     2   x (carried, never read)
//        8     2   y (carried, never read)
//       10     2   depth, 8
//       12     4   pixel count, width x height
//       16    16   reserved, zero
//       32   768   palette: 256 x (red, green, blue), 6-bit components
//      800   w*h   pixels, rows top to bottom, no padding
//
// The reader draws from the width, the height and the pixels alone; the other
// fields travel with the member.
#include <cstddef>
#include <cstdint>
#include <span>

namespace gp58::format {

inline constexpr size_t kIllustrationHeaderSize = 800;  // the fields, the reserved bytes and the palette
inline constexpr size_t kIllustrationFieldsSize = 16;   // magic to pixel count
inline constexpr size_t kIllustrationPaletteOffset = 32;
inline constexpr size_t kIllustrationPaletteSize = 768;
inline constexpr uint8_t kIllustrationMagic0 = 0x19;
inline constexpr uint8_t kIllustrationMagic1 = 0x91;
inline constexpr uint16_t kIllustrationDepth = 8;

struct IllustrationHeader {
  bool magic = false;  // bytes 0 and 1 are 19 91
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t depth = 0;
  uint32_t pixelCount = 0;  // as stored; the pixels a reader takes are Pixels()

  // width x height, which cannot overflow: any pair of 16-bit sizes fits.
  size_t Pixels() const { return size_t{width} * height; }

  bool operator==(const IllustrationHeader&) const = default;
};

// The header fields held in `bytes` (the member from its first byte). A field
// that `bytes` holds only part of, or none of, reads as 0 (the magic as not
// there).
IllustrationHeader ParseIllustrationHeader(std::span<const uint8_t> bytes);

// Writes the magic and the fields of `header` (its `magic` flag aside) to the
// first 16 bytes of `bytes`, which must hold them.
void WriteIllustrationHeader(std::span<uint8_t> bytes, const IllustrationHeader& header);

}  // namespace gp58::format
