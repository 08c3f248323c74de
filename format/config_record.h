#pragma once
// "GP#58.CFG": the 9 bytes the first run stores, little-endian, no header and
// no checksum. The music answer, then the display kit's adapter and its three
// mode words.
#include <array>
#include <cstdint>
#include <span>

#include "format/byte_order.h"

namespace gp58::format {

constexpr size_t kConfigRecordSize = 9;

struct ConfigRecord {
  uint16_t musicEnabled = 0;  // 0 off, any other value on; setup writes 1 or 0
  uint8_t adapterIndex = 0;   // the kit's adapter, 0 to 21
  uint16_t mode640x480 = 0;
  uint16_t mode640x400 = 0;
  uint16_t mode800x600 = 0;

  bool operator==(const ConfigRecord&) const = default;
};

using ConfigBytes = std::array<uint8_t, kConfigRecordSize>;

// Reads the record from what the file held. A shorter file leaves the fields
// it does not reach 0; bytes past the ninth are not looked at.
constexpr ConfigRecord DecodeConfigRecord(std::span<const uint8_t> bytes) {
  ConfigBytes buffer{};
  for (size_t i = 0; i < buffer.size() && i < bytes.size(); ++i) buffer[i] = bytes[i];
  ConfigRecord record;
  record.musicEnabled = ReadLe16(buffer, 0);
  record.adapterIndex = buffer[2];
  record.mode640x480 = ReadLe16(buffer, 3);
  record.mode640x400 = ReadLe16(buffer, 5);
  record.mode800x600 = ReadLe16(buffer, 7);
  return record;
}

constexpr ConfigBytes EncodeConfigRecord(const ConfigRecord& record) {
  ConfigBytes bytes{};
  WriteLe16(bytes, 0, record.musicEnabled);
  bytes[2] = record.adapterIndex;
  WriteLe16(bytes, 3, record.mode640x480);
  WriteLe16(bytes, 5, record.mode640x400);
  WriteLe16(bytes, 7, record.mode800x600);
  return bytes;
}

}  // namespace gp58::format
