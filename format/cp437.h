#pragma once
// Code page 437, the character set of the DOS machine, to and from UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gp58::cp437 {

// What bytes 0x00 to 0x1F and 0x7F become. Console output keeps them as the
// control characters they act as (CR, LF, BS, BEL...); text meant to be looked
// at (an exported article) may show them as the glyphs the VGA font draws.
enum class Controls : uint8_t { Keep, Glyphs };

// The Unicode code point a CP437 byte shows as.
char32_t ToUnicode(uint8_t byte, Controls controls = Controls::Keep);
// The CP437 byte for a code point; nothing when CP437 has no such character.
// Both the control characters and their glyphs map back to their byte.
std::optional<uint8_t> FromUnicode(char32_t codePoint);

}  // namespace gp58::cp437

namespace gp58 {

// CP437 bytes as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes, cp437::Controls controls = cp437::Controls::Keep);

struct Utf8ToCp437Result {
  std::string bytes;         // the text in CP437, '?' in place of each unmappable character
  size_t unmappable = 0;     // characters (or malformed UTF-8 sequences) that have no CP437 byte
  size_t firstUnmappable = std::string_view::npos;  // byte offset in the UTF-8 input
  bool ok() const { return unmappable == 0; }
};
// UTF-8 text as CP437 bytes, telling which characters could not be mapped.
Utf8ToCp437Result Utf8ToCp437(std::string_view utf8);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the UTF-8 sequence at `pos`; nothing for a malformed one (then
// `length` is how many bytes to skip), otherwise `length` is its size.
std::optional<char32_t> DecodeUtf8(std::string_view s, size_t pos, size_t& length);

}  // namespace gp58
