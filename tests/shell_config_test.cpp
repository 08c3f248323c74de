// The configuration step: the first run's setup screen, the music question
// and the adapter menu, "GP#58.CFG", and the module files beside the program.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "format/config_record.h"
#include "format/cp437.h"
#include "format/fixed_names.h"
#include "music/music_control.h"
#include "platform/machine/bios_font.h"
#include "platform/machine/console.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/machine/svga_kit.h"
#include "shell/config_step.h"
#include "shell/lifecycle.h"
#include "tests/support/input_script.h"
#include "tests/support/program_exit.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::RunAgain;
using testing::RunFirstSession;
using testing::RunSession;

// The test issue's configuration as a byte vector, so it compares directly with FileOf; the first
// run that answers "n" and then "1" must write exactly these bytes, and every later run must leave
// them untouched.
const Bytes kConfiguredBytes(testing::kTestConfig.begin(), testing::kTestConfig.end());

// The setup screen as the text console holds it, row by row.
const std::vector<std::string> kSetupRows = {
    "              ┌─────────────────────────────────────────────────┐",
    "              │                  GLIMMERPOST                    │",
    "              │                     SETUP                       │",
    "              └─────────────────────────────────────────────────┘",
    "",
    "",
    "                               AKARSZ ZENÉT? (I/N)",
};

// The console log of UnpackModules.
constexpr char kProgress[] = "\r\nA zenék kicsomagolása:\r\n1. modul  ....... OK!\r\n2. modul  ....... OK!\r\n";

