// Whole runs of the reader on a small test issue, driven like a user would:
// the contents pages, the button bar, file rows and quitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "platform/machine/machine.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::CellShowsGlyph;
using testing::RunSession;
using testing::ShownColour;

// Where to click: a press area of the button bar, or the left column's row i.
std::string MoveToButton(int button) {
  static constexpr int kCentres[] = {60, 164, 268, 372, 476, 580};
  return "move " + std::to_string(kCentres[button - 1]) + " 440\n";
}
std::string MoveToRow(int index) { return "move 40 " + std::to_string(96 + 16 * index + 6) + "\n"; }

// The page number the title bar shows, checked glyph by glyph in colour 3.
void ExpectTitlePage(const platform::RgbImage& image, const testing::TestIssueContent& content, int page) {
  const auto ink = ShownColour(content.palette, 3);
  EXPECT_TRUE(CellShowsGlyph(image, content.font, 64, 4, static_cast<uint8_t>('0' + page / 10), ink)) << page;
  EXPECT_TRUE(CellShowsGlyph(image, content.font, 65, 4, static_cast<uint8_t>('0' + page % 10), ink)) << page;
}

// Every run starts on the title pictures: the first holds for a fixed time,
// the second waits for a click and leads to contents page 1.
constexpr char kPastTheCover[] = "wait 420\nclick left\nwait 140\n";

int RowIndexOfKind(const testing::TestIssueContent& content, uint8_t kind) {
  for (size_t i = 0; i < content.rows.size(); ++i) {
    if (content.rows[i].kind == kind) return static_cast<int>(i);
  }
  return -1;
}

TEST(ContentsSession, PagesTurnWithBothButtonsAndQuitFadesToTextMode) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const int blankRow = 3;
  const int labelRow = 1;
  ASSERT_EQ(content.rows[blankRow].kind, issue::kRowLabel);

  const std::string script =
      std::string(kPastTheCover) + "wait 2\n"
      "snapshot start\n" +
      MoveToButton(1) + "click left\n" +                        // page 1: nothing
      MoveToButton(2) + "click left\nwait 1\nsnapshot page2\n" +  // page 2
      "click right\nwait 1\nsnapshot page8\n" +                 // last page
      "click left\nclick right\n" +                             // nothing at the end
      MoveToButton(1) + "click left\nwait 1\nsnapshot page7\n" +  // page 7
      "click right\nwait 1\nsnapshot page1\n" +                 // first page
      MoveToRow(blankRow) + "click left\n" + MoveToRow(labelRow) + "click right\n" +
      MoveToButton(6) + "press left\nwait 1\nsnapshot pressed\nrelease left\nwait 40\nsnapshot fading\n";
  const testing::Session session = RunSession(content, script);

  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  EXPECT_EQ(session.machine->mode, platform::DisplayMode::Text80x25);
  ExpectTitlePage(session.Snapshot("start"), content, 1);
  ExpectTitlePage(session.Snapshot("page2"), content, 2);
  ExpectTitlePage(session.Snapshot("page8"), content, 8);
  ExpectTitlePage(session.Snapshot("page7"), content, 7);
  ExpectTitlePage(session.Snapshot("page1"), content, 1);
  // One fill, then five full pages: the start and four turns. The clicks
  // that change nothing redraw nothing.
  EXPECT_EQ(session.TraceCount("xms.move"), 10 + 5 * 10);

  // A row's text in colour 4: the first letter of the "Welcome" row.
  const auto rowInk = ShownColour(content.palette, 4);
  EXPECT_TRUE(CellShowsGlyph(session.Snapshot("start"), content.font, 4, 6 + 4, 'W', rowInk));

  // The sixth button's pressed image while the mouse button is down.
  const platform::RgbImage pressed = session.Snapshot("pressed");
  const int imageSize = issue::kButtonImageWidth * issue::kButtonImageHeight;
  const uint8_t* image = &content.buttons[5 * 2 * imageSize];
  int matching = 0;
  for (int y = 0; y < issue::kButtonImageHeight; ++y) {
    for (int x = 0; x < issue::kButtonImageWidth; ++x) {
      const auto want = ShownColour(content.palette, image[y * issue::kButtonImageWidth + x]);
      const uint8_t* got = pressed.At(540 + x, 424 + y);
      matching += got[0] == want[0] && got[1] == want[1] && got[2] == want[2];
    }
  }
  EXPECT_GT(matching, imageSize * 95 / 100);  // all but what the cursor covers

  // Forty frames into the quit the contents colours are dimmer but not black.
  const platform::RgbImage start = session.Snapshot("start");
  const platform::RgbImage fading = session.Snapshot("fading");
  const uint8_t* before = start.At(300, 200);
  const uint8_t* during = fading.At(300, 200);
  EXPECT_LT(during[0] + during[1] + during[2], before[0] + before[1] + before[2]);
}

