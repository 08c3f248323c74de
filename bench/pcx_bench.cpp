// PCX decoding throughput for a full 640 x 480 picture as the pack command
// writes it: the picture viewer itself, fed the member in explode-sized chunks
// and drawing through the banked screen of an emulated machine; the linear
// decoding the tools model it with; and the header-honouring reader used by
// the export.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "archive/archive.h"
#include "archive/explode.h"
#include "display/screen.h"
#include "platform/machine/machine.h"
#include "platform/machine/svga_kit.h"
#include "tools/codec/pcx.h"
#include "viewer/picture_viewer.h"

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

// The picture viewer's decoding as a picture member is shown: explode hands
// over 4,096-byte chunks (the last one shorter) and each is decoded onto the
// screen in the 640 x 480 mode, bank by bank.
void BM_PcxViewerChunks640x480(benchmark::State& state) {
  using namespace gp58;
  const std::vector<uint8_t> pcx = IssueLikePicture();
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  archive::ResetArchiveState();
  display::ResetScreenState();
  kit::SetVideoMode(2);
  size_t decoded = 0;
  for (auto _ : state) {
    viewer::ResetViewerState();
    for (size_t at = 0; at < pcx.size(); at += archive::kExplodeChunkSize) {
      const size_t n = std::min<size_t>(archive::kExplodeChunkSize, pcx.size() - at);
      viewer::PcxChunk(pcx.data() + at, static_cast<uint16_t>(n), nullptr);
    }
    decoded = size_t{viewer::Decoder.WriteBank} * 0x10000u + viewer::Decoder.WriteOffset;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(decoded));
  state.counters["screen_bytes"] = static_cast<double>(decoded);
}
BENCHMARK(BM_PcxViewerChunks640x480);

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
