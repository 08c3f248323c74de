// Video BIOS, VESA, the VGA DAC, the banked window, the retrace clock and the
// presentation of the display as an image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "platform/machine/bios.h"
#include "platform/machine/bios_font.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/machine/vga.h"

namespace gp58 {
namespace {

using platform::DisplayMode;
using platform::Machine;
using platform::MachineConfig;

// The DAC is flat, three components per entry, so entry n spans indices 3n to 3n+2; entry 15, for
// example, is 45, 46 and 47.
std::array<uint8_t, 3> DacEntry(const Machine& m, int entry) {
  return {m.dac[entry * 3], m.dac[entry * 3 + 1], m.dac[entry * 3 + 2]};
}

// Tracing is on so tests can compare machine_.trace().back() with the expected call.
MachineConfig Traced() {
  MachineConfig config;
  config.trace = true;
  return config;
}

// Frames seen by a front end that only counts.
class CountingFrontEnd : public platform::FrontEnd {
 public:
  // Frame counts retrace waits; the retrace test expects Idle never to be called.
  void Frame(Machine&) override { ++frames; }
  void Idle(Machine&) override { ++idles; }
  int frames = 0;
  int idles = 0;
};

// machine_ is declared before active_, and members are built in declaration order, so the machine
// exists before ActiveMachine takes it. While active_ lives, the bios, vga and vesa calls act on
// machine_.
class VideoTest : public ::testing::Test {
 protected:
  // Dirties everything a mode set is meant to reset.
  void Dirty() {
    // Every value set here differs from what a mode set leaves, so each reset field is observable.
    std::fill(machine_.videoMemory.begin(), machine_.videoMemory.end(), uint8_t{0x5A});
    machine_.dac.fill(7);
    machine_.bank = 3;
    machine_.displayOn = false;
    machine_.text[5] = {'Q', 0x1F};
    machine_.cursorColumn = 9;
    machine_.cursorRow = 4;
  }

