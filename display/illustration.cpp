#include "display/illustration.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "display/screen.h"
#include "format/illustration.h"

namespace gp58::display {

namespace {

constexpr uint32_t kIllustrationHeaderSize = format::kIllustrationHeaderSize;

// Copies n bytes to the screen at `at`, in one block or, where the run passes
// the end of a bank, in two.
void CopyRun(BankedPosition at, const uint8_t* source, uint32_t n) {
  at.Select();
  const uint32_t first = std::min(n, at.RoomInBank());
  std::memcpy(&at.Byte(), source, first);
  if (first == n) return;
  at.Skip(first);
  at.Select();
  std::memcpy(&at.Byte(), source + first, n - first);
}

}  // namespace

void DrawIllustration(uint16_t x, uint16_t y) {
  CurrentBank = UnknownBank;
  const uint8_t* image = &archive::ImageBuffer[0];
  const format::IllustrationHeader header = format::ParseIllustrationHeader(archive::ImageBuffer);
  const uint16_t width = header.width;
  const uint16_t height = header.height;

  uint32_t rows = IllustrationCopyRows(width, height);

  // Clip to the screen and to the pixels the unpacked member holds.
  const uint32_t held = archive::ImageLength > kIllustrationHeaderSize ? archive::ImageLength - kIllustrationHeaderSize : 0;
  if (width != 0) rows = std::min<uint32_t>(rows, held / width);
  rows = std::min<uint32_t>(rows, y < kScreenHeight ? kScreenHeight - y : 0);
  const uint32_t columns = std::min<uint32_t>(width, x < kScreenWidth ? kScreenWidth - x : 0);

  if (columns != 0) {
    for (uint32_t row = 0; row < rows; ++row) {
      CopyRun(BankedPosition(x, static_cast<int>(y + row)), image + kIllustrationHeaderSize + row * width, columns);
    }
  }
  CurrentBank = UnknownBank;
}

}  // namespace gp58::display
