// The screen's text: what the machine keeps of the glyphs the program drew,
// checked against the pixels when it is read; the lines, sentence and JSON
// the front ends get; and whole runs of the reader whose headless snapshots
// carry the screen's text as NAME.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "format/article_pages.h"
#include "format/cp437.h"
#include "platform/headless/frontend.h"
#include "platform/headless/script.h"
#include "platform/host/run_program.h"
#include "platform/host/screen_text_format.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/machine.h"
#include "platform/machine/screen_reading.h"
#include "platform/machine/screen_text.h"
#include "platform/machine/svga_kit.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using platform::ScreenReading;
using screen_text::Kind;
using screen_text::TargetKind;

// ---------------------------------------------------------------------------
// The pixel check.

// An 'A' shape: ink in the middle rows, blank rows above and below.
constexpr std::array<uint8_t, 16> kGlyph = {0x00, 0x00, 0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66,
                                            0x66, 0x66, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00};
// Colour index 3 is the glyph's ink and 0x20 the paper around it. Because the two indices differ,
// a pixel's value alone tells ink from paper.
constexpr uint8_t kInk = 3;
constexpr uint8_t kPaper = 0x20;
// The cell under test sits at column 10, row 5 of the 8 x 16 cell grid, so its pixels start at x =
// 80, y = 80.
constexpr int kColumn = 10;
constexpr int kRow = 5;

// One byte per pixel, row-major, 640 bytes to a row; for example (80, 80) is byte 80 * 640 + 80 =
// 51280. It returns a reference so callers can write through it.
uint8_t& Pixel(platform::Machine& m, int x, int y) { return m.videoMemory[static_cast<size_t>(y) * 640 + x]; }

// Draws the glyph as the program's text drawing does: its set pixels in the
// ink colour, and tells the machine.
void DrawGlyphAt(platform::Machine& m, int column, int row) {
  // Row byte y holds the glyph's 8 pixels with bit 7 leftmost, hence 0x80 >> x. Only set bits are
  // written, so clear bits keep whatever paper was already there.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (kGlyph[static_cast<size_t>(y)] & (0x80 >> x)) Pixel(m, column * 8 + x, row * 16 + y) = kInk;
    }
  }
  // The record is made after the pixels are written, with the cell's pixel origin (column * 8, row
  // * 16) and the same 16-byte bitmap, so the reading can compare the two.
  screen_text::Glyph('A', kInk, static_cast<uint16_t>(column * 8), static_cast<uint16_t>(row * 16), kGlyph.data());
}

// This is true only when the screen reads as the 80 x 30 grid and the cell is text, holds 'A' and
// is in the ink colour.
bool ReadsA(const platform::Machine& m, int column = kColumn, int row = kRow) {
  const ScreenReading reading = platform::ReadScreen(m);
  // Any other grid counts as "not A", which also keeps at() from being asked for a cell of a grid
  // with another size.
  if (reading.columns != 80 || reading.rows != 30) return false;
  const platform::ScreenCell& cell = reading.at(column, row);
  return cell.text && cell.ch == 'A' && cell.colour == kInk;
}

// A 16 x 16 pointer image: an ink column down its left edge only.
std::array<uint8_t, 256> PointerImage() {
  // The image starts zero-filled. Index y * 16 is column 0 of row y, so only the leftmost pixel of
  // each of the 16 rows is non-zero.
  std::array<uint8_t, 256> image{};
  for (int y = 0; y < 16; ++y) image[static_cast<size_t>(y * 16)] = 0xFE;
  return image;
}

// Zero bytes of the image are not written and leave the screen as it was. Every other byte is
// written as a pixel, and then the pointer's position and image are recorded.
void DrawPointer(platform::Machine& m, int x, int y, const std::array<uint8_t, 256>& image) {
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      if (image[static_cast<size_t>(r * 16 + c)] != 0) Pixel(m, x + c, y + r) = image[static_cast<size_t>(r * 16 + c)];
    }
  }
  screen_text::Pointer(static_cast<uint16_t>(x), static_cast<uint16_t>(y), image.data());
}

// name becomes the test's suffix, change runs after the 'A' has been drawn and recorded, and text
// is whether the cell must still read as 'A' afterwards.
struct PixelCase {
  const char* name;
  void (*change)(platform::Machine&);
  bool text;
};

