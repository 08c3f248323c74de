// The picture viewer: the chunk-by-chunk run-length decoder, the palette at
// the member's end, the title pictures and a picture row opened from the
// contents page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "display/palette.h"
#include "display/screen.h"
#include "format/byte_order.h"
#include "format/pcx.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/machine/svga_kit.h"
#include "shell/lifecycle.h"
#include "store/background_store.h"
#include "tests/support/input_script.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"
#include "viewer/picture_viewer.h"

namespace gp58 {
namespace {

using testing::Bytes;

// A PCX header with the two fields the viewer looks at.
Bytes Header(uint16_t ymax = 479, uint16_t vdpi = 480) {
  // A zeroed header with yMax at offset 10 and vDpi at offset 14, both little-endian. The defaults
  // describe a full 640 by 480 picture.
  Bytes header(format::kPcxHeaderSize, 0);
  format::WriteLe16(header, 10, ymax);
  format::WriteLe16(header, 14, vdpi);
  return header;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Feed(const std::vector<Bytes>& chunks) {
  // The viewer's decoder state lives in viewer::Decoder between calls. The chunks of one member
  // must therefore go in order, with no reset in between.
  for (const Bytes& chunk : chunks) viewer::PcxChunk(chunk.data(), static_cast<uint16_t>(chunk.size()), nullptr);
}

// A machine with nothing on it, the viewer reset.
class DecoderTest : public ::testing::Test {
 protected:
  // machine_ is declared before active_, so the machine exists before active_ binds to it. The
  // three resets keep state left by an earlier test out of this one.
  DecoderTest() : active_(machine_) {
    archive::ResetArchiveState();
    display::ResetScreenState();
    viewer::ResetViewerState();
  }
  std::vector<uint8_t>& video() { return machine_.videoMemory; }

  platform::Machine machine_;
  platform::ActiveMachine active_;
};

TEST_F(DecoderTest, PacketsDecodeTheSameWhereverTheChunksSplit) {
  struct Case {
    const char* name;
    Bytes data;      // after the header
    Bytes decoded;   // what lands at pixel 0 on
  };
  // The same packet cases as the format tests, checked here as bytes landing in video memory from
  // pixel 0 on.
  const Case cases[] = {
      {"literals", {0x01, 0x7F, 0xBF}, {0x01, 0x7F, 0xBF}},
      {"run count 0xC0 writes once", {0xC0, 0x55, 0x07}, {0x55, 0x07}},
      {"run of 63", {0xFF, 0x21}, Bytes(63, 0x21)},
      {"run of a value with both top bits", {0xC3, 0xC1, 0x02}, {0xC1, 0xC1, 0xC1, 0x02}},
  };
  for (const Case& c : cases) {
    const Bytes stream = Join(Header(), c.data);
    // Every split point, a zero-byte chunk between the halves as well.
    for (size_t split = 0; split <= stream.size(); ++split) {
      for (bool empty : {false, true}) {
        // The longest decoded case is 63 bytes. A 256-byte guard of 0xEE is enough to catch a
        // write one past the end.
        std::fill(video().begin(), video().begin() + 256, uint8_t{0xEE});
        viewer::ResetViewerState();
        std::vector<Bytes> chunks{Bytes(stream.begin(), stream.begin() + static_cast<long>(split))};
        // A split inside the header is replaced by the whole stream in one chunk. A short first
        // chunk is taken entirely as header, as the short-header test shows.
        if (split < format::kPcxHeaderSize) chunks.front() = stream;  // all but the last chunk are whole
        else {
          // An empty chunk goes between the two halves, and only when the split falls after the
          // header.
          if (empty) chunks.push_back({});
          chunks.push_back(Bytes(stream.begin() + static_cast<long>(split), stream.end()));
        }
        Feed(chunks);
        const std::string where = std::string(c.name) + " split " + std::to_string(split);
        EXPECT_TRUE(std::equal(c.decoded.begin(), c.decoded.end(), video().begin())) << where;
        EXPECT_EQ(video()[c.decoded.size()], 0xEE) << where;  // nothing beyond
        EXPECT_EQ(viewer::Decoder.WriteOffset, c.decoded.size()) << where;
        // Every case ends on a complete packet, so nothing may be left waiting.
        EXPECT_EQ(viewer::Decoder.RunLength.State(), viewer::DecoderState::AwaitPacket) << where;
      }
    }
  }
}

TEST_F(DecoderTest, ARunCountEndingAChunkWaitsForItsValueInTheNext) {
  // After the header, 0x09 is written at offset 0 and 0xC5 leaves a count of 5 waiting for its
  // value.
  Feed({Join(Header(), {0x09, 0xC5})});
  EXPECT_EQ(viewer::Decoder.RunLength.State(), viewer::DecoderState::AwaitRunValue);
  EXPECT_EQ(viewer::Decoder.RunLength.PendingRunCount(), 5);
  EXPECT_EQ(viewer::Decoder.WriteOffset, 1);
  Feed({{}});  // a zero-byte chunk changes nothing but the lengths
  EXPECT_EQ(viewer::Decoder.RunLength.State(), viewer::DecoderState::AwaitRunValue);
  EXPECT_EQ(viewer::Decoder.ChunkLength, 0);
  // The empty chunk shifts the lengths. The previous length is the header chunk's, the header size
  // plus the two packet bytes.
  EXPECT_EQ(viewer::Decoder.PreviousChunkLength, format::kPcxHeaderSize + 2);
  Feed({{0x33}});
  // One literal, five 0x33s, and offset 6 still untouched.
  EXPECT_EQ(Bytes(video().begin(), video().begin() + 7), (Bytes{0x09, 0x33, 0x33, 0x33, 0x33, 0x33, 0}));
  EXPECT_EQ(viewer::Decoder.RunLength.State(), viewer::DecoderState::AwaitPacket);
}

TEST_F(DecoderTest, WritesWrapIntoTheNextBankAndAreDroppedPastVideoMemory) {
  struct Case {
    uint16_t bank;
    uint16_t offset;
    uint16_t endBank;
  };
  // Each case starts two bytes before the end of a bank with a run of four (0xC4). Two bytes land
  // at the bank's end, the offset wraps to 0 in the next bank, and two more land there, ending at
  // offset 2. Past the last bank, or at bank 0xFF, whatever falls outside video memory is dropped.
  const Case cases[] = {
      {0, 0xFFFE, 1},
      {3, 0xFFFE, 4},
      {platform::kVideoBanks - 1, 0xFFFE, platform::kVideoBanks},  // the last bank of memory
      {0xFF, 0xFFFE, 0x100},  // beyond what a bank number selects: must not land in bank 0
  };
  for (const Case& c : cases) {
    std::fill(video().begin(), video().end(), uint8_t{0});
    viewer::ResetViewerState();
    display::ResetScreenState();
    // The header goes alone first, so the following chunk is decoded as pixels.
    Feed({Header()});
    viewer::Decoder.WriteBank = c.bank;
    viewer::Decoder.WriteOffset = c.offset;
    Feed({{0xC4, 0x6A}});
    EXPECT_EQ(viewer::Decoder.WriteBank, c.endBank) << c.bank;
    EXPECT_EQ(viewer::Decoder.WriteOffset, 2) << c.bank;
    // The linear address of the first byte the run writes.
    const size_t first = size_t{c.bank} * platform::kBankSize + c.offset;
    size_t written = 0;
    for (size_t i = 0; i < 4; ++i) {
      if (first + i < video().size()) {
        EXPECT_EQ(video()[first + i], 0x6A) << c.bank << " byte " << i;
        ++written;
      }
    }
    // No stray 0x6A anywhere else, bank 0 included, beyond the bytes counted above.
    EXPECT_EQ(static_cast<size_t>(std::count(video().begin(), video().end(), uint8_t{0x6A})), written) << c.bank;
    // The machine's selected bank follows the decoder's. This is checked only where the next bank
    // exists.
    if (c.bank + 1u < platform::kVideoBanks) {
      EXPECT_EQ(machine_.bank, c.endBank) << c.bank;
    }
  }
}

TEST_F(DecoderTest, HeaderFieldsPickTheModeAndTheShortPictureFlag) {
  struct Case {
    uint16_t ymax, vdpi;
    bool lowRes;
    uint16_t flag;
  };
  // A yMax of 199 or a vDpi of 200 switches to 320 by 200 and turns the display off. Of these
  // cases, only a yMax of exactly 350 sets the flag, and sets it to 350.
  const Case cases[] = {
      {479, 480, false, 0}, {199, 480, true, 0}, {479, 200, true, 0}, {350, 480, false, 350}, {349, 351, false, 0},
  };
  for (const Case& c : cases) {
    viewer::ResetViewerState();
    machine_.mode = platform::DisplayMode::Graphics640x480;
    machine_.displayOn = true;
    // One pixel byte after the header, so the header is finished within the chunk.
    Feed({Join(Header(c.ymax, c.vdpi), {0x11})});
    EXPECT_EQ(machine_.mode == platform::DisplayMode::Graphics320x200, c.lowRes) << c.ymax << " " << c.vdpi;
    EXPECT_EQ(machine_.displayOn, !c.lowRes) << c.ymax << " " << c.vdpi;
    EXPECT_EQ(viewer::Decoder.ShortPictureFlag, c.flag) << c.ymax << " " << c.vdpi;
    EXPECT_FALSE(viewer::Decoder.HeaderPending);
  }
}

TEST_F(DecoderTest, AHeaderChunkShorterThanAHeaderIsNotReadPastItsEnd) {
  // A previous picture's header still stands in the chunk buffer with Ymax 350.
  const Bytes old = Header(350, 200);
  // If the viewer read the header past the five bytes given, it would find this yMax of 350 and
  // vDpi of 200. It would then set the flag and switch mode.
  std::copy(old.begin(), old.end(), archive::BufferBlock.begin());
  machine_.mode = platform::DisplayMode::Graphics640x480;
  Feed({{0x00, 0x00, 0x00, 0x00, 0x00}});
  EXPECT_EQ(viewer::Decoder.ShortPictureFlag, 0);
  EXPECT_EQ(machine_.mode, platform::DisplayMode::Graphics640x480);
  EXPECT_FALSE(viewer::Decoder.HeaderPending);
  EXPECT_EQ(viewer::Decoder.WriteOffset, 0);  // all of it was header
}

// A member as explode hands it over: 4,096-byte chunks and a last one of 0
// to 4,095 bytes.
std::vector<Bytes> Chunks(const Bytes& member) {
  std::vector<Bytes> chunks;
  size_t at = 0;
  // Takes whole chunks while at least a chunk's worth remains. A member of exactly 8,192 bytes
  // gives two chunks and an empty third.
  for (; member.size() - at >= archive::kExplodeChunkSize; at += archive::kExplodeChunkSize) {
    chunks.emplace_back(member.begin() + static_cast<long>(at), member.begin() + static_cast<long>(at + 4096));
  }
  chunks.emplace_back(member.begin() + static_cast<long>(at), member.end());
  return chunks;
}

TEST_F(DecoderTest, ThePaletteComesFromTheLastSevenHundredSixtyEightBytes) {
  Bytes palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7 + 3);
  // Set to 9 to show that loading the picture palette reaches the DAC but leaves WorkingPalette
  // alone.
  display::WorkingPalette.fill(9);
  // Last chunk lengths: none, shorter than the palette (split over two
  // chunks), exactly the palette and longer.
  for (size_t last : {0, 1, 232, 710, 767, 768, 769, 4095}) {
    viewer::ResetViewerState();
    Bytes member = Header();
    // Pixels fill up to one byte before the 0x0C marker and the 768 palette bytes, so the member
    // ends 2 × 4,096 + last bytes long. For last 232 the chunks are 4,096, 4,096 and 232, and 536
    // palette bytes sit in the second chunk.
    member.resize(2 * 4096 + last - palette.size() - 1, 0x01);  // literal pixels
    member.push_back(0x0C);
    member.insert(member.end(), palette.begin(), palette.end());
    const std::vector<Bytes> chunks = Chunks(member);
    ASSERT_EQ(chunks.back().size(), last);
    Feed(chunks);
    viewer::LoadPicturePalette();
    for (size_t i = 0; i < palette.size(); ++i) {
      // The DAC holds six bits per entry, so each palette byte arrives shifted right by two.
      ASSERT_EQ(machine_.dac[i], palette[i] >> 2) << "last chunk " << last << " byte " << i;
    }
    EXPECT_TRUE(std::all_of(display::WorkingPalette.begin(), display::WorkingPalette.end(),
                            [](uint8_t v) { return v == 9; }));
  }
}

TEST_F(DecoderTest, AMemberTooShortForAPaletteGetsBlackForWhatItLacks) {
  Bytes member = Header();
  member.resize(300, 0x80);
  Feed(Chunks(member));
  viewer::LoadPicturePalette();
  for (size_t i = 0; i < 768; ++i) {
    // The palette is taken as the member's last 768 bytes, aligned to its end. With 300 bytes, DAC
    // entries 0 to 467 are zero and entry 468 on comes from member byte 0 on, header included.
    ASSERT_EQ(machine_.dac[i], i < 768 - member.size() ? 0 : member[i - (768 - member.size())] >> 2) << i;
  }
}

// The test issue loaded, the store filled and the 640 x 480 mode set, as at
// startup; the front end is a script of per-frame steps.
class TitleTest : public ::testing::Test {
 protected:
  // The issue file is written and loaded before the machine exists. The program and viewer states
  // are reset before the background store is filled and the mode is set.
  void Start(const testing::TestIssueContent& content) {
    issue_ = testing::WriteTestIssue(folder_.path(), content);
    ASSERT_EQ(issue::LoadIssueData(issue_.file), "");
    platform::MachineConfig config;
    config.directory = folder_.path();
    config.trace = true;
    machine_ = std::make_unique<platform::Machine>(config);
    machine_->AttachFrontEnd(&script_);
    active_ = std::make_unique<platform::ActiveMachine>(*machine_);
    shell::ResetProgramState();
    viewer::ResetViewerState();
    store::FillBackgroundStore();
    kit::SetVideoMode(2);
  }

