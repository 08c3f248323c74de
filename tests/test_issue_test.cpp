// The test issue builder's members are what the reader's formats say they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "format/byte_order.h"
#include "format/pcx.h"
#include "issue/issue_data.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::Bytes;

using format::ReadBe32;
using format::ReadLe16;

// Run-length decodes the PCX data from the end of the header to `end` line by
// line, as an ordinary PCX reader would; fails the test when a run crosses a
// line end, when the data ends inside a line or a run, or when it holds more
// than the picture.
Bytes DecodePcxLines(const Bytes& pcx, size_t end, size_t bytesPerLine, size_t lines) {
  Bytes pixels;
  size_t inLine = 0;
  format::PcxRunDecoder decoder;
  // Feeds only the run data, from the end of the header up to `end`; callers pass the position of
  // the 0x0C palette marker, so that marker is left out.
  decoder.Feed(std::span(pcx).subspan(format::kPcxHeaderSize, end - format::kPcxHeaderSize),
               [&](uint8_t value, size_t count) {
                 // inLine is the column within the current line before this run starts, and
                 // pixels.size() / bytesPerLine is the number of that line.
                 EXPECT_LE(inLine + count, bytesPerLine) << "a run crosses the end of line " << pixels.size() / bytesPerLine;
                 pixels.insert(pixels.end(), count, value);
                 // The modulo wraps to 0 when a run ends exactly at the end of a line; for
                 // example, with 640 bytes per line, 600 + 40 gives 0.
                 inLine = (inLine + count) % bytesPerLine;
               });
  // Any state other than AwaitPacket means the data stopped partway through a run.
  EXPECT_EQ(decoder.State(), format::PcxDecoderState::AwaitPacket) << "the data ends inside a run";
  EXPECT_EQ(pixels.size(), bytesPerLine * lines) << "the data does not end with the last line";
  return pixels;
}

TEST(TestIssueMembers, PicturesArePcxVersion5WithTheirPixelsAndPaletteTrailer) {
  for (uint8_t seed : {0, 3, 200}) {
    SCOPED_TRACE(int{seed});
    const Bytes pcx = testing::MakeTestPicture(seed);
    // PCX header: the manufacturer byte, version 5, run-length encoding and 8 bits per pixel.
    EXPECT_EQ(pcx[0], 0x0A);
    EXPECT_EQ(pcx[1], 5);
    EXPECT_EQ(pcx[2], 1);
    EXPECT_EQ(pcx[3], 8);
    EXPECT_EQ(ReadLe16(pcx, 8), 639);    // Xmax
    EXPECT_EQ(ReadLe16(pcx, 10), 479);   // Ymax: neither 199 nor 350
    EXPECT_EQ(ReadLe16(pcx, 14), 480);   // VDpi: not 200
    // One colour plane with 640 bytes per line, which means one byte per pixel.
    EXPECT_EQ(pcx[65], 1);
    EXPECT_EQ(ReadLe16(pcx, 66), 640);
    // The palette is the last 768 bytes, 256 RGB triples, preceded by the 0x0C marker byte.
    const size_t palette = pcx.size() - 768;
    EXPECT_EQ(pcx[palette - 1], 0x0C);
    const auto expectedPalette = testing::TestPicturePalette(seed);
    EXPECT_TRUE(std::equal(expectedPalette.begin(), expectedPalette.end(), pcx.begin() + static_cast<ptrdiff_t>(palette)));
    EXPECT_EQ(DecodePcxLines(pcx, palette - 1, 640, 480), testing::TestPicturePixels(seed));
    // Runs and escaped single bytes both occur.
    const Bytes pixels = testing::TestPicturePixels(seed);
    // Pixel values of 0xC0 and above cannot be stored as plain PCX bytes because their top two
    // bits mark a run count, so their presence makes the encoder escape single bytes.
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p >= 0xC0; }), 0);
  }
}

TEST(TestIssueMembers, BackgroundIsAPbmWithThe824ByteHeader) {
  const auto palette = testing::TestPalette();
  const Bytes pixels = testing::TestBackgroundPixels();
  const Bytes pbm = testing::MakeBackgroundPbm(pixels, palette);
  // 308024 = 8 for the FORM header, 4 for the PBM type, 28 for BMHD, 776 for CMAP, and 8 + 307200
  // for a BODY of 640 × 480 bytes.
  ASSERT_EQ(pbm.size(), 308024u);
  EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + 4), "FORM");
  EXPECT_EQ(ReadBe32(pbm, 4), 308016u);
  EXPECT_EQ(std::string(pbm.begin() + 8, pbm.begin() + 16), "PBM BMHD");
  EXPECT_EQ(ReadBe32(pbm, 16), 20u);
  // BMHD begins with width and height as two big-endian 16-bit values, read here as one 32-bit
  // word.
  EXPECT_EQ(ReadBe32(pbm, 20), (640u << 16) | 480u);
  EXPECT_EQ(pbm[28], 8);   // planes
  EXPECT_EQ(pbm[30], 0);   // no compression
  EXPECT_EQ(std::string(pbm.begin() + 40, pbm.begin() + 44), "CMAP");
  EXPECT_EQ(ReadBe32(pbm, 44), 768u);
  // The file's palette is 8-bit; shifting right by 2 recovers the 6-bit values, so 252 >> 2 = 63.
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(pbm[48 + i] >> 2, palette[i]) << i;
  EXPECT_EQ(std::string(pbm.begin() + 816, pbm.begin() + 820), "BODY");
  EXPECT_EQ(ReadBe32(pbm, 820), 307200u);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), pbm.begin() + 824));
}