const PixelCase kPixelCases[] = {
    {"AsDrawn", [](platform::Machine&) {}, true},
    {"OnePaperPixelChanged", [](platform::Machine& m) { Pixel(m, kColumn * 8, kRow * 16) = 0x30; }, true},
    {"OneInkPixelOverdrawn", [](platform::Machine& m) { Pixel(m, kColumn * 8 + 3, kRow * 16 + 2) = 0x30; }, false},
    {"CellFilledWithTheInkColour",
     [](platform::Machine& m) {
       // Every pixel of the cell becomes ink, so paper pixels the glyph leaves clear no longer
       // match its shape.
       for (int y = 0; y < 16; ++y) {
         for (int x = 0; x < 8; ++x) Pixel(m, kColumn * 8 + x, kRow * 16 + y) = kInk;
       }
     },
     false},
    {"ScreenCleared", [](platform::Machine& m) { std::fill_n(m.videoMemory.begin(), 640 * 480, uint8_t{0}); }, false},
    {"PaletteShowsInkAsPaper",
     [](platform::Machine& m) {
       // Each DAC entry is three bytes, so ink's entries 9 to 11 receive paper's entries 96 to 98.
       // Ink then shows the same colour as paper and the glyph cannot be seen.
       for (int i = 0; i < 3; ++i) m.dac[size_t{kInk} * 3 + i] = m.dac[size_t{kPaper} * 3 + i];
     },
     false},
    {"DisplayOff", [](platform::Machine& m) { m.displayOn = false; }, false},
    {"PointerOverTheInk",
     [](platform::Machine& m) { DrawPointer(m, kColumn * 8 + 3, kRow * 16, PointerImage()); }, true},
    {"PointerRecordedButDrawnOver",
     [](platform::Machine& m) {
       // The pointer's one ink column lands on the cell's fourth pixel column, over the glyph's
       // ink.
       DrawPointer(m, kColumn * 8 + 3, kRow * 16, PointerImage());
       // A redraw goes over the pointer and puts other pixels there: the
       // pointer is no longer on the screen, so its place is checked too.
       for (int y = 0; y < 16; ++y) Pixel(m, kColumn * 8 + 3, kRow * 16 + y) = kPaper;
     },
     false},
    {"AnotherGlyphDrawnOverIt",
     [](platform::Machine& m) {
       // A bar down the cell's left edge, in the same colour: both show.
       const std::array<uint8_t, 16> bar = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
       // The bar's pixels are drawn and recorded at the same origin as the 'A'. The cell then
       // carries ink from two recorded glyphs, and the expectation is that it no longer reads as
       // 'A'.
       for (int y = 0; y < 16; ++y) Pixel(m, kColumn * 8, kRow * 16 + y) = kInk;
       screen_text::Glyph('|', kInk, kColumn * 8, kRow * 16, bar.data());
     },
     false},
    {"ASpaceDrawnOverIt",
     [](platform::Machine&) {
       // A space has no set bits: it is recorded but adds no ink, and the expectation is that the
       // 'A' still reads.
       const std::array<uint8_t, 16> blank{};
       screen_text::Glyph(' ', kInk, kColumn * 8, kRow * 16, blank.data());
     },
     true},
    {"RedrawnAfterTheBackgroundCameBack",
     [](platform::Machine& m) {
       // Paper over the whole screen erases the 'A'. The bar is only recorded, with no pixels, and
       // then the 'A' is drawn and recorded again, so the latest record matches the pixels.
       std::fill_n(m.videoMemory.begin(), 640 * 480, kPaper);
       const std::array<uint8_t, 16> bar = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
       screen_text::Glyph('|', kInk, kColumn * 8, kRow * 16, bar.data());
       DrawGlyphAt(m, kColumn, kRow);
     },
     true},
    {"ModeSetAndSamePixelsDrawnAgain",
     [](platform::Machine& m) {
       // Here the pixels are written directly with no record. The expectation is that the mode set
       // drops the earlier record, so identical pixels alone do not make the cell text.
       kit::SetVideoMode(2);
       std::fill_n(m.videoMemory.begin(), 640 * 480, kPaper);
       for (int y = 0; y < 16; ++y) {
         for (int x = 0; x < 8; ++x) {
           if (kGlyph[static_cast<size_t>(y)] & (0x80 >> x)) Pixel(m, kColumn * 8 + x, kRow * 16 + y) = kInk;
         }
       }
     },
     false},
};

