// The demo issue from a fresh folder, the way a person meets it: the setup
// questions, the first module, modules switched and the music turned off and
// on in the menu from the contents page and from an article, an article and a
// picture saved, and the quit with the music fading out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "archive/explode.h"
#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "music/music_menu.h"
#include "platform/machine/machine.h"
#include "platform/machine/music_player.h"
#include "tests/support/session.h"
#include "tests/support/sound.h"
#include "tests/support/test_issue.h"
#include "tests/support/timed_script.h"

namespace gp58 {
namespace {

using testing::Bytes;
using testing::FrameLoudness;

constexpr size_t kSamplesPerFrame = size_t{platform::kSoundFramesPerDisplayFrame} * platform::kSoundChannels;

// The demo's first contents page: "Editorial" is row 9 of the left column;
// page 2 holds the picture "The machine itself" at row 15.
constexpr int kEditorialRow = 9;
constexpr int kPicturePage2Row = 15;

int RowY(int index) { return 96 + 16 * (index % 20) + 6; }
int ChoiceY(int choice) { return (6 + choice) * 16 + 8; }
constexpr int kChoiceX = 20 * 8 + 4;

size_t At(int frame) { return static_cast<size_t>(frame - 1); }

// The first `frames` display frames of a module file played from its start.
std::vector<int16_t> Reference(const Bytes& module, int frames) {
  platform::MusicPlayer player;
  std::vector<uint8_t> image(module.begin(), module.end());
  EXPECT_TRUE(player.Play(image, &image[0x30]));
  std::vector<int16_t> sound(kSamplesPerFrame * static_cast<size_t>(frames));
  player.Render(sound.data(), sound.size() / platform::kSoundChannels);
  // A module that began in silence would match any silence.
  EXPECT_TRUE(std::any_of(sound.begin(), sound.begin() + kSamplesPerFrame, [](int16_t s) { return s != 0; }));
  return sound;
}

// Whether the recording, from frame `frame` on, is `reference`.
bool PlaysFromStart(const std::vector<int16_t>& sound, int frame, const std::vector<int16_t>& reference) {
  const size_t from = At(frame) * kSamplesPerFrame;
  if (from + reference.size() > sound.size()) return false;
  return std::equal(reference.begin(), reference.end(), sound.begin() + static_cast<long>(from));
}

// The frame in [from, to) from which the recording is the module from its
// start; 0 when there is none.
int FindStart(const std::vector<int16_t>& sound, int from, int to, const std::vector<int16_t>& module) {
  for (int frame = from; frame < to; ++frame) {
    if (PlaysFromStart(sound, frame, module)) return frame;
  }
  return 0;
}

// The member at an archive offset of the issue file, unpacked.
Bytes Member(const Bytes& issueFile, uint32_t offset) {
  const size_t start = issue::Archive.archiveStart + size_t{offset};
  Bytes out;
  EXPECT_EQ(archive::ExplodeBytes(std::span<const uint8_t>(issueFile).subspan(start), out), 0);
  return out;
}

TEST(DemoSession, FromAFreshFolderToTheQuitWithMusicMenusAndSavedFiles) {
  testing::TimedScript script;
  script.Wait(2).Line("key i").Wait(5).Line("key 1");  // music: yes; the VESA adapter
  script.PastTheCover();
  script.Wait(30);
  // Contents page: the second module.
  script.Button(5);
  const int toSecond = script.Tap(kChoiceX, ChoiceY(music::kChoiceModule2));
  script.Wait(100);
  script.Button(5);
  script.Wait(10);
  // An article: music off, then the first module again.
  script.Tap(40, RowY(kEditorialRow));
  script.Move(600, 470).Wait(10).Snapshot("article");  // the pointer below the text
  script.Button(5);
  const int off = script.Tap(kChoiceX, ChoiceY(music::kChoiceMusicOff));
  script.Wait(100);
  const int toFirst = script.Tap(kChoiceX, ChoiceY(music::kChoiceModule1));
  script.Wait(60);
  script.Button(5);
  script.Wait(10).Snapshot("article-again");
  script.Button(3);
  script.Wait(10);
  // Save mode: the article, then the picture on page 2.
  script.Button(4);
  script.Wait(30);
  script.Tap(40, RowY(kEditorialRow));
  script.Wait(10);
  script.Button(2);
  script.Wait(10);
  script.Tap(40, RowY(kPicturePage2Row));
  script.Wait(10);
  script.Button(4);
  script.Wait(30);
  // Contents page 2: music off from the contents page, then quit in silence
  // would hear nothing; turn the second module on and quit with it.
  script.Button(5);
  const int offFromContents = script.Tap(kChoiceX, ChoiceY(music::kChoiceMusicOff));
  script.Wait(100);
  const int secondAgain = script.Tap(kChoiceX, ChoiceY(music::kChoiceModule2));
  script.Wait(60);
  script.Button(5);
  script.Wait(30);
  script.Button(6);

  testing::Session session;
  session.folder = std::make_unique<testing::TempDir>();
  const Bytes issueFile = testing::ReadFileBytes(GP58_DEMO_ISSUE);
  ASSERT_GT(issueFile.size(), 100000u);
  testing::WriteFileBytes(session.folder->path() / format::kProgramFile, issueFile);
  session.recordSound = true;
  testing::RunPrepared(session, script.text());

  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;
  EXPECT_EQ(session.machine->mode, platform::DisplayMode::Text80x25);
  const std::filesystem::path folder = session.folder->path();

  // The setup wrote the configuration (music on, VESA) and the modules.
  const Bytes config = testing::ReadFileBytes(folder / format::kConfigFile);
  ASSERT_EQ(config.size(), 9u);
  EXPECT_EQ(config[0], 1);
  EXPECT_EQ(config[2], 1);
  const Bytes file1 = testing::ReadFileBytes(folder / format::kModuleFile1);
  const Bytes file2 = testing::ReadFileBytes(folder / format::kModuleFile2);
  EXPECT_EQ(file1, Member(issueFile, issue::ResourceOffsetTable[issue::kModule1]));
  EXPECT_EQ(file2, Member(issueFile, issue::ResourceOffsetTable[issue::kModule2]));
  // Each module's first half second, played from its start.
  const std::vector<int16_t> module1 = Reference(file1, 30);
  const std::vector<int16_t> module2 = Reference(file2, 30);

  // The saved article and picture are their members byte for byte.
  ASSERT_EQ(issue::ContentsTable[kEditorialRow].RowKind, issue::kRowArticle);
  ASSERT_EQ(issue::ContentsTable[40 + kPicturePage2Row].RowKind, issue::kRowPicture);
  EXPECT_EQ(testing::ReadFileBytes(folder / "GP58TEXT.009"),
            Member(issueFile, issue::ContentsTable[kEditorialRow].MemberOffset));
  EXPECT_EQ(testing::ReadFileBytes(folder / "GP58G055.PCX"),
            Member(issueFile, issue::ContentsTable[40 + kPicturePage2Row].MemberOffset));

  // The article page came back after the menu.
  const platform::RgbImage article = session.Snapshot("article");
  const platform::RgbImage again = session.Snapshot("article-again");
  EXPECT_TRUE(std::equal(article.pixels.begin(), article.pixels.begin() + 640 * 416 * 3, again.pixels.begin()));

  // What was heard.
  const std::vector<int16_t>& sound = session.sound;
  const std::vector<double> loud = FrameLoudness(sound);
  // Nothing before the title pictures are over, then the first module.
  const int start = FindStart(sound, 420, toSecond, module1);
  EXPECT_GT(start, 420);
  EXPECT_TRUE(testing::SilentFrames(loud, 0, At(start)));
  // Each choice fades for 64 frames, then the chosen module starts at its beginning.
  for (const int choice : {toSecond, off, offFromContents}) {
    EXPECT_GT(loud.at(At(choice)), 0.0) << choice;
    EXPECT_EQ(loud.at(At(choice + 64)), 0.0) << choice;
  }
  EXPECT_TRUE(PlaysFromStart(sound, toSecond + 65, module2));
  EXPECT_TRUE(testing::SilentFrames(loud, At(off + 64), At(toFirst) + 1));
  EXPECT_TRUE(PlaysFromStart(sound, toFirst + 1, module1));
  EXPECT_TRUE(testing::SilentFrames(loud, At(offFromContents + 64), At(secondAgain) + 1));
  EXPECT_TRUE(PlaysFromStart(sound, secondAgain + 1, module2));
  // The quit: the music plays through the screen's fade, then fades to silence.
  EXPECT_GT(loud.at(loud.size() - 70), 0.0);
  EXPECT_EQ(loud.back(), 0.0);
  EXPECT_EQ(session.TraceCount("kit.fadeout"), 4);
}

}  // namespace
}  // namespace gp58
