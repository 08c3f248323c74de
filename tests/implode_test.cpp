// The implode encoder: round trips through our decoder for both literal
// codings, every dictionary size and awkward input sizes; the limits of the
// format (length-2 reach, window size, longest copy); the sizes an optimal
// parse must reach; and the ratio against the reference streams.
#include "tools/issue/implode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "archive/explode.h"

namespace gp58::tools {
namespace {

using Bytes = std::vector<uint8_t>;

const std::filesystem::path kFixtureDir = std::filesystem::path(GP58_FIXTURES_DIR) / "implode";

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Unpacks with our decoder, keeping the chunk sizes.
struct Unpacked {
  uint16_t result = 0xFFFF;
  Bytes output;
  std::vector<uint16_t> chunks;
};

Unpacked Unpack(const Bytes& stream) {
  struct State {
    const Bytes& stream;
    size_t offset = 0;
    Unpacked unpacked;
  } state{stream, 0, {}};
  auto read = [](uint8_t* buffer, uint16_t wanted, void* context) -> uint16_t {
    State& s = *static_cast<State*>(context);
    const size_t count = std::min<size_t>(wanted, s.stream.size() - s.offset);
    if (count > 0) std::memcpy(buffer, s.stream.data() + s.offset, count);
    s.offset += count;
    return static_cast<uint16_t>(count);
  };
  auto write = [](const uint8_t* data, uint16_t count, void* context) {
    State& s = *static_cast<State*>(context);
    s.unpacked.chunks.push_back(count);
    s.unpacked.output.insert(s.unpacked.output.end(), data, data + count);
  };
  static const archive::ExplodeWorkAreaPtr work = archive::NewExplodeWorkArea();
  state.unpacked.result = archive::explode(read, write, &state, *work);
  return state.unpacked;
}

void ExpectRoundTrip(const Bytes& input, const ImplodeOptions& options, Bytes* streamOut = nullptr) {
  const Bytes stream = Implode(input, options);
  ASSERT_GE(stream.size(), 5u);
  EXPECT_EQ(stream[0], static_cast<uint8_t>(options.coding));
  EXPECT_EQ(64u << stream[1], options.dictionarySize);
  const Unpacked unpacked = Unpack(stream);
  ASSERT_EQ(unpacked.result, archive::kExplodeOk);
  ASSERT_EQ(unpacked.output.size(), input.size());
  ASSERT_TRUE(unpacked.output == input) << "first difference at byte "
                                        << std::mismatch(input.begin(), input.end(), unpacked.output.begin()).first -
                                               input.begin();
  ASSERT_EQ(unpacked.chunks.size(), input.size() / archive::kExplodeChunkSize + 1);
  if (streamOut) *streamOut = stream;
}

// Deterministic data.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

 private:
  uint64_t state_;
};

// Magazine-like lines: words with some code page 437 accents, CR LF endings.
Bytes TextData(size_t size, uint64_t seed) {
  static const char* const kWords[] = {"a", "az", "\xA0s", "GLIMMERPOST", "lemez", "\x82s", "program", "j\xA0t\x82k",
                                       "k\x82p", "olvas\xA2", "cikk", "sz\xA0m", "\x81zenet", "zene", "the", "disk",
                                       "mouse", "magazin", "fejleszt\x82s", "g\x82p", "k\x94nyv", "hogy", "nem"};
  Random random(seed);
  Bytes out;
  size_t column = 0;
  while (out.size() < size) {
    const char* word = kWords[random.Below(std::size(kWords))];
    const size_t length = std::strlen(word);
    if (column + length > 70) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else if (column > 0) {
      out.push_back(random.Below(12) == 0 ? ',' : ' ');
      ++column;
    }
    out.insert(out.end(), word, word + length);
    column += length;
  }
  out.resize(size);
  return out;
}

Bytes RandomData(size_t size, uint64_t seed) {
  Random random(seed);
  Bytes out(size);
  for (uint8_t& byte : out) byte = static_cast<uint8_t>(random.Next());
  return out;
}

// Runs of 1 to 1,200 bytes, some longer than the longest copy.
Bytes RunData(size_t size, uint64_t seed) {
  Random random(seed);
  Bytes out;
  while (out.size() < size) out.insert(out.end(), 1 + random.Below(1200), static_cast<uint8_t>(random.Below(6)));
  out.resize(size);
  return out;
}

enum class Kind { Text, Random, Runs };

Bytes Data(Kind kind, size_t size, uint64_t seed) {
  switch (kind) {
    case Kind::Text: return TextData(size, seed);
    case Kind::Random: return RandomData(size, seed);
    case Kind::Runs: return RunData(size, seed);
  }
  return {};
}

// --- Round trips -------------------------------------------------------------

using RoundTripCase = std::tuple<LiteralCoding, uint16_t, Kind, size_t>;

class ImplodeRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ImplodeRoundTrip, UnpacksToTheInput) {
  const auto [coding, dictionarySize, kind, size] = GetParam();
  ExpectRoundTrip(Data(kind, size, size * 31 + dictionarySize), {coding, dictionarySize});
}

