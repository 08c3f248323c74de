#pragma once
// The fixed code tables of the imploded members (binary literals, 4 KB
// dictionary): the bit length of every literal, length and distance code,
// the length codes' extra bits and bases, and the codes as they stand in the
// stream. The archive's explode and the tools' implode share them; the
// reference streams in tests/fixtures/implode check them against data made
// by other tools.
#include <array>
#include <cstddef>
#include <cstdint>

namespace gp58::format {

constexpr std::array<uint8_t, 256> kLiteralCodeBits = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0x00
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 0x10
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 0x20
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 0x30
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 0x40
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 0x50
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 0x60
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 0x70
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x80
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0x90
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xA0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xB0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xC0
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // 0xD0
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // 0xE0
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 0xF0
};

constexpr std::array<uint8_t, 16> kLengthCodeBits = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr std::array<uint8_t, 16> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<uint16_t, 16> kLengthBase = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};

constexpr std::array<uint8_t, 64> kDistanceCodeBits = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6,  //
    6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,  //
    8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,  //
};

constexpr unsigned kImplodeEndLength = 519;      // length symbol 15 with every extra bit set
constexpr unsigned kImplodeMaxCopyLength = 518;  // the longest copy

// The codes as they appear in the stream, read LSB first: canonical codes
// (symbols ordered by length, then value), every bit inverted, sent top bit
// first -- so as an LSB-first number each is the bit reverse of the inverted
// canonical code.
template <size_t N>
constexpr std::array<uint16_t, N> StreamCodes(const std::array<uint8_t, N>& bits) {
  std::array<uint16_t, N> codes{};
  uint32_t code = 0;
  int previous = 0;
  bool first = true;
  for (int length = 1; length <= 16; ++length) {
    for (size_t symbol = 0; symbol < N; ++symbol) {
      if (bits[symbol] != length) continue;
      if (first) {
        first = false;
      } else {
        code = (code + 1) << (length - previous);
      }
      previous = length;
      const uint32_t inverted = code ^ ((1u << length) - 1);
      uint32_t reversed = 0;
      for (int bit = 0; bit < length; ++bit) reversed |= ((inverted >> bit) & 1u) << (length - 1 - bit);
      codes[symbol] = static_cast<uint16_t>(reversed);
    }
  }
  return codes;
}

}  // namespace gp58::format
