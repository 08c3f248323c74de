// Unpacking speed of our explode against zlib's inflate on the same data
// (zlib at level 9), and packing speed of our implode. Throughput counts
// unpacked bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/explode.h"
#include "tools/issue/implode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic 64-bit generator: each Next adds a fixed increment to the state and mixes the sum,
// so a given seed always yields the same sequence and the corpora come out identical on every run.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Reduces modulo n, so n must be nonzero; the result lies in [0, n).
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  // Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1) that never reaches
  // 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

// Prose in the manner of the magazine: Hungarian-looking words (code page 437
// accents) drawn from a vocabulary of a few thousand with a Zipf-like
// frequency, sentences and paragraphs, lines of at most 76 columns ending in
// CR LF.
Bytes MagazineText(size_t size) {
  // The fixed seed fixes both the vocabulary and the text, and with them the packed_percent the
  // benchmarks report.
  Random random(58);
  static const char* const kOnsets[] = {"",  "b",  "c",  "cs", "d",  "f",  "g",  "gy", "h",  "j",  "k",  "l",
                                        "ly", "m",  "n",  "ny", "p",  "r",  "s",  "sz", "t",  "ty", "v",  "z",
                                        "zs", "br", "kr", "pr", "st", "sp", "tr", "fr"};
  static const char* const kVowels[] = {"a", "e", "i", "o", "u", "\xA0", "\x82", "\xA1", "\xA2", "\x94", "\xA3",
                                        "\x81", "a", "e", "e", "o", "a", "i"};
  static const char* const kCodas[] = {"", "", "", "n", "t", "k", "l", "r", "s", "sz", "g", "m", "z", "tt", "ll", "nk"};
  static const char* const kCommon[] = {"a",   "az",  "\x82s", "hogy", "nem", "is",  "egy",  "meg",  "de",
                                        "van", "csak", "m\x82g", "ez",   "mint", "el",  "ki",   "ha",   "m\xA0r",
                                        "the", "disk", "program", "GLIMMERPOST", "Amiga", "PC", "demo"};
  // The common words go in first, so they take the lowest ranks and the largest weights below;
  // generated words fill the list up to 4,000, and repeats are kept.
  std::vector<std::string> words(std::begin(kCommon), std::end(kCommon));
  while (words.size() < 4000) {
    std::string word;
    // One to three syllables, plus one more a quarter of the time, so 1 to 4 in all.
    const size_t syllables = 1 + random.Below(3) + (random.Below(4) == 0);
    for (size_t s = 0; s < syllables; ++s) {
      word += kOnsets[random.Below(std::size(kOnsets))];
      word += kVowels[random.Below(std::size(kVowels))];
      word += kCodas[random.Below(std::size(kCodas))];
    }
    if (random.Below(5) == 0) word += random.Below(2) ? "ban" : "nak";
    words.push_back(word);
  }
  std::vector<double> cumulative(words.size());
  double total = 0;
  // Rank r weighs 1/(r+2)^1.05 and cumulative holds the running sums: rank 0 adds about 0.48, rank
  // 1 about 0.32.
  for (size_t rank = 0; rank < words.size(); ++rank) cumulative[rank] = total += 1.0 / std::pow(rank + 2.0, 1.05);

  Bytes out;
  std::string line;
  auto endLine = [&] {
    out.insert(out.end(), line.begin(), line.end());
    out.push_back('\r');
    out.push_back('\n');
    line.clear();
  };
  while (out.size() < size) {
    const size_t sentences = 3 + random.Below(6);
    for (size_t s = 0; s < sentences; ++s) {
      const size_t count = 4 + random.Below(14);
      for (size_t w = 0; w < count; ++w) {
        // Because Unit stays below 1, pick stays below total, so lower_bound always lands on a
        // real rank: the first whose running sum reaches pick, chosen in proportion to its weight.
        const double pick = random.Unit() * total;
        std::string word = words[std::lower_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin()];
        // Only ASCII lowercase is capitalised; a word starting with an accented byte is left as it
        // is.
        if (w == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (w + 1 == count) {
          // '.' appears twice in the four choices, so it ends sentences twice as often as '!' or
          // '?'.
          word += ".!?."[random.Below(4)];
        } else if (random.Below(9) == 0) {
          word += ',';
        }
        // Wraps before a word that would push the line past 76 columns; a word on an empty line
        // always goes in, whatever its length.
        if (!line.empty() && line.size() + 1 + word.size() > 76) endLine();
        if (!line.empty()) line += ' ';
        line += word;
      }
    }
    // A paragraph ends with its last line and then an empty line.
    endLine();
    out.push_back('\r');
    out.push_back('\n');
  }
  // Trims to exactly `size` bytes, which may cut a line or a word.
  out.resize(size);
  return out;
}

// A picture-like block of pixels: gradient bands, flat rectangles, dithering
// noise.
Bytes PictureBytes(size_t width, size_t height) {
  Random random(8);
  Bytes out(width * height);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      // The base colour, 16 to 63, steps every 10 columns and every 24 rows, making diagonal
      // bands; one pixel in eight gets 0 to 2 added.
      uint8_t pixel = static_cast<uint8_t>(16 + ((x / 10 + y / 24) % 48));
      if (random.Below(8) == 0) pixel = static_cast<uint8_t>(pixel + random.Below(3));
      out[y * width + x] = pixel;
    }
  }
  // 120 flat rectangles, 8 to 207 wide and 8 to 127 high, clipped at the right and bottom edges.
  for (int r = 0; r < 120; ++r) {
    const size_t x0 = random.Below(width), y0 = random.Below(height);
    const size_t w = 8 + random.Below(200), h = 8 + random.Below(120);
    const uint8_t colour = static_cast<uint8_t>(random.Below(256));
    for (size_t y = y0; y < std::min(height, y0 + h); ++y) {
      std::fill(out.begin() + static_cast<ptrdiff_t>(y * width + x0),
                out.begin() + static_cast<ptrdiff_t>(y * width + std::min(width, x0 + w)), colour);
    }
  }
  return out;
}

