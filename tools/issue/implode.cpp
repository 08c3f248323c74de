#include "tools/issue/implode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace gp58::tools {

namespace {

// The code tables are fixed; the encoder derives its codes from the bit
// lengths on its own (not from the decoder's tables), so a round trip checks
// both sides.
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

constexpr unsigned kMinLength = 2;
constexpr unsigned kMaxLength = 518;       // 519 is the end code
constexpr uint32_t kShortCopyReach = 256;  // length-2 copies carry 2 low distance bits
constexpr unsigned kEndSymbol = 15;
constexpr unsigned kEndExtra = 255;

// Canonical codes, bits inverted, sent top bit first; returned as the value
// to write LSB first.
template <size_t N>
constexpr std::array<uint16_t, N> StreamCodes(const std::array<uint8_t, N>& bits) {
  std::array<uint16_t, N> codes{};
  uint32_t code = 0;
  int previous = 0;
  bool first = true;
  for (int length = 1; length <= 16; ++length) {
    for (size_t symbol = 0; symbol < N; ++symbol) {
      if (bits[symbol] != length) continue;
      code = first ? 0 : (code + 1) << (length - previous);
      first = false;
      previous = length;
      const uint32_t inverted = code ^ ((1u << length) - 1);
      uint32_t reversed = 0;
      for (int bit = 0; bit < length; ++bit) reversed = reversed << 1 | ((inverted >> bit) & 1u);
      codes[symbol] = static_cast<uint16_t>(reversed);
    }
  }
  return codes;
}

constexpr auto kLiteralCodes = StreamCodes(kLiteralCodeBits);
constexpr auto kLengthCodes = StreamCodes(kLengthCodeBits);
constexpr auto kDistanceCodes = StreamCodes(kDistanceCodeBits);
static_assert(kLiteralCodes[0x20] == 0x0F && kLiteralCodes[0x41] == 0x31 && kLiteralCodes[0x00] == 0x490);
static_assert(kLengthCodes[kEndSymbol] == 0x00 && kDistanceCodes[63] == 0x00 && kDistanceCodes[0] == 0x03);

constexpr std::array<uint8_t, kMaxLength + 1> LengthSymbols() {
  std::array<uint8_t, kMaxLength + 1> symbols{};
  for (unsigned symbol = 0; symbol < 16; ++symbol) {
    const unsigned last = std::min<unsigned>(kMaxLength, kLengthBase[symbol] + (1u << kLengthExtraBits[symbol]) - 1);
    for (unsigned length = kLengthBase[symbol]; length <= last; ++length) symbols[length] = static_cast<uint8_t>(symbol);
  }
  return symbols;
}
constexpr auto kLengthSymbol = LengthSymbols();

// ---------------------------------------------------------------------------
// Bits go out LSB first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // value < 2^count, count <= 24.
  void Put(uint32_t value, unsigned count) {
    pending_ |= uint64_t{value} << used_;
    used_ += count;
    if (used_ >= 32) {
      const uint32_t word = static_cast<uint32_t>(pending_);
      const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
      out_.insert(out_.end(), bytes, bytes + 4);
      pending_ >>= 32;
      used_ -= 32;
    }
  }

