#include "archive/explode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "format/implode_codes.h"

namespace gp58::archive {

namespace {

using format::kDistanceCodeBits;
using format::kLengthBase;
using format::kLengthCodeBits;
using format::kLengthExtraBits;
using format::kLiteralCodeBits;
using format::StreamCodes;

// ---------------------------------------------------------------------------
// Decoding tables for the three fixed codes (format/implode_codes.h).

constexpr int kLiteralTableBits = 13;  // longest literal code
constexpr int kLengthTableBits = 7;    // longest length code
constexpr int kDistanceTableBits = 8;  // longest distance code

constexpr unsigned kEndLength = format::kImplodeEndLength;
constexpr unsigned kMaxCopyLength = format::kImplodeMaxCopyLength;
// Flag, length code and extra bits, distance code, low bits: 1 + 7 + 8 + 8 + 6.
constexpr unsigned kLongestToken = 30;

// A lookup table indexed by the next `TableBits` stream bits: every index
// whose low bits equal a symbol's code maps to that symbol. All three codes
// are complete, so every entry is filled and no bit pattern is invalid.
// Entries pack the symbol above bit 4 and the code length in bits 0-3.
template <int TableBits, size_t N>
constexpr std::array<uint16_t, size_t{1} << TableBits> DecodeTable(const std::array<uint8_t, N>& bits) {
  std::array<uint16_t, size_t{1} << TableBits> table{};
  const std::array<uint16_t, N> codes = StreamCodes(bits);
  for (size_t symbol = 0; symbol < N; ++symbol) {
    for (size_t index = codes[symbol]; index < table.size(); index += size_t{1} << bits[symbol]) {
      table[index] = static_cast<uint16_t>(symbol << 4 | bits[symbol]);
    }
  }
  return table;
}

constexpr auto kLiteralTable = DecodeTable<kLiteralTableBits>(kLiteralCodeBits);
constexpr auto kDistanceTable = DecodeTable<kDistanceTableBits>(kDistanceCodeBits);

// Length codes go straight to what the decoder needs: the code length
// (bits 0-3), the number of extra bits (bits 4-7) and the base length (bits 8
// and up).
constexpr std::array<uint32_t, 128> LengthTable() {
  std::array<uint32_t, 128> table{};
  const auto symbols = DecodeTable<kLengthTableBits>(kLengthCodeBits);
  for (size_t index = 0; index < table.size(); ++index) {
    const unsigned symbol = symbols[index] >> 4;
    table[index] = (symbols[index] & 15u) | uint32_t{kLengthExtraBits[symbol]} << 4 |
                   uint32_t{kLengthBase[symbol]} << 8;
  }
  return table;
}
constexpr auto kLengthTable = LengthTable();

// Spot checks against the values the format notes list.
static_assert(StreamCodes(kLiteralCodeBits)[0x20] == 0x0F);
static_assert(StreamCodes(kLiteralCodeBits)[0x41] == 0x31);
static_assert(StreamCodes(kLiteralCodeBits)[0x00] == 0x490);
static_assert(StreamCodes(kLengthCodeBits)[15] == 0x00 && StreamCodes(kLengthCodeBits)[1] == 0x05);
static_assert(StreamCodes(kDistanceCodeBits)[0] == 0x03 && StreamCodes(kDistanceCodeBits)[24] == 0x7C);

// ---------------------------------------------------------------------------
// Output buffer layout: [0, 4096) is history (the window the copies reach
// into), [4096, 8192) is the chunk being filled. When the chunk is full it is
// written and everything from 4096 on moves down by 4096. A token only starts
// while the chunk has room, so it ends at most 517 bytes past the chunk; the
// wide copies may scribble up to 15 bytes further.
constexpr size_t kHistory = kExplodeChunkSize;
constexpr size_t kChunkEnd = kHistory + kExplodeChunkSize;
constexpr size_t kCopyOverrun = 16;
constexpr size_t kOutputSize = kChunkEnd + kMaxCopyLength + kCopyOverrun;

}  // namespace

struct ExplodeWorkArea {
  alignas(64) std::array<uint8_t, kExplodeReadSize> input;
  alignas(64) std::array<uint8_t, kOutputSize> output;
};

void ExplodeWorkAreaDeleter::operator()(ExplodeWorkArea* work) const { delete work; }

ExplodeWorkAreaPtr NewExplodeWorkArea() { return ExplodeWorkAreaPtr(new ExplodeWorkArea()); }

namespace {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

enum class Step { More, End, Corrupt };

// Copies `length` bytes from `distance` back, byte by byte in effect (the
// source may overlap what is being written). The caller has checked the
// distance; the buffer has kCopyOverrun bytes of slack after any copy.
inline uint8_t* CopyMatch(uint8_t* out, size_t distance, size_t length) {
  uint8_t* const end = out + length;
  const uint8_t* from = out - distance;
  if (distance >= 16) {
    do {
      std::memcpy(out, from, 16);
      out += 16;
      from += 16;
    } while (out < end);
  } else if (distance == 1) {
    std::memset(out, out[-1], length);
  } else {
    // A repeating pattern: any multiple of the distance copies the same
    // bytes, so lay down enough of it one byte at a time that a multiple of
    // 8 or more reaches back, then go on 8 bytes at a time.
    size_t step = distance;
    while (step < 8) step += distance;
    const size_t head = std::min(length, step - distance);
    for (size_t i = 0; i < head; ++i) out[i] = from[i];
    out += head;
    from = out - step;
    while (out < end) {
      std::memcpy(out, from, 8);
      out += 8;
      from += 8;
    }
  }
  return end;
}

class Decoder {
 public:
  Decoder(ExplodeRead read, ExplodeWrite write, void* context, ExplodeWorkArea& work, size_t available,
          unsigned dictionaryBits)
      : read_(read),
        write_(write),
        context_(context),
        input_(work.input.data()),
        in_(work.input.data() + 2),
        inEnd_(work.input.data() + available),
        output_(work.output.data()),
        out_(work.output.data() + kHistory),
        lowest_(work.output.data() + kHistory),
        dictionaryBits_(dictionaryBits) {}

