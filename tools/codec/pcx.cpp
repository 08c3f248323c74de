/*
 * Encodes pictures as run-length PCX and decodes them in two ways, both through format's
 * PcxRunDecoder. WritePcx builds the header with format::WritePcxHeader, passes each scan line,
 * padded to an even length, to EncodeLine, and then appends the marker and the palette. ReadPcx
 * checks the header and the trailing palette, bounds the size the header claims against the amount
 * of data before allocating, and then lets the decoder's callback place each run into the pixel
 * grid line by line. DecodePcxLinear sends every byte after the header through the same decoder
 * into one flat buffer.
 */
#include "tools/codec/pcx.h"

#include <algorithm>
#include <cstring>

namespace gp58::tools {
namespace {

using format::kPcxHeaderSize;
using format::kPcxMaxRun;
using format::kPcxPaletteMarker;
using format::kPcxPaletteSize;
using format::kPcxRunFlag;

// Appends one scan line: runs of equal bytes up to 63 long, never past the
// line's end.
void EncodeLine(std::span<const uint8_t> line, std::vector<uint8_t>& out) {
  size_t x = 0;
  while (x < line.size()) {
    const uint8_t value = line[x];
    // The run grows while the byte repeats and stops at 63 or at the line's end, so no run spans
    // two lines.
    size_t run = 1;
    while (run < kPcxMaxRun && x + run < line.size() && line[x + run] == value) ++run;
    // A lone byte below the flag value is written bare, but a lone byte at or above it would read
    // as a count, so it gets a count of one: {5, 5, 5, 0xC8} becomes 0xC3 0x05 0xC1 0xC8.
    if (run > 1 || value >= kPcxRunFlag) out.push_back(static_cast<uint8_t>(kPcxRunFlag | run));
    out.push_back(value);
    x += run;
  }
}

}  // namespace

PcxHeader ParsePcxHeader(std::span<const uint8_t> bytes) {
  // Checked here so that format's parser always has all 128 header bytes to read.
  if (bytes.size() < kPcxHeaderSize) throw PcxError("shorter than its 128-byte header");
  return format::ParsePcxHeader(bytes);
}

std::vector<uint8_t> WritePcx(const IndexedImage& image) {
  if (image.width < 1 || image.width > kPcxMaxWidth || image.height < 1 || image.height > kPcxMaxHeight) {
    throw std::invalid_argument("a PCX picture is 1 to 65534 pixels wide and 1 to 65535 high, not " +
                                std::to_string(image.width) + " x " + std::to_string(image.height));
  }
  const size_t width = static_cast<size_t>(image.width);
  const size_t height = static_cast<size_t>(image.height);
  if (image.pixels.size() != width * height) {
    throw std::invalid_argument("the picture holds " + std::to_string(image.pixels.size()) +
                                " pixels, not width x height = " + std::to_string(width * height));
  }
  // Rounds up to even: width 639 gives 640, width 640 stays 640; the 65534 width limit keeps this
  // within 16 bits.
  const size_t bytesPerLine = (width + 1) & ~size_t{1};

  PcxHeader header;
  header.manufacturer = format::kPcxManufacturer;
  header.version = 5;  // PC Paintbrush 3.0 and later, 256-colour palette at the end
  header.encoding = 1;  // run-length
  header.bitsPerPixel = 8;
  // The window is inclusive, so its maximum is one less than the size.
  header.xMax = static_cast<uint16_t>(width - 1);
  header.yMax = static_cast<uint16_t>(height - 1);
  header.hDpi = static_cast<uint16_t>(width);
  header.vDpi = static_cast<uint16_t>(height);
  header.planes = 1;
  header.bytesPerLine = static_cast<uint16_t>(bytesPerLine);
  header.paletteType = 1;  // colour palette
  const auto headerBytes = format::WritePcxHeader(header);
  std::vector<uint8_t> out(headerBytes.begin(), headerBytes.end());

  // Worst case two bytes per pixel; reserve a typical amount only.
  out.reserve(kPcxHeaderSize + width * height + height + 1 + kPcxPaletteSize);
  // Zero-filled once; each row overwrites only its first width bytes, so the padding byte stays 0
  // on every line.
  std::vector<uint8_t> line(bytesPerLine, 0);
  for (size_t y = 0; y < height; ++y) {
    std::copy_n(image.pixels.begin() + static_cast<ptrdiff_t>(y * width), width, line.begin());
    EncodeLine(line, out);
  }
  out.push_back(kPcxPaletteMarker);
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  return out;
}

IndexedImage ReadPcx(std::span<const uint8_t> bytes) {
  const PcxHeader header = ParsePcxHeader(bytes);
  if (header.manufacturer != format::kPcxManufacturer) {
    throw PcxError("byte 0 is " + std::to_string(header.manufacturer) + ", not the PCX mark 10");
  }
  if (header.encoding != 1) {
    throw PcxError("encoding " + std::to_string(header.encoding) + " is not run-length (1)");
  }
  if (header.bitsPerPixel != 8 || header.planes != 1) {
    throw PcxError(std::to_string(header.bitsPerPixel) + " bits per pixel in " + std::to_string(header.planes) +
                   " planes; only 256-colour pictures (8 bits, one plane) are read");
  }
  if (header.xMax < header.xMin || header.yMax < header.yMin) {
    throw PcxError("the window (" + std::to_string(header.xMin) + ", " + std::to_string(header.yMin) + ")-(" +
                   std::to_string(header.xMax) + ", " + std::to_string(header.yMax) + ") is empty");
  }
  // Computed in size_t, so a window of (0, 0)-(65535, y) gives 65536 without wrapping.
  const size_t width = size_t{header.xMax} - header.xMin + 1;
  const size_t height = size_t{header.yMax} - header.yMin + 1;
  const size_t bytesPerLine = header.bytesPerLine;
  if (bytesPerLine < width) {
    throw PcxError(std::to_string(bytesPerLine) + " bytes per line cannot hold a line of " + std::to_string(width) +
                   " pixels");
  }
  // The marker must sit exactly 769 bytes before the end, and the file must have room for the
  // header, the marker and the palette.
  if (bytes.size() < kPcxHeaderSize + 1 + kPcxPaletteSize ||
      bytes[bytes.size() - kPcxPaletteSize - 1] != kPcxPaletteMarker) {
    throw PcxError("no 256-colour palette (the byte 0x0C and 768 palette bytes) at the end");
  }

  // The run-length data is what lies between the header and the palette marker.
  const std::span<const uint8_t> data =
      bytes.subspan(kPcxHeaderSize, bytes.size() - kPcxHeaderSize - 1 - kPcxPaletteSize);
  // Every two data bytes give at most 63 decoded ones: refuse a header that
  // claims more before allocating for it.
  const size_t decodedSize = height * bytesPerLine;
  // Rounding the half up lets a last odd byte count as a run of its own; for example, 10 data
  // bytes allow at most 5 × 63 = 315 decoded bytes.
  if (decodedSize > (data.size() + 1) / 2 * kPcxMaxRun) {
    throw PcxError("the header's " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot come from " +
                   std::to_string(data.size()) + " bytes of picture data");
  }

  IndexedImage image = MakeIndexedImage(static_cast<int>(width), static_cast<int>(height));
  // The palette is the last 768 bytes of the file.
  std::copy(bytes.end() - static_cast<ptrdiff_t>(kPcxPaletteSize), bytes.end(), image.palette.begin());

  // The decoded stream is height lines of bytesPerLine bytes; runs may cross
  // line ends, the bytes past `width` in a line are padding, and whatever
  // decodes after the last line is left over.
  size_t decoded = 0;
  uint8_t* const pixels = image.pixels.data();
  format::PcxRunDecoder decoder;
  decoder.Feed(data, [&](uint8_t value, size_t count) {
    // Runs are clipped at the end of the last line, so anything decoded beyond it is dropped.
    count = std::min(count, decodedSize - decoded);
    while (count > 0) {
      const size_t y = decoded / bytesPerLine;
      const size_t x = decoded % bytesPerLine;
      // Splits a run at line ends. With 6 bytes per line, width 5 and 4 bytes decoded, a run of 5
      // writes one pixel at x = 4, skips the pad byte, and fills x = 0 to 2 of the next line.
      const size_t inLine = std::min(count, bytesPerLine - x);
      // Positions at or past width are padding and write nothing.
      if (x < width) std::memset(pixels + y * width + x, value, std::min(inLine, width - x));
      decoded += inLine;
      count -= inLine;
    }
  });
  if (decoded < decodedSize) {
    const std::string line = std::to_string(decoded / bytesPerLine) + " of " + std::to_string(height);
    // Distinguishes data that ends right after a count byte from data that just runs out.
    if (decoder.State() == format::PcxDecoderState::AwaitRunValue) {
      throw PcxError("the picture data ends inside a run in line " + line);
    }
    throw PcxError("the picture data ends in line " + line);
  }
  return image;
}

std::vector<uint8_t> DecodePcxLinear(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  // An input of exactly 128 bytes has no data after its header and also gives an empty result.
  if (bytes.size() <= kPcxHeaderSize) return out;
  // Twice the input size is only a guess; long runs can produce far more.
  out.reserve((bytes.size() - kPcxHeaderSize) * 2);
  format::PcxRunDecoder decoder;
  // The marker byte and the palette are decoded as run data too, as the viewer does.
  decoder.Feed(bytes.subspan(kPcxHeaderSize), [&out](uint8_t value, size_t count) {
    if (count == 1) {
      out.push_back(value);
    } else {
      out.insert(out.end(), count, value);
    }
  });
  return out;
}

}  // namespace gp58::tools