std::string RoundTripName(const ::testing::TestParamInfo<RoundTripCase>& info) {
  const auto [coding, dictionarySize, kind, size] = info.param;
  const char* const kinds[] = {"Text", "Random", "Runs"};
  std::ostringstream name;
  name << (coding == LiteralCoding::Ascii ? "Ascii" : "Plain") << dictionarySize << "_"
       << kinds[static_cast<int>(kind)] << size;
  return name.str();
}

INSTANTIATE_TEST_SUITE_P(
    All, ImplodeRoundTrip,
    ::testing::Combine(::testing::Values(LiteralCoding::Plain, LiteralCoding::Ascii),
                       ::testing::Values<uint16_t>(1024, 2048, 4096),
                       ::testing::Values(Kind::Text, Kind::Random, Kind::Runs),
                       ::testing::Values<size_t>(0, 1, 2, 3, 4095, 4096, 4097, 100000)),
    RoundTripName);

// The edges of what a copy may express, for every dictionary size: a length-2
// copy reaches 256 bytes back, longer ones the whole window but no further;
// copies are at most 518 long.
TEST(ImplodeLimits, CopiesStayWithinTheFormat) {
  for (const uint16_t dictionarySize : {1024, 2048, 4096}) {
    for (const LiteralCoding coding : {LiteralCoding::Plain, LiteralCoding::Ascii}) {
      SCOPED_TRACE(testing::Message() << dictionarySize << " coding " << static_cast<int>(coding));
      const ImplodeOptions options{coding, dictionarySize};
      // Distinct bytes between two equal pairs: only a length-2 copy could
      // reuse the pair.
      for (const size_t gap : {250, 254, 255}) {
        Bytes input = {0xF0, 0xF1};
        for (size_t i = 0; i < gap; ++i) input.push_back(static_cast<uint8_t>(i));
        input.insert(input.end(), {0xF0, 0xF1, 0x41});
        ExpectRoundTrip(input, options);
      }
      // Runs around the longest copy.
      for (const size_t run : {517, 518, 519, 520, 1036, 1037, 1038}) {
        Bytes input = {'<'};
        input.insert(input.end(), run, 'r');
        input.push_back('>');
        ExpectRoundTrip(input, options);
      }
      // A block repeated exactly one window back is copied; one byte further
      // it is out of reach and costs literals.
      Bytes reachable, unreachable;
      {
        Bytes block = RandomData(dictionarySize, 7);
        reachable = block;
        reachable.insert(reachable.end(), block.begin(), block.begin() + 300);
        block.push_back(0x5A);
        unreachable = block;
        unreachable.insert(unreachable.end(), block.begin(), block.begin() + 300);
      }
      Bytes near, far;
      ExpectRoundTrip(reachable, options, &near);
      ExpectRoundTrip(unreachable, options, &far);
      EXPECT_LT(near.size() + 250, far.size());
    }
  }
}