// Each PixelCase runs as its own test, named from its name field.
class ScreenTextPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(ScreenTextPixels, ACellIsTextOnlyWhileItsPixelsShowTheGlyph) {
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  // Mode 2 set through the kit is the mode whose reading ReadsA expects: 640 x 480 as 80 x 30
  // cells.
  kit::SetVideoMode(2);
  std::fill_n(machine.videoMemory.begin(), 640 * 480, kPaper);
  DrawGlyphAt(machine, kColumn, kRow);
  GetParam().change(machine);
  EXPECT_EQ(ReadsA(machine), GetParam().text);
  // The cells around it hold nothing.
  const ScreenReading reading = platform::ReadScreen(machine);
  // The neighbour is only checked while the reading is still the 80-column grid; in other modes
  // the cell index would mean something else.
  if (reading.columns == 80) {
    EXPECT_FALSE(reading.at(kColumn + 1, kRow).text);
  }
}

// Test names come from the case names, which are unique and made only of letters, as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenTextPixels, ::testing::ValuesIn(kPixelCases),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

TEST(ScreenTextPixels, GlyphsOffTheGridAndTheOtherModesHoldNoRecordedText) {
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  kit::SetVideoMode(2);
  std::fill_n(machine.videoMemory.begin(), 640 * 480, kPaper);
  // Drawn between cells, in another colour: not text, and the cell whose
  // ink it covers is not either.
  DrawGlyphAt(machine, kColumn, kRow);
  // 'B' is recorded half a cell to the right, at x = 84, in colour 0x30, which is not on the
  // 8-pixel grid.
  screen_text::Glyph('B', 0x30, kColumn * 8 + 4, kRow * 16, kGlyph.data());
  // This one-pixel column of 0x30 at x = 85 lies inside the 'A' cell and covers some of its ink
  // and paper with a third colour.
  for (int y = 0; y < 16; ++y) Pixel(machine, kColumn * 8 + 5, kRow * 16 + y) = 0x30;
  EXPECT_FALSE(ReadsA(machine));
  // Every cell of row 5 is checked, so neither the 'A' cell nor the cell the 'B' record overlaps
  // reads as text.
  for (int column = 0; column < 80; ++column) EXPECT_FALSE(platform::ReadScreen(machine).at(column, kRow).text);

  // Mode 13h: no cells at all.
  bios::SetVideoMode(bios::kVga320x200);
  // In 320 x 200 the reading keeps the pixel size but has no cell grid, so cells is empty.
  const ScreenReading low = platform::ReadScreen(machine);
  EXPECT_EQ(low.width, 320);
  EXPECT_EQ(low.height, 200);
  EXPECT_TRUE(low.cells.empty());
}

TEST(ScreenTextPixels, TextModesReadTheirTextBuffer) {
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  // In text mode the reading comes from the machine's character and attribute buffer rather than
  // from pixels.
  bios::SetVideoMode(bios::kText80x25);
  // DOS print-string output ends at '$'. "\r\n" moves to row 1, column 0, so "ZEN" and the rest
  // start there.
  dos::PrintString("\r\nZEN\x90T?$");
  // Attribute 0x11 has foreground and background both 1, so the 'N' at column 2 is hidden and
  // reads as not text.
  machine.text[1 * 80 + 2].attribute = 0x11;  // blue on blue: not to be seen
  const ScreenReading reading = platform::ReadScreen(machine);
  ASSERT_EQ(reading.columns, 80);
  ASSERT_EQ(reading.rows, 25);
  EXPECT_EQ(reading.width, 640);
  EXPECT_EQ(reading.height, 400);
  std::string row;
  // Cells that are not text are shown as '_', so the hidden cell appears in the expected string.
  for (int column = 0; column < 6; ++column) row += reading.at(column, 1).text ? static_cast<char>(reading.at(column, 1).ch) : '_';
  EXPECT_EQ(row, "ZE_\x90T?");
  // In lines, row 0 is empty, the hidden cell becomes a space, and the CP437 byte 0x90 becomes a
  // two-byte UTF-8 sequence. No lines follow the last row that has text.
  EXPECT_EQ(platform::ScreenTextLines(platform::MakeScreenText(reading)), "\nZE \xC3\x89T?\n");
}

// ---------------------------------------------------------------------------
// Lines, sentence and JSON.

// A reading of the 640 x 480 screen with the given rows of CP437 text.
ScreenReading ReadingOf(const std::map<int, std::string>& rows, screen_text::Screen screen) {
  // The grid is 80 x 30 cells of 8 x 16 pixels, every cell starting as not text.
  ScreenReading reading;
  reading.width = 640, reading.height = 480, reading.columns = 80, reading.rows = 30;
  reading.cells.assign(80 * 30, platform::ScreenCell{});
  // '_' leaves a cell as not text. Every other byte, space included, becomes a text cell in colour
  // 3 at index row * 80 + column.
  for (const auto& [row, text] : rows) {
    for (size_t column = 0; column < text.size(); ++column) {
      if (text[column] != '_') reading.cells[static_cast<size_t>(row * 80) + column] = {static_cast<uint8_t>(text[column]), 3, true};
    }
  }
  reading.screen = std::move(screen);
  return reading;
}

