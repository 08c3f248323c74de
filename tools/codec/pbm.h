#pragma once
// IFF FORM PBM pictures ("planar bitmap" in name only: one byte per pixel,
// rows top to bottom), the format of the contents background.
//
// The reader program does not parse the background member: it skips a fixed
// 824 bytes and takes every byte after them, to the end of the issue file, as
// the 307,200 pixels. WritePbm therefore produces exactly the background
// layout of format/pbm.h, 308,024 bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/pbm.h"
#include "tools/codec/indexed_image.h"
#include "tools/tool_error.h"

namespace gp58::tools {

// A PBM file that cannot be read; what() says why.
class PbmError : public ToolError {
 public:
  explicit PbmError(const std::string& what) : ToolError("IFF PBM picture: " + what) {}
};

// The background member for a 640 x 480 picture: exactly the background
// layout. Throws std::invalid_argument for any other size, or a pixel vector
// that does not hold width x height bytes.
std::vector<uint8_t> WritePbm(const IndexedImage& image);

// Reads an uncompressed PBM: the FORM, then its chunks in any order (unknown
// ones skipped, odd lengths padded to even as IFF requires). It needs a BMHD
// with 8 planes, no mask plane and no compression, a CMAP (up to 256 colours;
// missing entries are black) and a BODY holding every row, each row padded to
// an even length. Bytes after the FORM are ignored. Throws PbmError.
IndexedImage ReadPbm(std::span<const uint8_t> bytes);

// Checks that `bytes` are laid out exactly as the reader program takes the
// background (every header byte of the background layout, nothing after the
// pixels), so that skipping 824 bytes reaches the first pixel. Throws
// PbmError naming the first place that differs. The CMAP and the pixels may
// hold anything.
void CheckBackgroundLayout(std::span<const uint8_t> bytes);

}  // namespace gp58::tools
