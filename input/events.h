#pragma once
// The one way every screen waits for the user: the mouse, turned into event
// codes for the contents rows and the six buttons at the bottom.
#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/screen_text.h"

namespace gp58::input {

// EventCode values: a contents row is (index << 8) with low byte 0; buttons
// give 1 to 6 (the fourth and fifth buttons give 5 and 4); 0x00FF is nothing.
constexpr uint16_t kEventNothing = 0x00FF;
constexpr uint16_t RowEvent(int index) { return static_cast<uint16_t>(index << 8); }
constexpr bool IsRowEvent(uint16_t code) { return (code & 0xFF) == 0; }
constexpr int RowIndexOf(uint16_t code) { return code >> 8; }

// The mouse button of the last event: 1 left, 2 right (0 before any).
extern uint16_t LastButton;

// The button bar: the images' top row (the 84 x 54 images stand at rows 424
// to 477) and the rows of the press areas (416 to 464, inclusive).
constexpr uint16_t kButtonImageTop = 424;
constexpr uint16_t kButtonPressTop = 416;
constexpr uint16_t kButtonPressBottom = 464;

struct Button {
  uint16_t imageX;     // the image's left column
  uint16_t pressLeft;  // the press area's columns, inclusive
  uint16_t pressRight;
  uint16_t eventCode;
};
constexpr int kButtonCount = 6;
inline constexpr std::array<Button, kButtonCount> ButtonBar = {{
    {19, 16, 104, 1},    // previous page
    {124, 120, 208, 2},  // next page
    {226, 224, 312, 3},  // up: close the article
    {331, 328, 416, 5},  // diskette: save mode
    {434, 432, 520, 4},  // horn: music menu
    {540, 536, 624, 6},  // DOS: quit
}};

enum class ButtonLook : uint8_t { Pressed, Released };

// What a press at screen pixel (x, y) above the button bar (y < 416) hits:
// a row event, or kEventNothing outside the two columns of rows.
uint16_t ContentsAreaEvent(uint16_t x, uint16_t y);
// The button (1 to 6) whose press area holds x, or 0 for none.
int ButtonAt(uint16_t x);

// Button n (1 to 6, left to right) as a target of the screen's description:
// its press area, named by what it does on the screen shown.
screen_text::Target ButtonTarget(int button, std::string label);

// Waits until exactly one mouse button is down and returns what it hit. A
// contents row is reported at once, while the button is down; a button of the
// bar is shown pressed and reported after the release.
uint16_t WaitEvent();
// Draws the image of button n (1 to 6).
void DrawButton(int button, ButtonLook look);
// Draws all six buttons released.
void DrawButtonBar();
// Resets and sets up the mouse driver; without a mouse, says so, waits for a
// key and ends the program.
void InitMouse();

}  // namespace gp58::input
