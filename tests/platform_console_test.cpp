// DOS console output, the BIOS text services and the CP437 conversions.
#include <gtest/gtest.h>

#include <string>

#include "format/cp437.h"
#include "platform/machine/bios.h"
#include "platform/machine/console.h"
#include "platform/machine/dos.h"
#include "platform/machine/machine.h"

namespace gp58 {
namespace {

using platform::ConsoleRowText;
using platform::Machine;

// Each case is checked both ways: decoding the single byte gives the UTF-8 text, and encoding that
// text gives back exactly the one byte with nothing reported unmappable. 0xFF decodes to a
// no-break space, not to an ordinary blank.
TEST(Cp437, HighBytesConvertToTheirUnicodeCharactersAndBack) {
  struct Case {
    uint8_t byte;
    std::string utf8;
  };
  const Case cases[] = {
      {0x82, "é"}, {0x90, "É"}, {0xA0, "á"}, {0xA2, "ó"}, {0x94, "ö"}, {0x81, "ü"}, {0xE9, "Θ"},
      {0xC4, "─"}, {0xDA, "┌"}, {0xBF, "┐"}, {0xB3, "│"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    // std::hex with int{} makes a failure message show the byte as a hex number rather than as a
    // character.
    EXPECT_EQ(Cp437ToUtf8(byte), c.utf8) << std::hex << int{c.byte};
    const Utf8ToCp437Result back = Utf8ToCp437(c.utf8);
    EXPECT_TRUE(back.ok());
    EXPECT_EQ(back.bytes, byte) << std::hex << int{c.byte};
  }
}

TEST(Cp437, EveryByteSurvivesTheRoundTripInBothControlStyles) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // Keep passes control bytes through as ASCII controls and Glyphs turns them into picture
    // characters (see the next test), so Utf8ToCp437 must take either form of a control back to
    // the same byte.
    for (cp437::Controls controls : {cp437::Controls::Keep, cp437::Controls::Glyphs}) {
      const Utf8ToCp437Result back = Utf8ToCp437(Cp437ToUtf8(byte, controls));
      EXPECT_TRUE(back.ok()) << b;
      EXPECT_EQ(back.bytes, byte) << b;
    }
  }
}

TEST(Cp437, ControlBytesStayControlsOrBecomeGlyphs) {
  EXPECT_EQ(Cp437ToUtf8("\r\n\x07"), "\r\n\x07");
  EXPECT_EQ(Cp437ToUtf8("\x01\x1A\x7F", cp437::Controls::Glyphs), "☺→⌂");
}

TEST(Cp437, UnmappableCharactersAreReportedAndReplaced) {
  // ő and ű (Hungarian double acute) and a CJK character have no CP437 byte;
  // a lone continuation byte is malformed UTF-8.
  const Utf8ToCp437Result result = Utf8ToCp437("tő-ű x\x80y 字");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.unmappable, 4u);
  EXPECT_EQ(result.firstUnmappable, 1u);
  EXPECT_EQ(result.bytes, "t?-? x?y ?");
}

class ConsoleTest : public ::testing::Test {
 protected:
  Machine machine_;
  // ActiveMachine makes machine_ the machine the free dos:: and bios:: calls act on; declared
  // after machine_, it is constructed after it and destroyed before it.
  platform::ActiveMachine active_{machine_};
};

TEST_F(ConsoleTest, PrintStringStopsAtTheDollarAndLogsUtf8) {
  // 0xA0 is CP437 for á, so the log and the screen text come out in UTF-8; nothing after the '$'
  // is printed, and CR LF leaves the cursor at the start of row 1.
  dos::PrintString("Hov\xA0 rejtetted?\r\n$ not printed");
  EXPECT_EQ(machine_.consoleLog(), "Hová rejtetted?\r\n");
  // ConsoleRowText drops the row's trailing blanks, so the untouched rest of the row does not
  // show.
  EXPECT_EQ(ConsoleRowText(machine_, 0), "Hová rejtetted?");
  EXPECT_EQ(machine_.cursorRow, 1);
  EXPECT_EQ(machine_.cursorColumn, 0);
  EXPECT_EQ(machine_.text[0].attribute, 0x07);
}

