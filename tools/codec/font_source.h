#pragma once
// The text font in readable form (demo/font8x16.txt): every glyph drawn as
// rows of '#' (ink) and '.' (paper), so the font can be designed and reviewed
// in a text editor and packed into the 4,096-byte Font8x16 of an issue.
//
// Format, line by line:
//   - a line starting with ';' is a comment; blank lines are ignored;
//   - a glyph starts with a header line: "0x" and two hex digits giving the
//     character code, then optionally whitespace and a free description
//     ("0x41 A", "0x82 é");
//   - the header is followed by exactly 16 rows of exactly 8 characters,
//     each '#' or '.', top row first, leftmost pixel first;
//   - each code 0x00 to 0xFF appears exactly once, in any order.
// Trailing spaces, tabs and carriage returns on a line are ignored.
//
// Packed layout: the glyph of code c is bytes 16c to 16c + 15, byte k is
// pixel row k, bit 7 is the leftmost pixel and a set bit is ink.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gp58::tools {

inline constexpr int kFontGlyphCount = 256;
inline constexpr int kFontGlyphRows = 16;
inline constexpr int kFontBytes = kFontGlyphCount * kFontGlyphRows;

using PackedFont = std::array<uint8_t, kFontBytes>;

// Reads a font source. On failure returns nothing and, if `error` is given,
// stores a message that names the offending line ("line 12: ...") or, for
// glyphs missing at the end, the glyph count and the first missing codes.
std::optional<PackedFont> ParseFontSource(std::string_view text, std::string* error);

// Writes a font in the same format: a comment block describing the format,
// then the 256 glyphs in code order, each headed by its code and the code
// page 437 character it stands for. ParseFontSource reads it back unchanged.
std::string FormatFontSource(const PackedFont& font);

// What code page 437 shows for a code, in UTF-8 ("é", "╔", "☺"); the codes
// 0x00, 0x20 and 0xFF, which show nothing, get a word in parentheses.
std::string_view Cp437Description(uint8_t code);

}  // namespace gp58::tools
