// The music kit: a module image in conventional memory played through
// libopenmpt, the fade that lowers the image's global-volume byte once a
// frame, and the sound the headless front end renders and writes to WAV.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/dos.h"
#include "platform/headless/frontend.h"
#include "platform/headless/wav.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/music_kit.h"
#include "platform/machine/music_player.h"
#include "tests/support/sound.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::FrameLoudness;

// A machine whose headless front end records every frame's sound, with a
// module loaded into a DOS block the way the program loads it.
struct KitRig {
  // Front end built from an empty script with "." as its folder, whose sink appends each frame's
  // samples to sound. The program's DOS block is shrunk to kProgramParagraphs so the module's
  // block can be allocated after it, and then the module is copied into it. active is declared
  // last, so these DOS calls in the body already run on this machine.
  explicit KitRig(const testing::Bytes& module, platform::MachineConfig config = {})
      : machine(config), frontEnd(*headless::Script::Parse(""), "."), active(machine) {
    frontEnd.SetSoundSink([this](std::span<const int16_t> s) { sound.insert(sound.end(), s.begin(), s.end()); });
    machine.AttachFrontEnd(&frontEnd);
    dos::ResizeMemory(dos::ProgramSegmentPrefix(), static_cast<uint16_t>(format::kProgramParagraphs));
    block = dos::AllocateMemory(static_cast<uint16_t>(format::ModuleParagraphs(module.size()))).value;
    std::copy(module.begin(), module.end(), Image());
  }
  // Paragraph to linear address: block × 16, widened to size_t first, so block 0x1234 starts at
  // offset 0x12340.
  uint8_t* Image() { return machine.state().conventionalMemory.data() + size_t{block} * 16; }
  void Frames(int n) {
    // Each AdvanceFrame renders one frame of sound into the sink.
    for (int i = 0; i < n; ++i) machine.AdvanceFrame();
  }

  platform::Machine machine;
  headless::HeadlessFrontEnd frontEnd;
  platform::ActiveMachine active;
  std::vector<int16_t> sound;
  uint16_t block = 0;
};

const testing::Bytes& TestModule() {
  // Built once as a function-local static and shared by every test that asks for it.
  static const testing::Bytes module = testing::MakeModule("kit test", 2000, 1);
  return module;
}

// Averages v over [from, to); to must be greater than from, or the division is by zero.
double Mean(const std::vector<double>& v, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += v[i];
  return sum / static_cast<double>(to - from);
}

TEST(MusicKit, InitAnswersWhetherTheMachineHasASoundCard) {
  {
    platform::Machine machine;
    platform::ActiveMachine active(machine);
    EXPECT_EQ(musickit::Init(), 0);
  }
  platform::MachineConfig silent;
  silent.soundDevice = false;
  platform::Machine machine(silent);
  platform::ActiveMachine active(machine);
  EXPECT_EQ(musickit::Init(), 0xFFFF);
}

TEST(MusicKit, HeadlessRendersOneSixtiethOfASecondPerFrameAndSilenceBeforePlay) {
  KitRig rig(TestModule());
  rig.Frames(10);
  // 48,000 Hz / 60 frames = 800 sample frames per frame, times two channels = 1600 samples, so 10
  // frames are 16,000 samples.
  ASSERT_EQ(rig.sound.size(), 10u * 800 * 2);
  EXPECT_TRUE(testing::SilentFrames(FrameLoudness(rig.sound), 0, 10));

  musickit::Init();
  musickit::Play(rig.block);
  rig.Frames(10);
  const std::vector<double> loud = FrameLoudness(rig.sound);
  ASSERT_EQ(loud.size(), 20u);
  // After Play, every frame from 10 on is well above silence.
  for (size_t f = 10; f < 20; ++f) EXPECT_GT(loud[f], 1000.0) << f;
}

TEST(MusicKit, PlaysItsOwnCopyOfTheImageAndFollowsTheGlobalVolumeByte) {
  KitRig full(TestModule());
  KitRig half(TestModule());
  for (KitRig* rig : {&full, &half}) {
    // Init and Play act on whichever machine is current, so each rig is made current in turn.
    platform::ActiveMachine active(rig->machine);
    musickit::Init();
    musickit::Play(rig->block);
  }
  // Once it plays, the image may change under the player: only the volume
  // byte is read again.
  std::memset(half.Image(), 0, 0x30);
  // Zeroes everything except the byte at offset 0x30.
  std::memset(half.Image() + 0x31, 0, TestModule().size() - 0x31);
  full.Frames(20);
  half.Frames(10);
  half.Image()[musickit::kGlobalVolumeOffset] = 32;
  half.Frames(10);

  const std::vector<double> a = FrameLoudness(full.sound);
  const std::vector<double> b = FrameLoudness(half.sound);
  ASSERT_EQ(a.size(), 20u);
  ASSERT_EQ(b.size(), 20u);
  // The first ten frames match sample for sample (10 × 1600), so wiping the image did not touch
  // the player's copy.
  EXPECT_TRUE(std::equal(full.sound.begin(), full.sound.begin() + 10 * 1600, half.sound.begin()));
  // Half the global volume is half the amplitude.
  const double ratio = Mean(b, 11, 20) / Mean(a, 11, 20);
  EXPECT_NEAR(ratio, 0.5, 0.03);
}

