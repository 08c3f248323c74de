#include "input/cursor.h"

#include "display/screen.h"
#include "issue/issue_data.h"
#include "platform/machine/mouse.h"
#include "platform/machine/screen_text.h"

namespace gp58::input {

uint16_t CursorX = 0;
uint16_t CursorY = 0;
CursorImage CursorShape = CursorImage::Arrow;
std::array<uint8_t, kCursorSize * kCursorSize> SaveUnder{};
bool SaveUnderStale = true;

namespace {

// Walks the 16 x 16 block at (x, y) row by row: the bank is selected at the
// start of each row and again wherever the row passes into the next bank.
// Rows below the visible screen are the adapter's off-screen memory.
template <class Visit>
void WalkBlock(uint16_t x, uint16_t y, Visit visit) {
  display::BankedPosition at(x, y);
  for (int row = 0; row < kCursorSize; ++row) {
    at.Select();
    for (int column = 0; column < kCursorSize; ++column) {
      visit(at.Byte(), row * kCursorSize + column);
      const uint8_t bank = at.bank();
      at.Step();
      if (at.bank() != bank && column + 1 < kCursorSize) at.Select();
    }
    at.Skip(display::kScreenWidth - kCursorSize);
  }
}

const std::array<uint8_t, kCursorSize * kCursorSize>& ShapeImage() {
  return CursorShape == CursorImage::Arrow ? issue::ArrowCursorImage : issue::SaveCursorImage;
}

}  // namespace

uint16_t UpdateCursor() {
  const mouse::State state = mouse::Read();
  const uint16_t x = state.x / 2;
  const uint16_t y = state.y / 2;
  if (x == CursorX && y == CursorY) return state.buttons;

  if (SaveUnderStale) {
    SaveUnderStale = false;
  } else {
    WalkBlock(CursorX, CursorY, [](uint8_t& pixel, int i) { pixel = SaveUnder[i]; });
  }
  WalkBlock(x, y, [](uint8_t& pixel, int i) { SaveUnder[i] = pixel; });
  CursorX = x;
  CursorY = y;
  const auto& image = ShapeImage();
  WalkBlock(x, y, [&image](uint8_t& pixel, int i) {
    if (image[i] != 0) pixel = image[i];
  });
  screen_text::Pointer(x, y, image.data());
  return state.buttons;
}

void ResetCursorState() {
  CursorX = 0;
  CursorY = 0;
  CursorShape = CursorImage::Arrow;
  SaveUnder.fill(0);
  SaveUnderStale = true;
}

}  // namespace gp58::input