  void Finish() {
    for (; used_ > 0; used_ = used_ > 8 ? used_ - 8 : 0) {
      out_.push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t pending_ = 0;
  unsigned used_ = 0;
};

// ---------------------------------------------------------------------------
// Match finder: for each 2-byte prefix, a binary search tree of the earlier
// positions in the window, ordered by the bytes that follow, the newest at the
// root (every node is newer than its children). Walking down from the root
// toward the current string meets, for every length, the nearest position
// that matches at least that far -- exactly what the parser wants, since
// nearer copies never cost more bits. The walk re-links the tree with the
// current position as the new root.
struct Match {
  uint32_t length;
  uint32_t distance;
};

class MatchFinder {
 public:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  MatchFinder(std::span<const uint8_t> data, uint32_t window, unsigned depth)
      : data_(data.data()),
        size_(data.size()),
        window_(window),
        mask_(2 * window - 1),
        depth_(depth),
        roots_(size_t{1} << 16, kNone),
        children_(4 * size_t{window}, kNone) {}

  // Matches at `position` by increasing length, each at the nearest distance
  // for its length. Every position must be passed in order, to Find or Skip.
  unsigned Find(uint32_t position, Match* matches) { return Walk<true>(position, matches); }
  void Skip(uint32_t position) { Walk<false>(position, nullptr); }

 private:
  // Length of the common prefix of a and b, known to be at least `length`,
  // at most `limit`.
  static unsigned Extend(const uint8_t* a, const uint8_t* b, unsigned length, unsigned limit) {
    while (length + 8 <= limit) {
      uint64_t x, y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      const uint64_t diff = x ^ y;
      if (diff != 0) {
        if constexpr (std::endian::native == std::endian::little) {
          return length + static_cast<unsigned>(std::countr_zero(diff)) / 8;
        } else {
          return length + static_cast<unsigned>(std::countl_zero(diff)) / 8;
        }
      }
      length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
  }

  template <bool kReport>
  unsigned Walk(uint32_t position, Match* matches) {
    const size_t available = size_ - position;
    if (available < kMinLength) return 0;
    const unsigned limit = static_cast<unsigned>(std::min<size_t>(kMaxLength, available));
    const uint8_t* const current = data_ + position;
    uint32_t& root = roots_[current[0] | unsigned{current[1]} << 8];
    uint32_t candidate = root;
    root = position;

    // Where the next node smaller / larger than the current string hangs.
    uint32_t* smaller = &children_[2 * (position & mask_)];
    uint32_t* larger = smaller + 1;
    unsigned smallerLength = kMinLength;  // every node shares the 2-byte prefix
    unsigned largerLength = kMinLength;
    unsigned best = kMinLength - 1;
    unsigned found = 0;
    for (unsigned depth = depth_;; --depth) {
      if (candidate == kNone || position - candidate > window_ || depth == 0) {
        *smaller = kNone;
        *larger = kNone;
        break;
      }
      const uint8_t* const earlier = data_ + candidate;
      const unsigned length = Extend(earlier, current, std::min(smallerLength, largerLength), limit);
      uint32_t* const node = &children_[2 * (candidate & mask_)];
      if (length > best) {
        best = length;
        if constexpr (kReport) matches[found++] = {length, position - candidate};
        if (length == limit) {
          // Identical as far as a copy can reach: the current position
          // replaces the older one in the tree.
          *smaller = node[0];
          *larger = node[1];
          break;
        }
      }
      if (earlier[length] < current[length]) {
        *smaller = candidate;
        smaller = &node[1];
        candidate = node[1];
        smallerLength = length;
      } else {
        *larger = candidate;
        larger = &node[0];
        candidate = node[0];
        largerLength = length;
      }
    }
    return found;
  }

  const uint8_t* data_;
  size_t size_;
  uint32_t window_;
  uint32_t mask_;
  unsigned depth_;
  std::vector<uint32_t> roots_;
  std::vector<uint32_t> children_;  // two per window slot: smaller, larger
};

// ---------------------------------------------------------------------------
// The parser: a shortest path over byte positions where every edge (a literal
// or a copy) costs its exact number of bits, which the fixed codes make
// known in advance. It runs over segments of the input; a segment ends early
// at a copy of kGreedyLength or more, which is taken as it is.
class Encoder {
 public:
  static constexpr size_t kSegment = size_t{1} << 16;
  static constexpr unsigned kGreedyLength = 128;
  static constexpr unsigned kSearchDepth = 24;

  Encoder(std::span<const uint8_t> input, LiteralCoding coding, unsigned dictionaryBits, std::vector<uint8_t>& out)
      : input_(input),
        coding_(coding),
        dictionaryBits_(dictionaryBits),
        finder_(input, uint32_t{64} << dictionaryBits, kSearchDepth),
        bits_(out),
        path_(std::min(kSegment, input.size()) + 1),
        matches_(kMaxLength) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      literalCost_[byte] = 1 + (coding == LiteralCoding::Ascii ? kLiteralCodeBits[byte] : 8u);
    }
    for (unsigned length = kMinLength; length <= kMaxLength; ++length) {
      const unsigned symbol = kLengthSymbol[length];
      lengthCost_[length] = 1 + kLengthCodeBits[symbol] + kLengthExtraBits[symbol];
    }
  }

  void Run() {
    const size_t size = input_.size();
    size_t position = 0;
    while (position < size) {
      const size_t limit = std::min(kSegment, size - position);
      path_[0].cost = 0;
      size_t initialised = 0;
      size_t step = 0;
      Match greedy{0, 0};
      for (; step < limit; ++step) {
        const uint32_t at = static_cast<uint32_t>(position + step);
        const unsigned found = finder_.Find(at, matches_.data());
        if (found > 0 && matches_[found - 1].length >= kGreedyLength) {
          greedy = matches_[found - 1];
          break;
        }
        const size_t reach = std::min<size_t>(limit - step, found > 0 ? matches_[found - 1].length : 1);
        for (; initialised < step + reach; ++initialised) path_[initialised + 1].cost = kUnreached;
        Relax(input_[at], step, reach, found);
      }
      EmitPath(position, step);
      position += step;
      if (greedy.length > 0) {
        EmitCopy(greedy.length, greedy.distance);
        for (size_t skipped = 1; skipped < greedy.length; ++skipped) {
          finder_.Skip(static_cast<uint32_t>(position + skipped));
        }
        position += greedy.length;
      }
    }
    // The end code: a copy of length 519.
    bits_.Put(1, 1);
    bits_.Put(kLengthCodes[kEndSymbol], kLengthCodeBits[kEndSymbol]);
    bits_.Put(kEndExtra, kLengthExtraBits[kEndSymbol]);
    bits_.Finish();
  }

 private:
  static constexpr uint32_t kUnreached = std::numeric_limits<uint32_t>::max();

  struct Step {
    uint32_t cost;
    uint16_t length;  // of the edge arriving here; 1 is a literal
    uint16_t distance;
  };

  void Offer(size_t to, uint32_t cost, unsigned length, uint32_t distance) {
    Step& step = path_[to];
    if (cost < step.cost) step = {cost, static_cast<uint16_t>(length), static_cast<uint16_t>(distance)};
  }

  uint32_t DistanceCost(uint32_t distance, unsigned lowBits) const {
    return kDistanceCodeBits[(distance - 1) >> lowBits] + lowBits;
  }

  void Relax(uint8_t byte, size_t step, size_t reach, unsigned found) {
    const uint32_t base = path_[step].cost;
    Offer(step + 1, base + literalCost_[byte], 1, 0);
    unsigned done = 1;
    for (unsigned i = 0; i < found && done < reach; ++i) {
      const unsigned top = static_cast<unsigned>(std::min<size_t>(matches_[i].length, reach));
      const uint32_t distance = matches_[i].distance;
      unsigned length = done + 1;
      if (length == 2) {
        if (distance <= kShortCopyReach) {
          Offer(step + 2, base + lengthCost_[2] + DistanceCost(distance, 2), 2, distance);
        }
        ++length;
      }
      const uint32_t copyBase = base + DistanceCost(distance, dictionaryBits_);
      for (; length <= top; ++length) Offer(step + length, copyBase + lengthCost_[length], length, distance);
      done = std::max(done, top);
    }
  }

  void EmitPath(size_t start, size_t end) {
    tokens_.clear();
    for (size_t at = end; at > 0; at -= path_[at].length) tokens_.push_back(path_[at]);
    size_t position = start;
    for (auto token = tokens_.rbegin(); token != tokens_.rend(); ++token) {
      if (token->length == 1) {
        EmitLiteral(input_[position]);
      } else {
        EmitCopy(token->length, token->distance);
      }
      position += token->length;
    }
  }

  void EmitLiteral(uint8_t byte) {
    bits_.Put(0, 1);
    if (coding_ == LiteralCoding::Ascii) {
      bits_.Put(kLiteralCodes[byte], kLiteralCodeBits[byte]);
    } else {
      bits_.Put(byte, 8);
    }
  }

  void EmitCopy(unsigned length, uint32_t distance) {
    const unsigned symbol = kLengthSymbol[length];
    bits_.Put(1, 1);
    bits_.Put(kLengthCodes[symbol], kLengthCodeBits[symbol]);
    bits_.Put(length - kLengthBase[symbol], kLengthExtraBits[symbol]);
    const unsigned lowBits = length == 2 ? 2 : dictionaryBits_;
    const uint32_t high = (distance - 1) >> lowBits;
    bits_.Put(kDistanceCodes[high], kDistanceCodeBits[high]);
    bits_.Put((distance - 1) & ((1u << lowBits) - 1), lowBits);
  }

  std::span<const uint8_t> input_;
  LiteralCoding coding_;
  unsigned dictionaryBits_;
  MatchFinder finder_;
  BitWriter bits_;
  std::vector<Step> path_;
  std::vector<Match> matches_;
  std::vector<Step> tokens_;
  std::array<uint32_t, 256> literalCost_{};
  std::array<uint32_t, kMaxLength + 1> lengthCost_{};
};

}  // namespace

