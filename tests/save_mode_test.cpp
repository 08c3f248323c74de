// The save mode of the fourth button: the diskette pointer, page turns, and
// article and picture rows written to numbered files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "format/fixed_names.h"
#include "input/cursor.h"
#include "input/events.h"
#include "issue/issue_data.h"
#include "platform/machine/machine.h"
#include "platform/machine/svga_kit.h"
#include "shell/lifecycle.h"
#include "shell/save_mode.h"
#include "tests/support/input_script.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::RunSession;
using testing::ShownColour;

constexpr char kPastTheCover[] = "wait 420\nclick left\nwait 140\n";
constexpr int kButtonCentres[] = {60, 164, 268, 372, 476, 580};
constexpr int kButtonY = 440;
// The fourth button (event code 5) switches the mode; the pause after each
// change of the pointer's shape is 23 frames.
constexpr char kSaveButton[] = "move 372 440\nclick left\nwait 30\n";

std::string ClickButton(int button, const char* mouseButton = "left") {
  return "move " + std::to_string(kButtonCentres[button - 1]) + " 440\nclick " + mouseButton + "\n";
}
// Row i of the page: the left column holds 0 to 19, the right 20 to 39.
std::string ClickRow(int index) {
  const int x = index < 20 ? 40 : 360;
  return "move " + std::to_string(x) + " " + std::to_string(96 + 16 * (index % 20) + 6) + "\nclick left\n";
}

int FirstRowOfKind(const testing::TestIssueContent& content, uint8_t kind) {
  for (size_t i = 0; i < content.rows.size(); ++i) {
    if (content.rows[i].kind == kind) return static_cast<int>(i);
  }
  return -1;
}

std::string Digits(int n) {
  char text[4];
  std::snprintf(text, sizeof text, "%03d", n);
  return text;
}

// How many pixels of the 16 x 16 cursor image at (x, y) the picture shows in
// the image's own colours (its transparent pixels are not counted).
int CursorPixelsShown(const platform::RgbImage& image, const std::array<uint8_t, issue::kPaletteSize>& palette,
                      const std::array<uint8_t, issue::kCursorImageSize>& cursor, int x, int y, int* opaque) {
  int shown = 0;
  *opaque = 0;
  for (int i = 0; i < issue::kCursorImageSize; ++i) {
    if (cursor[i] == 0) continue;
    ++*opaque;
    const auto want = ShownColour(palette, cursor[i]);
    const uint8_t* got = image.At(x + i % 16, y + i / 16);
    shown += got[0] == want[0] && got[1] == want[1] && got[2] == want[2];
  }
  return shown;
}

testing::TestIssueContent SaveModeIssue() {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  content.rows.resize(issue::kContentsRows, testing::TestRow{std::string(issue::kRowTextLength, ' ')});
  content.pictures.push_back(testing::MakeTestPicture(9));
  content.rows[46] = {"Second picture", issue::kRowPicture, 1};  // page 2, row 6
  content.rows[319] = {"The very last row", issue::kRowArticle, 1};
  return content;
}

