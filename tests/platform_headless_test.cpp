// The headless front end: the script format, when its commands take effect,
// snapshots, and the end of the input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/png.h"
#include "platform/machine/bios.h"
#include "platform/headless/frontend.h"
#include "platform/headless/script.h"
#include "platform/machine/machine.h"
#include "platform/machine/mouse.h"
#include "platform/machine/present.h"
#include "platform/host/quit_signal.h"
#include "platform/machine/vga.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using headless::Command;
using headless::HeadlessFrontEnd;
using headless::Script;
using platform::Machine;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "gp58-headless-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Script MustParse(std::string_view text) {
  std::string error;
  std::optional<Script> script = Script::Parse(text, &error);
  EXPECT_TRUE(script) << error;
  return script ? *script : Script{};
}

TEST(HeadlessScript, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;  // the start of the message
  };
  const Case cases[] = {
      {"jump 3", "line 1: unknown command: jump"},
      {"# comment\n\nmove 10", "line 3: move takes 2 arguments"},
      {"move 640 10", "line 1: move takes a screen pixel"},
      {"move -1 10", "line 1: move takes a screen pixel"},
      {"press middle", "line 1: not a mouse button"},
      {"click", "line 1: click takes 1 argument"},
      {"wait soon", "line 1: not a frame count"},
      {"wait 5x", "line 1: not a frame count"},
      {"key", "line 1: key takes 1 argument"},
      {"key ab", "line 1: not a key"},
      {"key 0x1C", "line 1: not a key"},
      {"key 字", "line 1: not a key"},
      {"snapshot ../x", "line 1: a snapshot name"},
      {"snapshot .hidden", "line 1: a snapshot name"},
      {"fault", "line 1: fault needs a kind"},
      {"fault no-ram", "line 1: unknown fault: no-ram"},
      {"fault no-vga now", "line 1: fault no-vga takes no arguments"},
      {"fault xms", "line 1: fault xms takes the free memory"},
      {"fault xms 70000", "line 1: not a size in KB"},
      {"fault xms-blocks", "line 1: fault xms-blocks takes one or more sizes"},
      {"fault create a/b", "line 1: not a DOS file name"},
      {"fault write", "line 1: fault write takes one file name"},
      {"wait 1\nfault no-vga", "line 2: fault lines must come before the first other command"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Script::Parse(c.text, &error)) << c.text;
    // rfind with position 0 can only match at the very start, so it returns 0 exactly when the
    // error begins with the expected prefix; any detail after that prefix is allowed.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

// Takes CRLF and LF endings, leading spaces and comment lines, and shows how a single line such as
// click can become several commands.
TEST(HeadlessScript, CommandsAndKeys) {
  const Script script = MustParse(
      "# a session\r\n"
      "  move 319 239\r\n"
      "click right\n"
      "key i\n"
      "key I\n"
      "key É\n"
      "key esc\n"
      "key 0x1C0D\n"
      "wait 7\n"
      "snapshot page-1\n");
  std::vector<Command::Kind> kinds;
  for (const Command& c : script.commands()) kinds.push_back(c.kind);
  using K = Command::Kind;
  // Ten lines give twelve commands: the comment yields none, and "click right" expands to a press,
  // a wait, a release and another wait.
  EXPECT_EQ(kinds, (std::vector<K>{K::Move, K::Press, K::Wait, K::Release, K::Wait, K::Key, K::Key, K::Key, K::Key,
                                   K::Key, K::Wait, K::Snapshot}));
  const auto& c = script.commands();
  EXPECT_EQ(c[0].x, 319);
  EXPECT_EQ(c[0].y, 239);
  EXPECT_EQ(c[0].line, 2);
  // The right button is button value 2, the same bit mouse::Read reports after a scripted right
  // click in the run test below.
  EXPECT_EQ(c[1].value, 2);
  // The first wait inside the click holds the button for 2 frames.
  EXPECT_EQ(c[2].frames, 2u);
  // Keys are BIOS key words, scan code in the high byte and character in the low one: 'i' and 'I'
  // share 0x17 and differ only in the character, 0x69 against 0x49.
  EXPECT_EQ(c[5].value, 0x1769);
  EXPECT_EQ(c[6].value, 0x1749);
  EXPECT_EQ(c[7].value, 0x0090);  // É is CP437 90h and has no key of its own
  EXPECT_EQ(c[8].value, 0x011B);
  // A four-digit hex word is taken as the key word itself, whereas the two-digit "0x1C" was
  // refused in the mistakes test.
  EXPECT_EQ(c[9].value, 0x1C0D);
  EXPECT_EQ(c[10].frames, 7u);
  EXPECT_EQ(c[11].name, "page-1");
}

// Fault lines only change the configuration that ApplyFaults is given; a field no fault names
// keeps its default, as vesaBios and xmsDriver stay true here.
TEST(HeadlessScript, FaultsGoIntoTheMachineConfiguration) {
  const Script script = MustParse(
      "fault no-vga\n"
      "fault no-mouse\n"
      "fault xms-blocks 200 150\n"
      "fault create gp#58.cfg\n"
      "fault write gp_58_1.s3m\n"
      "wait 1\n");
  platform::MachineConfig config;
  script.ApplyFaults(config);
  EXPECT_FALSE(config.vgaBios);
  EXPECT_TRUE(config.vesaBios);
  EXPECT_FALSE(config.mouse);
  EXPECT_TRUE(config.xmsDriver);
  EXPECT_EQ(config.xmsFreeBlocksKb, (std::vector<uint16_t>{200, 150}));
  // File names are compared as DOS names, so they are stored upper-cased.
  EXPECT_EQ(config.failCreate, std::set<std::string>{"GP#58.CFG"});
  EXPECT_EQ(config.failWrite, std::set<std::string>{"GP_58_1.S3M"});

  platform::MachineConfig other;
  // "fault xms 301" fills the same free-block list as xms-blocks, with a single 301 KB block.
  MustParse("fault no-vesa\nfault no-xms\nfault xms 301\n").ApplyFaults(other);
  EXPECT_FALSE(other.vesaBios);
  EXPECT_FALSE(other.xmsDriver);
  EXPECT_EQ(other.xmsFreeBlocksKb, std::vector<uint16_t>{301});
}

TEST(HeadlessScript, LoadsFromAFile) {
  Folder folder;
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before Load opens it.
  std::ofstream(folder.path() / "s.txt") << "wait 3\n";
  std::string error;
  const std::optional<Script> script = Script::Load(folder.path() / "s.txt", &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->commands().size(), 1u);
  EXPECT_FALSE(Script::Load(folder.path() / "missing.txt", &error));
  // Unreadable paths get this fixed message, while parse errors pass through with their line
  // number.
  EXPECT_EQ(error, "cannot be read");
  std::ofstream(folder.path() / "bad.txt") << "wait 1\nwait\n";
  EXPECT_FALSE(Script::Load(folder.path() / "bad.txt", &error));
  EXPECT_EQ(error, "line 2: wait takes 1 argument");
}

// A directory is reported as unreadable just like a missing file, and a UTF-8 byte-order mark is
// skipped only at the very start of the input.
TEST(HeadlessScript, AFolderCannotBeReadAndAByteOrderMarkIsAllowed) {
  Folder folder;
  std::string error;
  EXPECT_FALSE(Script::Load(folder.path(), &error));
  EXPECT_EQ(error, "cannot be read");
  std::ofstream(folder.path() / "bom.txt") << "\xEF\xBB\xBFwait 3\r\nkey n\r\n";
  const std::optional<Script> script = Script::Load(folder.path() / "bom.txt", &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->commands().size(), 2u);
  EXPECT_EQ(script->commands()[0].kind, Command::Kind::Wait);
  EXPECT_EQ(script->commands()[0].frames, 3u);
  // A mark anywhere else is a mistake like any other.
  EXPECT_FALSE(Script::Parse("wait 3\n\xEF\xBB\xBFwait 3\n", &error));
  // The stray mark is reported against the line it sits on.
  EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
}

// Fixture: machine_ is made current through active_, and Start builds a headless front end from
// script text that writes its output under folder_/out; machine_ is declared before active_ so it
// exists when active_ takes it.
class HeadlessRun : public ::testing::Test {
 protected:
  void Start(std::string_view text) {
    // Start must come before any service that idles, since a machine with no front end throws "no
    // input source" on its first idle.
    frontEnd_ = std::make_unique<HeadlessFrontEnd>(MustParse(text), folder_.path() / "out");
    machine_.AttachFrontEnd(frontEnd_.get());
  }
  // The frame at which a polling loop first sees a button down.
  uint64_t FrameOfPress() {
    // A poll that finds nothing new idles the machine to the next frame, so this loop advances the
    // clock rather than spinning, and ends by exception if the script runs out.
    while (mouse::Read().buttons == 0) {
    }
    return machine_.frame();
  }

  Folder folder_;
  Machine machine_;
  platform::ActiveMachine active_{machine_};
  std::unique_ptr<HeadlessFrontEnd> frontEnd_;
};

TEST_F(HeadlessRun, CommandsTakeEffectAtTheFrameTheirWaitsAddUpTo) {
  // Commands before any wait come at the first frame boundary; after that
  // each wait adds its frames, whether the program waits for the retrace or
  // polls the mouse.
  Start("move 100 50\nwait 10\npress left\nwait 5\nrelease left\nwait 20\nclick right\n");
  // Reset, then ranges of 0..1247 and 0..944, so a script position in screen pixels arrives
  // doubled in driver units: (100, 50) reads as (200, 100).
  mouse::Reset();
  mouse::SetHorizontalRange(0, 1247);
  mouse::SetVerticalRange(0, 944);
  // The move comes at the first frame boundary, then wait 10 puts the press at frame 1 + 10 = 11.
  EXPECT_EQ(FrameOfPress(), 11u);
  mouse::State state = mouse::Read();
  EXPECT_EQ(state.x, 200);  // driver units are half pixels
  EXPECT_EQ(state.y, 100);
  // That read found nothing new and waited for frame 12.
  for (int i = 0; i < 10; ++i) vga::WaitForRetraceStart();  // frames 13 to 22
  // The release arrived at frame 11 + 5 = 16, so by frame 22 the button is up.
  EXPECT_EQ(mouse::Read().buttons, 0);
  EXPECT_EQ(machine_.frame(), 22u);
  // wait 20 after the release puts the click's press at 16 + 20 = 36.
  EXPECT_EQ(FrameOfPress(), 36u);
  EXPECT_EQ(mouse::Read().buttons, 2);
  EXPECT_FALSE(frontEnd_->finished());
  while (mouse::Read().buttons != 0) {
  }
  // The click holds the right button for its first two-frame wait: 36 + 2 = 38.
  EXPECT_EQ(machine_.frame(), 38u);
  // The click's last two frames still pass; then the input is at its end.
  try {
    for (;;) mouse::Read();
  } catch (const platform::InputExhausted& e) {
    EXPECT_STREQ(e.why, "script ended while the program waits for input");
  }
  EXPECT_TRUE(frontEnd_->finished());
  // The click's second wait runs to frame 40, and the idle at frame 41 finds the script empty.
  EXPECT_EQ(machine_.frame(), 41u);
}

// The SIGTERM handler only records the signal; the next retrace wait turns it into QuitRequested,
// and only that first wait throws.
TEST_F(HeadlessRun, AQuitSignalEndsTheRunOnceAtTheNextFrame) {
  Start("wait 1000\n");
  platform::CatchQuitSignals();
  vga::WaitForRetraceStart();
  ::raise(SIGTERM);  // noted, not acted on inside the handler
  EXPECT_TRUE(platform::QuitSignalled());
  EXPECT_THROW(vga::WaitForRetraceStart(), platform::QuitRequested);
  // The shutdown that follows still waits for frames, undisturbed.
  for (int i = 0; i < 70; ++i) vga::WaitForRetraceStart();
  // Clearing the flag and restoring the default handlers keeps this signal from reaching later
  // tests in the same process.
  platform::ClearQuitSignal();
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
}

TEST_F(HeadlessRun, KeysReachTheKeyboardQueue) {
  Start("wait 4\nkey n\nkey enter\n");
  // The key lines follow wait 4, so ReadKey idles until frame 5 before 'n' arrives as 0x316E.
  EXPECT_EQ(bios::ReadKey(), 0x316E);
  EXPECT_EQ(machine_.frame(), 5u);
  EXPECT_EQ(bios::ReadKey(), 0x1C0D);
  // With the queue empty and the script done, the idle inside ReadKey throws.
  EXPECT_THROW(bios::ReadKey(), platform::InputExhausted);
}

// Once the script's two frames are over, plain retrace waits go on without input up to the frame
// limit of 100, and wait 101 throws.
TEST_F(HeadlessRun, RetraceWaitsGoOnAfterTheScriptEndsUpToTheFrameLimit) {
  Start("wait 2\n");
  frontEnd_->SetFrameLimit(100);
  for (int i = 0; i < 100; ++i) vga::WaitForRetraceStart();
  EXPECT_THROW(vga::WaitForRetraceStart(), platform::InputExhausted);
}

// Palette entry 9 is given the 6-bit DAC values 63, 32 and 1, which the PNG shows scaled to 8
// bits: 63 → 255, 32 → 32 × 255 / 63 ≈ 129.5 → 130, and 1 → 4.
TEST_F(HeadlessRun, SnapshotsShowTheDisplayThroughTheCurrentPalette) {
  Start("snapshot title\nwait 1\nsnapshot off\n");
  vesa::SetMode(0x101);
  vga::DacSetWriteIndex(9);
  for (uint8_t v : {63, 32, 1}) vga::DacWrite(v);
  // Fills row 400 with colour 9, one byte per pixel at 640 bytes a row.
  for (int x = 0; x < 640; ++x) machine_.videoMemory[640u * 400 + x] = 9;
  // 307199 is 640 × 480 − 1, the bottom-right pixel (639, 479).
  machine_.videoMemory[307199] = 9;
  // The first frame boundary takes "snapshot title"; the second takes "snapshot off" while display
  // refresh is off, and that picture comes out all black.
  vga::WaitForRetraceStart();
  bios::SetDisplayRefresh(false);
  vga::WaitForRetraceStart();

  ASSERT_EQ(frontEnd_->snapshots().size(), 2u);
  std::string error;
  const std::optional<platform::RgbImage> title = format::ReadPng(folder_.path() / "out" / "title.png", &error);
  ASSERT_TRUE(title) << error;
  ASSERT_EQ(title->width, 640);
  ASSERT_EQ(title->height, 480);
  // Refresh is turned back on so that Present renders the picture the title snapshot showed.
  bios::SetDisplayRefresh(true);
  EXPECT_EQ(title->pixels, platform::Present(machine_).pixels);
  const uint8_t* p = title->At(123, 400);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 130);
  EXPECT_EQ(p[2], 4);
  EXPECT_EQ(title->At(639, 479)[0], 255);
  // The pixel just above the corner is black, since only row 400 and the last pixel were set.
  EXPECT_EQ(title->At(639, 478)[0], 0);

  const std::optional<platform::RgbImage> off = format::ReadPng(frontEnd_->snapshots()[1], &error);
  ASSERT_TRUE(off) << error;
  EXPECT_TRUE(std::all_of(off->pixels.begin(), off->pixels.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(HeadlessRun, ASnapshotThatCannotBeWrittenEndsTheRun) {
  // A regular file named "out" stands where the output folder should be created.
  std::ofstream(folder_.path() / "out") << "a file where the folder should be";
  Start("snapshot x\n");
  // The snapshot is taken at a frame boundary, so the write failure comes out of the retrace wait.
  EXPECT_THROW(vga::WaitForRetraceStart(), headless::SnapshotError);
}

TEST(HeadlessPng, RoundTripAndBadFiles) {
  Folder folder;
  platform::RgbImage image;
  image.width = 3;
  image.height = 2;
  // 3 × 2 pixels × 3 bytes is 18 bytes, one RGB triple per pixel.
  image.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252, 0, 0, 0, 255, 255, 255};
  std::string error;
  ASSERT_TRUE(format::WritePng(image, folder.path() / "i.png", &error)) << error;
  const std::optional<platform::RgbImage> back = format::ReadPng(folder.path() / "i.png", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->pixels, image.pixels);

  std::ofstream(folder.path() / "not.png") << "GIF89a";
  EXPECT_FALSE(format::ReadPng(folder.path() / "not.png", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(format::ReadPng(folder.path() / "none.png", &error));
  image.pixels.pop_back();
  // Dropping a byte leaves 17 bytes, no longer width × height × 3, and WritePng refuses the image.
  EXPECT_FALSE(format::WritePng(image, folder.path() / "bad.png", &error));
}

}  // namespace
}  // namespace gp58
