// Fuzz target for illustration members: the header the article reader reads
// and the copy to the screen, and the tools' reader. The first four bytes of
// an input give the top-left corner (x, y, little-endian); the rest is the
// member as unpacked into the ImageBuffer. Whatever the header says, the copy
// may only put the member's own pixels at their place inside the screen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "archive/archive.h"
#include "display/illustration.h"
#include "format/byte_order.h"
#include "format/illustration.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tools/codec/illustration_image.h"

namespace {

using namespace gp58;

constexpr uint32_t kScreenBytes = 640u * 480u;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint16_t x = format::ReadLe16({data, size}, 0);
  const uint16_t y = format::ReadLe16({data, size}, 2);
  const std::span<const uint8_t> member(data + 4, std::min<size_t>(size - 4, archive::kBufferCapacity - 1));

  platform::Machine& machine = fuzz::FreshMachine();
  std::copy(member.begin(), member.end(), archive::ImageBuffer.begin());
  archive::ImageBuffer[member.size()] = archive::kBufferTerminator;
  archive::ImageLength = static_cast<uint16_t>(member.size());
  display::DrawIllustration(x, y);

  const uint32_t width = format::ParseIllustrationHeader(member).width;
  for (uint32_t k = 0; k < machine.videoMemory.size(); ++k) {
    const uint8_t shown = machine.videoMemory[k];
    if (shown == 0) continue;
    if (k >= kScreenBytes || width == 0) std::abort();
    const uint32_t sx = k % 640, sy = k / 640;
    if (sx < x || sy < y || sx - x >= width) std::abort();
    const uint64_t source = format::kIllustrationHeaderSize + uint64_t{sy - y} * width + (sx - x);
    if (source >= member.size() || member[source] != shown) std::abort();
  }

  try {
    const tools::IndexedImage image = tools::ReadIllustration(member);
    if (image.pixels.size() != size_t(image.width) * size_t(image.height)) std::abort();
  } catch (const tools::IllustrationError&) {
  }
  return 0;
}