TEST(ScreenTextFormat, LinesSegmentsAndTheJsonContract) {
  screen_text::Screen screen;
  screen.kind = Kind::Contents;
  screen.title = "  GLIMMERPOST \"#58\"   ";
  screen.page = 2;
  screen.pages = 8;
  screen.targets = {{TargetKind::Row, "Caf\x82   ", {8, 96, 312, 16}},
                    {TargetKind::Button, "Next page", {120, 416, 89, 49}},
                    {TargetKind::Button, "Whole", {}}};
  // Row 6: text in the row's box (columns 1 to 39), a cell that holds no
  // text, and text outside every box.
  const ScreenReading reading =
      ReadingOf({{1, "  \xC9\xCD\xCD\xBB"},  // a frame: decoration
                 {6, std::string("    Caf\x82  /x    ____") + std::string(21, ' ') + "right  "},
                 {7, "\xBA Hi \x01 \xBA"}},
                screen);
  // Row 6 is laid out by column as: spaces at 0 to 3, "Caf\x82" at 4 to 7, spaces at 8 and 9, "/x"
  // at 10 and 11, spaces at 12 to 15, non-text at 16 to 19, spaces at 20 to 40, and "right" at 41.
  const platform::ScreenText text = platform::MakeScreenText(reading);
  // The sentence for Contents is built from page and pages and does not use the title.
  EXPECT_EQ(text.sentence, "Contents, page 2 of 8");
  // The title's surrounding spaces are trimmed and its inner spaces kept.
  EXPECT_EQ(text.title, "GLIMMERPOST \"#58\"");
  // Decoration row 1 prints as an empty line, so six newlines come before row 6. Trailing spaces
  // are dropped, and the non-text cells print as spaces inside the 29-space gap between "/x" and
  // "right".
  EXPECT_EQ(platform::ScreenTextLines(text), "\n\n\n\n\n\n    Caf\xC3\xA9  /x" + std::string(29, ' ') +
                                                 "right\n\xE2\x95\x91 Hi \xE2\x98\xBA \xE2\x95\x91\n");
  // The generation is given by the caller and echoed first. The row target's box covers x 8 to 319
  // and y 96 to 111, which is columns 1 to 39 of row 6. The segment at columns 4 to 11 lies inside
  // it and gets target 0, while "right" at column 41 gets -1. The empty box becomes the whole 640
  // x 480 screen. Row 1 is all frame glyphs, so it is decoration; row 7 mixes frame and text, so
  // it is not.
  EXPECT_EQ(platform::ScreenTextJson(text, 7),
            "{\"generation\":7,\"kind\":\"contents\",\"title\":\"GLIMMERPOST \\\"#58\\\"\",\"page\":2,\"pages\":8,"
            "\"sentence\":\"Contents, page 2 of 8\",\"width\":640,\"height\":480,\"cellWidth\":8,\"cellHeight\":16,"
            "\"lines\":["
            "{\"row\":1,\"decoration\":true,\"segments\":[{\"column\":2,\"text\":\"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\",\"target\":-1}]},"
            "{\"row\":6,\"decoration\":false,\"segments\":[{\"column\":4,\"text\":\"Caf\xC3\xA9  /x\",\"target\":0},"
            "{\"column\":41,\"text\":\"right\",\"target\":-1}]},"
            "{\"row\":7,\"decoration\":false,\"segments\":[{\"column\":0,\"text\":\"\xE2\x95\x91 Hi \xE2\x98\xBA \xE2\x95\x91\",\"target\":-1}]}],"
            "\"targets\":[{\"kind\":\"row\",\"label\":\"Caf\xC3\xA9\",\"x\":8,\"y\":96,\"w\":312,\"h\":16},"
            "{\"kind\":\"button\",\"label\":\"Next page\",\"x\":120,\"y\":416,\"w\":89,\"h\":49},"
            "{\"kind\":\"button\",\"label\":\"Whole\",\"x\":0,\"y\":0,\"w\":640,\"h\":480}],"
            "\"pageText\":[]}");
}