// Whether snapshot text row `row` shows exactly the UTF-8 text from column 0
// on, in the BIOS font, in the ink colour, with blank cells after it.
::testing::AssertionResult ShowsTextRow(const platform::RgbImage& image, int row, std::string_view utf8,
                                        std::array<uint8_t, 3> ink) {
  // Converting to CP437 gives one byte per cell, and each byte is the BIOS font glyph to look for;
  // text with a character outside CP437 fails here instead of comparing against the wrong glyph.
  const Utf8ToCp437Result text = Utf8ToCp437(utf8);
  if (!text.ok()) return ::testing::AssertionFailure() << "not CP437: " << utf8;
  // Every cell of the row is checked, image.width / 8 of them (80 at 640 pixels), so trailing
  // blanks are part of the expectation: an empty string means the whole row must be spaces.
  for (int column = 0; column < image.width / 8; ++column) {
    // Past the end of the text the cell must hold a space, which catches leftover characters from
    // earlier output.
    const uint8_t glyph = column < static_cast<int>(text.bytes.size()) ? static_cast<uint8_t>(text.bytes[column]) : ' ';
    if (!testing::CellShowsGlyph(image, platform::BiosFont8x16, column, row, glyph, ink)) {
      // Only the first mismatching column is reported, with the glyph in hex, so one wrong
      // character gives one failure and not a cascade.
      return ::testing::AssertionFailure() << "row " << row << " column " << column << " is not glyph 0x" << std::hex
                                           << int{glyph} << " in \"" << utf8 << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

constexpr std::array<uint8_t, 3> kGrey = {170, 170, 170};  // attribute 07, the default text colour
constexpr std::array<uint8_t, 3> kCyan = {0, 170, 170};    // colour 3

// Reads the first `count` console rows as text; comparing them with kSetupRows, whose rows have no
// trailing spaces, shows the rows come back without trailing blanks.
std::vector<std::string> ConsoleRows(const platform::Machine& machine, int count) {
  std::vector<std::string> rows;
  for (int row = 0; row < count; ++row) rows.push_back(platform::ConsoleRowText(machine, row));
  return rows;
}

// Both helpers resolve a bare file name inside the session's own folder, where the program runs
// and writes its files.
bool Exists(const testing::Session& session, const char* name) { return fs::exists(session.folder->path() / name); }
Bytes FileOf(const testing::Session& session, const char* name) { return ReadFileBytes(session.folder->path() / name); }

// Both module files must match the test issue's module bytes exactly, so a partial or reordered
// unpack fails.
void ExpectModulesUnpacked(const testing::Session& session, const testing::TestIssueContent& content) {
  EXPECT_EQ(FileOf(session, format::kModuleFile1), content.modules[0]);
  EXPECT_EQ(FileOf(session, format::kModuleFile2), content.modules[1]);
}

// The record is a 16-bit little-endian music word, an adapter index byte and three 16-bit
// little-endian mode words, nine bytes in all; for example "whole" reads 01 00 | 10 | 01 01 | 01
// 01 | 03 01 as music 1, index 16, 0x0101, 0x0101, 0x0103.
TEST(ConfigRecord, ReadsWhatTheFileHoldsAndLeavesMissingFieldsZero) {
  struct Case {
    const char* what;
    Bytes bytes;
    format::ConfigRecord record;
  };
  // Short inputs fill fields in order and leave the rest zero: in "half a mode word" the single
  // byte 0x34 becomes the low byte, giving 0x0034. In "longer", the trailing 0xEE bytes are
  // ignored.
  const Case cases[] = {
      {"empty", {}, {}},
      {"two bytes", {0x01, 0x00}, {1, 0, 0, 0, 0}},
      {"half a mode word", {0x02, 0x00, 0x05, 0x34}, {2, 5, 0x0034, 0, 0}},
      {"whole", {0x01, 0x00, 0x10, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01}, {1, 16, 0x0101, 0x0101, 0x0103}},
      {"longer", {0x00, 0x00, 0x01, 0x02, 0x4F, 0x02, 0x4F, 0x02, 0x4F, 0xEE, 0xEE}, {0, 1, 0x4F02, 0x4F02, 0x4F02}},
  };
  // Each case is decoded independently and labelled with its name, so one failing case does not
  // hide the others.
  for (const Case& c : cases) EXPECT_EQ(format::DecodeConfigRecord(c.bytes), c.record) << c.what;

  // Round trip: index 21 encodes as 0x15 and each mode word as low byte then high byte (0x002E as
  // 2E 00), and decoding those nine bytes returns the same record.
  const format::ConfigRecord record{1, 21, 0x002E, 0x002E, 0x002F};
  const format::ConfigBytes bytes = format::EncodeConfigRecord(record);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{0x01, 0x00, 0x15, 0x2E, 0x00, 0x2E, 0x00, 0x2F, 0x00}));
  EXPECT_EQ(format::DecodeConfigRecord(bytes), record);
}

// A later run: ConfigStep on a folder that holds a configuration file and both
// modules loads what the file says and asks nothing.
TEST(ConfigStep, LoadsTheFileAsItStandsAnyNonzeroMusicWordIsOn) {
  struct Case {
    const char* what;
    Bytes file;
    bool music;
    kit::Settings settings;
  };
  // Music is on whenever the whole word is nonzero, not only its low byte: "music word 0x0100"
  // reads bytes 00 01 as 0x0100, so music is on, and its third byte 0x10 gives index 16. The empty
  // file leaves everything zero and music off.
  const Case cases[] = {
      {"empty file", {}, false, {}},
      {"two bytes holding 1", {0x01, 0x00}, true, {}},
      {"music word 2", {0x02, 0x00, 0x01, 0x02, 0x4F, 0x02, 0x4F, 0x02, 0x4F}, true, {1, 0x4F02, 0x4F02, 0x4F02}},
      {"music word 0x0100", {0x00, 0x01, 0x10}, true, {16, 0, 0, 0}},
      {"music off, S3", {0x00, 0x00, 0x10, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01}, false, {16, 0x0101, 0x0101, 0x0103}},
  };
  for (const Case& c : cases) {
    testing::TempDir folder;
    testing::WriteFileBytes(folder / format::kConfigFile, c.file);
    testing::WriteFileBytes(folder / format::kModuleFile1, {1});
    testing::WriteFileBytes(folder / format::kModuleFile2, {2});
    platform::MachineConfig config;
    config.directory = folder.path();
    config.trace = true;
    platform::Machine machine(config);
    platform::ActiveMachine active(machine);
    testing::InputScript script;  // no input: a key wait would end the test
    machine.AttachFrontEnd(&script);
    // ResetProgramState clears the globals the previous case left behind; setting playing
    // afterwards shows that ConfigStep turns playback off even when it asks nothing.
    shell::ResetProgramState();
    music::MusicState.playing = true;

    shell::ConfigStep();

    EXPECT_EQ(music::MusicState.enabled, c.music) << c.what;
    EXPECT_FALSE(music::MusicState.playing) << c.what;
    // The adapter settings are compared field by field, so a failure names the field that differs.
    const kit::Settings& got = kit::AdapterSettings;
    EXPECT_EQ(got.adapterIndex, c.settings.adapterIndex) << c.what;
    EXPECT_EQ(got.mode640x480, c.settings.mode640x480) << c.what;
    EXPECT_EQ(got.mode640x400, c.settings.mode640x400) << c.what;
    EXPECT_EQ(got.mode800x600, c.settings.mode800x600) << c.what;
    // Nothing was shown, written or unpacked; the file is as it was.
    EXPECT_EQ(machine.consoleLog(), "") << c.what;
    // A line starting with dos.create or bios.setmode would mean a file was written or the screen
    // mode changed, and a later run must do neither.
    for (const std::string& line : machine.trace()) {
      EXPECT_TRUE(line.rfind("dos.create", 0) != 0 && line.rfind("bios.setmode", 0) != 0) << c.what << ": " << line;
    }
    // Both files are re-read: a later run must neither rewrite the configuration, even an empty
    // one, nor unpack the modules over the placeholders.
    EXPECT_EQ(ReadFileBytes(folder / format::kConfigFile), c.file) << c.what;
    EXPECT_EQ(ReadFileBytes(folder / format::kModuleFile1), Bytes{1}) << c.what;
  }
}

// With music on and the settings {20, 0x2A, 0x29, 0x2C}, the file should hold 01 00, then 0x14
// (20), then each mode word low byte first.
TEST(SaveConfig, WritesTheNineBytesOfTheValuesInForce) {
  testing::TempDir folder;
  platform::MachineConfig config;
  config.directory = folder.path();
  platform::Machine machine(config);
  platform::ActiveMachine active(machine);
  shell::ResetProgramState();
  music::MusicState.enabled = true;
  kit::AdapterSettings = {20, 0x002A, 0x0029, 0x002C};

  shell::SaveConfig();

  EXPECT_EQ(ReadFileBytes(folder / format::kConfigFile), (Bytes{0x01, 0x00, 0x14, 0x2A, 0x00, 0x29, 0x00, 0x2C, 0x00}));
  // The file must be a plain file and the only entry in the folder, so no temporary or backup file
  // may be left beside it.
  EXPECT_EQ(fs::status(folder / format::kConfigFile).type(), fs::file_type::regular);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);  // no stray file
}