TEST(SaveModeSession, WritesArticleAndPictureRowsByRowNumberAndNothingElse) {
  const testing::TestIssueContent content = SaveModeIssue();
  const int article = FirstRowOfKind(content, issue::kRowArticle);
  const int picture = FirstRowOfKind(content, issue::kRowPicture);
  const int file = FirstRowOfKind(content, issue::kRowFile);
  const int label = 0;
  ASSERT_GE(article, 0);
  ASSERT_GE(picture, 0);
  ASSERT_GE(file, 0);
  ASSERT_EQ(content.rows[label].kind, issue::kRowLabel);
  const int pageTwoArticle = 44;
  ASSERT_EQ(content.rows[pageTwoArticle].kind, issue::kRowArticle);

  const std::string script = std::string(kPastTheCover) + kSaveButton + "snapshot entered\n" +
                             ClickRow(article) + ClickRow(picture) + ClickRow(file) + ClickRow(label) +
                             ClickButton(5) + ClickButton(6) + ClickButton(3) + ClickButton(1, "right") +
                             "wait 5\nsnapshot unchanged\n" +
                             ClickButton(2, "right") + "wait 2\nsnapshot page2\n" + ClickRow(pageTwoArticle - 40) +
                             ClickRow(6) + ClickRow(5) +  // a picture, a blank row
                             ClickButton(2) + ClickButton(2) + ClickButton(2) + ClickButton(2) + ClickButton(2) +
                             ClickButton(2) + ClickButton(2) + ClickRow(39) + ClickRow(article) +
                             ClickButton(4) + "wait 30\nsnapshot left\n" + ClickButton(6);
  // A file of the same name from before is replaced whole.
  const std::string articleName = "GP58TEXT." + Digits(article);
  const testing::Session session = RunSession(content, script, [&](platform::MachineConfig& config) {
    testing::WriteFileBytes(config.directory / articleName, Bytes(70000, 'x'));
  });

  // Only the quit button after the mode had ended quit.
  ASSERT_EQ(session.exitCode, 0) << session.inputEnded;
  const fs::path folder = session.folder->path();
  const std::string pictureName = "GP58G" + Digits(picture) + ".PCX";
  EXPECT_EQ(ReadFileBytes(folder / articleName), content.articles[0].text);
  EXPECT_EQ(ReadFileBytes(folder / pictureName), content.pictures[0]);
  EXPECT_EQ(ReadFileBytes(folder / "GP58TEXT.044"), content.articles[3].text);
  EXPECT_EQ(ReadFileBytes(folder / "GP58G046.PCX"), content.pictures[1]);
  EXPECT_EQ(ReadFileBytes(folder / "GP58TEXT.319"), content.articles[1].text);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{format::kProgramFile, format::kConfigFile, format::kModuleFile1,
                                          format::kModuleFile2, "out", articleName, pictureName, "GP58TEXT.044",
                                          "GP58G046.PCX", "GP58TEXT.319"}));
  EXPECT_EQ(shell::ArticleSaveName.data(), std::string("GP58TEXT.319"));
  EXPECT_EQ(shell::PictureSaveName.data(), std::string("GP58G046.PCX"));

  // The pointer changed shape with a one-pixel step to the left through the
  // driver, on entering and on leaving.
  const int x = kButtonCentres[3];
  EXPECT_EQ(session.TraceCount("mouse.setpos " + std::to_string(2 * x - 1) + " " + std::to_string(2 * kButtonY)), 2);
  int opaque = 0;
  const platform::RgbImage entered = session.Snapshot("entered");
  EXPECT_EQ(CursorPixelsShown(entered, content.palette, content.saveCursor, x - 1, kButtonY, &opaque), opaque);
  EXPECT_GT(opaque, 200);
  const platform::RgbImage left = session.Snapshot("left");
  EXPECT_EQ(CursorPixelsShown(left, content.palette, content.arrowCursor, x - 1, kButtonY, &opaque), opaque);
  EXPECT_GT(opaque, 50);

  // The buttons that do nothing here redrew nothing: one fill, the cover's
  // page, then only the seven page turns, one page at a time even with the
  // right button (the last click on the second button finds page 8).
  EXPECT_EQ(session.TraceCount("xms.move"), 10 + 10 + 7 * 10);
  const auto titleInk = ShownColour(content.palette, 3);
  EXPECT_TRUE(testing::CellShowsGlyph(session.Snapshot("page2"), content.font, 65, 4, '2', titleInk));
  EXPECT_TRUE(testing::CellShowsGlyph(session.Snapshot("unchanged"), content.font, 65, 4, '1', titleInk));
}

TEST(SaveModeSession, AFileThatCannotBeWrittenEndsTheProgramNamingItAndLeavesNoFile) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const int article = FirstRowOfKind(content, issue::kRowArticle);
  const std::string name = "GP58TEXT." + Digits(article);
  const testing::Session session = RunSession(
      content, "fault write " + name + "\n" + kPastTheCover + kSaveButton + ClickRow(article));
  EXPECT_EQ(session.exitCode, 1) << session.inputEnded;
  EXPECT_FALSE(fs::exists(session.folder->path() / name));
  EXPECT_NE(session.machine->consoleLog().find("gp58 stopped: short write to " + name), std::string::npos)
      << session.machine->consoleLog();
}

