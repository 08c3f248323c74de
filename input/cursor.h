#pragma once
// The software mouse cursor: a 16 x 16 image with transparent pixels, drawn by
// the program over whatever is on the screen, with the pixels it covers saved
// so they can be put back when it moves. It moves only when polled.
#include <array>
#include <cstdint>

namespace gp58::input {

constexpr int kCursorSize = 16;

// Screen position of the image's top-left pixel, the hot spot.
extern uint16_t CursorX;
extern uint16_t CursorY;

enum class CursorImage : uint8_t { Arrow, Save };
extern CursorImage CursorShape;

// The 16 x 16 screen pixels under the cursor, all 256 of them.
extern std::array<uint8_t, kCursorSize * kCursorSize> SaveUnder;
// Set when the screen under the cursor was repainted, so SaveUnder must not
// be put back at the next move.
extern bool SaveUnderStale;

// Reads the mouse; when the pointer moved, puts back the old block, saves the
// new one and draws the cursor there. Returns the button state (bit 0 left,
// bit 1 right).
uint16_t UpdateCursor();

// The state a fresh program starts with (tests).
void ResetCursorState();

}  // namespace gp58::input
