// Whole runs of the reader with music, heard through the headless front end's
// sound (1/60 s per frame): the first module after the title pictures, the
// fade on quitting, the music menu from the contents page and from an
// article, and the failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "platform/headless/wav.h"
#include "platform/machine/machine.h"
#include "tests/support/session.h"
#include "tests/support/sound.h"
#include "tests/support/test_issue.h"
#include "tests/support/timed_script.h"

namespace gp58 {
namespace {

using testing::CellShowsGlyph;
using testing::FrameLoudness;
using testing::FrameSignChanges;
using testing::ShownColour;
using Script = testing::TimedScript;

// The three choice lines of the menu, in their left half (text column 20).
int ChoiceY(int textRow) { return textRow * 16 + 8; }
constexpr int kChoiceX = 20 * 8 + 4;
constexpr int kOffRow = 15, kFirstRow = 16, kSecondRow = 17;

// The sound of frame n (1-based, as the script counts) is entry n - 1.
size_t At(int frame) { return static_cast<size_t>(frame - 1); }

// Module 1 plays notes of 130 to 261 Hz, module 2 of 523 to 1,109 Hz: the
// sign changes of a frame tell them apart.
testing::TestIssueContent MusicContent() {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  // Module 1 is exactly two 32 KB pieces long.
  content.modules = {testing::MakeModule("Low tune", 65'536, 2), testing::MakeModule("High tune", 3000, 3)};
  return content;
}
bool LowPitch(const std::vector<int16_t>& sound, int frame) {
  const int changes = FrameSignChanges(sound, At(frame));
  return changes >= 3 && changes <= 10;
}
bool HighPitch(const std::vector<int16_t>& sound, int frame) { return FrameSignChanges(sound, At(frame)) >= 16; }

// The mean loudness of frames [from, to) as the script counts them.
double Level(const std::vector<double>& loud, int from, int to) {
  double sum = 0;
  for (int f = from; f < to; ++f) sum += loud.at(At(f));
  return sum / (to - from);
}

// Whether two snapshots agree on every pixel of the rows above `y`.
bool SameAbove(const platform::RgbImage& a, const platform::RgbImage& b, int y) {
  if (a.width != b.width || a.height < y || b.height < y) return false;
  const size_t bytes = static_cast<size_t>(a.width) * y * 3;
  return std::equal(a.pixels.begin(), a.pixels.begin() + static_cast<long>(bytes), b.pixels.begin());
}

// A fade that starts at frame `at` (the choice or the quit): 64 frames
// falling in step with the global volume, the last of them silent.
void ExpectFade(const std::vector<double>& loud, int at, const char* what) {
  const double level = Level(loud, at - 8, at);
  ASSERT_GT(level, 1000.0) << what;
  EXPECT_GT(loud.at(At(at + 1)), 0.85 * level) << what;
  EXPECT_NEAR(loud.at(At(at + 32)), level * 31.0 / 64.0, 0.1 * level) << what;
  EXPECT_LT(loud.at(At(at + 60)), 0.1 * level) << what;
  EXPECT_EQ(loud.at(At(at + 64)), 0.0) << what;
}

TEST(MusicSession, TheFirstModuleStartsAfterTheTitlesAndQuittingFadesItBeforeTextMode) {
  const testing::TestIssueContent content = MusicContent();
  Script script;
  const int cover = script.PastTheCover();
  script.Wait(60);
  const int quit = script.Button(6);
  const testing::Session session = testing::RunMusicSession(content, script.text());

  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;
  EXPECT_EQ(session.machine->mode, platform::DisplayMode::Text80x25);
  const std::vector<double> loud = FrameLoudness(session.sound);
  // Silence through the title pictures, the module once the contents page is up.
  EXPECT_TRUE(testing::SilentFrames(loud, 0, At(cover) + 1));
  const size_t start = testing::FirstFrameAbove(loud, 0.0);
  EXPECT_GT(start, At(cover));
  EXPECT_LT(start, At(cover) + 140);
  EXPECT_TRUE(LowPitch(session.sound, static_cast<int>(start) + 10));
  // The quit: the screen fades to black in 64 frames with the music playing
  // on, then the music fades in 64 more, and the run ends there.
  const int release = quit + 2;
  ASSERT_EQ(loud.size(), At(release) + 1 + 64 + 64);
  const int musicFade = release + 64;
  EXPECT_GT(Level(loud, release + 1, musicFade), 1000.0);
  ExpectFade(loud, musicFade, "quit");
  EXPECT_EQ(session.TraceCount("kit.fadeout"), 1);
  EXPECT_EQ(session.TraceCount("dos.free"), 1);
}

TEST(MusicSession, TheMenuSwitchesModulesRestartsTheSameOneAndTurnsTheMusicOff) {
  const testing::TestIssueContent content = MusicContent();
  Script script;
  script.PastTheCover();
  script.Wait(30);
  const int open = script.Button(5);
  script.Wait(5).Snapshot("menu");
  const int second = script.Tap(kChoiceX, ChoiceY(kSecondRow));
  script.Wait(100);
  const int first = script.Tap(kChoiceX, ChoiceY(kFirstRow));
  script.Wait(100);
  const int again = script.Tap(kChoiceX, ChoiceY(kFirstRow));
  script.Wait(100);
  const int off = script.Tap(kChoiceX, ChoiceY(kOffRow));
  script.Wait(80);
  // Nothing plays now: off again, the right half of a choice line, the quit
  // and page buttons and the save button change nothing.
  script.Tap(kChoiceX, ChoiceY(kOffRow));
  script.Tap(50 * 8, ChoiceY(kFirstRow));
  script.Button(6);
  script.Button(2);
  script.Button(4);
  script.Wait(5).Snapshot("still");
  script.Button(5);
  script.Wait(5).Snapshot("closed");
  script.Button(6);
  const testing::Session session = testing::RunMusicSession(content, script.text());

  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;
  const std::vector<double> loud = FrameLoudness(session.sound);
  const std::vector<int16_t>& sound = session.sound;
  // Opening the menu does not touch the music.
  EXPECT_GT(Level(loud, open, open + 20), 1000.0);
  EXPECT_TRUE(LowPitch(sound, second - 2));

  ExpectFade(loud, second, "to the second module");
  EXPECT_TRUE(HighPitch(sound, second + 70));
  ExpectFade(loud, first, "back to the first module");
  EXPECT_TRUE(LowPitch(sound, first + 70));
  // The playing module chosen again fades and starts again from its
  // beginning: the same sound as after the previous start.
  ExpectFade(loud, again, "the same module again");
  const auto restart = [&](int at) { return sound.begin() + static_cast<long>(At(at + 65) * 1600); };
  EXPECT_TRUE(std::equal(restart(first), restart(first) + 30 * 1600, restart(again)));
  ExpectFade(loud, off, "music off");
  EXPECT_TRUE(testing::SilentFrames(loud, At(off + 64), loud.size()));

  // Four fades, four stops, three starts besides the first; the quit has
  // nothing left to fade.
  EXPECT_EQ(session.TraceCount("kit.fadeout"), 4);
  EXPECT_EQ(session.TraceCount("dos.free"), 4);
  EXPECT_EQ(session.TraceCount("kit.play"), 4);

  // The box stayed as it was through all of it, and closing it brought back
  // contents page 1.
  EXPECT_TRUE(SameAbove(session.Snapshot("menu"), session.Snapshot("still"), 416));
  const auto ink = ShownColour(content.palette, 3);
  const platform::RgbImage closed = session.Snapshot("closed");
  EXPECT_TRUE(CellShowsGlyph(closed, content.font, 64, 4, '0', ink));
  EXPECT_TRUE(CellShowsGlyph(closed, content.font, 65, 4, '1', ink));
}

// The menu's lines as the user sees them, built here from the menu's layout.
std::vector<std::string> ExpectedMenu(const testing::TestIssueContent& content) {
  const auto credit = [&](int m) {
    const issue::ModuleCredit& c = content.credits[m];
    return "\xBA \xB3 \xFE " + std::string(c.Title.begin(), c.Title.end()) + "from   " +
           std::string(c.Composer.begin(), c.Composer.end()) + "\xB3 \xBA";
  };
  return {
      "\xC9" + std::string(58, '\xCD') + "\xBB",
      "\xBA" + std::string(18, ' ') + "== GLIMMERPOST #58 ==" + std::string(19, ' ') + "\xBA",
      "\xBA" + std::string(58, ' ') + "\xBA",
      "\xBA" + std::string(24, ' ') + "ZENE-MEN\x9A" + std::string(25, ' ') + "\xBA",
      "\xBA" + std::string(58, ' ') + "\xBA",
      "\xBA \xDA" + std::string(54, '\xC4') + "\xBF \xBA",
      "\xBA \xB3 \xFE Zene KI-kapcsol\xA0sa" + std::string(33, ' ') + "\xB3 \xBA",
      credit(0),
      credit(1),
      "\xBA \xC0" + std::string(54, '\xC4') + "\xD9 \xBA",
      "\xC8" + std::string(58, '\xCD') + "\xBC",
  };
}

TEST(MusicSession, TheMenuBoxStandsGlyphByGlyphOverTheBareBackground) {
  testing::TestIssueContent content = MusicContent();
  content.credits = {tools::MakeModuleCredit("Sunrise on Tramline 9", "Oktal of Lumen Crew"),
                     tools::MakeModuleCredit("Harbour", "Mira")};
  Script script;
  script.PastTheCover();
  script.Move(600, 40);  // the pointer away from the box
  script.Button(5);
  script.Move(600, 40).Wait(5).Snapshot("menu");
  script.Button(5);
  script.Button(6);
  const testing::Session session = testing::RunMusicSession(content, script.text());
  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;

  const platform::RgbImage image = session.Snapshot("menu");
  const auto ink = ShownColour(content.palette, 3);
  const std::vector<std::string> lines = ExpectedMenu(content);
  for (int k = 0; k < 11; ++k) {
    ASSERT_EQ(lines[k].size(), 60u) << k;
    for (int c = 0; c < 60; ++c) {
      EXPECT_TRUE(CellShowsGlyph(image, content.font, 10 + c, 9 + k, static_cast<uint8_t>(lines[k][c]), ink))
          << "line " << k << " column " << c;
    }
  }
  // Nothing else: no contents rows, no title line; the rows around the box
  // show no glyph of the box's colour.
  for (int row : {4, 6, 8, 20}) {
    for (int column = 0; column < 80; ++column) {
      EXPECT_TRUE(CellShowsGlyph(image, content.font, column, row, ' ', ink)) << row << " " << column;
    }
  }
}

TEST(MusicSession, FromAnArticleTheMenuReturnsToTheSamePage) {
  const testing::TestIssueContent content = MusicContent();
  constexpr int kLongArticleRow = 6;
  Script script;
  script.PastTheCover();
  script.Tap(40, 96 + 16 * kLongArticleRow + 6);
  script.Wait(5);
  script.Button(2);  // its second page
  script.Wait(5).Snapshot("page2");
  script.Button(5);
  const int second = script.Tap(kChoiceX, ChoiceY(kSecondRow));
  script.Wait(100);
  script.Button(5);
  script.Wait(5).Snapshot("back");
  script.Button(3);
  script.Wait(5).Snapshot("contents");
  const int quit = script.Button(6);
  const testing::Session session = testing::RunMusicSession(content, script.text());

  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;
  const platform::RgbImage back = session.Snapshot("back");
  // The same article page, pixel for pixel above the button bar (where the
  // pointer stands).
  EXPECT_TRUE(SameAbove(session.Snapshot("page2"), back, 416));
  const auto ink = ShownColour(content.palette, 3);
  EXPECT_TRUE(CellShowsGlyph(back, content.font, 63, 4, '0', ink));
  EXPECT_TRUE(CellShowsGlyph(back, content.font, 64, 4, '2', ink));

  const std::vector<double> loud = FrameLoudness(session.sound);
  ExpectFade(loud, second, "to the second module from an article");
  EXPECT_TRUE(HighPitch(session.sound, second + 70));
  // The second module plays on in the contents page and fades at the quit.
  EXPECT_TRUE(HighPitch(session.sound, quit - 2));
  EXPECT_EQ(loud.back(), 0.0);
  ExpectFade(loud, static_cast<int>(loud.size()) - 64, "quit");
}

TEST(MusicSession, WithMusicOffInTheConfigurationNothingSoundsAndNothingLoads) {
  const testing::TestIssueContent content = MusicContent();
  Script script;
  script.PastTheCover();
  script.Button(5);
  script.Tap(kChoiceX, ChoiceY(kFirstRow));
  script.Tap(kChoiceX, ChoiceY(kSecondRow));
  script.Tap(kChoiceX, ChoiceY(kOffRow));
  script.Tap(kChoiceX, ChoiceY(kSecondRow));
  script.Button(5);
  script.Button(6);
  const testing::Session session = testing::RunMusicSession(content, script.text(), {}, /*musicEnabled=*/0);

  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;
  const std::vector<double> loud = FrameLoudness(session.sound);
  EXPECT_GT(loud.size(), 500u);
  EXPECT_TRUE(testing::SilentFrames(loud, 0, loud.size()));
  EXPECT_EQ(session.TraceCount("kit."), 0);
  // The configuration step looks for the module files; nothing loads them.
  EXPECT_EQ(session.TraceCount("dos.alloc"), 0);
}

TEST(MusicSession, AModuleTooLargeForTheDosMemoryLeftEndsTheStartWithAMessage) {
  const testing::TestIssueContent content = MusicContent();
  Script script;
  script.Line("fault dos-memory 300");  // 763 paragraphs left: 12,207 bytes at most
  script.PastTheCover();
  script.Button(6);
  const testing::Session session = testing::RunMusicSession(content, script.text());

  EXPECT_EQ(session.exitCode, 1) << session.inputEnded;
  EXPECT_EQ(session.machine->mode, platform::DisplayMode::Text80x25);
  const std::string log = session.machine->consoleLog();
  EXPECT_NE(log.find("gp58 stopped: there is not enough DOS memory for the music module GP_58_1.S3M"),
            std::string::npos)
      << log;
  EXPECT_TRUE(testing::SilentFrames(FrameLoudness(session.sound), 0, FrameLoudness(session.sound).size()));
  EXPECT_EQ(session.TraceCount("kit.play"), 0);
  EXPECT_EQ(session.TraceCount("xms.free"), 1);  // the rest of the shutdown ran
}

}  // namespace
}  // namespace gp58

namespace gp58 {
namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(MusicSession, TheReaderWritesTheHeadlessRunsSoundToAWavFile) {
  testing::TempDir dir;
  const std::filesystem::path folder = dir / "magazine";
  std::filesystem::create_directories(folder);
  testing::WriteTestIssue(folder, MusicContent(), testing::FolderState::Configured);
  testing::Bytes config(testing::kTestConfig.begin(), testing::kTestConfig.end());
  config[0] = 1;  // music on
  testing::WriteFileBytes(folder / format::kConfigFile, config);
  Script script;
  script.PastTheCover();
  script.Wait(60);
  script.Button(6);
  std::ofstream(dir / "script.txt") << script.text();
  // The sound goes beside the snapshots, in a folder the run has to make.
  const std::filesystem::path wav = dir / "shots" / "sound.wav";
  const std::string command = Quoted(GP58_READER) + " --headless --script " + Quoted((dir / "script.txt").string()) +
                              " --out " + Quoted((dir / "shots").string()) + " --wav " + Quoted(wav.string()) + " " +
                              Quoted(folder.string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::string error;
  const std::optional<headless::WavSound> sound = headless::ReadWav(wav, &error);
  ASSERT_TRUE(sound) << error;
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->rate, 48000u);
  EXPECT_EQ(sound->bits, 16);
  const std::vector<double> loud = FrameLoudness(sound->samples);
  // Whole frames only; silence through the titles, the module, and the
  // quit's fade to silence at the end.
  EXPECT_EQ(sound->samples.size() % 1600, 0u);
  EXPECT_TRUE(testing::SilentFrames(loud, 0, 420));
  EXPECT_GT(Level(loud, script.frame() - 40, script.frame()), 1000.0);
  EXPECT_EQ(loud.back(), 0.0);
  EXPECT_EQ(loud.size(), static_cast<size_t>(script.frame() + 2 + 64 + 64 - 4));
}

// --wav FILE where something other than a regular file has the name: one
// line and exit 2 at once, before the run, and the thing is left as it was
// (a FIFO without a reader does not block the reader).
TEST(MusicSession, TheReaderRefusesAWavNameHeldByAnythingButARegularFile) {
  testing::TempDir dir;
  const std::filesystem::path folder = dir / "magazine";
  std::filesystem::create_directories(folder);
  testing::WriteTestIssue(folder, MusicContent(), testing::FolderState::Configured);
  std::ofstream(dir / "script.txt") << "wait 1\n";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "target") << "linked to";
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  std::filesystem::create_directory(dir / "folder");
  for (const char* name : {"fifo", "link", "dangling", "folder"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path err = dir / "err.txt";
    const std::string command = "timeout -k 5 20 " + Quoted(GP58_READER) + " --headless --script " +
                                Quoted((dir / "script.txt").string()) + " --out " + Quoted((dir / "shots").string()) +
                                " --wav " + Quoted((dir / name).string()) + " " + Quoted(folder.string()) +
                                " >/dev/null 2>" + Quoted(err.string());
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(err);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, "gp58: " + (dir / name).string() + " exists and is not a regular file; give a new name\n");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
  EXPECT_FALSE(std::filesystem::exists(dir / "shots"));
  std::ifstream target(dir / "target");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(target)), std::istreambuf_iterator<char>()), "linked to");
}

}  // namespace
}  // namespace gp58
