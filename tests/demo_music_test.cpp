/*
 * Checks the two demo music modules, each test running once per DemoCase listed in
 * INSTANTIATE_TEST_SUITE_P. Both module files are built once per suite into the shared files_ and
 * picked by the case's index, which also picks the matching entry in kDemoModuleCredits. The tests
 * check that generation is repeatable and that the file parses back to its model. They check the
 * header, that every pattern cell is playable, and that libopenmpt loads, renders and loops the
 * song as required. A separate test checks that the credits fit the music menu.
 */
#include "tools/demo/demo_music.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace gp58::tools {
namespace {

// Output rate for every render; one minute of interleaved stereo at this rate is 2 * 44100 * 60 =
// 5,292,000 floats.
constexpr int kRate = 44100;

// file and model produce the same module as bytes and as a parsed structure; index must agree with
// the order of files_ and of kDemoModuleCredits.
struct DemoCase {
  const char* label;
  size_t index;  // into kDemoModuleCredits
  std::vector<uint8_t> (*file)();
  S3mModule (*model)();
};

class DemoModule : public ::testing::TestWithParam<DemoCase> {
 protected:
  static void SetUpTestSuite() {
    // Built once rather than per test; the order here must match the DemoCase indexes 0 and 1.
    files_ = new std::vector<std::vector<uint8_t>>{DemoModule1(), DemoModule2()};
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, because files_ is null outside them.
  const std::vector<uint8_t>& File() const { return (*files_)[GetParam().index]; }

  // The whole song until it first loops, interleaved stereo.
  static std::vector<float> RenderSong(openmpt::module& module) {
    std::vector<float> audio;
    std::vector<float> buffer(2 * 4096);
    // Each call returns how many stereo frames it rendered, and 0 ends the loop once the song
    // stops. A frame is two floats, so only the first 2 * frames values of the buffer are copied.
    while (const size_t frames = module.read_interleaved_stereo(kRate, 4096, buffer.data())) {
      audio.insert(audio.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(2 * frames));
    }
    return audio;
  }

  static std::vector<std::vector<uint8_t>>* files_;
};

std::vector<std::vector<uint8_t>>* DemoModule::files_ = nullptr;

TEST_P(DemoModule, IsItsModelWrittenOutTheSameOnEveryRun) {
  const S3mModule model = GetParam().model();
  // Compares the cached bytes with a fresh write of the model and a fresh generator call, so both
  // paths must give the same bytes.
  EXPECT_EQ(File(), WriteS3m(model));
  EXPECT_EQ(File(), GetParam().file());
  EXPECT_EQ(ParseS3m(File()), model);
}

TEST_P(DemoModule, HeaderCarriesFullGlobalVolumeAndTheTitle) {
  const std::vector<uint8_t>& file = File();
  ASSERT_GT(file.size(), 0x60u);
  EXPECT_EQ(std::string(file.begin() + 0x2C, file.begin() + 0x30), "SCRM");
  EXPECT_EQ(file[0x1D], 0x10);
  EXPECT_EQ(file[kS3mGlobalVolumeOffset], 64);
  EXPECT_LT(file.size(), 250'000u);  // loaded whole into conventional memory
  EXPECT_EQ(ParseS3m(file).name, kDemoModuleCredits[GetParam().index].title);
}

// Every cell names something that exists and that Scream Tracker can play:
// notes C-1..B-7, volumes up to 64, effects of its own, instruments that are
// 8-bit samples, channels that are switched on. Nothing is left unused.
TEST_P(DemoModule, PatternsUseOnlyPlayableNotesInstrumentsAndChannels) {
  const S3mModule module = ParseS3m(File());
  // Effect numbers are 1-based letters: effect 1 is 'A', effect 4 is 'D'.
  const std::string kST3Effects = "ABCDEFGHIJKLOQRSTUV";
  const std::string kRecallingEffects = "DEFGHIJKLOQRSU";  // a zero parameter repeats the last one
  std::set<size_t> usedInstruments;
  for (size_t p = 0; p < module.patterns.size(); ++p) {
    for (int row = 0; row < kS3mRows; ++row) {
      for (int channel = 0; channel < kS3mChannels; ++channel) {
        const S3mCell& cell = module.patterns[p].At(row, channel);
        SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(row) + " channel " +
                     std::to_string(channel));
        if (cell.IsEmpty()) continue;
        // An ASSERT here ends the whole test at the first non-empty cell on a channel whose
        // setting is 16 or more.
        ASSERT_LT(module.channels[static_cast<size_t>(channel)].setting, 16);
        if (cell.note != kS3mNoNote && cell.note != kS3mNoteCut) {
          // The high nibble is the octave and the low nibble the semitone; for example 0x4B is
          // octave 4, semitone 11, which is B-4.
          EXPECT_GE(cell.note >> 4, 1);
          EXPECT_LE(cell.note >> 4, 7);
          EXPECT_LE(cell.note & 0x0F, 11);
        }
        if (cell.instrument != 0) {
          // Instrument numbers are 1-based, so a value equal to the count names the last
          // instrument.
          ASSERT_LE(cell.instrument, module.instruments.size());
          usedInstruments.insert(cell.instrument);
        }
        if (cell.HasVolume()) {
          EXPECT_LE(cell.volume, 64);
        }
        if (cell.HasEffect()) {
          ASSERT_GE(cell.effect, 1);
          ASSERT_LE(cell.effect, 26);
          EXPECT_NE(kST3Effects.find(static_cast<char>('A' + cell.effect - 1)), std::string::npos);
          if (kRecallingEffects.find(static_cast<char>('A' + cell.effect - 1)) != std::string::npos) {
            EXPECT_NE(cell.param, 0) << "would repeat whatever parameter came before";
          }
        }
      }
    }
  }
  // With the bound check above, equal counts mean every instrument is used by some cell.
  EXPECT_EQ(usedInstruments.size(), module.instruments.size());
  std::set<uint8_t> usedPatterns(module.orders.begin(), module.orders.end());
  // The end marker is not a pattern, so it is dropped before counting distinct patterns in the
  // order list.
  usedPatterns.erase(kS3mOrderEnd);
  EXPECT_EQ(usedPatterns.size(), module.patterns.size());
  for (const S3mInstrument& instrument : module.instruments) {
    SCOPED_TRACE(instrument.name);
    EXPECT_EQ(instrument.type, S3mInstrumentType::kSample);
    EXPECT_FALSE(instrument.sixteenBit);
    EXPECT_FALSE(instrument.data.empty());
    EXPECT_GE(instrument.c2Speed, 8000u);
    EXPECT_LE(instrument.c2Speed, 44100u);
    // Finds the sample with the largest magnitude, ignoring its sign.
    const auto peak = std::max_element(instrument.data.begin(), instrument.data.end(),
                                       [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    EXPECT_GT(std::abs(*peak), 100) << "samples use the 8-bit range";
  }
}

TEST_P(DemoModule, LoadsInLibopenmptAndLastsOverAMinute) {
  openmpt::module module(File());
  EXPECT_EQ(module.get_metadata("type"), "s3m");
  EXPECT_EQ(module.get_metadata("warnings"), "");
  EXPECT_EQ(module.get_metadata("title"), kDemoModuleCredits[GetParam().index].title);
  EXPECT_GE(module.get_duration_seconds(), 60.0);
  EXPECT_LE(module.get_duration_seconds(), 180.0);
}

TEST_P(DemoModule, SoundsThroughoutWithoutClipping) {
  openmpt::module module(File());
  const std::vector<float> audio = RenderSong(module);
  ASSERT_GE(audio.size(), size_t{2} * kRate * 60);
  double sum = 0;
  size_t clipped = 0;
  for (const float x : audio) {
    sum += static_cast<double>(x) * x;
    if (std::abs(x) >= 0.999f) ++clipped;
  }
  // The RMS level over the whole song must exceed 0.05, and fewer than one sample in a thousand
  // may reach full scale.
  EXPECT_GT(std::sqrt(sum / static_cast<double>(audio.size())), 0.05);
  EXPECT_LT(clipped, audio.size() / 1000);
  // No stretch of two seconds is silent.
  const size_t window = size_t{2} * kRate * 2;
  // A trailing part shorter than a window is not checked; start / 2 / kRate turns a float index
  // into seconds.
  for (size_t start = 0; start + window <= audio.size(); start += window) {
    float peak = 0;
    for (size_t i = start; i < start + window; ++i) peak = std::max(peak, std::abs(audio[i]));
    EXPECT_GT(peak, 0.05f) << "at " << start / 2 / kRate << " s";
  }
}

// The last pattern in the order list ends with a jump (Bxx); the player goes
// on from that order once the song is over.
TEST_P(DemoModule, LoopsBackWhereTheLastPatternJumps) {
  const S3mModule model = ParseS3m(File());
  // Searching from the end skips trailing markers and finds the last order that names a real
  // pattern.
  const auto lastOrder = std::find_if(model.orders.rbegin(), model.orders.rend(),
                                      [](uint8_t order) { return order < kS3mOrderSkip; });
  ASSERT_NE(lastOrder, model.orders.rend());
  const S3mPattern& last = model.patterns.at(*lastOrder);
  int target = -1;
  for (int channel = 0; channel < kS3mChannels; ++channel) {
    const S3mCell& cell = last.At(kS3mRows - 1, channel);
    // If several channels on the last row jump, the rightmost one decides the target.
    if (cell.effect == S3mEffect('B')) target = cell.param;
  }
  ASSERT_GE(target, 0) << "no jump at the end";
  // rend() - lastOrder - 1 is the forward index of that order. For orders {0, 1, 2, end}, it gives
  // 2, so the jump must go to order 0 or 1.
  ASSERT_LT(target, model.orders.rend() - lastOrder - 1) << "the jump must lead back";

  openmpt::module module(File());
  const double duration = module.get_duration_seconds();
  // One repeat lets playback continue past the first end. Reading until 2 s beyond the song's
  // length must keep producing frames, and it leaves the player inside the looped section.
  module.set_repeat_count(1);
  std::vector<float> buffer(2 * 4096);
  while (module.get_position_seconds() < duration + 2.0) {
    ASSERT_GT(module.read_interleaved_stereo(kRate, 4096, buffer.data()), 0u) << "stopped instead of looping";
  }
  EXPECT_EQ(module.get_current_order(), target);
}

INSTANTIATE_TEST_SUITE_P(Modules, DemoModule,
                         ::testing::Values(DemoCase{"Module1", 0, DemoModule1, DemoSong1},
                                           DemoCase{"Module2", 1, DemoModule2, DemoSong2}),
                         [](const ::testing::TestParamInfo<DemoCase>& info) { return std::string(info.param.label); });

TEST(DemoModuleCredits, FitTheMusicMenuLines) {
  // Any duplicate title collapses in this set, which makes the size check at the end fail.
  std::set<std::string_view> titles;
  for (const DemoModuleCredit& credit : kDemoModuleCredits) {
    SCOPED_TRACE(std::string(credit.title));
    EXPECT_FALSE(credit.title.empty());
    EXPECT_FALSE(credit.composer.empty());
    // The field holds 21, but a title that fills it runs into the "from" after it.
    EXPECT_LE(credit.title.size(), 20u);
    EXPECT_LE(credit.composer.size(), 23u);
    for (const std::string_view text : {credit.title, credit.composer}) {
      for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not printable ASCII: " << int{c};
    }
    titles.insert(credit.title);
  }
  EXPECT_EQ(titles.size(), kDemoModuleCredits.size());
}

}  // namespace
}  // namespace gp58::tools