TEST(MusicKit, FadeOutTakesSixtyFourFramesToSilenceAndDeinitStops) {
  KitRig rig(TestModule());
  musickit::Init();
  musickit::Play(rig.block);
  rig.Frames(10);
  const uint64_t before = rig.machine.frame();
  // FadeOut advances the machine itself, 64 frames, and leaves the volume byte at 0.
  musickit::FadeOut(rig.block);
  EXPECT_EQ(rig.machine.frame() - before, 64u);
  EXPECT_EQ(rig.Image()[musickit::kGlobalVolumeOffset], 0);
  musickit::Deinit();
  rig.Frames(10);

  const std::vector<double> loud = FrameLoudness(rig.sound);
  ASSERT_EQ(loud.size(), 10u + 64 + 10);
  // The reference level is the mean of frames 2 to 9; frames 0 and 1 are left out.
  const double level = Mean(loud, 2, 10);
  ASSERT_GT(level, 1000.0);
  // Fade frame k plays at volume 63 - k of 64: the loudness falls in step.
  for (size_t k = 0; k < 64; ++k) {
    // For example, fade frame 31 should be level × 32 / 64, half the reference.
    const double expected = level * static_cast<double>(63 - k) / 64.0;
    EXPECT_NEAR(loud[10 + k], expected, 0.08 * level) << "fade frame " << k;
    if (k > 0) {
      // Loudness must not rise from one fade frame to the next by more than 2% of the level.
      EXPECT_LE(loud[10 + k], loud[10 + k - 1] + 0.02 * level) << "fade frame " << k;
    }
  }
  // The last step renders at volume 0, before the fade returns.
  EXPECT_EQ(loud[10 + 63], 0.0);
  EXPECT_TRUE(testing::SilentFrames(loud, 10 + 63, loud.size()));
  // After Deinit the player no longer plays, and the ten frames after it are silent.
  EXPECT_FALSE(rig.machine.musicPlayer()->playing());
}

TEST(MusicKit, ImagesThePlayerCannotPlayAreRefusedAndStaySilent) {
  testing::Bytes garbage(3000, 0x5A);
  KitRig rig(garbage);
  // An image filled with 0x5A is refused, as is segment 0x1234 where nothing was allocated.
  EXPECT_FALSE(musickit::CanPlay(rig.block));
  EXPECT_FALSE(musickit::CanPlay(0x1234));  // no block there
  musickit::Play(rig.block);
  rig.Frames(5);
  EXPECT_TRUE(testing::SilentFrames(FrameLoudness(rig.sound), 0, 5));

  KitRig good(TestModule());
  EXPECT_TRUE(musickit::CanPlay(good.block));
}

// A second thread calls Render in a loop while the test thread fades and deinitialises; once two
// chunks have been rendered after Deinit, the last one must be silence.
TEST(MusicKit, ASoundThreadRendersWhileTheProgramFades) {
  KitRig rig(TestModule());
  musickit::Init();
  musickit::Play(rig.block);
  std::shared_ptr<platform::MusicPlayer> player = rig.machine.musicPlayer();
  std::atomic<bool> stop{false};
  std::atomic<int> chunks{0};
  std::vector<int16_t> last(512 * 2);
  std::thread device([&] {
    std::vector<int16_t> buffer(512 * 2);
    while (!stop.load()) {
      player->Render(buffer.data(), 512);
      // last is written only by the device thread and read only after join.
      last = buffer;
      chunks.fetch_add(1);
    }
  });
  while (chunks.load() < 3) std::this_thread::yield();
  musickit::FadeOut(rig.block);
  musickit::Deinit();
  const int after = chunks.load();
  while (chunks.load() < after + 2) std::this_thread::yield();
  stop.store(true);
  device.join();
  EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](int16_t s) { return s == 0; }));
}

// The shared_ptr keeps the player alive after its machine is gone; it then reports not playing,
// and Render overwrites a buffer prefilled with 1s with silence.
TEST(MusicKit, ThePlayerOutlivesItsMachineInSilence) {
  std::shared_ptr<platform::MusicPlayer> player;
  {
    KitRig rig(TestModule());
    musickit::Play(rig.block);
    player = rig.machine.musicPlayer();
    EXPECT_TRUE(player->playing());
  }
  EXPECT_FALSE(player->playing());
  std::vector<int16_t> buffer(256 * 2, 1);
  player->Render(buffer.data(), 256);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t s) { return s == 0; }));
}

