// Fuzz target for PCX pictures: the picture viewer's chunk-by-chunk
// run-length decoding onto the banked screen, its palette from the member's
// end, and the tools' PCX reader. The viewer must write exactly what the same
// decoder gives for the whole stream at once (the linear decoding), wherever
// the chunks split and wherever the banks change, and take the palette from
// the last 768 bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "archive/explode.h"
#include "format/pcx.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tools/codec/pcx.h"
#include "viewer/picture_viewer.h"

namespace {

using namespace gp58;

// Feeds the input to the viewer in chunks of `chunk` bytes (the last one
// shorter) and returns the video memory it leaves.
std::vector<uint8_t> DecodeOnScreen(std::span<const uint8_t> input, size_t chunk) {
  platform::Machine& machine = fuzz::FreshMachine();
  for (size_t at = 0; at < input.size(); at += chunk) {
    const size_t n = std::min(chunk, input.size() - at);
    viewer::PcxChunk(input.data() + at, static_cast<uint16_t>(n), nullptr);
  }
  if (chunk == archive::kExplodeChunkSize && input.size() >= format::kPcxPaletteSize) {
    viewer::LoadPicturePalette();
    const uint8_t* palette = input.data() + input.size() - format::kPcxPaletteSize;
    for (size_t i = 0; i < format::kPcxPaletteSize; ++i) {
      if (machine.dac[i] != (palette[i] >> 2)) std::abort();
    }
  }
  return machine.videoMemory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);

  // The explode operation hands over full chunks, the last one shorter.
  const std::vector<uint8_t> screen = DecodeOnScreen(input, archive::kExplodeChunkSize);
  const std::vector<uint8_t> linear = tools::DecodePcxLinear(input);
  for (size_t k = 0; k < screen.size(); ++k) {
    if (screen[k] != (k < linear.size() ? linear[k] : 0)) std::abort();
  }
  // Any other split that keeps the header in the first chunk gives the same
  // screen.
  const size_t chunk = format::kPcxHeaderSize + (size > 0 ? data[0] % 200 : 0);
  if (DecodeOnScreen(input, chunk) != screen) std::abort();

  try {
    const tools::IndexedImage image = tools::ReadPcx(input);
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) std::abort();
  } catch (const tools::PcxError&) {
  }
  return 0;
}
