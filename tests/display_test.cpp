#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "display/illustration.h"
#include "display/palette.h"
#include "display/screen.h"
#include "display/text.h"
#include "issue/issue_data.h"
#include "platform/machine/machine.h"
#include "platform/machine/svga_kit.h"

namespace gp58 {
namespace {

using display::BankedPosition;

constexpr uint8_t kSolid = 0xDB;  // a glyph with every pixel set

// A machine in the 640 x 480 mode with a font where 0xDB is solid, "A".."Z"
// carry a one-pixel mark in their top-left corner and 0x20 is empty.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : active_(machine_) {
    kit::SetVideoMode(2);
    display::ResetScreenState();
    display::SavedColour = 0;
    issue::Font8x16.fill(0);
    std::fill_n(&issue::Font8x16[kSolid * 16], 16, 0xFF);
    for (int ch = 'A'; ch <= 'Z'; ++ch) issue::Font8x16[ch * 16] = 0x80;
  }

  uint8_t Pixel(int x, int y) const { return machine_.videoMemory[640 * y + x]; }
  uint8_t Cell(int column, int row) const { return Pixel(column * 8, row * 16); }

  platform::Machine machine_;
  platform::ActiveMachine active_;
};

TEST_F(ScreenTest, SelectBankReachesTheAdapterOnlyOnAChange) {
  const uint16_t before = machine_.bankSwitches;
  display::SelectBank(3);
  display::SelectBank(3);
  EXPECT_EQ(machine_.bankSwitches, before + 1);
  EXPECT_EQ(machine_.bank, 3);

  display::SelectBank(0);
  display::CurrentBank = display::UnknownBank;
  display::SelectBank(0);
  EXPECT_EQ(machine_.bankSwitches, before + 3);
}

TEST_F(ScreenTest, BankedPositionStepsAndRowStepsCarryIntoTheNextBank) {
  struct Case {
    int x, y;
    uint32_t skip;
    uint8_t bank;
    uint16_t offset;
  };
  // (255, 102) is linear 65,535, the last byte of bank 0.
  const Case cases[] = {
      {255, 102, 0, 0, 0xFFFF}, {255, 102, 1, 1, 0},       {248, 102, 8, 1, 0},
      {300, 204, 0, 1, 0xFF2C},  {300, 204, 640, 2, 0x01AC}, {0, 0, 640 * 480, 4, 0xB000},
  };
  for (const Case& c : cases) {
    BankedPosition at(c.x, c.y);
    at.Skip(c.skip);
    EXPECT_EQ(at.bank(), c.bank) << c.x << "," << c.y << "+" << c.skip;
    EXPECT_EQ(at.offset(), c.offset) << c.x << "," << c.y << "+" << c.skip;
  }
  BankedPosition last(255, 102);
  last.Step();
  EXPECT_EQ(last.bank(), 1);
  EXPECT_EQ(last.offset(), 0);
}

TEST_F(ScreenTest, GlyphsAcrossABankBoundaryLandAtTheirLinearOffsets) {
  // Two solid glyphs from (248, 102): the first row's 16 pixels are linear
  // 65,528 to 65,543, half in bank 0 and half in bank 1.
  display::DrawGlyph(kSolid, 9, 248, 102);
  display::DrawGlyph(kSolid, 9, 256, 102);
  for (uint32_t linear = 65528; linear <= 65543; ++linear) EXPECT_EQ(machine_.videoMemory[linear], 9) << linear;
  EXPECT_EQ(machine_.videoMemory[65527], 0);
  EXPECT_EQ(machine_.videoMemory[65544], 0);
  // The glyph's last row, 15 rows down.
  EXPECT_EQ(Pixel(248, 117), 9);
  EXPECT_EQ(Pixel(263, 117), 9);
  EXPECT_EQ(Pixel(248, 118), 0);
}

TEST_F(ScreenTest, GlyphsSetOnlyTheirInkPixels) {
  std::fill_n(machine_.videoMemory.begin(), 640 * 480, 0x33);
  display::DrawGlyph('A', 5, 16, 32);
  EXPECT_EQ(Pixel(16, 32), 5);   // the mark
  EXPECT_EQ(Pixel(17, 32), 0x33);
  EXPECT_EQ(Pixel(16, 33), 0x33);
}

TEST_F(ScreenTest, HighlightBytesSwitchColourWithoutTakingCells) {
  const uint8_t line[] = {'A', 'B', 0xAB, 'C', 'D', 0xAC, 'E', 'F', 0};
  display::DrawString(line, 2, 3, 3);
  const uint8_t expected[] = {3, 3, 0x46, 0x46, 3, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Cell(2 + i, 3), expected[i]) << "column " << 2 + i;
  EXPECT_EQ(Cell(8, 3), 0);
}