  Machine machine_{Traced()};
  platform::ActiveMachine active_{machine_};
};

TEST_F(VideoTest, ModeSetsResetTheScreenAndLoadTheirPalette) {
  struct Case {
    uint8_t mode;
    DisplayMode display;
    int rows;
    const char* trace;
  };
  // Only the 640x480 console mode has 30 text rows; the other two have 25.
  const Case cases[] = {
      {bios::kText80x25, DisplayMode::Text80x25, 25, "bios.setmode 03"},
      {bios::kPlanar640x480, DisplayMode::Console640x480, 30, "bios.setmode 12"},
      {bios::kVga320x200, DisplayMode::Graphics320x200, 25, "bios.setmode 13"},
  };
  for (const Case& c : cases) {
    Dirty();
    bios::SetVideoMode(c.mode);
    EXPECT_EQ(machine_.mode, c.display);
    EXPECT_EQ(machine_.textRows, c.rows);
    // The text buffer is resized to exactly columns times rows for the new mode.
    EXPECT_EQ(machine_.text.size(), static_cast<size_t>(machine_.textColumns * c.rows));
    EXPECT_TRUE(std::all_of(machine_.videoMemory.begin(), machine_.videoMemory.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(machine_.text.begin(), machine_.text.end(),
                            [](const platform::TextCell& cell) { return cell.ch == ' ' && cell.attribute == 0x07; }));
    EXPECT_EQ(machine_.cursorColumn, 0);
    EXPECT_EQ(machine_.cursorRow, 0);
    EXPECT_EQ(machine_.bank, 0);
    EXPECT_TRUE(machine_.displayOn);
    // White is white in every mode: text colour 15 is DAC entry 63, and entry
    // 15 of the 256-colour palette.
    EXPECT_EQ(DacEntry(machine_, c.display == DisplayMode::Graphics320x200 ? 15 : 63),
              (std::array<uint8_t, 3>{63, 63, 63}));
    // The trace names the mode number in two hex digits.
    EXPECT_EQ(machine_.trace().back(), c.trace);
  }
}

// Mode 13h is set first so the dirty state sits on a known mode; the unknown 0x6A must then leave
// mode, memory, palette, bank and display untouched.
TEST_F(VideoTest, AnUnknownModeChangesNothing) {
  bios::SetVideoMode(bios::kVga320x200);
  Dirty();
  const std::vector<uint8_t> memory = machine_.videoMemory;
  const auto dac = machine_.dac;
  bios::SetVideoMode(0x6A);
  EXPECT_EQ(machine_.mode, DisplayMode::Graphics320x200);
  EXPECT_EQ(machine_.videoMemory, memory);
  EXPECT_EQ(machine_.dac, dac);
  EXPECT_EQ(machine_.bank, 3);
  EXPECT_FALSE(machine_.displayOn);
}

// Entries are spot-checked across the whole table, ending with 248 and 255 black.
TEST_F(VideoTest, TheDefault256ColourPaletteHasItsColoursGreysAndHues) {
  bios::SetVideoMode(bios::kVga320x200);
  struct Case {
    int entry;
    std::array<uint8_t, 3> rgb;
  };
  const Case cases[] = {
      {0, {0, 0, 0}},       {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},  {8, {21, 21, 21}},
      {14, {63, 63, 21}},   {16, {0, 0, 0}},     {17, {5, 5, 5}},     {24, {28, 28, 28}}, {31, {63, 63, 63}},
      {32, {0, 0, 63}},     {33, {16, 0, 63}},   {34, {31, 0, 63}},   {36, {63, 0, 63}},  {40, {63, 0, 0}},
      {44, {63, 63, 0}},    {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},  {56, {31, 31, 63}},
      {57, {39, 31, 63}},   {80, {45, 45, 63}},  {81, {49, 45, 63}},  {104, {0, 0, 28}}, {105, {7, 0, 28}},
      {128, {14, 14, 28}},  {129, {17, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}}, {200, {8, 8, 16}},
      {224, {11, 11, 16}},  {225, {12, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},  {255, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(DacEntry(machine_, c.entry), c.rgb) << c.entry;
  // The grey ramp only rises.
  for (int i = 17; i < 32; ++i) EXPECT_GT(machine_.dac[i * 3], machine_.dac[(i - 1) * 3]) << i;
}

// TextColourDacEntry maps an attribute colour 0 to 15 to its DAC entry; the mode-set test shows
// colour 15 maps to 63.
TEST_F(VideoTest, TextModesShowTheSixteenColoursThroughTheAttributePalette) {
  bios::SetVideoMode(bios::kText80x25);
  const std::array<std::array<uint8_t, 3>, 16> expected = {{
      {0, 0, 0}, {0, 0, 42}, {0, 42, 0}, {0, 42, 42}, {42, 0, 0}, {42, 0, 42}, {42, 21, 0}, {42, 42, 42},
      {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  }};
  for (uint8_t colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(DacEntry(machine_, platform::TextColourDacEntry(colour)), expected[colour]) << int{colour};
  }
}

// Nine writes fill three entries: 254, 255, then 0 after the wrap. 0xFF is stored as 63 and 0x40
// as 0.
TEST_F(VideoTest, DacWritesAndReadsMoveOnAfterEveryThirdComponent) {
  vga::DacSetWriteIndex(254);
  // 254, 255 and then around to 0; values keep their low 6 bits.
  const uint8_t values[] = {1, 2, 3, 4, 5, 0xFF, 7, 8, 0x40};
  for (uint8_t v : values) vga::DacWrite(v);
  EXPECT_EQ(DacEntry(machine_, 254), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(DacEntry(machine_, 255), (std::array<uint8_t, 3>{4, 5, 63}));
  EXPECT_EQ(DacEntry(machine_, 0), (std::array<uint8_t, 3>{7, 8, 0}));

  // Reading has its own position; setting an index starts at red again.
  vga::DacSetWriteIndex(10);
  // This sets the red of entry 10 to 60.
  vga::DacWrite(60);
  vga::DacSetReadIndex(255);
  // Because setting the read index leaves the write position alone, 61 becomes the green of entry
  // 10.
  vga::DacWrite(61);  // the write position is untouched by the read index
  // Reads start at the red of entry 255 (4, 5, 63) and wrap to the red of entry 0, which is 7.
  EXPECT_EQ(vga::DacRead(), 4);
  EXPECT_EQ(vga::DacRead(), 5);
  EXPECT_EQ(vga::DacRead(), 63);
  EXPECT_EQ(vga::DacRead(), 7);
  vga::DacSetReadIndex(10);
  EXPECT_EQ(vga::DacRead(), 60);
  EXPECT_EQ(vga::DacRead(), 61);
}

// 768 is 256 entries times 3. The values (i*37)%64 fit in 6 bits, so nothing is masked and the
// round trip must be exact.
TEST_F(VideoTest, AFullPaletteWrittenInOneRunReadsBackTheSame) {
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 37) % 64);
  vga::DacSetWriteIndex(0);
  for (uint8_t v : palette) vga::DacWrite(v);
  vga::DacSetReadIndex(0);
  std::vector<uint8_t> back(768);
  for (uint8_t& v : back) v = vga::DacRead();
  EXPECT_EQ(back, palette);
}

// The first and last byte of each 64 KB bank are written through the window and must appear at
// bank*65536 in linear memory. Each SetWindow call counts one bank switch.
TEST_F(VideoTest, TheWindowShowsTheSelectedBank) {
  for (uint16_t bank = 0; bank < platform::kVideoBanks; ++bank) {
    vesa::SetWindow(bank);
    uint8_t* window = vga::Window();
    window[0] = static_cast<uint8_t>(bank + 1);
    window[0xFFFF] = static_cast<uint8_t>(bank + 101);
  }
  for (uint16_t bank = 0; bank < platform::kVideoBanks; ++bank) {
    EXPECT_EQ(machine_.videoMemory[bank * 65536u], bank + 1);
    EXPECT_EQ(machine_.videoMemory[bank * 65536u + 0xFFFF], bank + 101);
  }
  EXPECT_EQ(machine_.bankSwitches, platform::kVideoBanks);
  EXPECT_EQ(machine_.trace().back(), "vesa.window 7");
  // Reading goes through the window as well.
  vesa::SetWindow(2);
  // Byte 0 of bank 2 was written as 2 + 1.
  EXPECT_EQ(vga::Window()[0], 3);
}

// After the 0xEE fill, a second Window() call returns all zeros, so writes to these banks do not
// survive, and video memory is unchanged.
TEST_F(VideoTest, ABankBeyondVideoMemoryReadsZerosAndDropsWrites) {
  const std::vector<uint8_t> before = machine_.videoMemory;
  for (uint16_t bank : {uint16_t{8}, uint16_t{10}, uint16_t{0xFFFF}}) {
    vesa::SetWindow(bank);
    uint8_t* window = vga::Window();
    std::fill(window, window + vga::kWindowSize, uint8_t{0xEE});
    window = vga::Window();
    EXPECT_TRUE(std::all_of(window, window + vga::kWindowSize, [](uint8_t b) { return b == 0; })) << bank;
  }
  EXPECT_EQ(machine_.videoMemory, before);
}

// Each wait advances the frame counter by one and calls Frame once. After detaching with nullptr
// the counter still advances.
TEST_F(VideoTest, RetraceWaitsAreOneFrameEach) {
  CountingFrontEnd frontEnd;
  machine_.AttachFrontEnd(&frontEnd);
  const uint64_t start = machine_.frame();
  for (int i = 0; i < 23; ++i) vga::WaitForRetraceStart();
  EXPECT_EQ(machine_.frame() - start, 23u);
  EXPECT_EQ(frontEnd.frames, 23);
  EXPECT_EQ(frontEnd.idles, 0);
  machine_.AttachFrontEnd(nullptr);
  vga::WaitForRetraceStart();  // with no front end the clock still runs
  EXPECT_EQ(machine_.frame() - start, 24u);
}

// The combination query answers 0x1A with a VGA BIOS and 0x00 when vgaBios is false. The inner
// ActiveMachine directs calls to other while it lives.
TEST_F(VideoTest, DisplayRefreshAndTheVgaQuery) {
  bios::SetDisplayRefresh(false);
  EXPECT_FALSE(machine_.displayOn);
  bios::SetDisplayRefresh(true);
  EXPECT_TRUE(machine_.displayOn);
  EXPECT_EQ(bios::ReadDisplayCombination(), 0x1A);

  MachineConfig noVga;
  noVga.vgaBios = false;
  Machine other(noVga);
  platform::ActiveMachine active(other);
  EXPECT_EQ(bios::ReadDisplayCombination(), 0x00);
}

TEST_F(VideoTest, VesaHasMode101AndWindowAReadableAndWritable) {
  const vesa::Info info = vesa::GetInfo();
  EXPECT_TRUE(info.present);
  EXPECT_TRUE(info.windowAReadable);
  EXPECT_TRUE(info.windowAWritable);
  // Granularity and window size are both 64 KB, matching the 65536-byte banks used above.
  EXPECT_EQ(info.windowGranularityKb, 64);
  EXPECT_EQ(info.windowSizeKb, 64);

  Dirty();
  // Mode 0x101 resets the bank, display and memory and loads the 256-colour palette, whose entry
  // 40 is red as in the default table.
  EXPECT_TRUE(vesa::SetMode(0x101));
  EXPECT_EQ(machine_.mode, DisplayMode::Graphics640x480);
  EXPECT_EQ(machine_.bank, 0);
  EXPECT_TRUE(machine_.displayOn);
  EXPECT_EQ(machine_.videoMemory[12345], 0);
  EXPECT_EQ(DacEntry(machine_, 40), (std::array<uint8_t, 3>{63, 0, 0}));

  // Other modes are refused and change nothing.
  Dirty();
  // Only 0x101 is accepted; even 0x8101, which differs only in its top bit, is refused.
  for (uint16_t mode : {uint16_t{0x100}, uint16_t{0x103}, uint16_t{0x8101}, uint16_t{0x13}}) {
    EXPECT_FALSE(vesa::SetMode(mode)) << mode;
  }
  // The bank and memory still hold Dirty's values, so the refused modes changed nothing.
  EXPECT_EQ(machine_.bank, 3);
  EXPECT_EQ(machine_.videoMemory[12345], 0x5A);
}

TEST(Vesa, AbsentVesaBiosSaysSo) {
  MachineConfig config;
  config.vesaBios = false;
  Machine machine(config);
  platform::ActiveMachine active(machine);
  EXPECT_FALSE(vesa::GetInfo().present);
}

// --- presentation ---------------------------------------------------------

std::array<uint8_t, 3> Pixel(const platform::RgbImage& image, int x, int y) {
  // At returns a pointer to three bytes: red, green, blue.
  const uint8_t* p = image.At(x, y);
  return {p[0], p[1], p[2]};
}

// The cases fit copying the top two of the six bits into the low two: 42 gives 168 + 2 = 170, and
// 63 gives 252 + 3 = 255.
TEST(Present, SixBitValuesWidenToEightBits) {
  const std::pair<uint8_t, uint8_t> cases[] = {{0, 0}, {1, 4}, {16, 65}, {42, 170}, {63, 255}};
  for (auto [six, eight] : cases) EXPECT_EQ(platform::ExpandDac(six), eight) << int{six};
}

TEST_F(VideoTest, The640x480ScreenShowsEveryLinearOffsetThroughTheDac) {
  vesa::SetMode(0x101);
  vga::DacSetWriteIndex(200);
  // Entry 200 becomes (10, 20, 30), which widen to 40, 81 and 121.
  for (uint8_t v : {10, 20, 30}) vga::DacWrite(v);
  // A pixel at the start, across the bank 0/1 boundary in row 102, and the last.
  const std::pair<int, int> points[] = {{0, 0}, {255, 102}, {256, 102}, {639, 479}};
  for (auto [x, y] : points) machine_.videoMemory[640u * y + x] = 200;
  // Offset 307200 is the first byte past the 640 by 480 screen.
  machine_.videoMemory[640u * 480] = 200;  // off-screen memory is not shown
  const platform::RgbImage image = platform::Present(machine_);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  for (auto [x, y] : points) EXPECT_EQ(Pixel(image, x, y), (std::array<uint8_t, 3>{40, 81, 121}));
  EXPECT_EQ(Pixel(image, 1, 0), (std::array<uint8_t, 3>{0, 0, 0}));
  size_t lit = 0;
  // Only the red byte is tested; the four points are the only non-black pixels, since every other
  // byte uses entry 0.
  for (size_t i = 0; i < image.pixels.size(); i += 3) lit += image.pixels[i] != 0;
  EXPECT_EQ(lit, 4u);

  // With the display off, the picture is entirely black.
  bios::SetDisplayRefresh(false);
  const platform::RgbImage off = platform::Present(machine_);
  EXPECT_TRUE(std::all_of(off.pixels.begin(), off.pixels.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(VideoTest, Mode13hShows320x200Bytes) {
  bios::SetVideoMode(bios::kVga320x200);
  // 320*199 + 319 is 63999, the last visible byte. Entry 4 is (42, 0, 0), which widens to 170 red.
  machine_.videoMemory[320 * 199 + 319] = 4;  // red
  machine_.videoMemory[64000] = 4;             // past the screen
  const platform::RgbImage image = platform::Present(machine_);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(Pixel(image, 319, 199), (std::array<uint8_t, 3>{170, 0, 0}));
  EXPECT_EQ(Pixel(image, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(VideoTest, TextIsDrawnWithTheFontInTheAttributeColours) {
  // A font whose glyph for 'A' has the leftmost column set on every row, and
  // the rightmost on row 15.
  machine_.textFont.assign(4096, 0);
  // Each glyph has 16 bytes, one per row, and bit 0x80 is the leftmost pixel. 0x81 also sets the
  // rightmost pixel, x = 7 within the cell.
  for (int row = 0; row < 16; ++row) machine_.textFont['A' * 16 + row] = 0x80;
  machine_.textFont['A' * 16 + 15] = 0x81;
  // The low nibble 14 is the foreground, (63, 63, 21) widened to 255, 255, 85. The high nibble 1
  // is the background, (0, 0, 42) widened to 0, 0, 170.
  machine_.text[1 * 80 + 2] = {'A', 0x1E};  // yellow on blue
  const platform::RgbImage image = platform::Present(machine_);
  ASSERT_EQ(image.width, 640);
  // Cells are 8 by 16 pixels, so 80 by 25 cells give 640 by 400, and the cell at row 1, column 2
  // starts at pixel (16, 16).
  ASSERT_EQ(image.height, 400);
  const std::array<uint8_t, 3> yellow = {255, 255, 85};
  const std::array<uint8_t, 3> blue = {0, 0, 170};
  EXPECT_EQ(Pixel(image, 16, 16), yellow);
  EXPECT_EQ(Pixel(image, 16, 31), yellow);
  EXPECT_EQ(Pixel(image, 17, 16), blue);
  // Row 15 of the cell is pixel y = 31, and its rightmost column is x = 16 + 7 = 23.
  EXPECT_EQ(Pixel(image, 23, 31), yellow);
  EXPECT_EQ(Pixel(image, 23, 30), blue);
  EXPECT_EQ(Pixel(image, 24, 16), (std::array<uint8_t, 3>{0, 0, 0}));  // next cell: a blank on black
}

TEST_F(VideoTest, TextModesShowTheBiosRomFont) {
  // Mode 12h BIOS text and mode 3 text both come out in the ROM font's glyphs.
  struct Case {
    uint8_t mode;
    uint8_t ch;
    uint8_t attribute;  // a colour in mode 12h
    std::array<uint8_t, 3> ink;
  };
  const Case cases[] = {
      {bios::kPlanar640x480, 'x', 12, {255, 85, 85}},    // light red
      {bios::kText80x25, 0xC4, 0x07, {170, 170, 170}},   // a line, light grey
      {bios::kText80x25, 0x90, 0x0F, {255, 255, 255}},   // E with acute, white
  };
  for (const Case& c : cases) {
    bios::SetVideoMode(c.mode);
    // The character is written once at the cursor in the top-left cell. The 16 by 16 scan also
    // covers pixels 8 to 15 of the next cell, which must stay black.
    bios::WriteCharAttribute(c.ch, c.attribute, 1);
    const platform::RgbImage image = platform::Present(machine_);
    ASSERT_EQ(image.height, c.mode == bios::kText80x25 ? 400 : 480);
    int inked = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // A pixel is inked where bit 0x80 >> x is set in that row of the ROM font.
        const bool ink = x < 8 && (platform::BiosFont8x16[c.ch * 16 + y] & (0x80 >> x)) != 0;
        inked += ink;
        EXPECT_EQ(Pixel(image, x, y), ink ? c.ink : (std::array<uint8_t, 3>{0, 0, 0}))
            << int{c.ch} << " at " << x << "," << y;
      }
    }
    // Requiring more than four inked pixels rules out a blank glyph passing the comparison.
    EXPECT_GT(inked, 4) << int{c.ch};  // a real glyph, not a blank
  }
}

// The window and the browser redraw only when this says the display changed:
// each thing a picture is made of must count, and an untouched display must not.
TEST_F(VideoTest, TheDisplayChangeTrackerSeesEveryPartOfThePicture) {
  platform::DisplayChangeTracker tracker;
  // Changed is true on the first call and after any change since the previous call; a repeated
  // call with nothing changed is false.
  EXPECT_TRUE(tracker.Changed(machine_)) << "the first look always draws";
  EXPECT_FALSE(tracker.Changed(machine_));
  // Captureless lambdas convert to the plain function pointers this struct holds. The changes
  // accumulate, and the mode is changed last.
  const struct {
    const char* what;
    void (*change)(platform::Machine&);
  } changes[] = {
      {"a visible byte of video memory", [](platform::Machine& m) { m.videoMemory[640 * 480 - 1] ^= 1; }},
      {"a DAC component", [](platform::Machine& m) { m.dac[767] ^= 1; }},
      {"a text cell", [](platform::Machine& m) { m.text.back().ch ^= 1; }},
      {"the display switched off", [](platform::Machine& m) { m.displayOn = !m.displayOn; }},
      {"the video mode", [](platform::Machine& m) { m.mode = platform::DisplayMode::Graphics320x200; }},
  };
  for (const auto& c : changes) {
    c.change(machine_);
    EXPECT_TRUE(tracker.Changed(machine_)) << c.what;
    EXPECT_FALSE(tracker.Changed(machine_)) << c.what << ", asked again";
  }
  // Off-screen video memory is not shown.
  machine_.videoMemory[640 * 480] ^= 1;
  // By now the mode is Graphics320x200, whose screen ends at byte 64000, so offset 307200 lies
  // outside what is shown.
  EXPECT_FALSE(tracker.Changed(machine_));
}

}  // namespace
}  // namespace gp58
