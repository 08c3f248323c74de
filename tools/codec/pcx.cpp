#include "tools/codec/pcx.h"

#include <algorithm>

namespace gp58::tools {
namespace {

constexpr uint8_t kManufacturer = 0x0A;
constexpr uint8_t kRunFlag = 0xC0;
constexpr size_t kMaxRun = 63;

uint16_t Get16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Appends one scan line: runs of equal bytes up to 63 long, never past the
// line's end.
void EncodeLine(std::span<const uint8_t> line, std::vector<uint8_t>& out) {
  size_t x = 0;
  while (x < line.size()) {
    const uint8_t value = line[x];
    size_t run = 1;
    while (run < kMaxRun && x + run < line.size() && line[x + run] == value) ++run;
    if (run > 1 || value >= kRunFlag) out.push_back(static_cast<uint8_t>(kRunFlag | run));
    out.push_back(value);
    x += run;
  }
}

}  // namespace

PcxHeader ParsePcxHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPcxHeaderSize) throw PcxError("shorter than its 128-byte header");
  PcxHeader header;
  header.manufacturer = bytes[0];
  header.version = bytes[1];
  header.encoding = bytes[2];
  header.bitsPerPixel = bytes[3];
  header.xMin = Get16(bytes, 4);
  header.yMin = Get16(bytes, 6);
  header.xMax = Get16(bytes, 8);
  header.yMax = Get16(bytes, 10);
  header.hDpi = Get16(bytes, 12);
  header.vDpi = Get16(bytes, 14);
  header.planes = bytes[65];
  header.bytesPerLine = Get16(bytes, 66);
  header.paletteType = Get16(bytes, 68);
  return header;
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
  const size_t bytesPerLine = (width + 1) & ~size_t{1};

  std::vector<uint8_t> out(kPcxHeaderSize, 0);
  out[0] = kManufacturer;
  out[1] = 5;  // version: PC Paintbrush 3.0 and later, 256-colour palette at the end
  out[2] = 1;  // run-length encoding
  out[3] = 8;  // bits per pixel
  Put16(out, 8, static_cast<uint32_t>(width - 1));
  Put16(out, 10, static_cast<uint32_t>(height - 1));
  Put16(out, 12, static_cast<uint32_t>(width));
  Put16(out, 14, static_cast<uint32_t>(height));
  out[65] = 1;  // planes
  Put16(out, 66, static_cast<uint32_t>(bytesPerLine));
  Put16(out, 68, 1);  // colour palette

  // Worst case two bytes per pixel; reserve a typical amount only.
  out.reserve(kPcxHeaderSize + width * height + height + 1 + kPcxPaletteSize);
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
  if (header.manufacturer != kManufacturer) {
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
  const size_t width = size_t{header.xMax} - header.xMin + 1;
  const size_t height = size_t{header.yMax} - header.yMin + 1;
  const size_t bytesPerLine = header.bytesPerLine;
  if (bytesPerLine < width) {
    throw PcxError(std::to_string(bytesPerLine) + " bytes per line cannot hold a line of " + std::to_string(width) +
                   " pixels");
  }
  if (bytes.size() < kPcxHeaderSize + 1 + kPcxPaletteSize ||
      bytes[bytes.size() - kPcxPaletteSize - 1] != kPcxPaletteMarker) {
    throw PcxError("no 256-colour palette (the byte 0x0C and 768 palette bytes) at the end");
  }

  const std::span<const uint8_t> data =
      bytes.subspan(kPcxHeaderSize, bytes.size() - kPcxHeaderSize - 1 - kPcxPaletteSize);
  // Every two data bytes give at most 63 decoded ones: refuse a header that
  // claims more before allocating for it.
  const size_t decodedSize = height * bytesPerLine;
  if (decodedSize > (data.size() + 1) / 2 * kMaxRun) {
    throw PcxError("the header's " + std::to_string(width) + " x " + std::to_string(height) + " pixels cannot come from " +
                   std::to_string(data.size()) + " bytes of picture data");
  }

  IndexedImage image = MakeIndexedImage(static_cast<int>(width), static_cast<int>(height));
  std::copy(bytes.end() - static_cast<ptrdiff_t>(kPcxPaletteSize), bytes.end(), image.palette.begin());

  size_t in = 0;
  size_t decoded = 0;  // position in the stream of height x bytesPerLine bytes
  while (decoded < decodedSize) {
    if (in >= data.size()) {
      throw PcxError("the picture data ends in line " + std::to_string(decoded / bytesPerLine) + " of " +
                     std::to_string(height));
    }
    size_t count = 1;
    uint8_t value = data[in++];
    if (value >= kRunFlag) {
      count = std::max<size_t>(value & 0x3F, 1);
      if (in >= data.size()) {
        throw PcxError("the picture data ends inside a run in line " + std::to_string(decoded / bytesPerLine) +
                       " of " + std::to_string(height));
      }
      value = data[in++];
    }
    count = std::min(count, decodedSize - decoded);  // a last run may overshoot the picture
    while (count > 0) {
      const size_t y = decoded / bytesPerLine;
      const size_t x = decoded % bytesPerLine;
      const size_t inLine = std::min(count, bytesPerLine - x);
      if (x < width) {
        const size_t kept = std::min(inLine, width - x);
        std::fill_n(image.pixels.begin() + static_cast<ptrdiff_t>(y * width + x), kept, value);
      }
      decoded += inLine;
      count -= inLine;
    }
  }
  return image;
}

std::vector<uint8_t> DecodePcxLinear(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  if (bytes.size() <= kPcxHeaderSize) return out;
  out.reserve((bytes.size() - kPcxHeaderSize) * 2);
  const uint8_t* in = bytes.data() + kPcxHeaderSize;
  const uint8_t* const end = bytes.data() + bytes.size();
  while (in < end) {
    const uint8_t b = *in++;
    if (b < kRunFlag) {
      out.push_back(b);
    } else if (in < end) {
      const size_t count = std::max<size_t>(b & 0x3F, 1);
      out.insert(out.end(), count, *in++);
    }
  }
  return out;
}

}  // namespace gp58::tools
