#pragma once
// The palettes the program keeps and their way to and from the display.
// Components are 6-bit (0 to 63), 256 entries of red, green, blue.
#include <array>
#include <cstdint>

namespace gp58::display {

using Palette = std::array<uint8_t, 768>;

// What is, or is about to be, on the display: the target of FadeIn, the start
// of FadeOut and the source of LoadPalette.
extern Palette WorkingPalette;
// The values written to the display during a fade.
extern Palette ScratchPalette;

// Copies the ContentsPalette into the WorkingPalette.
void CopyContentsPalette();
// Writes the WorkingPalette to the display in one run.
void LoadPalette();
// Reads the display palette back into the WorkingPalette.
void ReadPalette();
// Brings the display from black up to the WorkingPalette in 64 passes, one
// frame each.
void FadeIn();
// Brings the display from the WorkingPalette down to black in 64 passes.
void FadeOut();

}  // namespace gp58::display