// Past the first title picture (207 frames) and the second, which waits for
// a click and leaves contents page 1; then the quit button.
constexpr char kThroughToQuit[] = "wait 420\nclick left\nwait 140\nmove 580 440\nclick left\n";

// The script checks which keys each prompt takes: esc, enter, 5, space and y are all ignored at
// the I/N question, and n answers it. In the adapter menu m is ignored and 1 is taken. Snapshots
// "setup" and "still" bracket the ignored keys.
TEST(FirstRun, AsksTakesOnlyItsKeysUnpacksChoosesTheAdapterAndWritesTheFile) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const std::string script = std::string(
                                 "wait 2\nsnapshot setup\n"
                                 "key esc\nkey enter\nkey 5\nkey space\nkey y\nwait 3\nsnapshot still\n"
                                 "key n\nwait 3\nsnapshot menu\n"
                                 "key m\nkey 1\n") +
                             kThroughToQuit;
  testing::Session first = RunFirstSession(content, script);

  EXPECT_EQ(first.exitCode, 0) << first.inputEnded;
  // Five keys ignored at the question, "n", then "m" ignored and "1" taken
  // in the adapter menu.
  EXPECT_EQ(first.TraceCount("bios.readkey"), 8);
  EXPECT_FALSE(music::MusicState.enabled);
  EXPECT_EQ(FileOf(first, format::kConfigFile), kConfiguredBytes);
  ExpectModulesUnpacked(first, content);
  // The setup screen and the progress lines went through DOS in that order;
  // the ignored keys changed nothing on the screen.
  std::string setup;
  // The expected console text is each setup row followed by CR LF, then the unpacking progress
  // lines, in the order the program printed them.
  for (const std::string& row : kSetupRows) setup += row + "\r\n";
  const std::string& log = first.machine->consoleLog();
  // Only the log prefix is compared, because the run prints more after the progress lines.
  EXPECT_EQ(log.substr(0, setup.size() + std::string(kProgress).size()), setup + kProgress);
  // Identical pixels before and after the ignored keys show that none of them echoed or redrew
  // anything.
  EXPECT_EQ(first.Snapshot("setup").pixels, first.Snapshot("still").pixels);
  // What the user sees: the setup screen in the BIOS font, 640 x 400...
  const platform::RgbImage screen = first.Snapshot("setup");
  // A height of 400 pixels is 25 text rows of the 16-pixel BIOS font, the text mode the setup
  // screen uses.
  ASSERT_EQ(screen.height, 400);
  for (int row = 0; row < 25; ++row) {
    // Rows 7 to 24 must be entirely blank, so nothing is drawn below the question.
    EXPECT_TRUE(ShowsTextRow(screen, row, row < 7 ? kSetupRows[row] : "", kGrey));
  }
  // ...then the adapter menu in mode 12h.
  const platform::RgbImage menu = first.Snapshot("menu");
  // A height of 480 pixels shows the menu switched to mode 12h; its rows use the same 8 x 16
  // cells.
  ASSERT_EQ(menu.height, 480);
  // The trailing spaces belong to the expectation: after "Detected:" the cyan row must stay blank
  // to the end.
  EXPECT_TRUE(ShowsTextRow(menu, 1, "Detected:          ", kCyan));
  EXPECT_TRUE(ShowsTextRow(menu, 2, "                   VESA compatible SVGA", kGrey));
  EXPECT_TRUE(ShowsTextRow(menu, 9, "                   1. VESA STANDARD                 D. OAK", kGrey));

  // Later runs ask nothing, keep music off and unpack nothing.
  testing::Session later = RunAgain(std::move(first), kThroughToQuit);
  EXPECT_EQ(later.exitCode, 0) << later.inputEnded;
  // No key reads, no file creation and no switch to mode 12h: the later run skips the question,
  // the unpacking and the adapter menu.
  EXPECT_EQ(later.TraceCount("bios.readkey"), 0);
  EXPECT_EQ(later.TraceCount("dos.create"), 0);
  EXPECT_EQ(later.TraceCount("bios.setmode 12"), 0);
  EXPECT_FALSE(music::MusicState.enabled);
  EXPECT_EQ(FileOf(later, format::kConfigFile), kConfiguredBytes);
}