TEST(ImplodeOptions, RejectsUnknownSettings) {
  const Bytes input = TextData(100, 1);
  for (const uint16_t dictionarySize : {0, 512, 1000, 3072, 8192}) {
    EXPECT_THROW(Implode(input, {LiteralCoding::Plain, dictionarySize}), std::invalid_argument) << dictionarySize;
  }
  EXPECT_THROW(Implode(input, {static_cast<LiteralCoding>(2), 4096}), std::invalid_argument);
}

// --- Optimal parsing ---------------------------------------------------------

// Inputs whose cheapest encoding can be worked out by hand. Bits: literal 1 +
// 8 (plain) or 1 + code length; copy 1 + length code + extra + distance code +
// low bits; end code 16; header 2 bytes.
struct OptimalCase {
  const char* name;
  Bytes input;
  ImplodeOptions options;
  size_t bytes;
};

void PrintTo(const OptimalCase& c, std::ostream* os) { *os << c.name; }

class ImplodeOptimal : public ::testing::TestWithParam<OptimalCase> {};

TEST_P(ImplodeOptimal, ReachesTheSmallestSize) {
  const OptimalCase& c = GetParam();
  Bytes stream;
  ExpectRoundTrip(c.input, c.options, &stream);
  EXPECT_EQ(stream.size(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImplodeOptimal,
    ::testing::Values(
        // Header and end code make 4 bytes; one byte of padding keeps the
        // stream longer than the decoder's 4-byte minimum.
        OptimalCase{"Empty", {}, {LiteralCoding::Ascii, 4096}, 5},
        // 'a' (6 bits) + end code: 22 bits.
        OptimalCase{"OneLetter", {'a'}, {LiteralCoding::Ascii, 4096}, 5},
        // 'a' (6), copies of 518 and 481 at distance 1 (24 each), end (16):
        // 70 bits.
        OptimalCase{"RunAscii", Bytes(1000, 'a'), {LiteralCoding::Ascii, 4096}, 11},
        // 9 + 22 + 22 + 16 = 69 bits.
        OptimalCase{"RunPlain", Bytes(1000, 'a'), {LiteralCoding::Plain, 1024}, 11},
        // 4 literals (36) + length-2 copy from 4 back (8) + end (16) = 60
        // bits; without the short copy 70.
        OptimalCase{"ShortCopy", {'a', 'b', 'c', 'd', 'a', 'b'}, {LiteralCoding::Plain, 1024}, 10},
        // 'a' (6) and 'b' (7), then one copy of 4 from 2 back (1+3+2+4 = 10)
        // rather than two short ones (8 each), end (16): 39 bits.
        OptimalCase{"PairThenCopy", {'a', 'b', 'a', 'b', 'a', 'b'}, {LiteralCoding::Ascii, 1024}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// An exhaustive search over every literal and every copy (any length, any
// distance) of small inputs finds the fewest bits; our stream must take no
// more bytes than that. Costs here come straight from the code lengths of the
// format notes.
size_t FewestStreamBytes(const Bytes& input, const ImplodeOptions& options) {
  static const uint8_t kLengthBits[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
  static const uint8_t kLengthExtra[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  static const uint16_t kLengthBase[16] = {3, 2, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 72, 136, 264};
  auto distanceBits = [](size_t symbol) -> size_t {
    return symbol == 0 ? 2 : symbol <= 2 ? 4 : symbol <= 6 ? 5 : symbol <= 21 ? 6 : symbol <= 47 ? 7 : 8;
  };
  auto literalBits = [&](uint8_t byte) -> size_t {
    if (options.coding == LiteralCoding::Plain) return 8;
    switch (byte) {
      case ' ': return 4;
      case 'a': case 'e': case 'n': return 5;
      case 'x': return 8;
      default: ADD_FAILURE() << "no code length for " << int{byte}; return 0;
    }
  };
  const size_t k = options.dictionarySize == 1024 ? 4 : options.dictionarySize == 2048 ? 5 : 6;
  std::vector<size_t> best(input.size() + 1, SIZE_MAX);
  best[0] = 0;
  for (size_t at = 0; at < input.size(); ++at) {
    best[at + 1] = std::min(best[at + 1], best[at] + 1 + literalBits(input[at]));
    for (size_t distance = 1; distance <= std::min<size_t>(at, options.dictionarySize); ++distance) {
      for (size_t length = 1; length <= std::min<size_t>(518, input.size() - at); ++length) {
        if (input[at + length - 1] != input[at + length - 1 - distance]) break;
        if (length == 1 || (length == 2 && distance > 256)) continue;
        size_t symbol = 0;
        while (symbol < 15 && !(length >= kLengthBase[symbol] && length < kLengthBase[symbol] + (1u << kLengthExtra[symbol]))) ++symbol;
        const size_t low = length == 2 ? 2 : k;
        const size_t bits = 1 + kLengthBits[symbol] + kLengthExtra[symbol] + distanceBits((distance - 1) >> low) + low;
        best[at + length] = std::min(best[at + length], best[at] + bits);
      }
    }
  }
  return std::max<size_t>(5, 2 + (best.back() + 16 + 7) / 8);
}

TEST(ImplodeOptimal, MatchesAnExhaustiveSearchOnSmallInputs) {
  const uint8_t alphabet[] = {' ', 'a', 'e', 'n', 'x'};
  Random random(58);
  for (int round = 0; round < 300; ++round) {
    const ImplodeOptions options{random.Below(2) ? LiteralCoding::Ascii : LiteralCoding::Plain,
                                 static_cast<uint16_t>(1024u << random.Below(3))};
    const size_t letters = 2 + random.Below(round % 2 ? 4 : 2);
    Bytes input(1 + random.Below(100));
    for (uint8_t& byte : input) byte = alphabet[random.Below(letters)];
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << std::string(input.begin(), input.end()));
    Bytes stream;
    ExpectRoundTrip(input, options, &stream);
    EXPECT_EQ(stream.size(), FewestStreamBytes(input, options));
  }
}

// --- Against the reference streams -------------------------------------------

// Every text and mixed reference stream of 4 KB or more, packed with its own
// literal coding and dictionary size, must come out at 75% of its size or
// less.
std::vector<std::string> RatioFixtures() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kFixtureDir, error)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() != ".pk") continue;
    if (stem.find("-text-") == std::string::npos && stem.find("-mixed-") == std::string::npos) continue;
    if (std::filesystem::file_size(kFixtureDir / (stem + ".raw"), error) < 4096) continue;
    names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImplodeRatio, CoversTheReferenceSet) { EXPECT_EQ(RatioFixtures().size(), 10u); }

class ImplodeRatio : public ::testing::TestWithParam<std::string> {};

TEST_P(ImplodeRatio, AtMostThreeQuartersOfTheReference) {
  const Bytes reference = ReadFile(kFixtureDir / (GetParam() + ".pk"));
  const Bytes raw = ReadFile(kFixtureDir / (GetParam() + ".raw"));
  ASSERT_GE(reference.size(), 2u);
  const ImplodeOptions options{static_cast<LiteralCoding>(reference[0]), static_cast<uint16_t>(64u << reference[1])};
  Bytes ours;
  ExpectRoundTrip(raw, options, &ours);
  EXPECT_LE(ours.size() * 4, reference.size() * 3)
      << "ours " << ours.size() << " bytes, reference " << reference.size() << " bytes";
  RecordProperty("ratio_percent", static_cast<int>(ours.size() * 100 / reference.size()));
}

INSTANTIATE_TEST_SUITE_P(Reference, ImplodeRatio, ::testing::ValuesIn(RatioFixtures()), [](const auto& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
}  // namespace gp58::tools