TEST_F(ConsoleTest, PrintStringWithoutADollarStopsAtTheEndOfTheString) {
  dos::PrintString("no terminator");
  EXPECT_EQ(machine_.consoleLog(), "no terminator");
}

TEST_F(ConsoleTest, PrintCharPrintsADollarAndTheCp437Glyphs) {
  for (uint8_t c : {uint8_t{'$'}, uint8_t{0xE9}, uint8_t{0xE9}}) dos::PrintChar(c);
  EXPECT_EQ(machine_.consoleLog(), "$ΘΘ");
  // The screen cell keeps the raw CP437 byte while the log holds its UTF-8 form; cells are stored
  // row by row, so index 1 is row 0, column 1.
  EXPECT_EQ(machine_.text[1].ch, 0xE9);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorAsOnADosConsole) {
  // BS steps back over "c" without erasing, CR returns, BEL moves nothing.
  dos::PrintString("abc\bX\rY\x07$");
  // Traced: "abc" leaves the cursor at 3, BS goes back to 2, X overwrites the c, CR returns to 0
  // and Y overwrites the a, giving "YbX" with the cursor at column 1.
  EXPECT_EQ(ConsoleRowText(machine_, 0), "YbX");
  EXPECT_EQ(machine_.cursorColumn, 1);
  // TAB writes blanks up to the next multiple of 8.
  dos::PrintString("\tZ$");
  // From column 1 the TAB blanks "bX" up to column 8, Z lands there and the cursor moves to 9.
  EXPECT_EQ(ConsoleRowText(machine_, 0), "Y       Z");
  EXPECT_EQ(machine_.cursorColumn, 9);
  dos::PrintString("\r\b\b$");
  EXPECT_EQ(machine_.cursorColumn, 0);  // BS stops at the left edge
  EXPECT_EQ(machine_.consoleLog(), "abc\bX\rY\x07\tZ\r\b\b");
}

TEST_F(ConsoleTest, LongLinesWrapAndTheBottomLineScrollsUp) {
  std::string line(80, 'A');
  line += "B$";
  dos::PrintString(line.c_str());
  EXPECT_EQ(ConsoleRowText(machine_, 0), std::string(80, 'A'));
  EXPECT_EQ(ConsoleRowText(machine_, 1), "B");

  for (int i = 0; i < 30; ++i) dos::PrintString(("line " + std::to_string(i) + "\r\n$").c_str());
  // 1 + 1 + 30 lines were started on a 25-row screen: the last text line sits
  // on the second-to-last row, the cursor on the empty bottom row.
  EXPECT_EQ(machine_.cursorRow, 24);
  EXPECT_EQ(ConsoleRowText(machine_, 23), "line 29");
  EXPECT_EQ(ConsoleRowText(machine_, 0), "line 6");
  EXPECT_EQ(ConsoleRowText(machine_, 24), "");
}

TEST_F(ConsoleTest, Mode12hHasThirtyRowsAndTheTeletypeDrawsInItsColour) {
  bios::SetVideoMode(bios::kPlanar640x480);
  EXPECT_EQ(machine_.textRows, 30);
  // In this mode the teletype's colour argument becomes the attribute of the cell it writes.
  for (char c : std::string("Hi")) bios::Teletype(static_cast<uint8_t>(c), 3);
  EXPECT_EQ(machine_.text[0].ch, 'H');
  EXPECT_EQ(machine_.text[0].attribute, 3);
  EXPECT_EQ(machine_.consoleLog(), "");  // the BIOS teletype is not DOS output
  // 29 line feeds take the cursor from row 0 to the last row, 29; the next one scrolls and pushes
  // "Hi" off the top.
  for (int i = 0; i < 29; ++i) bios::Teletype('\n', 7);
  EXPECT_EQ(machine_.cursorRow, 29);
  bios::Teletype('\n', 7);
  EXPECT_EQ(ConsoleRowText(machine_, 0), "");  // scrolled away
}

