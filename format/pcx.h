#pragma once
// PCX pictures, the format of the full-screen pictures: a 128-byte
// header, run-length coded pixel bytes, then the marker byte 0x0C and a
// 768-byte palette of 8-bit components.
//
// The run-length coding: a byte below 0xC0 is one pixel; a byte of 0xC0 or
// more is a run count (its low six bits, a count of 0 counting as 1) for the
// byte after it, whatever that byte is. PcxRunDecoder is the one decoder of
// it. It keeps its place between pieces of the stream, so a caller can feed
// the bytes as they arrive (the picture viewer gets a member chunk by chunk)
// and a run's count may end one piece and its value begin the next.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace gp58::format {

inline constexpr size_t kPcxHeaderSize = 128;
inline constexpr size_t kPcxPaletteSize = 768;
inline constexpr uint8_t kPcxPaletteMarker = 0x0C;
inline constexpr uint8_t kPcxManufacturer = 0x0A;  // byte 0 of every PCX file
inline constexpr uint8_t kPcxRunFlag = 0xC0;       // both top bits set: a run count
inline constexpr uint8_t kPcxRunCountMask = 0x3F;
inline constexpr size_t kPcxMaxRun = 63;

// The header fields (PCX names; 16-bit values little-endian at the offsets
// given). Bytes 16..64 (the 16-colour palette and a reserved byte) and
// 74..127 are not described: written as zero, never read.
struct PcxHeader {
  uint8_t manufacturer = 0;  // byte 0, 0x0A
  uint8_t version = 0;       // byte 1
  uint8_t encoding = 0;      // byte 2, 1 = run-length
  uint8_t bitsPerPixel = 0;  // byte 3
  uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // bytes 4..11, the picture's window
  uint16_t hDpi = 0, vDpi = 0;                      // bytes 12..15
  uint8_t planes = 0;                               // byte 65
  uint16_t bytesPerLine = 0;                        // bytes 66..67, per plane
  uint16_t paletteType = 0;                         // bytes 68..69
  uint16_t hScreenSize = 0, vScreenSize = 0;        // bytes 70..73

  bool operator==(const PcxHeader&) const = default;
};

// The header fields held in `bytes`. A field that `bytes` holds only part of,
// or none of, reads as 0: a header cut short is read as far as it goes.
PcxHeader ParsePcxHeader(std::span<const uint8_t> bytes);

// The 128 header bytes for `header`, undescribed bytes zero.
std::array<uint8_t, kPcxHeaderSize> WritePcxHeader(const PcxHeader& header);

enum class PcxDecoderState : uint8_t {
  AwaitPacket,    // the next byte is a pixel or a run count
  AwaitRunValue,  // the next byte is the value of a run
};

// The run-length decoder's place in a stream, a plain value: copy it, compare
// it, start a new stream with a default one.
//
// Feed decodes the next piece of the stream and hands each decoded run to
// `sink`. A sink callable as sink(uint8_t value, size_t count) gets a run at a
// time (count 1 to 63; a single pixel is a run of one), so it can fill a
// range at once; a sink callable as sink(uint8_t value) gets one call per
// decoded byte. A run count that ends the piece writes nothing until its value
// arrives with the next piece; at the end of a stream it writes nothing at all.
class PcxRunDecoder {
 public:
  PcxDecoderState State() const { return state_; }
  // The length of the run whose value byte is still to come; 0 in AwaitPacket.
  uint16_t PendingRunCount() const { return pendingRunCount_; }

  template <typename Sink>
  void Feed(std::span<const uint8_t> bytes, Sink&& sink) {
    const uint8_t* in = bytes.data();
    const uint8_t* const end = in + bytes.size();
    if (in == end) return;
    if (state_ == PcxDecoderState::AwaitRunValue) {
      Emit(sink, *in++, pendingRunCount_);
      state_ = PcxDecoderState::AwaitPacket;
      pendingRunCount_ = 0;
    }
    while (in != end) {
      const uint8_t b = *in++;
      if (b < kPcxRunFlag) {
        Emit(sink, b, 1);
        continue;
      }
      const uint16_t count = RunCount(b);
      if (in == end) {
        state_ = PcxDecoderState::AwaitRunValue;
        pendingRunCount_ = count;
        return;
      }
      Emit(sink, *in++, count);
    }
  }

  bool operator==(const PcxRunDecoder&) const = default;

 private:
  static constexpr uint16_t RunCount(uint8_t b) {
    const uint16_t count = b & kPcxRunCountMask;
    return count == 0 ? 1 : count;
  }

  template <typename Sink>
  static void Emit(Sink& sink, uint8_t value, size_t count) {
    if constexpr (std::is_invocable_v<Sink&, uint8_t, size_t>) {
      sink(value, count);
    } else {
      static_assert(std::is_invocable_v<Sink&, uint8_t>, "a PCX sink takes (value, count) or (value)");
      for (size_t i = 0; i < count; ++i) sink(value);
    }
  }

  PcxDecoderState state_ = PcxDecoderState::AwaitPacket;
  uint16_t pendingRunCount_ = 0;
};

}  // namespace gp58::format