TEST(TestIssueMembers, IllustrationsModulesAndArticlesHaveTheirLayouts) {
  const Bytes illustration = testing::MakeIllustration(253, 77, 1);
  // 800 header bytes, of which the 768 from offset 32 on are the palette, followed by width ×
  // height pixels, here 253 × 77.
  ASSERT_EQ(illustration.size(), 800u + 253 * 77);
  EXPECT_EQ(illustration[0], 0x19);
  EXPECT_EQ(illustration[1], 0x91);
  EXPECT_EQ(ReadLe16(illustration, 2), 253);
  EXPECT_EQ(ReadLe16(illustration, 4), 77);
  EXPECT_EQ(ReadLe16(illustration, 10), 8);
  // The pixel count is stored as two little-endian 16-bit halves at offsets 12 and 14; 253 × 77 =
  // 19481 fits in the low half alone.
  EXPECT_EQ(ReadLe16(illustration, 12) | ReadLe16(illustration, 14) << 16, 253 * 77);
  const Bytes pixels = testing::IllustrationPixels(illustration);
  EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0), 0);  // opaque colour 0 is drawn too
  EXPECT_TRUE(std::all_of(illustration.begin() + 32, illustration.begin() + 800, [](uint8_t c) { return c <= 63; }));

  const Bytes module = testing::MakeModule("Tune", 5000, 1);
  EXPECT_EQ(module.size(), 5000u);
  EXPECT_EQ(std::string(module.begin() + 0x2C, module.begin() + 0x30), "SCRM");
  EXPECT_EQ(std::string(module.begin(), module.begin() + 4), "Tune");

  // Each line ends in CR LF, empty lines included, and the text ends with 0x1A.
  EXPECT_EQ(testing::ArticleText({"ab", "", "c"}), (Bytes{'a', 'b', '\r', '\n', '\r', '\n', 'c', '\r', '\n', 0x1A}));
}

TEST(TestIssueMembers, DisplayDataFollowsTheIssuesRules) {
  const auto buttons = testing::TestButtonImages();
  EXPECT_TRUE(std::all_of(buttons.begin(), buttons.end(), [](uint8_t c) { return c >= 1 && c <= 7; }));
  for (int button = 0; button < 6; ++button) {
    const auto pressed = buttons.begin() + button * 9072;
    // Each button takes 9072 bytes, made of two 4536-byte images, and the two images must differ.
    EXPECT_FALSE(std::equal(pressed, pressed + 4536, pressed + 4536)) << "button " << button + 1;
  }
  const auto palette = testing::TestPalette();
  EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](uint8_t c) { return c <= 63; }));
  const auto font = testing::TestFont();
  for (int glyph : {0x00, 0x20, 0xFF}) {
    // Glyphs are 16 bytes each, and glyphs 0x00, 0x20 and 0xFF must be blank.
    EXPECT_TRUE(std::all_of(font.begin() + glyph * 16, font.begin() + glyph * 16 + 16, [](uint8_t b) { return b == 0; }));
  }
  const auto arrow = testing::TestArrowCursor();
  EXPECT_EQ(arrow[15], 0);  // transparent corner
  EXPECT_NE(arrow[0], 0);
  const auto save = testing::TestSaveCursor();
  EXPECT_EQ(save[4 * 16 + 14], 0);
  EXPECT_NE(arrow, save);
}

TEST(TestIssueMembers, DefaultContentBuildsTheRowsItPromises) {
  const testing::TestIssue built = testing::BuildTestIssue(testing::DefaultTestIssueContent());
  // An empty string means the load succeeded, and it fills the global contents and illustration
  // tables read below.
  ASSERT_EQ(issue::LoadIssueData(built.file), "");
  int articles = 0, pictures = 0, files = 0, illustrated = 0;
  for (const auto& row : issue::ContentsTable) {
    articles += row.RowKind == issue::kRowArticle;
    pictures += row.RowKind == issue::kRowPicture;
    files += row.RowKind == issue::kRowFile;
    illustrated += row.RowKind == issue::kRowArticle && row.IllustrationIndex != 0;
  }
  EXPECT_GE(articles, 3);
  EXPECT_GE(pictures, 1);
  EXPECT_GE(files, 1);
  EXPECT_EQ(illustrated, 1);
  EXPECT_EQ(issue::IllustrationTable.size(), 2u);
  // The first article lies at archive offset 0, and the second page has rows too.
  EXPECT_EQ(built.articles[0].offset, 0u);
  // Entries 40 to 79 of the table are the second page's rows.
  EXPECT_TRUE(std::any_of(issue::ContentsTable.begin() + 40, issue::ContentsTable.begin() + 80,
                          [](const issue::ContentsRow& row) { return row.RowKind == issue::kRowArticle; }));
  // The file row's first 12 characters are its file name.
  const auto file = std::find_if(issue::ContentsTable.begin(), issue::ContentsTable.end(),
                                 [](const issue::ContentsRow& row) { return row.RowKind == issue::kRowFile; });
  EXPECT_EQ(std::string(file->RowText.begin(), file->RowText.begin() + 12), "GP58TEST.TXT");
}

}  // namespace
}  // namespace gp58