  template <bool kCodedLiterals>
  uint16_t Run() {
    for (;;) {
      while (out_ >= output_ + kChunkEnd) Flush();
      Step step = Step::More;
      // Fast loop: at least 8 unread input bytes, so one refill gives 56 or
      // more bits; tokens are decoded without checks while 30 bits (the
      // longest token) remain.
      while (inEnd_ - in_ >= 8 && out_ < output_ + kChunkEnd) {
        RefillFast();
        do {
          step = Token<kCodedLiterals, true>();
        } while (step == Step::More && count_ >= kLongestToken && out_ < output_ + kChunkEnd);
        if (step != Step::More) break;
      }
      if (step == Step::More && out_ < output_ + kChunkEnd) step = Token<kCodedLiterals, false>();
      if (step == Step::End) return Finish();
      if (step == Step::Corrupt) return kExplodeCorrupt;
    }
  }

 private:
  // Tops the bit buffer up to 56..63 bits from 8 input bytes. Bits above the
  // count are only ever the low bits of the next unread byte, so OR-ing the
  // same bytes in again is harmless.
  void RefillFast() {
    bits_ |= Load64(in_) << count_;
    in_ += (63 - count_) >> 3;
    count_ |= 56;
  }

  // Makes sure `wanted` bits (at most 14) are in the bit buffer, asking the
  // read callback for more input only when the buffer is used up. False when
  // the input ends first.
  template <bool kFast>
  bool Need(unsigned wanted) {
    if constexpr (kFast) {
      return true;
    } else {
      while (count_ < wanted) {
        if (in_ == inEnd_) {
          const uint16_t got = read_(input_, kExplodeReadSize, context_);
          if (got == 0) return false;
          in_ = input_;
          inEnd_ = input_ + std::min<uint16_t>(got, kExplodeReadSize);
        }
        bits_ |= uint64_t{*in_++} << count_;
        count_ += 8;
      }
      return true;
    }
  }

  void Drop(unsigned n) {
    bits_ >>= n;
    count_ -= n;
  }

