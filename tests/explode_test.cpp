// The implode stream decoder: reference streams from an independent encoder,
// the callback contract (read sizes, chunk sizes, result codes), hand-made
// streams for each error, and robustness against cut and damaged input.
#include "archive/explode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace gp58::archive {
namespace {

using Bytes = std::vector<uint8_t>;

const std::filesystem::path kFixtureDir = std::filesystem::path(GP58_FIXTURES_DIR) / "implode";

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtureDir, error)) {
    if (entry.path().extension() == ".pk") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One explode call: the stream is handed out in reads of the sizes in
// `pattern` (the last size repeating; empty means as much as asked for), and
// everything the decoder does through the callbacks is recorded.
struct Call {
  std::span<const uint8_t> stream;
  std::vector<size_t> pattern;
  size_t offset = 0;
  size_t reads = 0;
  bool oddRequest = false;  // a read that asked for other than 2,048 bytes
  Bytes output;
  std::vector<uint16_t> chunks;
  uint16_t result = 0xFFFF;
};

uint16_t RecordRead(uint8_t* buffer, uint16_t wanted, void* context) {
  Call& call = *static_cast<Call*>(context);
  if (wanted != kExplodeReadSize) call.oddRequest = true;
  size_t count = call.pattern.empty() ? wanted : call.pattern[std::min(call.reads, call.pattern.size() - 1)];
  count = std::min({count, size_t{wanted}, call.stream.size() - call.offset});
  if (count > 0) std::memcpy(buffer, call.stream.data() + call.offset, count);
  // What lies past the count is not input: fill it with noise the decoder
  // must not use.
  std::memset(buffer + count, 0xE7, wanted - count);
  call.offset += count;
  ++call.reads;
  return static_cast<uint16_t>(count);
}

void RecordWrite(const uint8_t* data, uint16_t count, void* context) {
  Call& call = *static_cast<Call*>(context);
  call.chunks.push_back(count);
  call.output.insert(call.output.end(), data, data + count);
}

Call Explode(std::span<const uint8_t> stream, ExplodeWorkArea& work, std::vector<size_t> pattern = {}) {
  Call call;
  call.stream = stream;
  call.pattern = std::move(pattern);
  call.result = explode(RecordRead, RecordWrite, &call, work);
  return call;
}

ExplodeWorkArea& SharedWork() {
  static const ExplodeWorkAreaPtr work = NewExplodeWorkArea();
  return *work;
}

// The chunk sizes a successful call of `size` output bytes must produce.
std::vector<uint16_t> ExpectedChunks(size_t size) {
  std::vector<uint16_t> chunks(size / kExplodeChunkSize, kExplodeChunkSize);
  chunks.push_back(static_cast<uint16_t>(size % kExplodeChunkSize));
  return chunks;
}

// Writes hand-made streams. Codes are the stream values the format notes
// list, so these streams do not depend on how the decoder builds its tables.
class StreamBuilder {
 public:
  StreamBuilder(uint8_t coding, uint8_t dictionaryBits) : bytes_{coding, dictionaryBits}, k_(dictionaryBits) {}

  StreamBuilder& Bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (used_ % 8));
      ++used_;
    }
    return *this;
  }
  // Plain literal (coding 0).
  StreamBuilder& Literal(uint8_t byte) { return Bits(0, 1).Bits(byte, 8); }
  // Coded literal (coding 1), code given as its stream value.
  StreamBuilder& CodedLiteral(uint32_t code, unsigned count) { return Bits(0, 1).Bits(code, count); }
  StreamBuilder& Copy(unsigned length, unsigned distance) {
    const auto& l = kLengthCodes[LengthSymbol(length)];
    Bits(1, 1).Bits(l.code, l.bits).Bits(length - l.base, l.extra);
    const unsigned low = length == 2 ? 2 : k_;
    const auto& d = kDistanceCodes[(distance - 1) >> low];
    return Bits(d.code, d.bits).Bits((distance - 1) & ((1u << low) - 1), low);
  }
  StreamBuilder& End() { return Bits(1, 1).Bits(0x00, 7).Bits(0xFF, 8); }
  Bytes bytes() const { return bytes_; }

 private:
  struct LengthCode {
    uint8_t bits;
    uint8_t code;
    uint16_t base;
    uint8_t extra;
  };
  static constexpr LengthCode kLengthCodes[16] = {
      {2, 0x03, 3, 0},  {3, 0x05, 2, 0},  {3, 0x01, 4, 0},  {3, 0x06, 5, 0},  {4, 0x0A, 6, 0},  {4, 0x02, 7, 0},
      {4, 0x0C, 8, 0},  {5, 0x14, 9, 0},  {5, 0x04, 10, 1}, {5, 0x18, 12, 2}, {5, 0x08, 16, 3}, {6, 0x30, 24, 4},
      {6, 0x10, 40, 5}, {6, 0x20, 72, 6}, {7, 0x40, 136, 7}, {7, 0x00, 264, 8},
  };
  struct DistanceCode {
    uint8_t bits;
    uint8_t code;
  };
  static constexpr DistanceCode kDistanceCodes[64] = {
      {2, 0x03}, {4, 0x0D}, {4, 0x05}, {5, 0x19}, {5, 0x09}, {5, 0x11}, {5, 0x01}, {6, 0x3E},
      {6, 0x1E}, {6, 0x2E}, {6, 0x0E}, {6, 0x36}, {6, 0x16}, {6, 0x26}, {6, 0x06}, {6, 0x3A},
      {6, 0x1A}, {6, 0x2A}, {6, 0x0A}, {6, 0x32}, {6, 0x12}, {6, 0x22}, {7, 0x42}, {7, 0x02},
      {7, 0x7C}, {7, 0x3C}, {7, 0x5C}, {7, 0x1C}, {7, 0x6C}, {7, 0x2C}, {7, 0x4C}, {7, 0x0C},
      {7, 0x74}, {7, 0x34}, {7, 0x54}, {7, 0x14}, {7, 0x64}, {7, 0x24}, {7, 0x44}, {7, 0x04},
      {7, 0x78}, {7, 0x38}, {7, 0x58}, {7, 0x18}, {7, 0x68}, {7, 0x28}, {7, 0x48}, {7, 0x08},
      {8, 0xF0}, {8, 0x70}, {8, 0xB0}, {8, 0x30}, {8, 0xD0}, {8, 0x50}, {8, 0x90}, {8, 0x10},
      {8, 0xE0}, {8, 0x60}, {8, 0xA0}, {8, 0x20}, {8, 0xC0}, {8, 0x40}, {8, 0x80}, {8, 0x00},
  };
  static unsigned LengthSymbol(unsigned length) {
    unsigned symbol = 0;
    for (unsigned s = 0; s < 16; ++s) {
      if (length >= kLengthCodes[s].base && length < kLengthCodes[s].base + (1u << kLengthCodes[s].extra)) symbol = s;
    }
    return symbol;
  }

  Bytes bytes_;
  unsigned k_;
  size_t used_ = 0;
};

Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// --- Reference streams -------------------------------------------------------