std::vector<uint8_t> Implode(std::span<const uint8_t> input, const ImplodeOptions& options) {
  unsigned dictionaryBits = 0;
  switch (options.dictionarySize) {
    case 1024: dictionaryBits = 4; break;
    case 2048: dictionaryBits = 5; break;
    case 4096: dictionaryBits = 6; break;
    default: throw std::invalid_argument("implode: the dictionary size must be 1024, 2048 or 4096");
  }
  if (options.coding != LiteralCoding::Plain && options.coding != LiteralCoding::Ascii) {
    throw std::invalid_argument("implode: unknown literal coding");
  }
  if (input.size() >= std::numeric_limits<uint32_t>::max() - kMaxLength) {
    throw std::length_error("implode: input too large");
  }

  std::vector<uint8_t> out;
  out.reserve(input.size() / 2 + 16);
  out.push_back(static_cast<uint8_t>(options.coding));
  out.push_back(static_cast<uint8_t>(dictionaryBits));
  Encoder(input, options.coding, dictionaryBits, out).Run();
  // The decoder wants more than 4 bytes in its first read; only the stream
  // of an empty input (header and end code) is that short. A byte after the
  // end code is never part of the stream.
  if (out.size() <= 4) out.push_back(0);
  return out;
}

}  // namespace gp58::tools
