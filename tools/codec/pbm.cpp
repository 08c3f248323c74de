/*
 * Writes and reads IFF PBM pictures and checks members against the fixed background layout.
 * BackgroundHeader builds the 824 header bytes with a zeroed palette; WritePbm fills that palette
 * and appends the pixels, and CheckBackgroundLayout compares a member against one copy of the
 * header, built on its first call and kept. ReadPbm does not assume that layout: it walks the
 * FORM's chunks in any order, keeps the last BMHD, CMAP and BODY it meets, and only after the walk
 * checks the header fields and copies the palette and rows into an IndexedImage.
 */
#include "tools/codec/pbm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "format/byte_order.h"

namespace gp58::tools {
namespace {

using format::AppendBe16;
using format::AppendBe32;
using format::kBackgroundBodyChunk;
using format::kBackgroundFormLength;
using format::kBackgroundHeight;
using format::kBackgroundMemberSize;
using format::kBackgroundPalette;
using format::kBackgroundPaletteSize;
using format::kBackgroundPixelOffset;
using format::kBackgroundPixels;
using format::kBackgroundWidth;
using format::kPbmBmhdSize;
using format::ReadBe16;
using format::ReadBe32;

// Every tag passed here has four characters, and no terminator is appended.
void AppendTag(std::vector<uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// Compares exactly four bytes, so the caller must have four readable bytes at p.
bool TagIs(const uint8_t* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

// A chunk tag for messages, with unprintable bytes shown as '?'.
std::string TagText(const uint8_t* p) {
  // For the bytes P, B, M, 0x01 this gives "PBM?" with the quote marks included.
  std::string text(4, '?');
  for (size_t i = 0; i < 4; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F) text[i] = static_cast<char>(p[i]);
  }
  return "\"" + text + "\"";
}

// The header bytes of the background layout, 0 to 823, with the CMAP left
// as zeros.
std::vector<uint8_t> BackgroundHeader() {
  std::vector<uint8_t> out;
  out.reserve(kBackgroundPixelOffset);
  AppendTag(out, "FORM");
  AppendBe32(out, kBackgroundFormLength);
  AppendTag(out, "PBM ");
  AppendTag(out, "BMHD");
  AppendBe32(out, kPbmBmhdSize);
  // Width and height sit at offsets 0 and 2 of the BMHD data, and planes, masking and compression
  // at 8, 9 and 10, where ReadPbm looks for them.
  AppendBe16(out, kBackgroundWidth);
  AppendBe16(out, kBackgroundHeight);
  AppendBe16(out, 0);   // x origin
  AppendBe16(out, 0);   // y origin
  out.push_back(8);     // planes
  out.push_back(0);     // masking: none
  out.push_back(0);     // compression: none
  out.push_back(0);     // pad
  AppendBe16(out, 0);   // transparent colour
  out.push_back(1);     // x aspect
  out.push_back(1);     // y aspect
  AppendBe16(out, kBackgroundWidth);   // page width
  AppendBe16(out, kBackgroundHeight);  // page height
  // Only the CMAP tag and its length are appended here; the palette bytes themselves are not.
  AppendTag(out, "CMAP");
  AppendBe32(out, kBackgroundPaletteSize);
  // Zero-fills up to the start of the BODY chunk, which leaves the palette area as zeros for
  // WritePbm to overwrite; CheckBackgroundLayout skips this same range from kBackgroundPalette.
  out.resize(kBackgroundBodyChunk, 0);
  AppendTag(out, "BODY");
  // The BODY length is just the pixel count, with no row padding, because the width of 640 is
  // even.
  AppendBe32(out, kBackgroundPixels);
  return out;
}

}  // namespace

std::vector<uint8_t> WritePbm(const IndexedImage& image) {
  if (image.width != kBackgroundWidth || image.height != kBackgroundHeight) {
    throw std::invalid_argument("the background is 640 x 480 pixels, not " + std::to_string(image.width) + " x " +
                                std::to_string(image.height));
  }
  // A vector of any other length would make a member of some size other than 308,024 bytes.
  if (image.pixels.size() != kBackgroundPixels) {
    throw std::invalid_argument("the background holds " + std::to_string(image.pixels.size()) +
                                " pixels, not 307200");
  }
  std::vector<uint8_t> out = BackgroundHeader();
  // Fills the zeroed palette area with the 768 palette bytes.
  std::copy(image.palette.begin(), image.palette.end(), out.begin() + kBackgroundPalette);
  out.reserve(kBackgroundMemberSize);
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return out;
}

IndexedImage ReadPbm(std::span<const uint8_t> bytes) {
  // Twelve bytes cover "FORM", its length and the form type; this check also keeps bytes.size() -
  // 8 below from wrapping.
  if (bytes.size() < 12) throw PbmError("shorter than the 12-byte FORM header");
  if (!TagIs(bytes.data(), "FORM")) throw PbmError("does not begin with \"FORM\"");
  const uint32_t formLength = ReadBe32(bytes, 4);
  // The FORM length counts the bytes after byte 8, so it must fit in what follows and hold at
  // least the 4-byte type; any bytes after the FORM are allowed.
  if (formLength < 4 || formLength > bytes.size() - 8) {
    throw PbmError("the FORM length " + std::to_string(formLength) + " does not fit the " +
                   std::to_string(bytes.size()) + " bytes of the file");
  }
  if (!TagIs(bytes.data() + 8, "PBM ")) {
    throw PbmError("the FORM type is " + TagText(bytes.data() + 8) + ", not \"PBM \"");
  }

  // One past the FORM's last byte: a FORM length of 100 gives 108.
  const size_t end = 8 + size_t{formLength};
  std::optional<std::span<const uint8_t>> bmhd, cmap, body;
  size_t at = 12;
  while (at < end) {
    if (end - at < 8) throw PbmError("a chunk header at offset " + std::to_string(at) + " is cut off by the FORM's end");
    const uint8_t* chunk = bytes.data() + at;
    const size_t length = ReadBe32(bytes, at + 4);
    // Written as a subtraction of values already known to be non-negative, so that a huge 32-bit
    // length cannot overflow `at + 8 + length`.
    if (length > end - at - 8) {
      throw PbmError("the " + TagText(chunk) + " chunk at offset " + std::to_string(at) + " claims " +
                     std::to_string(length) + " bytes, more than the FORM holds");
    }
    const std::span<const uint8_t> data = bytes.subspan(at + 8, length);
    // A repeated chunk replaces the earlier one, and unknown tags fall through and are skipped.
    if (TagIs(chunk, "BMHD")) {
      if (length < kPbmBmhdSize) throw PbmError("the BMHD chunk holds " + std::to_string(length) + " bytes, not 20");
      bmhd = data;
    } else if (TagIs(chunk, "CMAP")) {
      cmap = data;
    } else if (TagIs(chunk, "BODY")) {
      body = data;
    }
    // A 5-byte chunk at offset 12 moves `at` to 12 + 8 + 5 + 1 = 26.
    at += 8 + length + (length & 1);  // may step one past `end` for a last odd chunk without its pad
  }

  if (!bmhd) throw PbmError("no BMHD chunk");
  if (!cmap) throw PbmError("no CMAP chunk");
  if (!body) throw PbmError("no BODY chunk");
  const int width = ReadBe16(*bmhd, 0);
  const int height = ReadBe16(*bmhd, 2);
  const int planes = (*bmhd)[8];
  const int masking = (*bmhd)[9];
  const int compression = (*bmhd)[10];
  if (width == 0 || height == 0) {
    throw PbmError("the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  if (planes != 8) throw PbmError(std::to_string(planes) + " planes; only 8-bit pictures are read");
  // Only masking 1 is refused; any other masking value is read as plain pixels.
  if (masking == 1) throw PbmError("a mask plane is not supported");
  if (compression != 0) {
    throw PbmError("compression " + std::to_string(compression) + "; only uncompressed pictures are read");
  }
  // Rows are padded to an even length: width 5 gives 6 bytes per row, width 640 gives 640.
  const size_t rowBytes = (static_cast<size_t>(width) + 1) & ~size_t{1};
  // Dividing avoids multiplying rowBytes by height. For width 5 and height 3, 18 bytes are needed,
  // and a 17-byte BODY gives 17 / 6 = 2 rows, so it is refused; any extra BODY bytes are ignored.
  if (body->size() / rowBytes < static_cast<size_t>(height)) {
    throw PbmError("the BODY holds " + std::to_string(body->size()) + " bytes, not the " +
                   std::to_string(rowBytes * static_cast<size_t>(height)) + " of " + std::to_string(width) + " x " +
                   std::to_string(height) + " pixels");
  }

  IndexedImage image = MakeIndexedImage(width, height);
  // Keeps whole colour triplets only, up to 256 colours: a 10-byte CMAP gives 9 bytes (3 colours),
  // and the remaining entries stay zero.
  const size_t paletteBytes = std::min<size_t>(cmap->size() / 3 * 3, image.palette.size());
  std::copy_n(cmap->begin(), paletteBytes, image.palette.begin());
  // Only width bytes are copied from each row, so the pad byte of an odd-width row is dropped.
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    std::copy_n(body->begin() + static_cast<ptrdiff_t>(y * rowBytes), width,
                image.pixels.begin() + static_cast<ptrdiff_t>(y * static_cast<size_t>(width)));
  }
  return image;
}

void CheckBackgroundLayout(std::span<const uint8_t> bytes) {
  static const std::vector<uint8_t> expected = BackgroundHeader();
  // Compares only as many header bytes as the input holds, so a short member whose header differs
  // is reported at the first differing byte rather than by its size.
  const size_t headerLength = std::min(bytes.size(), expected.size());
  for (size_t i = 0; i < headerLength; ++i) {
    if (i >= kBackgroundPalette && i < kBackgroundBodyChunk) continue;  // the palette
    if (bytes[i] != expected[i]) {
      throw PbmError("byte " + std::to_string(i) + " is " + std::to_string(bytes[i]) + ", not " +
                     std::to_string(expected[i]) + " as the background layout has it");
    }
  }
  // This runs after the byte comparison so that a wrong header byte is named first; it also
  // refuses trailing bytes and missing pixels.
  if (bytes.size() != kBackgroundMemberSize) {
    throw PbmError(std::to_string(bytes.size()) + " bytes; the background is exactly 308024 (824 header bytes and "
                   "307200 pixels)");
  }
}

}  // namespace gp58::tools