TEST_F(ScreenTest, HighlightRulesForRepeatedAndUnmatchedBytes) {
  // Two 0xAB in a row: the second remembers 0x46, so 0xAC keeps the highlight.
  const uint8_t twice[] = {0xAB, 0xAB, 'A', 0xAC, 'B', 0};
  display::DrawString(twice, 0, 0, 3);
  EXPECT_EQ(Cell(0, 0), 0x46);
  EXPECT_EQ(Cell(1, 0), 0x46);

  // An 0xAC with no 0xAB in its string takes what an earlier string left.
  display::SavedColour = 7;
  const uint8_t unmatched[] = {'A', 0xAC, 'B', 0};
  display::DrawString(unmatched, 0, 1, 3);
  EXPECT_EQ(Cell(0, 1), 3);
  EXPECT_EQ(Cell(1, 1), 7);

  // Every string starts in its caller's colour.
  const uint8_t open[] = {0xAB, 'A', 0};
  display::DrawString(open, 0, 2, 3);
  const uint8_t next[] = {'B', 0};
  display::DrawString(next, 0, 3, 3);
  EXPECT_EQ(Cell(0, 2), 0x46);
  EXPECT_EQ(Cell(0, 3), 3);
}

TEST_F(ScreenTest, TheEightyFirstGlyphWrapsToColumnZeroOfTheNextRow) {
  std::vector<uint8_t> line(81, 'A');
  line.push_back(0);
  display::DrawString(line.data(), 2, 5, 4);
  EXPECT_EQ(Cell(1, 5), 0);
  EXPECT_EQ(Cell(2, 5), 4);
  EXPECT_EQ(Cell(79, 5), 4);
  for (int column = 0; column <= 2; ++column) EXPECT_EQ(Cell(column, 6), 4) << column;
  EXPECT_EQ(Cell(3, 6), 0);
}

TEST_F(ScreenTest, TextBelowTheLastRowIsNotClippedAndDoesNotCrash) {
  const uint8_t line[] = {'A', 'B', 0};
  display::DrawString(line, 0, 30, 4);  // row 30 is y 480: off-screen memory of bank 4
  EXPECT_EQ(machine_.videoMemory[640 * 480], 4);
  display::DrawString(line, 0, 200, 4);  // far past video memory: dropped
}

// An IllustrationImage of w x h whose pixel (x, y) is (x + y) % 251 + 1.
void LoadIllustration(int w, int h, int heldRows = -1) {
  const int rows = heldRows < 0 ? h : heldRows;
  std::memset(&archive::ImageBuffer[0], 0, 800);
  archive::ImageBuffer[0] = 0x19;
  archive::ImageBuffer[1] = 0x91;
  archive::ImageBuffer[2] = static_cast<uint8_t>(w);
  archive::ImageBuffer[3] = static_cast<uint8_t>(w >> 8);
  archive::ImageBuffer[4] = static_cast<uint8_t>(h);
  archive::ImageBuffer[5] = static_cast<uint8_t>(h >> 8);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < w; ++x) archive::ImageBuffer[800 + y * w + x] = static_cast<uint8_t>((x + y) % 251 + 1);
  }
  archive::ImageLength = static_cast<uint16_t>(800 + rows * w);
  archive::ImageBuffer[archive::ImageLength] = 0xFF;
}

TEST_F(ScreenTest, IllustrationRowCrossingABankIsCopiedWhole) {
  LoadIllustration(263, 179);
  display::DrawIllustration(312, 112);
  for (int y : {112, 203, 204, 205, 290}) {
    for (int x : {312, 511, 512, 574}) EXPECT_EQ(Pixel(x, y), (x - 312 + y - 112) % 251 + 1) << x << "," << y;
  }
  EXPECT_EQ(Pixel(311, 204), 0);
  EXPECT_EQ(Pixel(575, 204), 0);
  EXPECT_EQ(Pixel(312, 291), 0);
  EXPECT_EQ(display::CurrentBank, display::UnknownBank);
}

TEST_F(ScreenTest, IllustrationIsOpaqueIncludingColourZero) {
  std::fill_n(machine_.videoMemory.begin(), 640 * 480, 0x33);
  LoadIllustration(4, 2);
  archive::ImageBuffer[800] = 0;
  display::DrawIllustration(10, 10);
  EXPECT_EQ(Pixel(10, 10), 0);
  EXPECT_EQ(Pixel(11, 10), 2);
  EXPECT_EQ(Pixel(14, 10), 0x33);
}

TEST_F(ScreenTest, IllustrationPastTheEdgesIsClipped) {
  std::fill_n(machine_.videoMemory.begin(), machine_.videoMemory.size(), 0x33);
  LoadIllustration(100, 50);
  display::DrawIllustration(600, 460);
  EXPECT_EQ(Pixel(600, 460), 1);
  EXPECT_EQ(Pixel(639, 479), (39 + 19) % 251 + 1);
  // Nothing spilled into the start of the next row or below the screen.
  EXPECT_EQ(Pixel(0, 461), 0x33);
  EXPECT_EQ(machine_.videoMemory[640 * 480], 0x33);

  display::DrawIllustration(700, 10);  // wholly off the screen
  EXPECT_EQ(Pixel(0, 11), 0x33);
}

