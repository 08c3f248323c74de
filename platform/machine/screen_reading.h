#pragma once
// The screen's text as a front end reads it: each character cell of the
// screen shown now with the character and colour the program drew there,
// only where the pixels still show that glyph, and what the screen is (the
// program's description, platform/machine/screen_text.h).
#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/screen_text.h"

namespace gp58::platform {

// What the program drew in one cell of the 640 x 480 mode, as the machine
// keeps it until the mode changes.
struct RecordedGlyph {
  std::array<uint8_t, 16> rows{};  // the glyph's pixels, high bit leftmost
  uint8_t ch = 0;
  uint8_t colour = 0;
  bool drawn = false;
};

// The machine's record of the screen's text (inside Machine::State).
struct ScreenTextRecord {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 30;
  std::array<RecordedGlyph, kColumns * kRows> cells{};
  // The glyph each cell held before its last one: text drawn over text
  // (a line that ran past the last column, the next line drawn over it)
  // shows both, which is no character.
  std::array<RecordedGlyph, kColumns * kRows> before{};
  // The software pointer last drawn: where, and which of its 16 x 16 bytes
  // cover the screen (non-zero).
  bool pointerDrawn = false;
  int pointerX = 0;
  int pointerY = 0;
  std::array<uint8_t, 256> pointerImage{};
  screen_text::Screen screen;
  // Counts every change of the record (a glyph, the pointer, a description,
  // a mode change): a reader that saw the same count and the same pixels
  // would read the same text.
  uint64_t revision = 0;

  // A mode change: no glyph, no pointer, no description.
  void Clear();
};

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t colour = 0;  // the palette entry (graphics) or the text attribute
  bool text = false;   // the cell shows this character now
};

struct ScreenReading {
  // The image the display presents (Present's size), and its cell grid.
  int width = 0;
  int height = 0;
  int columns = 0;
  int rows = 0;
  int cellWidth = 8;
  int cellHeight = 16;
  std::vector<ScreenCell> cells;  // row by row; empty when no cell can hold text
  screen_text::Screen screen;
  uint64_t revision = 0;

  const ScreenCell& at(int column, int row) const { return cells[static_cast<size_t>(row * columns + column)]; }
};

// Reads the screen now. Text modes give their text buffer (a cell whose
// foreground and background show the same colour holds no text); the
// 640 x 480 mode gives the cells whose recorded glyph the pixels still show
// (every set pixel in the glyph's colour, and some unset pixel showing
// another colour, pixels under the pointer aside; a glyph drawn over another
// that still shows is no character, unless the later one adds no ink to it);
// mode 13h and a display switched off give no text.
ScreenReading ReadScreen(const Machine& machine);

// The record the machine keeps (tests and the reading above).
const ScreenTextRecord& ScreenTextOf(const Machine& machine);

}  // namespace gp58::platform
