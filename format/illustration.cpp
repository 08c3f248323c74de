/*
 * Reads and writes the first 16 bytes of an illustration member. Parsing accepts a short member
 * and reads any field it does not fully hold as 0. Writing needs room for all 16 bytes and always
 * writes the magic, whatever the header's flag says.
 */
#include "format/illustration.h"

#include "format/byte_order.h"

namespace gp58::format {
namespace {

uint16_t WordAt(std::span<const uint8_t> bytes, size_t at) {
  // A word cut off by the end of the bytes reads as 0: in a 5-byte member, the height is 0.
  return at + 2 <= bytes.size() ? ReadLe16(bytes, at) : 0;
}

}  // namespace

IllustrationHeader ParseIllustrationHeader(std::span<const uint8_t> bytes) {
  IllustrationHeader header;
  header.magic = bytes.size() >= 2 && bytes[0] == kIllustrationMagic0 && bytes[1] == kIllustrationMagic1;
  header.width = WordAt(bytes, 2);
  header.height = WordAt(bytes, 4);
  header.x = WordAt(bytes, 6);
  header.y = WordAt(bytes, 8);
  header.depth = WordAt(bytes, 10);
  // The count occupies bytes 12 to 15, so it needs all 16 field bytes.
  header.pixelCount = bytes.size() >= kIllustrationFieldsSize ? ReadLe32(bytes, 12) : 0;
  return header;
}

void WriteIllustrationHeader(std::span<uint8_t> bytes, const IllustrationHeader& header) {
  bytes[0] = kIllustrationMagic0;
  bytes[1] = kIllustrationMagic1;
  WriteLe16(bytes, 2, header.width);
  WriteLe16(bytes, 4, header.height);
  WriteLe16(bytes, 6, header.x);
  WriteLe16(bytes, 8, header.y);
  WriteLe16(bytes, 10, header.depth);
  WriteLe32(bytes, 12, header.pixelCount);
}

}  // namespace gp58::format