TEST_F(ConsoleTest, TextModeTeletypeKeepsTheCellAttribute) {
  // WriteCharAttribute puts 'x' with 0x1E at the cursor without moving it, so the teletype's 'y'
  // lands in the same cell; in text mode its colour 4 is ignored and 0x1E stays.
  bios::WriteCharAttribute('x', 0x1E, 3);
  bios::Teletype('y', 4);
  EXPECT_EQ(machine_.text[0].ch, 'y');
  EXPECT_EQ(machine_.text[0].attribute, 0x1E);
}

TEST_F(ConsoleTest, WriteCharAttributeRepeatsWithoutMovingTheCursorAndStopsAtTheEnd) {
  machine_.cursorRow = 24;
  machine_.cursorColumn = 78;
  // Only two cells remain from row 24, column 78; the other eight repetitions are dropped, nothing
  // scrolls (the '#' is still on row 24) and the buffer stays at 80 by 25 cells.
  bios::WriteCharAttribute('#', 0x4F, 10);
  EXPECT_EQ(machine_.text[24 * 80 + 78].ch, '#');
  EXPECT_EQ(machine_.text[24 * 80 + 79].attribute, 0x4F);
  EXPECT_EQ(machine_.cursorColumn, 78);
  EXPECT_EQ(machine_.text.size(), 80u * 25u);
}

TEST_F(ConsoleTest, GraphicsModeOutputGoesToTheLogAndTheConsoleBufferOnly) {
  bios::SetVideoMode(bios::kVga320x200);
  dos::PrintString("XMS init error!\r\n$");
  EXPECT_EQ(machine_.consoleLog(), "XMS init error!\r\n");
  EXPECT_EQ(ConsoleRowText(machine_, 0), "XMS init error!");
  // The 64000 bytes checked are one per pixel at 320 by 200; DOS text must leave every one of them
  // at 0.
  for (size_t i = 0; i < 64000; ++i) ASSERT_EQ(machine_.videoMemory[i], 0) << i;
}

TEST(ConsoleMirror, MirrorsDosOutputToStdout) {
  platform::MachineConfig config;
  config.mirrorConsole = true;
  Machine machine(config);
  platform::ActiveMachine active(machine);
  ::testing::internal::CaptureStdout();
  // With mirrorConsole on, DOS output also goes to stdout in UTF-8, where 0x82 comes out as é;
  // CaptureStdout collects it for the check.
  dos::PrintString("eg\x82r\r\n$");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "egér\r\n");
}

// What the mirror prints is kept whether or not it is printed: a mode set
// in the middle of a line ends the line there.
TEST(ConsoleMirror, TheTerminalLogIsWhatTheMirrorPrints) {
  // Both settings must give the same terminalLog and consoleLog; only stdout differs, staying
  // empty when mirroring is off.
  for (const bool mirror : {true, false}) {
    platform::MachineConfig config;
    config.mirrorConsole = mirror;
    Machine machine(config);
    platform::ActiveMachine active(machine);
    ::testing::internal::CaptureStdout();
    dos::PrintString("XMS filling: \xE9\xE9$");
    // This mode set comes mid-line, after the two Θ glyphs, so terminalLog gains a "\n" there that
    // consoleLog does not have.
    bios::SetVideoMode(bios::kText80x25);
    dos::PrintString("done\r\n$");
    // This one comes at the start of a line, right after "\r\n", and adds nothing.
    bios::SetVideoMode(bios::kText80x25);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(machine.terminalLog(), "XMS filling: \xCE\x98\xCE\x98\ndone\r\n") << mirror;
    EXPECT_EQ(machine.consoleLog(), "XMS filling: \xCE\x98\xCE\x98" "done\r\n") << mirror;
    EXPECT_EQ(printed, mirror ? machine.terminalLog() : "") << mirror;
  }
}

}  // namespace
}  // namespace gp58
