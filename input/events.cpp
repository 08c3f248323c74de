/*
 * Turns mouse presses into event codes. WaitEvent polls UpdateCursor until one button is down,
 * then maps the cursor to a contents row through ContentsAreaEvent or to a bar button through
 * ButtonAt. A bar button is drawn pressed until release. DrawButton copies images straight into
 * the bank 4 window.
 */
#include "input/events.h"

#include <cstring>
#include <utility>

#include "display/screen.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/mouse.h"
#include "shell/lifecycle.h"

namespace gp58::input {

uint16_t LastButton = 0;

namespace {

constexpr int kContentsAreaBottom = kButtonPressTop;
constexpr int kBarBottom = kButtonPressBottom;
// This is the linear screen address of bank 4's first byte, 262,144, with 64 KiB banks;
// subtracting it gives an offset inside the bank's window.
constexpr uint32_t kBank4Start = 4 * 65536;

// The press areas are tested in this order; they do not overlap.
constexpr int kHitOrder[] = {0, 1, 2, 4, 3, 5};

constexpr char kNoMouseMessage[] =
    "\r\nNincs eg\x82r! (Lehet, hogy van, de nem tal\xA0lom!) \r\n"
    "Haszn\xA0lj MICROSOFT kompatibilis egeret!$";

}  // namespace

uint16_t ContentsAreaEvent(uint16_t x, uint16_t y) {
  const int column = x / 8;
  const int row = y / 16;
  // Only columns 1 to 78 and rows 6 to 26 count, and the right half numbers its rows from 20. For
  // x = 330, y = 200: column 41, row 12, index 12 - 6 + 20 = 26, code 0x1A00.
  if (column < 1 || column >= 79 || row < 6 || row >= 27) return kEventNothing;
  return RowEvent(row - 6 + (column >= 40 ? 20 : 0));
}

int ButtonAt(uint16_t x) {
  // x = 450 falls in the fifth press area (432 to 520) and gives 5; x = 110 lies in a gap and
  // gives 0.
  for (int index : kHitOrder) {
    if (x >= ButtonBar[index].pressLeft && x <= ButtonBar[index].pressRight) return index + 1;
  }
  return 0;
}

screen_text::Target ButtonTarget(int button, std::string label) {
  const Button& bar = ButtonBar[static_cast<size_t>(button - 1)];
  return {screen_text::TargetKind::Button, std::move(label),
          {bar.pressLeft, kButtonPressTop, bar.pressRight - bar.pressLeft + 1, kButtonPressBottom - kButtonPressTop + 1}};
}

uint16_t WaitEvent() {
  uint16_t buttons = 0;
  do {
    buttons = UpdateCursor();
  } while (buttons != 1 && buttons != 2);
  LastButton = buttons;

  const uint16_t x = CursorX;
  const uint16_t y = CursorY;
  if (y < kContentsAreaBottom) return ContentsAreaEvent(x, y);
  if (y > kBarBottom) return kEventNothing;
  const int button = ButtonAt(x);
  if (button == 0) return kEventNothing;
  DrawButton(button, ButtonLook::Pressed);
  // The cursor stands still until the button comes up (or the other one goes
  // down as well).
  while (mouse::Read().buttons == LastButton) {
  }
  DrawButton(button, ButtonLook::Released);
  return ButtonBar[button - 1].eventCode;
}

void DrawButton(int button, ButtonLook look) {
  const uint32_t imageSize = issue::kButtonImageWidth * issue::kButtonImageHeight;
  const uint8_t* image = &issue::ButtonImages[(button - 1) * 2 * imageSize + (look == ButtonLook::Released ? imageSize : 0)];
  // Every button image lies wholly inside bank 4.
  display::SelectBank(4);
  uint8_t* window = vga::Window();
  // This is the image's top-left byte as an offset into the bank 4 window; each following row lies
  // one screen width further on.
  uint32_t offset = display::kScreenWidth * kButtonImageTop + ButtonBar[button - 1].imageX - kBank4Start;
  for (int row = 0; row < issue::kButtonImageHeight; ++row) {
    std::memcpy(window + offset, image + row * issue::kButtonImageWidth, issue::kButtonImageWidth);
    offset += display::kScreenWidth;
  }
}

void DrawButtonBar() {
  display::CurrentBank = display::UnknownBank;
  for (int button = 1; button <= kButtonCount; ++button) DrawButton(button, ButtonLook::Released);
}

void InitMouse() {
  // A reset result of 0 means no driver answered. The message ends in '$' as DOS's print-string
  // call expects, and the key wait lets the user read it before Shutdown.
  if (mouse::Reset() == 0) {
    dos::PrintString(kNoMouseMessage);
    bios::ReadKey();
    shell::Shutdown("no mouse driver answered");
  }
  mouse::ShowPointer();
  // UpdateCursor halves these ranges, so the cursor spans columns 0 to 623 and rows 0 to 472.
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
  mouse::SetSensitivity(70, 70, 50);
}

}  // namespace gp58::input