// DOS refuses to create over a read-only file: the save and the file row end
// the program naming the file, which keeps its bytes and its mode.
TEST(SaveModeSession, AReadOnlyFileOfTheNameEndsTheProgramAndIsLeftAsItWas) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const int article = FirstRowOfKind(content, issue::kRowArticle);
  const int file = FirstRowOfKind(content, issue::kRowFile);
  ASSERT_GE(article, 0);
  ASSERT_GE(file, 0);
  struct Case {
    const char* what;
    std::string name;
    std::string clicks;
  };
  const Case cases[] = {
      {"saved article", "GP58TEXT." + Digits(article), std::string(kSaveButton) + ClickRow(article)},
      {"file row", content.rows[static_cast<size_t>(file)].text.substr(0, 12), ClickRow(file)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = {'m', 'i', 'n', 'e'};
    const testing::Session session =
        RunSession(content, std::string(kPastTheCover) + c.clicks, [&](platform::MachineConfig& config) {
          testing::WriteFileBytes(config.directory / c.name, before);
          fs::permissions(config.directory / c.name, fs::perms::owner_read | fs::perms::group_read |
                                                         fs::perms::others_read);
        });
    EXPECT_EQ(session.exitCode, 1) << session.inputEnded;
    const fs::path kept = session.folder->path() / c.name;
    EXPECT_EQ(ReadFileBytes(kept), before);
    EXPECT_EQ(static_cast<int>(fs::status(kept).permissions()) & 0777, 0444);
    EXPECT_NE(session.machine->consoleLog().find("gp58 stopped: cannot create " + c.name), std::string::npos)
        << session.machine->consoleLog();
    fs::permissions(kept, fs::perms::owner_write, fs::perm_options::add);
  }
}

// The mode on its own, entered with the pointer at the left edge.
TEST(SaveMode, AtTheLeftEdgeThePointerKeepsItsOldShapeUntilItMoves) {
  testing::TempDir folder;
  const testing::TestIssue built = testing::WriteTestIssue(folder.path(), testing::DefaultTestIssueContent());
  platform::MachineConfig config;
  config.directory = folder.path();
  config.trace = true;
  platform::Machine machine(config);
  platform::ActiveMachine active(machine);
  shell::ResetProgramState();
  ASSERT_EQ(issue::LoadIssueData(built.file), "");
  kit::SetVideoMode(2);
  input::InitMouse();
  machine.HostMouseMove(0, 200);
  input::UpdateCursor();
  ASSERT_EQ(input::CursorX, 0);
  ASSERT_EQ(input::CursorY, 100);

  // Which cursor image the 16 x 16 block at (x, y) shows, by its opaque pixels.
  auto shows = [&machine](const std::array<uint8_t, issue::kCursorImageSize>& image, int x, int y) {
    for (int i = 0; i < issue::kCursorImageSize; ++i) {
      if (image[i] != 0 && machine.videoMemory[640 * (y + i / 16) + x + i % 16] != image[i]) return false;
    }
    return true;
  };
  bool arrowKept = false;
  bool saveShown = false;
  testing::InputScript script;
  script.Wait(30)
      .Then([&](platform::Machine&) { arrowKept = shows(issue::ArrowCursorImage, 0, 100); })
      .Move(4, 100)
      .Wait(2)
      .Then([&](platform::Machine&) { saveShown = shows(issue::SaveCursorImage, 4, 100); })
      .Click(372, 440);
  machine.AttachFrontEnd(&script);

  shell::SaveMode();

  EXPECT_TRUE(arrowKept);
  EXPECT_TRUE(saveShown);
  // The driver was asked for x -1 and kept the pointer at 0.
  EXPECT_EQ(std::count(machine.trace().begin(), machine.trace().end(), "mouse.setpos 65535 200"), 1);
  EXPECT_EQ(input::CursorShape, input::CursorImage::Arrow);
  EXPECT_EQ(input::CursorX, 371);
  EXPECT_TRUE(shows(issue::ArrowCursorImage, 371, 440));
}

}  // namespace
}  // namespace gp58
