#pragma once
// The emulated VGA BIOS's own 8 x 16 code page 437 font, as a VGA carries one
// in its ROM: the text modes and the BIOS text of mode 12h are drawn with it,
// whatever issue is loaded. The glyph of code c is bytes 16c to 16c + 15, one
// byte per pixel row from the top, leftmost pixel in bit 7. Generated at build
// time from demo/font8x16.txt by gp58-bios-font (tools/bios_font_gen.cpp).
#include <array>
#include <cstddef>
#include <cstdint>

namespace gp58::platform {

constexpr int kBiosFontGlyphRows = 16;
constexpr size_t kBiosFontSize = 256 * kBiosFontGlyphRows;

extern const std::array<uint8_t, kBiosFontSize> BiosFont8x16;

}  // namespace gp58::platform