TEST(ScreenTextFormat, SentencesForEveryKindOfScreen) {
  struct Case {
    screen_text::Screen screen;
    const char* sentence;
  };
  // Traced cases: None gives an empty sentence. Setup converts its title to UTF-8. Picture trims
  // trailing spaces. Contents ignores its title. Save and Article add the page numbers to their
  // own wording.
  const Case cases[] = {
      {{Kind::None, "", 0, 0, {}, {}}, ""},
      {{Kind::Setup, "AKARSZ ZEN\x90T? (I/N)", 0, 0, {}, {}}, "AKARSZ ZEN\xC3\x89T? (I/N)"},
      {{Kind::Contents, "GLIMMERPOST #58 ", 2, 8, {}, {}}, "Contents, page 2 of 8"},
      {{Kind::Article, "Editorial          /the editor", 1, 3, {}, {}}, "Editorial          /the editor, page 1 of 3"},
      {{Kind::Picture, "The machine itself     [pic] ", 0, 0, {}, {}}, "Picture: The machine itself     [pic]"},
      {{Kind::Music, "", 0, 0, {}, {}}, "Music menu"},
      {{Kind::Save, "", 3, 8, {}, {}}, "Save mode: click a row to save it (contents page 3 of 8)"},
      {{Kind::Cover, "GLIMMERPOST #58", 0, 0, {}, {}}, "Cover of GLIMMERPOST #58: click to open the contents"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ScreenSentence(c.screen), c.sentence);
}

TEST(ScreenTextFormat, TheFeedCountsAGenerationForEachChange) {
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  kit::SetVideoMode(2);
  std::fill_n(machine.videoMemory.begin(), 640 * 480, kPaper);
  platform::ScreenTextFeed feed;
  // The first Update sees a screen the feed has not seen, so it reports a change. The same screen
  // read again reports none and keeps the generation.
  EXPECT_TRUE(feed.Update(machine));
  const uint64_t first = feed.generation();
  EXPECT_FALSE(feed.Update(machine));
  EXPECT_EQ(feed.generation(), first);
  DrawGlyphAt(machine, kColumn, kRow);
  EXPECT_TRUE(feed.Update(machine));
  EXPECT_GT(feed.generation(), first);
  EXPECT_NE(feed.json().find("\"text\":\"A\""), std::string::npos) << feed.json();
  // A change of the pixels alone (the glyph drawn over) is a change too.
  const uint64_t second = feed.generation();
  // Only a pixel changes here; the record stays as it was. The feed still sees a new reading, and
  // the 'A' leaves its JSON.
  Pixel(machine, kColumn * 8 + 3, kRow * 16 + 2) = 0x30;
  EXPECT_TRUE(feed.Update(machine));
  EXPECT_GT(feed.generation(), second);
  EXPECT_EQ(feed.json().find("\"text\":\"A\""), std::string::npos);
}

// The page's text the reader describes comes from its own buffer, whose drawn
// lines end in 0x00: it reads as the member's text does.
TEST(ArticlePageLines, TheReadersBufferReadsAsTheMember) {
  // The expected lines show which bytes are dropped. 0xAB and 0xAC go, so do 0xFD and the byte
  // after it, and a trailing 0xFD goes too. The three leading spaces plus the space after the
  // dropped pair give four. The empty trailing lines yield no entries.
  const testing::Bytes member = testing::ArticleText(
      {"Plain line", "\xAB" "bright\xAC and \x82", "   \xFD" "A after a picture", "ends in a marker \xFD", "", ""});
  std::vector<uint8_t> buffer = format::ArticleBufferOf(member);
  const std::vector<std::string> expected = {"Plain line", "bright and \x82", "    after a picture", "ends in a marker "};
  EXPECT_EQ(format::ArticlePageLines(buffer, 0), expected);
  // Each 0x0D line end becomes 0x00, and the lines must come out the same.
  for (size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i] == 0x0D) buffer[i] = 0x00;
  }
  EXPECT_EQ(format::ArticlePageLines(buffer, 0), expected);
  const auto pages = format::ArticlePageTexts(member);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][1], "bright and \xC3\xA9");
}

// ---------------------------------------------------------------------------
// Whole runs.

