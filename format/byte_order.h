/*
 * The 32-bit forms are built from two 16-bit halves, the low half at the lower offset for
 * little-endian and the high half there for big-endian. Read and Write work in place on a span at
 * a given offset. The Append forms grow a vector at its end, so an encoder can lay fields down in
 * file order without tracking offsets.
 */
#pragma once
// Little-endian reads and writes of the 16- and 32-bit fields the issue's
// file formats are made of, and the big-endian ones of the IFF background
// picture. Reads assume the caller checked the bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gp58::format {

constexpr uint16_t ReadLe16(std::span<const uint8_t> bytes, size_t at) {
  // Each byte is promoted to int before the shift, so no bits are lost; the bytes 0x34, 0x12 give
  // 0x1234.
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

constexpr uint32_t ReadLe32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(ReadLe16(bytes, at)) | static_cast<uint32_t>(ReadLe16(bytes, at + 2)) << 16;
}

constexpr void WriteLe16(std::span<uint8_t> bytes, size_t at, uint16_t value) {
  // The cast keeps the low eight bits, so the low byte goes first and the shift supplies the high
  // one.
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr void WriteLe32(std::span<uint8_t> bytes, size_t at, uint32_t value) {
  WriteLe16(bytes, at, static_cast<uint16_t>(value));
  WriteLe16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

constexpr uint16_t ReadBe16(std::span<const uint8_t> bytes, size_t at) {
  // This is ReadLe16 with the bytes taken the other way round: the bytes 0x12, 0x34 give 0x1234.
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

constexpr uint32_t ReadBe32(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint32_t>(ReadBe16(bytes, at)) << 16 | static_cast<uint32_t>(ReadBe16(bytes, at + 2));
}

inline void AppendLe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
  AppendLe16(out, static_cast<uint16_t>(value));
  AppendLe16(out, static_cast<uint16_t>(value >> 16));
}

inline void AppendBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

inline void AppendBe32(std::vector<uint8_t>& out, uint32_t value) {
  AppendBe16(out, static_cast<uint16_t>(value >> 16));
  AppendBe16(out, static_cast<uint16_t>(value));
}

}  // namespace gp58::format
