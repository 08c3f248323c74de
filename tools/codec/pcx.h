#pragma once
// PCX pictures, the format of the full-screen pictures: version 5,
// run-length coded, 8 bits per pixel, one plane, the 256-colour palette behind
// the marker byte 0x0C at the end of the file.
//
// Three views of the same bytes:
// - WritePcx produces what the pack command stores as a picture member.
// - ReadPcx is an ordinary PCX reader that honours the header (window,
//   bytes per line); the export command and the tests use it.
// - DecodePcxLinear models the picture viewer, which skips the 128-byte header
//   and run-length decodes every byte after it, the 0x0C marker and the palette
//   included, into one linear stream of screen bytes.
//
// The header layout and the run-length decoder are format/pcx.h's; both
// readers decode with its PcxRunDecoder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/pcx.h"
#include "tools/codec/indexed_image.h"
#include "tools/tool_error.h"

namespace gp58::tools {

// A PCX file that cannot be read; what() says why.
class PcxError : public ToolError {
 public:
  explicit PcxError(const std::string& what) : ToolError("PCX picture: " + what) {}
};

using format::PcxHeader;

inline constexpr int kPcxMaxWidth = 65534;   // bytes per line is an even 16-bit count
inline constexpr int kPcxMaxHeight = 65535;  // the vertical resolution field holds the height

// The header fields of `bytes`, unchecked; throws PcxError when `bytes` is
// shorter than the 128-byte header.
PcxHeader ParsePcxHeader(std::span<const uint8_t> bytes);

// Encodes a picture of 1..65534 x 1..65535 pixels. Header: version 5,
// encoding 1, 8 bits per pixel, one plane, window (0, 0)-(w-1, h-1), HDpi = w
// and VDpi = h (as the pictures carry them), palette type 1; the rest
// of the header is zero. Each scan line is coded on its own (no run crosses a
// line); a run holds at most 63 bytes, and a single byte of 0xC0 or more is
// written as a run of one. The 0x0C marker and the 768-byte palette (8-bit
// components, as given) follow the pixel data.
//
// PCX wants an even number of bytes per line, so an odd-width picture gets one
// padding byte (colour 0) at the end of every line, and BytesPerLine = w + 1.
// The picture viewer ignores the width fields and decodes linearly, so such a
// picture would shear on its screen; the pictures are all 640 wide.
//
// Throws std::invalid_argument for sizes out of range or a pixel vector that
// does not hold width x height bytes.
std::vector<uint8_t> WritePcx(const IndexedImage& image);

// Reads an 8-bit, one-plane, run-length coded PCX picture with a 256-colour
// palette at its end. The size comes from the window fields; each line holds
// BytesPerLine decoded bytes of which the first width are kept. Runs may
// cross line ends. A run count of 0 (the byte 0xC0) counts as 1, as in the
// picture viewer. Data left over between the last line and the palette is
// ignored. Throws PcxError for anything else.
IndexedImage ReadPcx(std::span<const uint8_t> bytes);

// The picture viewer's decoding: the bytes from offset 128 to the end of the
// file, run-length decoded as one stream (a byte of 0xC0 or more is a run
// count, count 0 meaning 1, applied to the next byte; a count with no byte
// after it writes nothing). Byte k of the result is what the viewer writes to
// screen offset k. Input shorter than the header gives an empty result.
std::vector<uint8_t> DecodePcxLinear(std::span<const uint8_t> bytes);

}  // namespace gp58::tools
