#pragma once
// Transparent text on the 80 x 30 grid of 8 x 16 cells, with the article
// control bytes: 0xAB highlight on, 0xAC highlight off, 0xFD and a letter for
// an illustration.
#include <cstdint>

#include "format/article_pages.h"

namespace gp58::display {

constexpr int kTextColumns = 80;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

constexpr uint8_t kHighlightOn = 0xAB;
constexpr uint8_t kHighlightOff = 0xAC;
constexpr uint8_t kIllustrationMarker = format::kIllustrationMarker;
constexpr uint8_t kHighlightColour = 0x46;

// The colour 0xAB remembers for 0xAC; kept between calls, 0 at start.
extern uint8_t SavedColour;

// Sets the ink pixels of a Font8x16 glyph with its top-left pixel at (x, y).
void DrawGlyph(uint8_t ch, uint8_t colour, uint16_t x, uint16_t y);
// Draws a 0-terminated string from a cell on, wrapping at column 80 to column
// 0 of the next row; the caller's column, row and colour are not changed.
void DrawString(const uint8_t* text, int column, int row, uint8_t colour);

}  // namespace gp58::display
