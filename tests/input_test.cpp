/*
 * Tests mouse input on an emulated machine: hit testing of the contents area and button bar, how
 * WaitEvent handles presses and releases, button bar drawing, and the software cursor's save, draw
 * and restore. InputTest builds a fresh Machine, resets the shared screen, cursor and last-button
 * globals, loads recognisable button and cursor images and runs InitMouse. An InputScript attached
 * as the front end feeds later mouse and key changes frame by frame. Pixel reads video memory
 * linearly, so checks see offsets across 64 KB banks directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/screen.h"
#include "input/cursor.h"
#include "input/events.h"
#include "issue/issue_data.h"
#include "platform/machine/exit.h"
#include "platform/machine/machine.h"
#include "platform/machine/svga_kit.h"
#include "tests/support/input_script.h"
#include "tests/support/program_exit.h"

namespace gp58 {
namespace {

using input::kEventNothing;
using input::RowEvent;
using testing::InputScript;

constexpr uint8_t kArrowInk = 0x11;
constexpr uint8_t kSaveInk = 0x22;
constexpr uint8_t kReleasedColour = 7;

// Button n's pressed image is filled with colour n, every released image with 7;
// the arrow cursor is solid but for a transparent last column.
void LoadTestImages() {
  const int size = issue::kButtonImageWidth * issue::kButtonImageHeight;
  for (int n = 1; n <= 6; ++n) {
    // Each button owns two consecutive images, pressed then released, so button n's pressed image
    // starts at (n - 1) * 2 * size.
    std::fill_n(&issue::ButtonImages[(n - 1) * 2 * size], size, static_cast<uint8_t>(n));
    std::fill_n(&issue::ButtonImages[(n - 1) * 2 * size + size], size, kReleasedColour);
  }
  issue::ArrowCursorImage.fill(kArrowInk);
  // Column 15 of each 16-pixel row is 0, the value the cursor treats as transparent.
  for (int row = 0; row < 16; ++row) issue::ArrowCursorImage[row * 16 + 15] = 0;
  issue::SaveCursorImage.fill(kSaveInk);
}

class InputTest : public ::testing::Test {
 protected:
  // active_ takes machine_, which is declared first and so is already built. Reordering the
  // members would hand it an unconstructed machine. InitMouse runs last, after the script is
  // attached.
  InputTest() : active_(machine_) {
    kit::SetVideoMode(2);
    display::ResetScreenState();
    input::ResetCursorState();
    input::LastButton = 0;
    LoadTestImages();
    machine_.AttachFrontEnd(&script_);
    input::InitMouse();
  }

  uint8_t Pixel(int x, int y) const { return machine_.videoMemory[640 * y + x]; }
  // Puts the pointer at screen pixel (x, y) with the buttons down, now.
  void Press(int x, int y, uint16_t buttons) {
    // Host coordinates are twice screen pixels, so screen (x, y) is sent as (2x, 2y).
    machine_.HostMouseMove(2 * x, 2 * y);
    machine_.HostMouseButtons(buttons);
  }

  platform::Machine machine_;
  platform::ActiveMachine active_;
  InputScript script_;
};

TEST(HitTest, ContentsAreaMapsCellsToRowsOfTheTwoColumns) {
  struct Case {
    uint16_t x, y, event;
  };
  // Rows are 16 pixels high from y 96. Columns x 8..631 are split at 320: the left side holds rows
  // 0..19, the right 20..39. For example, (100, 300) gives (300 - 96) / 16 = 12.
  const Case cases[] = {
      {8, 96, RowEvent(0)},       {319, 415, RowEvent(19)}, {320, 96, RowEvent(20)},
      {631, 415, RowEvent(39)},   {7, 200, kEventNothing},  {632, 200, kEventNothing},
      {300, 95, kEventNothing},   {0, 0, kEventNothing},    {100, 300, RowEvent(12)},
  };
  for (const Case& c : cases) EXPECT_EQ(input::ContentsAreaEvent(c.x, c.y), c.event) << c.x << "," << c.y;
}

TEST(HitTest, PressAreasOfTheButtonBar) {
  struct Case {
    uint16_t x;
    int button;
  };
  // Press areas are 89 pixels wide and start every 104 pixels from x 16, so 105..119 between the
  // first two buttons hits nothing.
  const Case cases[] = {{16, 1}, {104, 1}, {105, 0}, {110, 0}, {120, 2}, {208, 2}, {224, 3}, {312, 3},
                        {328, 4}, {416, 4}, {432, 5}, {520, 5}, {536, 6}, {624, 6}, {15, 0}, {625, 0}};
  for (const Case& c : cases) EXPECT_EQ(input::ButtonAt(c.x), c.button) << c.x;
  // The fourth and fifth buttons' codes are crossed.
  EXPECT_EQ(input::ButtonBar[3].eventCode, 5);
  EXPECT_EQ(input::ButtonBar[4].eventCode, 4);
}

TEST_F(InputTest, RowPressIsReportedWhileTheButtonIsDown) {
  Press(320, 96, 2);
  EXPECT_EQ(input::WaitEvent(), RowEvent(20));
  EXPECT_EQ(input::LastButton, 2);
  // Still held: the next wait reports it again at the next poll.
  script_.Wait(1);
  EXPECT_EQ(input::WaitEvent(), RowEvent(20));
}

TEST_F(InputTest, ButtonPressShowsThePressedImageUntilTheRelease) {
  Press(416, 440, 1);  // the fourth button: code 5
  uint8_t duringPress = 0;
  // The callback samples the screen one frame later while the button is still held, then the
  // script releases it; WaitEvent returns only after the release.
  script_.Then([&](platform::Machine&) { duringPress = Pixel(331 + 40, 424 + 20); }).Buttons(0);
  EXPECT_EQ(input::WaitEvent(), 5);
  EXPECT_EQ(duringPress, 4);                      // pressed image of button 4
  EXPECT_EQ(Pixel(331 + 40, 424 + 20), kReleasedColour);
  EXPECT_EQ(input::LastButton, 1);
}

TEST_F(InputTest, PressingTheOtherButtonTooEndsTheReleaseWait) {
  Press(150, 440, 1);
  // Adding the second button (mask 3) also ends the release wait, and LastButton keeps the first
  // mask.
  script_.Buttons(3);
  EXPECT_EQ(input::WaitEvent(), 2);
  EXPECT_EQ(input::LastButton, 1);
}

TEST_F(InputTest, BothButtonsAtOnceGiveNoEventUntilOneIsReleased) {
  Press(8, 96, 3);
  // Both are held for three frames and then one is released; the row event only comes after that.
  script_.Wait(3).Buttons(1);
  const int before = script_.framesSeen();
  EXPECT_EQ(input::WaitEvent(), RowEvent(0));
  EXPECT_GE(script_.framesSeen() - before, 4);
  EXPECT_EQ(input::LastButton, 1);
}

TEST_F(InputTest, PressesBelowTheBarOrBetweenButtonsHitNothing) {
  // Rows 465 and 470 lie inside the drawn image rows 424..477 but outside the press area, and x
  // 110 falls in the gap between the first two buttons.
  for (auto [x, y] : {std::pair{104, 465}, std::pair{110, 440}, std::pair{600, 470}}) {
    Press(x, y, 1);
    EXPECT_EQ(input::WaitEvent(), kEventNothing) << x << "," << y;
    // Releasing and letting a frame pass makes the next press start fresh.
    Press(x, y, 0);
    script_.Wait(1);
  }
}

TEST_F(InputTest, ButtonBarDrawsAllSixReleasedAndForgetsTheBank) {
  // Row 424 starts at offset 640 * 424 = 271,360, inside bank 4 (262,144..327,679), so the bar
  // must select bank 4 even though it looks current.
  display::SelectBank(4);
  input::DrawButtonBar();
  for (const input::Button& button : input::ButtonBar) {
    // Each image spans 84 columns from imageX and rows 424..477; the pixels just outside stay 0.
    EXPECT_EQ(Pixel(button.imageX, 424), kReleasedColour);
    EXPECT_EQ(Pixel(button.imageX + 83, 477), kReleasedColour);
    EXPECT_EQ(Pixel(button.imageX - 1, 424), 0);
    EXPECT_EQ(Pixel(button.imageX + 84, 424), 0);
  }
  EXPECT_EQ(Pixel(19, 423), 0);
  EXPECT_EQ(Pixel(19, 478), 0);
  EXPECT_EQ(display::CurrentBank, 4);  // the first image selected bank 4 afresh
}

TEST_F(InputTest, InitMouseSetsTheRangesSoTheCursorStaysOnScreen) {
  machine_.HostMouseMove(5000, 5000);
  script_.Wait(1);
  input::UpdateCursor();
  // However far the host moves, the pointer is clamped to 623, 472.
  EXPECT_EQ(input::CursorX, 623);
  EXPECT_EQ(input::CursorY, 472);
}

TEST_F(InputTest, CursorSavesDrawsAndPutsBackItsBlock) {
  std::fill_n(machine_.videoMemory.begin(), 640 * 480, 0x33);
  Press(0, 0, 0);
  input::UpdateCursor();  // (0, 0) is where the cursor starts: nothing drawn
  EXPECT_EQ(Pixel(0, 0), 0x33);

  // The 16 x 16 block now covers columns 1..16, and column 16 is the image's transparent column.
  Press(1, 0, 0);
  input::UpdateCursor();
  EXPECT_EQ(Pixel(0, 0), 0x33);
  EXPECT_EQ(Pixel(1, 0), kArrowInk);
  EXPECT_EQ(Pixel(15, 15), kArrowInk);
  EXPECT_EQ(Pixel(16, 15), 0x33);  // transparent last column

  // Drawing under a transparent pixel shows through; the move away puts back
  // the whole saved block, that pixel included.
  machine_.videoMemory[640 * 5 + 16] = 0x44;
  Press(300, 200, 0);
  input::UpdateCursor();
  // The restore writes back the block saved before drawing, so (16, 5) returns to 0x33 and the
  // later 0x44 is lost.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 17; ++x) EXPECT_EQ(Pixel(x, y), 0x33) << x << "," << y;
  }
  EXPECT_EQ(Pixel(300, 200), kArrowInk);
}

TEST_F(InputTest, CursorAcrossABankBoundaryLandsAtLinearOffsets) {
  Press(250, 102, 0);
  input::UpdateCursor();
  // Row 102 changes bank at x 256: 6 pixels in bank 0, 10 in bank 1.
  for (int x = 250; x < 265; ++x) EXPECT_EQ(Pixel(x, 102), kArrowInk) << x;
  Press(400, 300, 0);
  input::UpdateCursor();
  // Moving away restores all 16 columns on both sides of the bank boundary.
  for (int x = 250; x < 266; ++x) EXPECT_EQ(Pixel(x, 102), 0) << x;
}

TEST_F(InputTest, CursorAtTheBottomReachesOffScreenRows) {
  // A cursor at row 472 covers rows 472..487, eight past the visible 480; offset 640 * 487 + 100 =
  // 311,780 lies in bank 4.
  Press(100, 472, 0);
  input::UpdateCursor();
  EXPECT_EQ(Pixel(100, 479), kArrowInk);
  EXPECT_EQ(machine_.videoMemory[640 * 487 + 100], kArrowInk);  // off-screen memory of bank 4
  Press(100, 100, 0);
  input::UpdateCursor();
  EXPECT_EQ(machine_.videoMemory[640 * 487 + 100], 0);
}

TEST_F(InputTest, StaleSaveUnderIsNotPutBack) {
  Press(50, 50, 0);
  input::UpdateCursor();
  std::fill_n(machine_.videoMemory.begin(), 640 * 480, 0x55);  // the screen is repainted
  // With the flag set, the next move draws at the new place without restoring the saved block at
  // the old one.
  input::SaveUnderStale = true;
  script_.Wait(1);
  input::UpdateCursor();  // the pointer did not move: nothing appears
  EXPECT_EQ(Pixel(50, 50), 0x55);
  Press(51, 50, 0);
  input::UpdateCursor();
  EXPECT_EQ(Pixel(50, 50), 0x55);  // nothing was painted back at the old place
  EXPECT_EQ(Pixel(51, 50), kArrowInk);
}

TEST_F(InputTest, ShapeChangeShowsOnlyAfterAMove) {
  Press(40, 40, 0);
  input::UpdateCursor();
  // The new shape is drawn only on the next move; an unmoved pointer keeps the arrow on screen.
  input::CursorShape = input::CursorImage::Save;
  script_.Wait(1);
  input::UpdateCursor();
  EXPECT_EQ(Pixel(40, 40), kArrowInk);
  Press(39, 40, 0);
  input::UpdateCursor();
  EXPECT_EQ(Pixel(39, 40), kSaveInk);
  // The save image has no transparent column, so column 39 + 15 = 54 is inked.
  EXPECT_EQ(Pixel(54, 40), kSaveInk);
}

TEST(InitMouse, WithoutAMouseSaysSoWaitsForAKeyAndShutsDown) {
  platform::MachineConfig config;
  config.mouse = false;
  platform::Machine machine(config);
  platform::ActiveMachine active(machine);
  InputScript script;
  // The key 0x1C0D arrives after five frames, and InitMouse must stay blocked until then.
  script.Wait(5).Then([](platform::Machine& m) { m.PushKey(0x1C0D); });
  machine.AttachFrontEnd(&script);

  // InitMouse ends the program with code 1 instead of returning.
  EXPECT_EQ(testing::ExitCodeOf([] { input::InitMouse(); }), 1);
  EXPECT_TRUE(script.done());  // the key was waited for
  // rfind starting at position 0 can only match at the start, so the log must begin with this
  // message.
  EXPECT_EQ(machine.consoleLog().rfind("\r\nNincs egér! (Lehet, hogy van, de nem találom!) \r\n"
                                       "Használj MICROSOFT kompatibilis egeret!",
                                       0),
            0u);
  EXPECT_NE(machine.consoleLog().find("no mouse"), std::string::npos);
  // The machine is left in 80 x 25 text mode.
  EXPECT_EQ(machine.mode, platform::DisplayMode::Text80x25);
}

}  // namespace
}  // namespace gp58