TEST_F(ScreenTest, IllustrationCopiesOnlyThePixelsTheMemberHolds) {
  std::fill_n(machine_.videoMemory.begin(), 640 * 480, 0x33);
  LoadIllustration(300, 200, /*heldRows=*/3);  // a header that claims more than the member holds
  display::DrawIllustration(0, 0);
  EXPECT_EQ(Pixel(0, 2), 3);
  EXPECT_EQ(Pixel(0, 3), 0x33);
}

// The copy loop's row count for any header is a constant expression: an
// overflowing product would not compile here.
static_assert(display::IllustrationCopyRows(65535, 65535) == 1);  // 0xFFFE0001 counts as 1 pixel
static_assert(display::IllustrationCopyRows(256, 256) == 1);      // 65,536 counts as 0
static_assert(display::IllustrationCopyRows(300, 200) == 200);    // 60,000 within 16 bits
static_assert(display::IllustrationCopyRows(256, 257) == 1);      // 256 counts as 256: one row
static_assert(display::IllustrationCopyRows(0, 100) == 1);
static_assert(display::IllustrationCopyRows(10, 3) == 3);

TEST_F(ScreenTest, TheLargestHeaderDrawsOnlyWhatTheMemberHolds) {
  std::fill_n(machine_.videoMemory.begin(), machine_.videoMemory.size(), 0x33);
  struct Case {
    uint16_t width, height;
    int heldRows;
  };
  for (const Case& c : {Case{65535, 65535, 0}, Case{65535, 2, 0}, Case{2, 65535, 3}}) {
    LoadIllustration(c.width, c.height, c.heldRows);
    display::DrawIllustration(0, 0);
  }
  // Only the 2 x 65535 picture held pixels: its copy loop takes 65534 as
  // 32767 rows, cut to the three rows held.
  EXPECT_EQ(Pixel(0, 0), 1);
  EXPECT_EQ(Pixel(1, 2), 4);
  EXPECT_EQ(Pixel(0, 3), 0x33);
  EXPECT_EQ(Pixel(2, 0), 0x33);
  EXPECT_EQ(machine_.videoMemory[640 * 480], 0x33);
}

// Records the display palette at every frame.
class DacRecorder : public platform::FrontEnd {
 public:
  void Frame(platform::Machine& machine) override { frames.push_back(machine.dac); }
  void Idle(platform::Machine& machine) override { Frame(machine); }
  std::vector<std::array<uint8_t, 768>> frames;
};

TEST_F(ScreenTest, FadeInClimbsOneStepPerFrame) {
  DacRecorder recorder;
  machine_.AttachFrontEnd(&recorder);
  display::WorkingPalette.fill(0);
  display::WorkingPalette[3] = 63;
  display::WorkingPalette[4] = 10;
  display::FadeIn();
  machine_.AttachFrontEnd(nullptr);

  ASSERT_EQ(recorder.frames.size(), 64u);
  auto entry1 = [&](int pass) {
    const auto& dac = recorder.frames[pass - 1];
    return std::vector<int>{dac[3], dac[4], dac[5]};
  };
  EXPECT_EQ(entry1(10), (std::vector<int>{10, 10, 0}));
  EXPECT_EQ(entry1(40), (std::vector<int>{40, 10, 0}));
  EXPECT_EQ(entry1(64), (std::vector<int>{63, 10, 0}));
  for (const auto& dac : recorder.frames) EXPECT_EQ(dac[0] | dac[1] | dac[2], 0);  // entry 0 stays black
}

TEST_F(ScreenTest, FadeOutFallsToBlackAndLeavesTheWorkingPaletteAlone) {
  DacRecorder recorder;
  machine_.AttachFrontEnd(&recorder);
  for (int i = 0; i < 768; ++i) display::WorkingPalette[i] = static_cast<uint8_t>(i % 64);
  const display::Palette before = display::WorkingPalette;
  display::FadeOut();
  machine_.AttachFrontEnd(nullptr);

  ASSERT_EQ(recorder.frames.size(), 64u);
  EXPECT_EQ(recorder.frames[0][63], 62);
  EXPECT_EQ(recorder.frames[9][63], 53);
  EXPECT_EQ(recorder.frames[9][5], 0);
  std::array<uint8_t, 768> black{};
  EXPECT_EQ(recorder.frames.back(), black);
  EXPECT_EQ(display::WorkingPalette, before);
}

TEST_F(ScreenTest, LoadAndReadPaletteRoundTrip) {
  for (int i = 0; i < 768; ++i) display::WorkingPalette[i] = static_cast<uint8_t>((i * 7) % 64);
  const display::Palette written = display::WorkingPalette;
  display::LoadPalette();
  EXPECT_TRUE(std::equal(written.begin(), written.end(), machine_.dac.begin()));
  display::WorkingPalette.fill(0);
  display::ReadPalette();
  EXPECT_EQ(display::WorkingPalette, written);
}

TEST_F(ScreenTest, RetraceDelayIsTwentyThreeFrames) {
  const uint64_t start = machine_.frame();
  display::RetraceDelay();
  EXPECT_EQ(machine_.frame(), start + 23);
  display::WaitRetrace();
  display::WaitRetrace();
  EXPECT_EQ(machine_.frame(), start + 25);
}

}  // namespace
}  // namespace gp58
