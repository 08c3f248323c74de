#pragma once
// The mouse driver (int 33h). Positions are in driver units: half a screen pixel.
#include <cstdint>

namespace gp58::mouse {

// Function 0: 0xFFFF when a mouse and driver answer, 0 when none. Resets the
// position to the driver's default and the ranges to their defaults.
uint16_t Reset();
// Functions 1 and 2.
void ShowPointer();
void HidePointer();

struct State {
  uint16_t buttons;  // bit 0 left, bit 1 right
  uint16_t x;
  uint16_t y;
};
// Function 3. A read that finds nothing new since the previous read waits
// for the next frame first, so polling loops do not spin.
State Read();
// Function 4: the next read returns this position (kept inside the ranges;
// the words are signed, so 0xFFFF is -1, left of any range).
void SetPosition(uint16_t x, uint16_t y);
// Functions 7 and 8.
void SetHorizontalRange(uint16_t min, uint16_t max);
void SetVerticalRange(uint16_t min, uint16_t max);
// Function 1Ah.
void SetSensitivity(uint16_t horizontal, uint16_t vertical, uint16_t doubleSpeedThreshold);

}  // namespace gp58::mouse