TEST(ExplodeFixtures, AreAllPresent) {
  // The reference set: 32 streams of four kinds and the worked example.
  EXPECT_GE(FixtureNames().size(), 33u);
}

class ExplodeFixture : public ::testing::TestWithParam<std::string> {};

// Each stream is fed three ways: whole 2,048-byte reads, reads of a few bytes
// (every path through the input refill), and with other data behind the
// stream, which must be ignored.
TEST_P(ExplodeFixture, UnpacksExactlyInFullChunks) {
  const Bytes stream = ReadFile(kFixtureDir / (GetParam() + ".pk"));
  const Bytes expected = ReadFile(kFixtureDir / (GetParam() + ".raw"));
  ASSERT_GT(stream.size(), 4u);

  struct Feeding {
    const char* name;
    std::vector<size_t> pattern;
    size_t trailing;
  };
  const Feeding feedings[] = {
      {"whole reads", {}, 0},
      {"small reads", {5, 1, 3, 7, 2, 11}, 0},
      {"data after the end code", {}, 3000},
  };
  for (const Feeding& feeding : feedings) {
    SCOPED_TRACE(feeding.name);
    Bytes input = stream;
    for (size_t i = 0; i < feeding.trailing; ++i) input.push_back(static_cast<uint8_t>(i * 37 + 11));
    const Call call = Explode(input, SharedWork(), feeding.pattern);
    ASSERT_EQ(call.result, kExplodeOk);
    EXPECT_FALSE(call.oddRequest);
    EXPECT_EQ(call.output, expected);
    EXPECT_EQ(call.chunks, ExpectedChunks(expected.size()));
    if (feeding.pattern.empty()) {
      // The decoder asks for input only when it needs it: never a read
      // beyond the one holding the end code.
      EXPECT_LE(call.reads, (stream.size() + kExplodeReadSize - 1) / kExplodeReadSize);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Reference, ExplodeFixture, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(Explode, WorkedExample) {
  const Bytes stream = {0x00, 0x04, 0x82, 0x24, 0x25, 0x8F, 0x80, 0x7F};
  const Call call = Explode(stream, SharedWork());
  EXPECT_EQ(call.result, kExplodeOk);
  EXPECT_EQ(std::string(call.output.begin(), call.output.end()), "AIAIAIAIAIAIA");
  EXPECT_EQ(call.chunks, std::vector<uint16_t>{13});
  // The builder writes the same bits: literal A, literal I, copy 11 from 2, end.
  EXPECT_EQ(StreamBuilder(0, 4).Literal('A').Literal('I').Copy(11, 2).End().bytes(), stream);
}

// --- Header and first read ---------------------------------------------------

struct HeaderCase {
  const char* name;
  Bytes stream;
  std::vector<size_t> pattern;
  uint16_t result;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class ExplodeHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ExplodeHeader, IsRejectedBeforeAnyOutput) {
  const HeaderCase& c = GetParam();
  const Call call = Explode(c.stream, SharedWork(), c.pattern);
  EXPECT_EQ(call.result, c.result);
  EXPECT_TRUE(call.chunks.empty());
  EXPECT_EQ(call.reads, 1u) << "only the first read decides";
}

const Bytes kTinyStream = StreamBuilder(0, 4).End().bytes();  // 4 bytes, unpacks to nothing

INSTANTIATE_TEST_SUITE_P(
    Cases, ExplodeHeader,
    ::testing::Values(
        HeaderCase{"Empty", {}, {}, kExplodeShortInput},
        HeaderCase{"ThreeBytes", {0x00, 0x04, 0x01}, {}, kExplodeShortInput},
        // A complete stream, but only 4 bytes long.
        HeaderCase{"ValidButFourBytes", kTinyStream, {}, kExplodeShortInput},
        // The first read decides, even when more would follow.
        HeaderCase{"FirstReadOfFour", kTinyStream + Bytes{0, 0, 0, 0}, {4}, kExplodeShortInput},
        // A short first read is reported before a bad header.
        HeaderCase{"ShortWithBadHeader", {0x07, 0x09, 0x00, 0x00}, {}, kExplodeShortInput},
        HeaderCase{"DictionaryThree", {0x00, 0x03, 0x01, 0xFF, 0x00}, {}, kExplodeBadDictionarySize},
        HeaderCase{"DictionarySeven", {0x01, 0x07, 0x01, 0xFF, 0x00}, {}, kExplodeBadDictionarySize},
        HeaderCase{"DictionaryZero", {0x00, 0x00, 0x01, 0xFF, 0x00}, {}, kExplodeBadDictionarySize},
        HeaderCase{"CodingTwo", {0x02, 0x04, 0x01, 0xFF, 0x00}, {}, kExplodeBadLiteralCoding},
        HeaderCase{"CodingFF", {0xFF, 0x06, 0x01, 0xFF, 0x00}, {}, kExplodeBadLiteralCoding},
        // Both bytes bad: the dictionary size is reported.
        HeaderCase{"BothBad", {0x02, 0x07, 0x01, 0xFF, 0x00}, {}, kExplodeBadDictionarySize}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Hand-made streams -------------------------------------------------------

struct StreamCase {
  const char* name;
  Bytes stream;
  uint16_t result;
  Bytes output;                  // all that reaches the write callback
  std::vector<uint16_t> chunks;  // the write calls
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ExplodeStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ExplodeStream, GivesResultAndChunks) {
  const StreamCase& c = GetParam();
  for (const std::vector<size_t>& pattern : {std::vector<size_t>{}, std::vector<size_t>{5, 1}}) {
    const Call call = Explode(c.stream, SharedWork(), pattern);
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.chunks, c.chunks);
    EXPECT_EQ(call.output, c.output);
  }
}

// 'x' followed by `copies` copies of 518 bytes at distance 1: 1 + 518 * copies
// bytes of 'x'.
StreamBuilder LongRun(unsigned copies) {
  StreamBuilder stream(0, 6);
  stream.Literal('x');
  for (unsigned i = 0; i < copies; ++i) stream.Copy(518, 1);
  return stream;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExplodeStream,
    ::testing::Values(
        StreamCase{"EmptyOutput", kTinyStream + Bytes{0}, kExplodeOk, {}, {0}},
        StreamCase{"CodedLiterals",
                   StreamBuilder(1, 5).CodedLiteral(0x31, 6).CodedLiteral(0x0F, 4).Copy(3, 2).End().bytes(),
                   kExplodeOk, Text("A A A"), {5}},
        StreamCase{"CopyReachingTheFirstByte",
                   StreamBuilder(0, 4).Literal('a').Literal('b').Literal('c').Copy(3, 3).Copy(2, 6).End().bytes(),
                   kExplodeOk, Text("abcabcab"), {8}},
        StreamCase{"LongestCopiesAndShortCopyReach",
                   [] {
                     StreamBuilder s(0, 6);
                     for (int i = 0; i < 256; ++i) s.Literal(static_cast<uint8_t>(i));
                     return s.Copy(2, 256).Copy(518, 258).End().bytes();
                   }(),
                   kExplodeOk,
                   [] {
                     Bytes b;
                     for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
                     b.push_back(0);
                     b.push_back(1);
                     for (int i = 0; i < 518; ++i) b.push_back(b[b.size() - 258]);
                     return b;
                   }(),
                   {776}},
        StreamCase{"ExactlyTwoChunks", LongRun(15).Copy(421, 1).End().bytes() + Bytes{0, 0}, kExplodeOk,
                   Repeat('x', 8192), {4096, 4096, 0}},
        StreamCase{"CopyBeforeAnyOutput", StreamBuilder(0, 4).Copy(3, 1).End().bytes(), kExplodeCorrupt, {}, {}},
        StreamCase{"CopyReachingBeforeTheFirstByte",
                   StreamBuilder(0, 4).Literal('a').Literal('b').Copy(3, 3).End().bytes(), kExplodeCorrupt, {}, {}},
        StreamCase{"ShortCopyReachingBeforeTheFirstByte",
                   StreamBuilder(0, 6).Literal('a').Literal('b').Literal('c').Copy(2, 4).End().bytes(),
                   kExplodeCorrupt, {}, {}},
        StreamCase{"NoEndCode", StreamBuilder(0, 4).Literal('a').Literal('b').Literal('c').Copy(3, 3).bytes(),
                   kExplodeCorrupt, {}, {}},
        StreamCase{"CutInTheEndCode",
                   [] {
                     Bytes b = StreamBuilder(1, 4).CodedLiteral(0x31, 6).CodedLiteral(0x31, 6).End().bytes();
                     b.pop_back();
                     return b;
                   }(),
                   kExplodeCorrupt, {}, {}},
        // An error after the first full chunk: that chunk stays written, the
        // rest (1,085 bytes decoded) is dropped and no last chunk follows.
        StreamCase{"CutAfterAFullChunk", LongRun(10).bytes(), kExplodeCorrupt, Repeat('x', 4096), {4096}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Robustness --------------------------------------------------------------

// The sanitizers watch for stray reads and writes; these checks catch the
// rest: a decoder that makes up output, breaks the chunk contract, or depends
// on how its input is split.
void CheckDamagedCall(const Call& call, const Bytes& stream) {
  ASSERT_FALSE(call.oddRequest);
  const size_t chunks = call.chunks.size();
  for (size_t i = 0; i + 1 < chunks; ++i) ASSERT_EQ(call.chunks[i], kExplodeChunkSize);
  if (call.result == kExplodeOk) {
    ASSERT_GE(chunks, 1u);
    ASSERT_LT(call.chunks.back(), kExplodeChunkSize);
  } else {
    if (chunks > 0) {
      ASSERT_EQ(call.chunks.back(), kExplodeChunkSize) << "no short chunk after an error";
    }
    ASSERT_EQ(call.result == kExplodeShortInput, stream.size() <= 4);
  }
  // The cheapest output is a 518-byte copy in 22 bits or more.
  ASSERT_LE(call.output.size(), (stream.size() * 8 / 20 + 1) * 518);
}

TEST(ExplodeRobustness, EveryTruncationFails) {
  const char* const names[] = {"aiai", "10-runs-3-binary-large", "13-random-100-binary-medium",
                               "16-text-4095-ascii-medium", "19-mixed-4095-ascii-large",
                               "24-text-4097-ascii-medium", "31-mixed-8192-ascii-medium",
                               "34-runs-20007-ascii-small"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const Bytes stream = ReadFile(kFixtureDir / (std::string(name) + ".pk"));
    const Bytes expected = ReadFile(kFixtureDir / (std::string(name) + ".raw"));
    // Some streams carry one byte after the end code, which a cut may lose.
    size_t shortestWhole = stream.size();
    for (size_t length = stream.size(); length-- > 0;) {
      SCOPED_TRACE(length);
      const Bytes cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(length));
      const Call call = Explode(cut, SharedWork());
      CheckDamagedCall(call, cut);
      if (call.result == kExplodeOk && length + 1 == shortestWhole) {
        shortestWhole = length;
        ASSERT_EQ(call.output, expected);
        continue;
      }
      ASSERT_EQ(call.result, length <= 4 ? kExplodeShortInput : kExplodeCorrupt);
      // What was written is the start of the true output.
      ASSERT_TRUE(std::equal(call.output.begin(), call.output.end(), expected.begin()));
    }
    EXPECT_GE(shortestWhole + 1, stream.size());
  }
  // The work area is still good for a whole stream.
  EXPECT_EQ(Explode(ReadFile(kFixtureDir / "aiai.pk"), SharedWork()).output, Text("AIAIAIAIAIAIA"));
}

TEST(ExplodeRobustness, DamagedStreamsNeverMisbehave) {
  const char* const names[] = {"16-text-4095-ascii-medium", "23-mixed-4096-ascii-large",
                               "26-runs-4097-ascii-small", "29-random-8192-ascii-large",
                               "13-random-100-binary-medium", "10-runs-3-binary-large"};
  std::vector<Bytes> streams;
  for (const char* name : names) streams.push_back(ReadFile(kFixtureDir / (std::string(name) + ".pk")));

  std::mt19937 random(20240558);
  auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  unsigned succeeded = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    Bytes stream;
    if (round % 10 == 9) {
      // Noise behind a valid header.
      stream = {static_cast<uint8_t>(below(2)), static_cast<uint8_t>(4 + below(3))};
      const size_t length = below(3000);
      for (size_t i = 0; i < length; ++i) stream.push_back(static_cast<uint8_t>(random()));
    } else {
      stream = streams[below(streams.size())];
      const size_t damage = 1 + below(4);
      for (size_t i = 0; i < damage; ++i) {
        // Mostly past the header, so the bit stream itself is exercised.
        const size_t at = below(20) == 0 ? below(stream.size()) : 2 + below(stream.size() - 2);
        switch (below(4)) {
          case 0: stream[at] = static_cast<uint8_t>(random()); break;
          case 1: stream.erase(stream.begin() + static_cast<ptrdiff_t>(at)); break;
          case 2: stream.insert(stream.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
          default: stream[at] ^= static_cast<uint8_t>(1u << below(8)); break;
        }
      }
    }
    const Call whole = Explode(stream, SharedWork());
    CheckDamagedCall(whole, stream);
    const Call trickled = Explode(stream, SharedWork(), {5 + below(20), 1 + below(9)});
    ASSERT_EQ(trickled.result, whole.result);
    ASSERT_EQ(trickled.chunks, whole.chunks);
    ASSERT_EQ(trickled.output, whole.output);
    if (whole.result == kExplodeOk) ++succeeded;
  }
  // Some damage goes unnoticed (a changed literal is still a literal): the
  // decoder must handle those streams to the end as well.
  EXPECT_GT(succeeded, 0u);
}

}  // namespace
}  // namespace gp58::archive