TEST(ContentsSession, FileRowUnpacksItsMemberAndComesBackToTheSamePage) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const int fileRow = RowIndexOfKind(content, issue::kRowFile);
  ASSERT_GE(fileRow, 0);
  const testing::Session session =
      RunSession(content, std::string(kPastTheCover) + "wait 2\n" + MoveToRow(fileRow) +
                              "click left\nwait 3\nsnapshot after\n" + MoveToButton(6) + "click left\n");

  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  const std::string name = content.rows[fileRow].text.substr(0, 12);
  const std::filesystem::path written = session.folder->path() / name;
  ASSERT_TRUE(std::filesystem::exists(written)) << written;
  EXPECT_EQ(testing::ReadFileBytes(written), content.files[content.rows[fileRow].member]);
  // The mode was set again, the mouse driver reset, and the pointer put back
  // where the click was. A row press is reported while the button is down,
  // so a held button unpacks the row again at every frame until it comes up,
  // as the original does.
  const int unpacked = session.TraceCount("dos.create GP58TEST.TXT");
  EXPECT_GE(unpacked, 1);
  EXPECT_EQ(session.TraceCount("vesa.setmode 0101"), 3 + unpacked);  // start, title, cover
  EXPECT_EQ(session.TraceCount("mouse.setpos 80 " + std::to_string(2 * (96 + 16 * fileRow + 6))), unpacked);
  ExpectTitlePage(session.Snapshot("after"), content, 1);
}

TEST(ContentsSession, FileRowsThatAreNoPlainFileNameAreRefused) {
  for (const char* name : {"../ESCAPE.TXT", "C:AUTOEXEC.B", ".HIDDEN     ", "SUB\\FILE.TXT"}) {
    testing::TestIssueContent content = testing::DefaultTestIssueContent();
    const int fileRow = RowIndexOfKind(content, issue::kRowFile);
    content.rows[fileRow].text = std::string(name) + "  [file]";
    const testing::Session session =
        RunSession(content, std::string(kPastTheCover) + "wait 2\n" + MoveToRow(fileRow) + "click left\n" +
                                MoveToButton(6) + "click left\n");
    EXPECT_EQ(session.exitCode, 0) << name << session.inputEnded;
    EXPECT_EQ(session.TraceCount("dos.create"), 0) << name;
    EXPECT_EQ(session.TraceCount("xms.move"), 10 + 10) << name;  // no redraw
  }
}