std::string ReadText(const std::filesystem::path& file) {
  // Binary mode keeps the bytes exactly as written, so UTF-8 and line ends compare as they are.
  std::ifstream in(file, std::ios::binary);
  // A missing file records a non-fatal failure and returns an empty string, so the caller's own
  // assertions still report.
  if (!in) {
    ADD_FAILURE() << "no " << file;
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// std::getline drops the piece after a final '\n', so "a\n" gives one line and "" gives none,
// while "\n\n" gives two empty lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string SnapshotText(const testing::Session& session, const std::string& name) {
  return ReadText(session.folder->path() / "out" / (name + ".txt"));
}

// Runs the reader with the script and keeps, for each snapshot, the screen's
// text as the front ends get it.
std::map<std::string, platform::ScreenText> RunForScreenTexts(const testing::TestIssueContent& content,
                                                              const std::string& script) {
  testing::TempDir folder;
  testing::WriteTestIssue(folder.path(), content);
  std::string error;
  std::optional<headless::Script> parsed = headless::Script::Parse(script, &error);
  EXPECT_TRUE(parsed) << error;
  std::map<std::string, platform::ScreenText> texts;
  if (!parsed) return texts;
  platform::MachineConfig config;
  config.directory = folder.path();
  headless::HeadlessFrontEnd frontEnd(*parsed, [&texts](const std::string& name, const platform::Machine& machine) {
    texts[name] = platform::MakeScreenText(machine);
    // The returned path is just the snapshot's name; no file is written here.
    return std::filesystem::path(name);
  });
  platform::Machine machine(config);
  machine.AttachFrontEnd(&frontEnd);
  const host::RunResult result = host::RunProgram(machine);
  EXPECT_EQ(result.exitCode, 0) << result.message;
  return texts;
}

// Row i of the table as the contents page shows it, and as a target's label.
std::string RowLine(const testing::TestIssueContent& content, int i) {
  // Trailing spaces are cut. For an all-space row, find_last_not_of gives npos, and npos + 1 wraps
  // to 0, so the whole text is erased.
  std::string text = content.rows[static_cast<size_t>(i)].text;
  text.erase(text.find_last_not_of(' ') + 1);
  // The four-space indent is where the contents page starts a row's text, column 4.
  return "    " + Cp437ToUtf8(text, cp437::Controls::Glyphs);
}
// A label is the row's line without its four-space indent.
std::string Label(const testing::TestIssueContent& content, int i) { return RowLine(content, i).substr(4); }

// The default issue's rows: three articles at 4 to 6, a picture at 8, a
// file at 9; a row's screen row is 6 + its index.
constexpr int kWelcome = 4, kIllustrated = 5, kLong = 6, kPicture = 8, kFile = 9;

// The waits are counts the headless script steps through; the click is sent at the pointer's
// current place.
constexpr char kPastTheCover[] = "wait 420\nclick left\nwait 140\n";
// The pointer goes to the last pixel, 639 x 479, before each snapshot.
constexpr char kAside[] = "move 639 479\nwait 2\n";
std::string ClickButton(int button) {
  // The button centres are 104 pixels apart on the y = 440 line. Buttons count from 1, so button 2
  // is at x = 164.
  static constexpr int kCentres[] = {60, 164, 268, 372, 476, 580};
  return "move " + std::to_string(kCentres[button - 1]) + " 440\nclick left\nwait 2\n";
}
// The y is the middle of screen row 6 + index. For example, index 4 gives 96 + 64 + 8 = 168,
// inside row 10.
std::string ClickRow(int index) { return "move 40 " + std::to_string(96 + 16 * index + 8) + "\nclick left\nwait 2\n"; }
std::string Quit() { return ClickButton(6) + "wait 200\n"; }

TEST(ScreenTextSession, SetupQuestionReadsFromTheTextScreenFrameRowsLeftBlank) {
  const testing::Session session =
      testing::RunFirstSession(testing::DefaultTestIssueContent(), "wait 5\nsnapshot setup\nkey n\nwait 5\nsnapshot adapter\nkey 1\nwait 420\nclick left\nwait 140\n" + Quit());
  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  const std::vector<std::string> setup = Lines(SnapshotText(session, "setup"));
  // Seven lines: rows 0 and 3 are the frame's edges, decoration, so they print empty. Row 1 mixes
  // the frame's sides with the title, so it is read as text.
  ASSERT_EQ(setup.size(), 7u) << SnapshotText(session, "setup");
  EXPECT_EQ(setup[0], "");  // the box's top edge
  EXPECT_EQ(setup[1], "              \xE2\x94\x82                  GLIMMERPOST                    \xE2\x94\x82");
  EXPECT_EQ(setup[3], "");  // its bottom edge
  EXPECT_EQ(setup[6], "                               AKARSZ ZEN\xC3\x89T? (I/N)");
  const std::string adapter = SnapshotText(session, "adapter");
  EXPECT_NE(adapter.find("Choose a VGA card:"), std::string::npos) << adapter;
  EXPECT_NE(adapter.find("1. VESA STANDARD"), std::string::npos) << adapter;
}

TEST(ScreenTextSession, ContentsArticleWithAnIllustrationPictureAndMusicMenu) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  // An article whose first line runs past column 79: its last 12 characters
  // wrap onto the next row, where the illustration then covers all but the
  // first five of them.
  const std::string longLine = std::string(78, 'x') + "WRAPPED12345";
  // The first line fills the 78 columns after the two-column indent and carries 12 more characters
  // onto row 7. The illustration is placed by the 0xFD line.
  content.articles[1] = {testing::ArticleText({longLine, "\xFD" "A", "", "", "", "", "Below the picture."}),
                         {testing::MakeIllustration(253, 77, 1)}};
  const std::string script = std::string(kPastTheCover) + kAside + "snapshot contents\n" +  //
                             ClickRow(kIllustrated) + kAside + "snapshot article\n" + ClickButton(3) +  //
                             ClickRow(kPicture) + "wait 60\n" + kAside + "snapshot picture\nclick left\nwait 140\n" +
                             ClickButton(5) + kAside + "snapshot music\n" + ClickButton(5) + Quit();
  const testing::Session session = testing::RunSession(content, script);
  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;

  const std::vector<std::string> contents = Lines(SnapshotText(session, "contents"));
  ASSERT_GE(contents.size(), 16u) << SnapshotText(session, "contents");
  EXPECT_EQ(contents[4], "                                GLIMMERPOST #58            page 01/08");
  // Each listed row sits on screen row 6 + index, with the same text as RowLine.
  for (const int row : {kWelcome, kLong, kPicture, kFile}) EXPECT_EQ(contents[static_cast<size_t>(6 + row)], RowLine(content, row));

  const std::vector<std::string> article = Lines(SnapshotText(session, "article"));
  ASSERT_GE(article.size(), 13u) << SnapshotText(session, "article");
  EXPECT_EQ(article[4].rfind("                      Two illustrations", 0), 0u) << article[4];
  // Two indent columns plus 78 characters fill all 80 columns of row 6.
  EXPECT_EQ(article[6], "  " + std::string(78, 'x'));
  // The wrapped characters under the illustration are not read; those left
  // of it are.
  EXPECT_EQ(article[7], "WRAPP");
  EXPECT_EQ(article[12], "  Below the picture.");

  // The picture replaced the contents' pixels in the same mode: no text.
  EXPECT_EQ(SnapshotText(session, "picture"), "");

  const std::vector<std::string> music = Lines(SnapshotText(session, "music"));
  // The frame's top rows and its bottom rows are decoration: the text ends
  // with the last choice.
  ASSERT_EQ(music.size(), 18u) << SnapshotText(session, "music");
  EXPECT_EQ(music[9], "");
  EXPECT_NE(music[10].find("== GLIMMERPOST #58 =="), std::string::npos) << music[10];
  EXPECT_EQ(music[14], "");
  EXPECT_NE(music[15].find("Zene KI-kapcsol\xC3\xA1sa"), std::string::npos) << music[15];
  EXPECT_NE(music[16].find("Test tune one"), std::string::npos) << music[16];
  EXPECT_NE(music[17].find("Test tune two"), std::string::npos) << music[17];
}