  // Members are destroyed in reverse order: the machine goes before the script it points to, and
  // the folder goes last.
  testing::TempDir folder_;
  testing::TestIssue issue_;
  testing::InputScript script_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::ActiveMachine> active_;
};

std::array<uint8_t, 768> SixBit(const std::array<uint8_t, 768>& palette8) {
  std::array<uint8_t, 768> six{};
  // Converts eight-bit palette entries to the six-bit values the DAC holds.
  for (size_t i = 0; i < six.size(); ++i) six[i] = static_cast<uint8_t>(palette8[i] >> 2);
  return six;
}

TEST_F(TitleTest, TheFirstTitlePictureHoldsTwoHundredSevenFramesWhateverTheUserDoes) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  content.firstTitlePicture = testing::MakeTestPicture(7);
  Start(content);
  const auto shown = SixBit(testing::TestPicturePalette(7));
  const Bytes pixels = testing::TestPicturePixels(7);
  int held = 0;
  bool pictureWhole = false;
  // Queues 600 frame steps. Each step counts a frame as held when the display is on and the DAC
  // shows the picture's palette.
  for (int frame = 0; frame < 600; ++frame) {
    script_.Then([&, frame](platform::Machine& m) {
      m.HostMouseButtons(frame % 3 == 0 ? 1 : frame % 3 == 1 ? 2 : 0);  // presses of both buttons throughout
      // A y of 880 lies below the 480-row screen.
      m.HostMouseMove(frame % 640, 880);
      if (m.displayOn && m.dac == shown) {
        // The picture is compared whole only on the first held frame.
        if (held++ == 0) pictureWhole = std::equal(pixels.begin(), pixels.end(), m.videoMemory.begin());
      }
    });
  }
  viewer::ShowTitlePicture(issue::ResourceOffsetTable[issue::kFirstTitlePicture]);
  EXPECT_EQ(held, 207);
  EXPECT_TRUE(pictureWhole);
  EXPECT_EQ(display::WorkingPalette, shown);  // read back from the display before the fade
  EXPECT_EQ(machine_->mode, platform::DisplayMode::Graphics640x480);
  EXPECT_TRUE(input::SaveUnderStale);
}

TEST_F(TitleTest, AShortPictureHasRowsFromThreeHundredFortyNineOnCleared) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const Bytes full = testing::TestPicturePixels(5);
  const Bytes pixels(full.begin(), full.begin() + 640 * 351);  // Ymax 350
  // Rows 349 and 350 must not already be all zero, or clearing them would go unseen.
  ASSERT_NE(std::count(pixels.begin() + 640 * 349, pixels.end(), uint8_t{0}), 640 * 2);
  content.firstTitlePicture = testing::MakePcx(pixels, testing::TestPicturePalette(5), 640, 351);
  Start(content);
  Bytes seen;
  for (int frame = 0; frame < 400; ++frame) {
    script_.Then([&](platform::Machine& m) {
      if (seen.empty() && m.displayOn && m.mode == platform::DisplayMode::Graphics640x480 &&
          m.dac == SixBit(testing::TestPicturePalette(5))) {
        // Captures the first frame shown in 640 by 480 with the picture's palette.
        seen.assign(m.videoMemory.begin(), m.videoMemory.begin() + 640 * 480);
      }
    });
  }
  viewer::ShowTitlePicture(issue::ResourceOffsetTable[issue::kFirstTitlePicture]);
  ASSERT_EQ(seen.size(), size_t{640 * 480});
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 640 * 349, seen.begin()));
  // Rows 349 and 350 are in the file but are cleared along with the rest below them.
  EXPECT_TRUE(std::all_of(seen.begin() + 640 * 349, seen.end(), [](uint8_t v) { return v == 0; }));
}