// Upper- and lower-case music answers are both taken. Each adapter key selects a fixed index and
// three mode words, for example "1" gives index 1 with 0x4F02 three times, and "L" gives index 21
// with 0x002E, 0x002E, 0x002F.
TEST(FirstRun, TheAnswersGoIntoTheFile) {
  struct Case {
    const char* music;
    const char* adapter;
    Bytes file;
  };
  const Case cases[] = {
      {"i", "1", {0x01, 0x00, 0x01, 0x02, 0x4F, 0x02, 0x4F, 0x02, 0x4F}},
      {"I", "g", {0x01, 0x00, 0x10, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01}},
      {"N", "L", {0x00, 0x00, 0x15, 0x2E, 0x00, 0x2E, 0x00, 0x2F, 0x00}},
      {"n", "0", {0x00, 0x00, 0x00, 0x5F, 0x00, 0x5E, 0x00, 0x5C, 0x00}},
  };
  for (const Case& c : cases) {
    // The run stops at the title picture's click wait, after the file is written.
    const testing::Session session = RunFirstSession(
        testing::DefaultTestIssueContent(), std::string("key ") + c.music + "\nwait 2\nkey " + c.adapter + "\n");
    // A non-empty inputEnded means the script ran out while the program was waiting, at the title
    // picture's click, so configuration had already finished.
    EXPECT_FALSE(session.inputEnded.empty()) << c.music << c.adapter;
    EXPECT_EQ(FileOf(session, format::kConfigFile), c.file) << c.music << c.adapter;
    // The music flag in force must match the file's first byte, 1 for on and 0 for off.
    EXPECT_EQ(music::MusicState.enabled, c.file[0] == 1) << c.music << c.adapter;
    // Exactly one create of the configuration file per run, so it is not written twice.
    EXPECT_EQ(session.TraceCount("dos.create GP#58.CFG"), 1);
  }
}