TEST(Wav, WritesSixteenBitStereoAt48kHzWithTheSizesFilledIn) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "out.wav";
  std::vector<int16_t> samples;
  // 4800 ramp samples plus the two extremes make 4802 samples, or 2401 stereo frames.
  for (int i = 0; i < 1600 * 3; ++i) samples.push_back(static_cast<int16_t>(i * 37 - 30000));
  samples.push_back(-32768);
  samples.push_back(32767);
  {
    std::unique_ptr<headless::WavWriter> wav = headless::WavWriter::Create(file);
    ASSERT_TRUE(wav);
    wav->Append(std::span<const int16_t>(samples).first(1600));
    wav->Append(std::span<const int16_t>(samples).subspan(1600));
    EXPECT_EQ(wav->frames(), samples.size() / 2);
    ASSERT_TRUE(wav->Finish());
  }
  const testing::Bytes bytes = testing::ReadFileBytes(file);
  // A 44-byte header, then 2 bytes per sample: 44 + 9604.
  ASSERT_EQ(bytes.size(), 44 + samples.size() * 2);
  const testing::Bytes header(bytes.begin(), bytes.begin() + 44);
  // data is 9604 = 0x2584 bytes, and the RIFF size is 36 + 9604 = 9640; both fit in two bytes, so
  // the upper bytes of each size field are 0.
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  const testing::Bytes expected = {
      'R', 'I', 'F', 'F', static_cast<uint8_t>((36 + data) & 0xFF), static_cast<uint8_t>((36 + data) >> 8), 0, 0,
      'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,  // PCM, stereo
      0x80, 0xBB, 0, 0,                                                   // 48,000 Hz
      0x00, 0xEE, 0x02, 0,                                                // 192,000 bytes a second
      4, 0, 16, 0, 'd', 'a', 't', 'a', static_cast<uint8_t>(data & 0xFF), static_cast<uint8_t>(data >> 8), 0, 0};
  EXPECT_EQ(header, expected);

  std::string error;
  const std::optional<headless::WavSound> sound = headless::ReadWav(file, &error);
  ASSERT_TRUE(sound) << error;
  EXPECT_EQ(sound->samples, samples);

  // A path whose folder does not exist is refused, and the error names the path.
  EXPECT_FALSE(headless::WavWriter::Create(dir / "no-such-folder" / "x.wav", &error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos);
}

// The sound file appears whole at Finish, through a temporary file of its
// own: what stood at the name before stays until then, an unfinished writer
// leaves it, and a name held by anything but a regular file is refused.
TEST(Wav, WrittenUnderATemporaryNameAndRenamedIntoPlace) {
  testing::TempDir dir;
  const std::filesystem::path file = dir / "out.wav";
  testing::WriteFileBytes(file, testing::Bytes{'o', 'l', 'd'});
  const std::vector<int16_t> samples(1600, 1000);
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    std::unique_ptr<headless::WavWriter> unfinished = headless::WavWriter::Create(file);
    ASSERT_TRUE(unfinished);
    unfinished->Append(samples);
    // An unfinished writer has added one hidden temporary next to the old file, which is still
    // unchanged.
    EXPECT_EQ(listing().size(), 2u);  // the old file and the hidden one
    EXPECT_EQ(testing::ReadFileBytes(file), (testing::Bytes{'o', 'l', 'd'}));
  }
  // Destroying it without Finish removes the temporary and leaves the old file as it was.
  EXPECT_EQ(listing(), std::vector<std::string>{"out.wav"});
  EXPECT_EQ(testing::ReadFileBytes(file), (testing::Bytes{'o', 'l', 'd'}));
  {
    std::unique_ptr<headless::WavWriter> wav = headless::WavWriter::Create(file);
    ASSERT_TRUE(wav);
    wav->Append(samples);
    ASSERT_TRUE(wav->Finish());
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"out.wav"});
  // Finish renamed the new file over the old one, so only out.wav remains, holding the full WAV.
  EXPECT_EQ(testing::ReadFileBytes(file).size(), 44u + samples.size() * 2);

  std::ofstream(dir / "target") << "linked to";
  std::filesystem::create_symlink(dir / "target", dir / "link.wav");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.wav");
  std::filesystem::create_directory(dir / "folder.wav");
  // A symlink to a file, a dangling symlink and a directory are all refused at Create.
  for (const char* name : {"link.wav", "dangling.wav", "folder.wav"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(headless::WavWriter::Create(dir / name, &error));
    EXPECT_NE(error.find("exists and is not a regular file"), std::string::npos) << error;
  }
  // The refusals left the link target unchanged, created nothing at the dangling link's target and
  // put nothing into the directory.
  EXPECT_EQ(testing::ReadFileBytes(dir / "target"), (testing::Bytes{'l', 'i', 'n', 'k', 'e', 'd', ' ', 't', 'o'}));
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.wav"));
}

}  // namespace
}  // namespace gp58
