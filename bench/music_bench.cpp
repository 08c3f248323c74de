// The music kit's cost: rendering 10 seconds of each demo module (48,000 Hz
// stereo, 16 bits) through the kit's player, one display frame of sound at a
// time as the headless front end asks for it. The goal is under 100 ms of CPU
// for 10 s of sound (1% of one core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "format/dos_memory.h"
#include "platform/machine/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/music_kit.h"
#include "platform/machine/music_player.h"
#include "tools/demo/demo_music.h"

namespace {

constexpr int kSecondsPerIteration = 10;

void RenderTenSeconds(benchmark::State& state, const std::vector<uint8_t>& module) {
  gp58::platform::Machine machine;
  gp58::platform::ActiveMachine active(machine);
  gp58::dos::ResizeMemory(gp58::dos::ProgramSegmentPrefix(),
                          static_cast<uint16_t>(gp58::format::kProgramParagraphs));
  const uint16_t block =
      gp58::dos::AllocateMemory(static_cast<uint16_t>(gp58::format::ModuleParagraphs(module.size()))).value;
  std::copy(module.begin(), module.end(), machine.state().conventionalMemory.begin() + size_t{block} * 16);
  gp58::musickit::Init();
  gp58::musickit::Play(block);
  const auto player = machine.musicPlayer();
  constexpr int kFrames = gp58::platform::kSoundFramesPerDisplayFrame;
  std::vector<int16_t> sound(size_t{kFrames} * gp58::platform::kSoundChannels);
  for (auto _ : state) {
    for (int frame = 0; frame < 60 * kSecondsPerIteration; ++frame) {
      player->Render(sound.data(), kFrames);
      benchmark::DoNotOptimize(sound.data());
    }
  }
  gp58::musickit::Deinit();
  state.counters["sound_seconds"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSecondsPerIteration);
}

void BM_MusicKitRenderTenSecondsDemoModule1(benchmark::State& state) {
  static const std::vector<uint8_t> module = gp58::tools::DemoModule1();
  RenderTenSeconds(state, module);
}
BENCHMARK(BM_MusicKitRenderTenSecondsDemoModule1)->Unit(benchmark::kMillisecond);

void BM_MusicKitRenderTenSecondsDemoModule2(benchmark::State& state) {
  static const std::vector<uint8_t> module = gp58::tools::DemoModule2();
  RenderTenSeconds(state, module);
}
BENCHMARK(BM_MusicKitRenderTenSecondsDemoModule2)->Unit(benchmark::kMillisecond);

}  // namespace