// Esc in the adapter menu exits with 0 in text mode, without writing the configuration and without
// touching extended memory. The modules are already unpacked by then.
TEST(FirstRun, EscInTheAdapterMenuEndsWithZeroAndTheNextStartAsksAgain) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  testing::Session first = RunFirstSession(content, "key i\nwait 2\nkey esc\n");

  EXPECT_EQ(first.exitCode, 0) << first.inputEnded;
  EXPECT_EQ(first.machine->mode, platform::DisplayMode::Text80x25);
  EXPECT_FALSE(Exists(first, format::kConfigFile));
  ExpectModulesUnpacked(first, content);
  EXPECT_EQ(first.TraceCount("xms."), 0);

  // With no configuration file, the next start shows the setup screen again. Its exit code of -1
  // with inputEnded set shows it was still waiting when the script ran out.
  testing::Session again = RunAgain(std::move(first), "wait 2\nsnapshot setup\n");
  EXPECT_EQ(again.exitCode, -1);
  EXPECT_FALSE(again.inputEnded.empty());
  EXPECT_EQ(ConsoleRows(*again.machine, 7), kSetupRows);  // waiting for the answer again
  EXPECT_EQ(again.TraceCount("dos.create"), 0);
}

// When the VGA check fails on a first run, the question is still answered and the modules
// unpacked; the program then exits with 1 before the adapter menu.
TEST(FirstRun, WithoutVgaEndsAfterTheQuestionAndTheUnpacking) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const testing::Session session = RunFirstSession(content, "fault no-vga\nkey n\n");

  EXPECT_EQ(session.exitCode, 1) << session.inputEnded;
  EXPECT_FALSE(Exists(session, format::kConfigFile));
  ExpectModulesUnpacked(session, content);
  EXPECT_EQ(session.TraceCount("bios.setmode 12"), 0);  // no adapter menu
  // The text screen the program ends on: the progress lines, then the VGA
  // message, in the BIOS font.
  const std::vector<std::string> rows = {"", "A zenék kicsomagolása:", "1. modul  ....... OK!", "2. modul  ....... OK!",
                                         "", "Hová rejtetted el a VGA kártyád? Nem találom!!!",
                                         "Használd a karakteres olvasót:  DIRURODE.EXE"};
  EXPECT_EQ(ConsoleRows(*session.machine, 7), rows);
  // Present renders the text console to pixels, so the check covers what the user sees, including
  // the accented characters through CP437 and the BIOS font.
  const platform::RgbImage screen = platform::Present(*session.machine);
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(ShowsTextRow(screen, row, row < 7 ? rows[row] : "", kGrey));
}