// Whole runs: the cover click, then a picture row.
constexpr char kPastTheCover[] = "wait 420\nclick left\nwait 140\n";
// Rows are 16 apart from y 96. The pointer goes 6 into the row.
std::string MoveToRow(int index) { return "move 40 " + std::to_string(96 + 16 * index + 6) + "\n"; }

TEST(PictureSession, APictureRowShowsThePictureAndAClickBringsTheSamePageBack) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  int row = -1;
  for (size_t i = 0; i < content.rows.size(); ++i) {
    // The loop keeps the last picture row in the contents.
    if (content.rows[i].kind == issue::kRowPicture) row = static_cast<int>(i);
  }
  ASSERT_GE(row, 0);
  const int seed = 3;  // the default issue's picture
  ASSERT_EQ(content.pictures[content.rows[row].member], testing::MakeTestPicture(seed));
  const int rowY = 96 + 16 * row + 6;
  // The closing click falls on the quit button's place: it closes the picture only.
  const testing::Session session = RunSession(
      content, std::string(kPastTheCover) + MoveToRow(row) + "wait 1\nsnapshot before\nclick left\nwait 80\n" +
                   "snapshot picture\nmove 580 440\nclick left\nwait 150\n" + MoveToRow(row) +
                   "wait 2\nsnapshot back\nmove 580 440\nclick left\n");
  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;

  const platform::RgbImage picture = session.Snapshot("picture");
  const Bytes pixels = testing::TestPicturePixels(seed);
  const auto palette = testing::TestPicturePalette(seed);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (std::abs(x - 40) < 40 && std::abs(y - rowY) < 40) continue;  // under the pointer
      const uint8_t index = pixels[size_t(y) * 640 + x];
      const uint8_t* got = picture.At(x, y);
      // Each channel is compared with the DAC expansion of the six-bit palette value.
      for (int c = 0; c < 3; ++c) wrong += got[c] != platform::ExpandDac(palette[index * 3 + c] >> 2);
    }
  }
  EXPECT_EQ(wrong, 0);

  // Back on the same page, the pointer where the row was clicked.
  const platform::RgbImage before = session.Snapshot("before");
  const platform::RgbImage back = session.Snapshot("back");
  ASSERT_EQ(before.pixels.size(), back.pixels.size());
  // The page after the picture closes matches, pixel for pixel, the one before the click.
  EXPECT_TRUE(before.pixels == back.pixels);
  // The pointer is put back once, at twice the screen coordinates where the row was clicked.
  EXPECT_EQ(session.TraceCount("mouse.setpos 80 " + std::to_string(2 * rowY)), 1);
  // Start, the end of the title picture, the cover and the picture.
  EXPECT_EQ(session.TraceCount("vesa.setmode 0101"), 4);
  EXPECT_EQ(session.TraceCount("xms.move"), 10 + 10 + 10);
}

}  // namespace
}  // namespace gp58
