/*
 * Maps between CP437 bytes and Unicode code points, and through them to and from UTF-8. ToUnicode
 * indexes the fixed tables directly. FromUnicode looks code points up in a reverse map that is
 * built once from the same tables on first use. Cp437ToUtf8 chains ToUnicode with AppendUtf8 byte
 * by byte, and Utf8ToCp437 chains DecodeUtf8 with FromUnicode, writing '?' for anything that fails
 * either step.
 */
#include "format/cp437.h"

#include <array>
#include <unordered_map>

namespace gp58::cp437 {

namespace {

// Bytes 0x80 to 0xFF: accented Latin letters, box drawing, Greek and maths.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The glyphs the font draws for bytes 0x01 to 0x1F.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char32_t kHouse = 0x2302;  // byte 0x7F

// The function-local static is initialised once, on the first call. emplace keeps the first entry
// for a key, so a code point met twice keeps the byte it was first given; plain ASCII goes in
// first, then the glyphs, then the high half.
const std::unordered_map<char32_t, uint8_t>& Reverse() {
  static const std::unordered_map<char32_t, uint8_t> table = [] {
    std::unordered_map<char32_t, uint8_t> map;
    for (int b = 0; b < 0x80; ++b) map.emplace(static_cast<char32_t>(b), static_cast<uint8_t>(b));
    // Starts at 1 because entry 0 of kLowGlyphs is 0, which is already mapped to byte 0.
    for (int b = 1; b < 0x20; ++b) map.emplace(kLowGlyphs[b], static_cast<uint8_t>(b));
    map.emplace(kHouse, 0x7F);
    for (int b = 0; b < 0x80; ++b) map.emplace(kHigh[b], static_cast<uint8_t>(0x80 + b));
    return map;
  }();
  return table;
}

}  // namespace

char32_t ToUnicode(uint8_t byte, Controls controls) {
  if (byte >= 0x80) return kHigh[byte - 0x80];
  if (controls == Controls::Glyphs) {
    // Byte 0 still gives 0 here, because the table's first entry is 0.
    if (byte < 0x20) return kLowGlyphs[byte];
    if (byte == 0x7F) return kHouse;
  }
  return byte;
}

std::optional<uint8_t> FromUnicode(char32_t codePoint) {
  const auto& table = Reverse();
  const auto found = table.find(codePoint);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

}  // namespace gp58::cp437

namespace gp58 {

// Each branch writes the shortest form for its range: 0xE9 gives C3 A9, and 0x2502 gives E2 94 82.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view bytes, cp437::Controls controls) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, cp437::ToUnicode(static_cast<uint8_t>(c), controls));
  return out;
}

// Decodes one UTF-8 sequence at `pos`; nothing for a malformed one (then
// `length` is how many bytes to skip).
std::optional<char32_t> DecodeUtf8(std::string_view s, size_t pos, size_t& length) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(pos);
  length = 1;
  if (lead < 0x80) return lead;
  size_t extra;
  char32_t cp;
  char32_t smallest;
  // The lead byte's top bits give the sequence length and its payload bits. smallest is the least
  // code point that length may carry, so an overlong form such as C0 80 (which decodes to 0) is
  // refused below.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, smallest = 0x10000;
  } else {
    // A continuation byte, or 0xF8 and up, cannot start a sequence; length stays 1, so the caller
    // skips just this byte.
    return std::nullopt;
  }
  for (size_t i = 1; i <= extra; ++i) {
    // A broken sequence reports only the bytes read so far, so the byte that broke it is decoded
    // next: for E2 41, length is 1 and 41 is read on its own.
    if (pos + i >= s.size() || (byte(pos + i) & 0xC0) != 0x80) {
      length = i;
      return std::nullopt;
    }
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  length = extra + 1;
  // Surrogates and values past 0x10FFFF are malformed too; length here covers the whole sequence.
  if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

Utf8ToCp437Result Utf8ToCp437(std::string_view utf8) {
  Utf8ToCp437Result result;
  result.bytes.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t length = 1;
    const std::optional<char32_t> cp = DecodeUtf8(utf8, pos, length);
    const std::optional<uint8_t> byte = cp ? cp437::FromUnicode(*cp) : std::nullopt;
    if (byte) {
      result.bytes.push_back(static_cast<char>(*byte));
    } else {
      // Only the first failure sets the offset, and it is the offset of that sequence's first
      // byte.
      if (result.unmappable == 0) result.firstUnmappable = pos;
      ++result.unmappable;
      result.bytes.push_back('?');
    }
    pos += length;
  }
  return result;
}

}  // namespace gp58