// Both a failing create and a failing write must end the run with the same shutdown message naming
// the file. No file may be left in either case.
TEST(FirstRun, AConfigurationFileThatCannotBeWrittenEndsNamingItAndLeavesNoFile) {
  for (const char* fault : {"fault create GP#58.CFG", "fault write GP#58.CFG"}) {
    const testing::Session session = RunFirstSession(testing::DefaultTestIssueContent(),
                                                     std::string(fault) + "\nkey n\nwait 2\nkey 1\n");
    EXPECT_EQ(session.exitCode, 1) << fault << session.inputEnded;
    EXPECT_FALSE(Exists(session, format::kConfigFile)) << fault;
    // Only the program, the two module files and "out" may remain, so no partial or temporary
    // configuration file is left.
    for (const auto& entry : fs::directory_iterator(session.folder->path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == format::kProgramFile || name == format::kModuleFile1 || name == format::kModuleFile2 ||
                  name == "out")
          << fault << ": " << name;
    }
    // Through Shutdown, before any extended memory was held.
    EXPECT_EQ(session.TraceCount("mouse.hide"), 1) << fault;
    // No xms trace line and a text-mode screen: the shutdown restored the display without freeing
    // extended memory it never took.
    EXPECT_EQ(session.TraceCount("xms."), 0) << fault;
    EXPECT_EQ(session.machine->mode, platform::DisplayMode::Text80x25) << fault;
    const std::string& log = session.machine->consoleLog();
    // The search for "\r\n" starts at size - 3, before the final CR LF, so it finds the start of
    // the last line. fault[6] is the first letter after "fault " and picks "create" or "write".
    EXPECT_EQ(log.substr(log.rfind("\r\n", log.size() - 3) + 2), "gp58 stopped: cannot " +
                                                                    std::string(fault[6] == 'c' ? "create" : "write") +
                                                                    " GP#58.CFG\r\n")
        << fault;
  }
}

// When the second module's write fails, the first module stays complete and the second is removed.
// The run then stops before the configuration file and the adapter menu.
TEST(FirstRun, AModuleFileThatCannotBeWrittenEndsBeforeTheAdapterMenu) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const testing::Session session = RunFirstSession(content, "fault write GP_58_2.S3M\nkey n\nwait 2\nkey 1\n");
  EXPECT_EQ(session.exitCode, 1) << session.inputEnded;
  EXPECT_EQ(FileOf(session, format::kModuleFile1), content.modules[0]);
  EXPECT_FALSE(Exists(session, format::kModuleFile2));  // nothing torn left behind
  EXPECT_FALSE(Exists(session, format::kConfigFile));
  EXPECT_EQ(session.TraceCount("bios.setmode 12"), 0);
  EXPECT_NE(session.machine->consoleLog().find("gp58 stopped: short write to GP_58_2.S3M"), std::string::npos)
      << session.machine->consoleLog();
}

// For each module file, one is deleted and the other overwritten with two wrong bytes. The later
// run must unpack both again, print the progress lines at the very start of its log (rfind at
// position 0 is a prefix test), ask nothing and keep the configuration.
TEST(LaterRun, AMissingModuleFileUnpacksBothAgainWithTheProgressText) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  for (const char* missing : {format::kModuleFile1, format::kModuleFile2}) {
    testing::Session first = RunSession(content, "");
    // `other` is whichever of the two module names was not removed.
    const char* other = std::string(missing) == format::kModuleFile1 ? format::kModuleFile2 : format::kModuleFile1;
    fs::remove(first.folder->path() / missing);
    testing::WriteFileBytes(first.folder->path() / other, Bytes{0xDE, 0xAD});

    const testing::Session later = RunAgain(std::move(first), "");

    EXPECT_FALSE(later.inputEnded.empty()) << missing;  // on to the title picture's click wait
    EXPECT_EQ(later.machine->consoleLog().rfind(kProgress, 0), 0u) << missing << later.machine->consoleLog();
    ExpectModulesUnpacked(later, content);
    EXPECT_EQ(later.TraceCount("bios.readkey"), 0) << missing;
    EXPECT_EQ(FileOf(later, format::kConfigFile), kConfiguredBytes) << missing;
  }
}

// On a later run the VGA check comes first: the run exits with 1 before opening any GP_58 file or
// setting any screen mode.
TEST(LaterRun, WithoutVgaEndsBeforeLookingAtTheModules) {
  testing::Session session = RunSession(testing::DefaultTestIssueContent(), "fault no-vga\n");
  EXPECT_EQ(session.exitCode, 1);
  EXPECT_EQ(session.TraceCount("dos.open GP_58"), 0);
  EXPECT_EQ(session.TraceCount("bios.setmode"), 0);
}

}  // namespace
}  // namespace gp58
