// PCX decoding throughput: the picture viewer's linear decoding of a full
// 640 x 480 picture as the pack command writes it, and the header-honouring
// reader used by the export.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tools/codec/pcx.h"

namespace {

using gp58::tools::IndexedImage;

// A picture with what the issue's pictures hold: flat areas (long runs),
// gradients (short runs) and dithered noise (literals and runs of one for
// colours of 0xC0 and up).
std::vector<uint8_t> IssueLikePicture() {
  IndexedImage image = gp58::tools::MakeIndexedImage(640, 480);
  std::mt19937 random(58);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint8_t v;
      if (y < 160) {
        v = static_cast<uint8_t>(y / 10);
      } else if (y < 320) {
        v = static_cast<uint8_t>(x / 3 + y);
      } else {
        v = static_cast<uint8_t>(random());
      }
      image.at(x, y) = v;
    }
  }
  for (size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = static_cast<uint8_t>(i);
  return gp58::tools::WritePcx(image);
}

void BM_PcxLinearDecode640x480(benchmark::State& state) {
  const std::vector<uint8_t> pcx = IssueLikePicture();
  size_t decoded = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> screen = gp58::tools::DecodePcxLinear(pcx);
    decoded = screen.size();
    benchmark::DoNotOptimize(screen.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(decoded));
  state.counters["member_bytes"] = static_cast<double>(pcx.size());
}
BENCHMARK(BM_PcxLinearDecode640x480);

void BM_PcxRead640x480(benchmark::State& state) {
  const std::vector<uint8_t> pcx = IssueLikePicture();
  for (auto _ : state) {
    const IndexedImage image = gp58::tools::ReadPcx(pcx);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_PcxRead640x480);

}  // namespace
