#pragma once
// Indexed (palette) PNG files: the pictures of an issue's source folder and
// of an export. Only palette images are taken, so that colour indexes pass
// through unchanged; anything else is refused rather than quantised.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/codec/indexed_image.h"

namespace gp58::tools {

// A PNG that cannot be read or written; what() names the file.
class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest picture read: bounds the memory a damaged or hostile header
// can ask for.
inline constexpr int kPngMaxSide = 16'384;
inline constexpr uint64_t kPngMaxPixels = uint64_t{1} << 26;

// Reads a palette PNG of bit depth 1, 2, 4 or 8 (interlaced or not) into one
// index per pixel. The palette's entries go to the front of the 256-entry
// palette; the rest are black. Indexes beyond the file's palette are kept as
// they are. Transparency (tRNS) is ignored. Greyscale and
// truecolour images, damaged files and pictures larger than the limits above
// throw PngError; its message begins with `name` (the bytes form) or the
// path.
IndexedImage ReadIndexedPng(std::span<const uint8_t> bytes, std::string_view name = "PNG data");
IndexedImage ReadIndexedPng(const std::filesystem::path& path);

// An 8-bit palette PNG with all 256 palette entries, not interlaced.
// Throws std::invalid_argument for a picture whose size is out of range or
// whose pixel vector does not hold width x height bytes; the file form throws
// PngError when the file cannot be written.
std::vector<uint8_t> EncodeIndexedPng(const IndexedImage& image);
void WriteIndexedPng(const IndexedImage& image, const std::filesystem::path& path);

// An 8-bit RGBA PNG of width x height pixels (rgba holds 4 bytes a pixel);
// throws PngError when it cannot be written.
void WriteRgbaPng(int width, int height, std::span<const uint8_t> rgba, const std::filesystem::path& path);

}  // namespace gp58::tools