// The same data raw, imploded and deflated, so both decoders are timed on the same output.
struct Corpus {
  Bytes raw;
  Bytes imploded;
  Bytes deflated;
};

Corpus MakeCorpus(Bytes raw, gp58::tools::ImplodeOptions options) {
  Corpus corpus;
  corpus.raw = std::move(raw);
  corpus.imploded = gp58::tools::Implode(corpus.raw, options);
  // compressBound is the worst case; compress2 overwrites size with the real length, and the
  // vector is then shrunk to it.
  uLongf size = compressBound(static_cast<uLong>(corpus.raw.size()));
  corpus.deflated.resize(size);
  if (compress2(corpus.deflated.data(), &size, corpus.raw.data(), static_cast<uLong>(corpus.raw.size()), 9) != Z_OK) {
    throw std::runtime_error("zlib compress2 failed");
  }
  corpus.deflated.resize(size);
  return corpus;
}

const Corpus& TextCorpus() {
  // 2 << 20 is 2 MiB; the static is built on first use, before the timing loop of the first
  // benchmark that calls it.
  static const Corpus corpus =
      MakeCorpus(MagazineText(2 << 20), {gp58::tools::LiteralCoding::Ascii, 4096});
  return corpus;
}

const Corpus& BinaryCorpus() {
  static const Corpus corpus = MakeCorpus(PictureBytes(1024, 1024), {gp58::tools::LiteralCoding::Plain, 4096});
  return corpus;
}

// Read position in the packed stream and write cursor into a preallocated output buffer.
struct Sink {
  const Bytes* stream;
  size_t offset;
  uint8_t* out;
};

