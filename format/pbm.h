#pragma once
// The background picture's layout: an IFF FORM PBM ("planar bitmap" in name
// only: one byte per pixel, rows top to bottom) of 640 x 480 pixels with
// every chunk at a fixed place. IFF numbers are big-endian.
//
//   offset   length   content
//        0       12   "FORM", form length 308,016, "PBM "
//       12       28   "BMHD", 20, then width 640, height 480, origin 0, 0,
//                     8 planes, no masking, no compression, pad 0,
//                     transparent colour 0, aspect 1:1, page 640 x 480
//       40      776   "CMAP", 768, 256 RGB triples (8-bit components)
//      816        8   "BODY", 307,200
//      824  307,200   the pixels, to the end of the member (308,024 bytes)
//
// The reader relies on the places, not on the fields: it skips the first 824
// bytes unread and takes every byte after them as the pixels.
#include <cstdint>

namespace gp58::format {

inline constexpr uint32_t kIffChunkHeaderSize = 8;  // the tag and the length
inline constexpr uint32_t kPbmBmhdSize = 20;        // the BMHD chunk's data

inline constexpr uint16_t kBackgroundWidth = 640;
inline constexpr uint16_t kBackgroundHeight = 480;
inline constexpr uint32_t kBackgroundPixels = uint32_t{kBackgroundWidth} * kBackgroundHeight;  // 307,200
inline constexpr uint32_t kBackgroundPaletteSize = 768;

inline constexpr uint32_t kBackgroundFormType = 8;  // "PBM ", after "FORM" and its length
inline constexpr uint32_t kBackgroundBmhdChunk = 12;
inline constexpr uint32_t kBackgroundCmapChunk = kBackgroundBmhdChunk + kIffChunkHeaderSize + kPbmBmhdSize;  // 40
inline constexpr uint32_t kBackgroundPalette = kBackgroundCmapChunk + kIffChunkHeaderSize;                  // 48
inline constexpr uint32_t kBackgroundBodyChunk = kBackgroundPalette + kBackgroundPaletteSize;              // 816
inline constexpr uint32_t kBackgroundPixelOffset = kBackgroundBodyChunk + kIffChunkHeaderSize;             // 824
inline constexpr uint32_t kBackgroundMemberSize = kBackgroundPixelOffset + kBackgroundPixels;             // 308,024
inline constexpr uint32_t kBackgroundFormLength = kBackgroundMemberSize - kIffChunkHeaderSize;            // 308,016

}  // namespace gp58::format