TEST(ContentsSession, EveryFileRowThatIsNoPlainDosNameOrAReaderFileDoesNothing) {
  // Page 3 holds nothing but file rows: all but the last are refused, each for
  // another reason; the last is good and shows that the clicks land.
  const std::vector<std::string> refused = {
      " A.TXT",      "A\x7F.TXT",   "CON",         "con.txt",     "NUL.BIN",     "AUX",         "PRN.TXT",
      "COM1",        "LPT9.DOC",     "A*B.TXT",     "WHAT?.TXT",   "A|B",         "<A>",         "\"Q\"",
      "A+B",         "A;B",          "A=B",         "[X]",         "A,B",         "A..B",        "A.B.C",
      "ABCDEFGHIJKL", "../UP",       "C:X",         "SUB\\F",     ".HIDDEN",     "GP#58.EXE",   "gp#58.exe",
      "Gp#58.Cfg",   "GP_58_1.S3M",  "gp_58_2.s3m", "GP#58.EXE\x01",
  };
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const int firstRow = 2 * issue::kRowsPerPage;
  content.rows.resize(3 * issue::kRowsPerPage, testing::TestRow{""});
  for (size_t i = 0; i < refused.size(); ++i) {
    std::string text = refused[i];
    text.resize(12, ' ');
    content.rows[firstRow + i] = {text + "[file]", issue::kRowFile, 0};
  }
  const int goodIndex = static_cast<int>(refused.size());
  content.rows[firstRow + goodIndex] = {"GOOD.TXT    [file]", issue::kRowFile, 0};

  // The left column holds rows 0 to 19, the right one rows 20 to 39.
  const auto moveTo = [](int index) {
    return "move " + std::to_string(index < 20 ? 40 : 360) + " " + std::to_string(96 + 16 * (index % 20) + 6) + "\n";
  };
  std::string script = std::string(kPastTheCover) + "wait 2\n" + MoveToButton(2) + "click left\nclick left\nwait 1\n";
  for (int i = 0; i < goodIndex; ++i) script += moveTo(i) + "click left\n";
  script += "wait 1\nsnapshot refused\n" + moveTo(goodIndex) + "click left\nwait 3\n" + MoveToButton(6) + "click left\n";
  const testing::Session session = RunSession(content, script);

  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  ExpectTitlePage(session.Snapshot("refused"), content, 3);
  // No refused row created a file or redrew the page: the fill, the first
  // page and two page turns, then one redraw for each unpacking of the good row.
  const int good = session.TraceCount("dos.create GOOD.TXT");
  EXPECT_GE(good, 1);
  EXPECT_EQ(session.TraceCount("dos.create"), good);
  EXPECT_EQ(session.TraceCount("xms.move"), 10 + 3 * 10 + good * 10);
  // The issue file is untouched, and besides the reader's own files the
  // folder holds only what the good row wrote.
  EXPECT_EQ(testing::ReadFileBytes(session.folder->path() / format::kProgramFile), session.issue.file);
  EXPECT_EQ(testing::ReadFileBytes(session.folder->path() / "GOOD.TXT"), content.files[0]);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(session.folder->path())) {
    const std::string name = entry.path().filename().string();
    if (name != format::kConfigFile && name != format::kModuleFile1 && name != format::kModuleFile2) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GOOD.TXT", format::kProgramFile, "out"}));
}

TEST(ContentsSession, MissingMouseSaysSoWaitsForAKeyAndExitsWithOne) {
  const testing::Session session =
      RunSession(testing::DefaultTestIssueContent(), "fault no-mouse\nwait 5\nkey enter\n");
  EXPECT_EQ(session.exitCode, 1) << session.inputEnded;
  EXPECT_NE(session.machine->consoleLog().find("Nincs egér!"), std::string::npos);
  EXPECT_EQ(session.TraceCount("bios.readkey"), 1);
  EXPECT_EQ(session.TraceCount("xms.free"), 1);  // the store was filled and is given back
  EXPECT_EQ(session.machine->mode, platform::DisplayMode::Text80x25);
}

TEST(ContentsSession, ExtendedMemoryFailuresEndBeforeTheScreenIsSet) {
  struct Case {
    const char* fault;
    const char* message;
  };
  const Case cases[] = {
      {"fault no-xms", "XMS init error!\r\n"},
      {"fault xms 301", "You have NO enough XMS!"},
      {"fault xms-blocks 200 200", "You have NO enough XMS!"},
  };
  for (const Case& c : cases) {
    const testing::Session session = RunSession(testing::DefaultTestIssueContent(), std::string(c.fault) + "\n");
    EXPECT_EQ(session.exitCode, 1) << c.fault;
    EXPECT_NE(session.machine->consoleLog().find(c.message), std::string::npos) << c.fault;
    EXPECT_EQ(session.TraceCount("vesa.setmode"), 0) << c.fault;
    EXPECT_EQ(session.TraceCount("mouse.hide"), 0) << c.fault;  // nothing restored
  }
}

}  // namespace
}  // namespace gp58