uint16_t SinkRead(uint8_t* buffer, uint16_t wanted, void* context) {
  Sink& sink = *static_cast<Sink*>(context);
  // Returns 0 once the stream is used up, which explode takes as the end of input.
  const size_t count = std::min<size_t>(wanted, sink.stream->size() - sink.offset);
  std::memcpy(buffer, sink.stream->data() + sink.offset, count);
  sink.offset += count;
  return static_cast<uint16_t>(count);
}

void SinkWrite(const uint8_t* data, uint16_t count, void* context) {
  Sink& sink = *static_cast<Sink*>(context);
  // No bounds check: RunExplode sizes the buffer for this.
  std::memcpy(sink.out, data, count);
  sink.out += count;
}

void RunExplode(benchmark::State& state, const Corpus& corpus) {
  const gp58::archive::ExplodeWorkAreaPtr work = gp58::archive::NewExplodeWorkArea();
  // One chunk of slack beyond the raw size.
  Bytes out(corpus.raw.size() + gp58::archive::kExplodeChunkSize);
  for (auto _ : state) {
    // Rebuilt each iteration so every run reads from the stream's start and writes from the
    // buffer's start; the work area is reused, as explode.h allows.
    Sink sink{&corpus.imploded, 0, out.data()};
    if (gp58::archive::explode(SinkRead, SinkWrite, &sink, *work) != 0) state.SkipWithError("explode failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Checked once, on the last iteration's output, over raw.size() bytes only, so the slack is
  // ignored.
  if (std::memcmp(out.data(), corpus.raw.data(), corpus.raw.size()) != 0) state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.raw.size()));
  // Packed size as a percentage of the raw size.
  state.counters["packed_percent"] = 100.0 * corpus.imploded.size() / corpus.raw.size();
}

void RunInflate(benchmark::State& state, const Corpus& corpus) {
  Bytes out(corpus.raw.size());
  for (auto _ : state) {
    // Reset every iteration because uncompress overwrites it with the number of bytes produced.
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, corpus.deflated.data(), static_cast<uLong>(corpus.deflated.size())) != Z_OK) {
      state.SkipWithError("inflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != corpus.raw) state.SkipWithError("wrong output");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.raw.size()));
  state.counters["packed_percent"] = 100.0 * corpus.deflated.size() / corpus.raw.size();
}

void RunImplode(benchmark::State& state, const Bytes& raw, gp58::tools::ImplodeOptions options) {
  size_t packed = 0;
  for (auto _ : state) {
    const Bytes stream = gp58::tools::Implode(raw, options);
    // Only the last iteration's size is reported.
    packed = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
  state.counters["packed_percent"] = 100.0 * packed / raw.size();
}

void BM_ExplodeText(benchmark::State& state) { RunExplode(state, TextCorpus()); }
void BM_ExplodeText_Zlib(benchmark::State& state) { RunInflate(state, TextCorpus()); }
void BM_ExplodeBinary(benchmark::State& state) { RunExplode(state, BinaryCorpus()); }
void BM_ExplodeBinary_Zlib(benchmark::State& state) { RunInflate(state, BinaryCorpus()); }
void BM_ImplodeText(benchmark::State& state) {
  RunImplode(state, TextCorpus().raw, {gp58::tools::LiteralCoding::Ascii, 4096});
}
void BM_ImplodeBinary(benchmark::State& state) {
  RunImplode(state, BinaryCorpus().raw, {gp58::tools::LiteralCoding::Plain, 4096});
}

BENCHMARK(BM_ExplodeText);
BENCHMARK(BM_ExplodeText_Zlib);
BENCHMARK(BM_ExplodeBinary);
BENCHMARK(BM_ExplodeBinary_Zlib);
// The implode benchmarks report in milliseconds; the explode and inflate ones use the library's
// default unit.
BENCHMARK(BM_ImplodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImplodeBinary)->Unit(benchmark::kMillisecond);

}  // namespace