TEST(ScreenTextSession, EachScreenSaysWhatItIsAndWhatAClickActsOn) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const std::string script = std::string(kPastTheCover) + kAside + "snapshot contents\n" +  //
                             ClickRow(kLong) + kAside + "snapshot article\n" + ClickButton(2) + kAside +
                             "snapshot article2\n" + ClickButton(3) + ClickButton(4) + "wait 30\n" + kAside +
                             "snapshot save\n" + ClickButton(4) + "wait 30\n" + ClickButton(5) + kAside + "snapshot music\n" + ClickButton(5) +
                             ClickRow(kPicture) + "wait 60\n" + "snapshot picture\nclick left\nwait 140\n" + Quit();
  const auto texts = RunForScreenTexts(content, script);
  // Six snapshots are taken: contents, article, article2, save, music and picture.
  ASSERT_EQ(texts.size(), 6u);

  auto labels = [](const platform::ScreenText& text) {
    std::vector<std::string> out;
    for (const auto& t : text.targets) out.push_back(t.label);
    return out;
  };
  const platform::ScreenText& contents = texts.at("contents");
  EXPECT_EQ(contents.kind, Kind::Contents);
  EXPECT_EQ(contents.sentence, "Contents, page 1 of 8");
  EXPECT_EQ(labels(contents),
            (std::vector<std::string>{Label(content, kWelcome), Label(content, kIllustrated), Label(content, kLong),
                                      Label(content, kPicture), Label(content, kFile), "Next page",
                                      "Save articles and pictures", "Music menu", "Quit"}));
  // A click at the middle of each target's box acts on it: the "Welcome"
  // row's box is its row's, the next page button the second button's.
  EXPECT_EQ(contents.targets[0].y, 96 + kWelcome * 16);
  EXPECT_EQ(contents.targets[0].h, 16);
  // The box's centre is the point ClickButton(2) clicks, (164, 440).
  EXPECT_EQ(contents.targets[5].x + contents.targets[5].w / 2, 164);
  EXPECT_EQ(contents.targets[5].y + contents.targets[5].h / 2, 440);
  // The row's text lies in the row's target.
  const auto welcome =
      std::find_if(contents.lines.begin(), contents.lines.end(), [](const auto& l) { return l.row == 6 + kWelcome; });
  ASSERT_NE(welcome, contents.lines.end());
  ASSERT_EQ(welcome->segments.size(), 1u);
  // The Welcome row's text starts at column 4 and lies in target 0, that row's box.
  EXPECT_EQ(welcome->segments[0].target, 0);
  EXPECT_EQ(welcome->segments[0].column, 4);

  const platform::ScreenText& article = texts.at("article");
  EXPECT_EQ(article.kind, Kind::Article);
  EXPECT_EQ(article.sentence, Label(content, kLong) + ", page 1 of 3");
  EXPECT_EQ(labels(article), (std::vector<std::string>{"Next page", "Back to the contents", "Music menu", "Quit"}));
  ASSERT_EQ(article.pageText.size(), 20u);
  EXPECT_EQ(article.pageText[0], "Line 1 of the long article");
  EXPECT_EQ(article.pageText[6], "Line 7 of the long article with a highlighted passage");
  const platform::ScreenText& second = texts.at("article2");
  EXPECT_EQ(second.page, 2);
  EXPECT_EQ(labels(second),
            (std::vector<std::string>{"Previous page", "Next page", "Back to the contents", "Music menu", "Quit"}));
  EXPECT_EQ(second.pageText[0], "Line 21 of the long article with a highlighted passage");

  const platform::ScreenText& save = texts.at("save");
  EXPECT_EQ(save.kind, Kind::Save);
  // Save mode lists four of the five rows, then its own two buttons.
  EXPECT_EQ(labels(save), (std::vector<std::string>{Label(content, kWelcome), Label(content, kIllustrated),
                                                    Label(content, kLong), Label(content, kPicture), "Next page",
                                                    "Leave save mode"}));

  const platform::ScreenText& music = texts.at("music");
  EXPECT_EQ(music.kind, Kind::Music);
  ASSERT_EQ(music.targets.size(), 4u);
  EXPECT_EQ(music.targets[0].label, "Zene KI-kapcsol\xC3\xA1sa");
  // The first music choice's box starts at y = 240, screen row 15, the row where the previous test
  // reads that choice.
  EXPECT_EQ(music.targets[0].y, 15 * 16);
  EXPECT_EQ(music.targets[3].label, "Close the music menu");

  const platform::ScreenText& picture = texts.at("picture");
  EXPECT_EQ(picture.kind, Kind::Picture);
  EXPECT_EQ(picture.sentence, "Picture: " + Label(content, kPicture));
  // The picture screen reads no text, and its one target covers the full width.
  EXPECT_TRUE(picture.lines.empty());
  ASSERT_EQ(picture.targets.size(), 1u);
  EXPECT_EQ(picture.targets[0].w, 640);
}

TEST(ScreenTextSession, AnOriginalLayoutIssueReadsTheSame) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  testing::UseOriginalDisplayData(content);
  content.originalLayout = true;
  const testing::Session session =
      testing::RunSession(content, std::string(kPastTheCover) + kAside + "snapshot contents\n" + ClickRow(kWelcome) + kAside +
                                       "snapshot article\n" + ClickButton(3) + Quit());
  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  const std::vector<std::string> contents = Lines(SnapshotText(session, "contents"));
  ASSERT_GE(contents.size(), 11u) << SnapshotText(session, "contents");
  // Welcome's row is still on screen row 6 + 4 = 10 in this layout.
  EXPECT_EQ(contents[10], RowLine(content, kWelcome));
  const std::vector<std::string> article = Lines(SnapshotText(session, "article"));
  ASSERT_GE(article.size(), 10u) << SnapshotText(session, "article");
  EXPECT_EQ(article[6], "  Welcome to the test issue.");
  EXPECT_EQ(article[9], "  and a file to unpack.");
}

}  // namespace
}  // namespace gp58
