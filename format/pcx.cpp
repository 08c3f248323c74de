/*
 * Turns the 128-byte PCX header into PcxHeader fields and back. Each field sits at a fixed offset,
 * and 16-bit fields are little-endian through the byte_order helpers. Every field is written and
 * read at the same offset, so parsing written bytes gives back the same header.
 */
#include "format/pcx.h"

#include "format/byte_order.h"

namespace gp58::format {
namespace {

// Bytes past the end read as 0, so a header cut short parses without reading out of range.
uint8_t ByteAt(std::span<const uint8_t> bytes, size_t at) { return at < bytes.size() ? bytes[at] : 0; }
uint16_t WordAt(std::span<const uint8_t> bytes, size_t at) {
  // A word needs both of its bytes: with 9 bytes, xMax at offset 8 reads 0 even though byte 8 is
  // present.
  return at + 2 <= bytes.size() ? ReadLe16(bytes, at) : 0;
}

}  // namespace

PcxHeader ParsePcxHeader(std::span<const uint8_t> bytes) {
  PcxHeader header;
  header.manufacturer = ByteAt(bytes, 0);
  header.version = ByteAt(bytes, 1);
  header.encoding = ByteAt(bytes, 2);
  header.bitsPerPixel = ByteAt(bytes, 3);
  header.xMin = WordAt(bytes, 4);
  header.yMin = WordAt(bytes, 6);
  header.xMax = WordAt(bytes, 8);
  header.yMax = WordAt(bytes, 10);
  header.hDpi = WordAt(bytes, 12);
  header.vDpi = WordAt(bytes, 14);
  header.planes = ByteAt(bytes, 65);
  header.bytesPerLine = WordAt(bytes, 66);
  header.paletteType = WordAt(bytes, 68);
  header.hScreenSize = WordAt(bytes, 70);
  header.vScreenSize = WordAt(bytes, 72);
  return header;
}

std::array<uint8_t, kPcxHeaderSize> WritePcxHeader(const PcxHeader& header) {
  // The array is zero-initialised, so the undescribed bytes 16..64 and 74..127 come out zero.
  std::array<uint8_t, kPcxHeaderSize> bytes{};
  bytes[0] = header.manufacturer;
  bytes[1] = header.version;
  bytes[2] = header.encoding;
  bytes[3] = header.bitsPerPixel;
  WriteLe16(bytes, 4, header.xMin);
  WriteLe16(bytes, 6, header.yMin);
  WriteLe16(bytes, 8, header.xMax);
  WriteLe16(bytes, 10, header.yMax);
  WriteLe16(bytes, 12, header.hDpi);
  WriteLe16(bytes, 14, header.vDpi);
  bytes[65] = header.planes;
  WriteLe16(bytes, 66, header.bytesPerLine);
  WriteLe16(bytes, 68, header.paletteType);
  WriteLe16(bytes, 70, header.hScreenSize);
  WriteLe16(bytes, 72, header.vScreenSize);
  return bytes;
}

}  // namespace gp58::format