  template <bool kCodedLiterals, bool kFast>
  Step Token() {
    if (!Need<kFast>(1)) return Step::Corrupt;
    if ((bits_ & 1) == 0) {
      if constexpr (kCodedLiterals) {
        if (!Need<kFast>(1 + kLiteralTableBits)) return Step::Corrupt;
        const unsigned entry = kLiteralTable[(bits_ >> 1) & ((1u << kLiteralTableBits) - 1)];
        *out_++ = static_cast<uint8_t>(entry >> 4);
        Drop(1 + (entry & 15));
      } else {
        if (!Need<kFast>(9)) return Step::Corrupt;
        *out_++ = static_cast<uint8_t>(bits_ >> 1);
        Drop(9);
      }
      return Step::More;
    }

    if (!Need<kFast>(1 + kLengthTableBits)) return Step::Corrupt;
    const uint32_t lengthEntry = kLengthTable[(bits_ >> 1) & ((1u << kLengthTableBits) - 1)];
    Drop(1 + (lengthEntry & 15));
    const unsigned extra = (lengthEntry >> 4) & 15;
    if (!Need<kFast>(extra)) return Step::Corrupt;
    const unsigned length = (lengthEntry >> 8) + static_cast<unsigned>(bits_ & ((1u << extra) - 1));
    Drop(extra);
    if (length == kEndLength) return Step::End;

    if (!Need<kFast>(kDistanceTableBits)) return Step::Corrupt;
    const unsigned distanceEntry = kDistanceTable[bits_ & ((1u << kDistanceTableBits) - 1)];
    Drop(distanceEntry & 15);
    const unsigned lowBits = length == 2 ? 2 : dictionaryBits_;
    if (!Need<kFast>(lowBits)) return Step::Corrupt;
    const size_t distance =
        ((size_t{distanceEntry >> 4} << lowBits) | static_cast<size_t>(bits_ & ((1u << lowBits) - 1))) + 1;
    Drop(lowBits);
    if (distance > static_cast<size_t>(out_ - lowest_)) return Step::Corrupt;
    out_ = CopyMatch(out_, distance, length);
    return Step::More;
  }

  // Hands over the full chunk and keeps the last 4,096 bytes as history.
  void Flush() {
    write_(output_ + kHistory, kExplodeChunkSize, context_);
    std::memmove(output_, output_ + kExplodeChunkSize, static_cast<size_t>(out_ - (output_ + kExplodeChunkSize)));
    out_ -= kExplodeChunkSize;
    lowest_ = output_;
  }

  // The end code: full chunks, then the last chunk of 0..4,095 bytes, which
  // is always handed over.
  uint16_t Finish() {
    while (out_ >= output_ + kChunkEnd) Flush();
    write_(output_ + kHistory, static_cast<uint16_t>(out_ - (output_ + kHistory)), context_);
    return kExplodeOk;
  }

  ExplodeRead read_;
  ExplodeWrite write_;
  void* context_;
  uint8_t* input_;
  const uint8_t* in_;
  const uint8_t* inEnd_;
  uint8_t* output_;
  uint8_t* out_;
  const uint8_t* lowest_;  // first byte of output; copies may not reach before it
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  unsigned dictionaryBits_;
};

}  // namespace

// On an error nothing more is written: chunks already handed over stay with
// the caller, the partly filled chunk is dropped, and no last chunk follows.
uint16_t explode(ExplodeRead read, ExplodeWrite write, void* context, ExplodeWorkArea& work) {
  const size_t available = std::min<uint16_t>(read(work.input.data(), kExplodeReadSize, context), kExplodeReadSize);
  if (available <= 4) return kExplodeShortInput;
  const uint8_t literalCoding = work.input[0];
  const uint8_t dictionaryBits = work.input[1];
  // Both header bytes wrong: the dictionary size is reported.
  if (dictionaryBits < 4 || dictionaryBits > 6) return kExplodeBadDictionarySize;
  if (literalCoding > 1) return kExplodeBadLiteralCoding;
  Decoder decoder(read, write, context, work, available, dictionaryBits);
  return literalCoding == 1 ? decoder.Run<true>() : decoder.Run<false>();
}

uint16_t ExplodeBytes(std::span<const uint8_t> input, std::vector<uint8_t>& output) {
  struct Context {
    std::span<const uint8_t> input;
    size_t position = 0;
    std::vector<uint8_t>* output;
  } context{input, 0, &output};
  const ExplodeRead read = [](uint8_t* buffer, uint16_t wanted, void* c) -> uint16_t {
    Context& ctx = *static_cast<Context*>(c);
    const size_t count = std::min<size_t>(wanted, ctx.input.size() - ctx.position);
    std::copy_n(ctx.input.begin() + static_cast<ptrdiff_t>(ctx.position), count, buffer);
    ctx.position += count;
    return static_cast<uint16_t>(count);
  };
  const ExplodeWrite write = [](const uint8_t* data, uint16_t count, void* c) {
    Context& ctx = *static_cast<Context*>(c);
    ctx.output->insert(ctx.output->end(), data, data + count);
  };
  const ExplodeWorkAreaPtr work = NewExplodeWorkArea();
  return explode(read, write, &context, *work);
}

}  // namespace gp58::archive
