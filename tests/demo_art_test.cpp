// The demo issue's generated artwork: sizes, colours, the cursor shapes, the
// button bar images, and that every generator draws the same pixels each run.
#include "tools/demo/demo_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace gp58::tools {
namespace {

// Weights the palette entry's red, green and blue by 0.299, 0.587 and 0.114; the entry for an
// index starts at `index * 3`. A grey of 100, 100, 100 gives 100, and the brightest possible value
// is 255.
double Luminance(const std::array<uint8_t, 768>& palette, int index) {
  return 0.299 * palette[index * 3] + 0.587 * palette[index * 3 + 1] + 0.114 * palette[index * 3 + 2];
}

// Counts the palette indices the image actually uses, not the RGB colours they stand for: two
// indices with equal RGB count twice.
int DistinctColours(const IndexedImage& image) {
  return static_cast<int>(std::set<uint8_t>(image.pixels.begin(), image.pixels.end()).size());
}

// Bytes of a PCX-style run-length encoding of the pixels (runs of up to 63
// within a row; single bytes below 0xC0 stand alone).
size_t RunLengthBytes(const IndexedImage& image) {
  // Sums the cost of each run. A run never crosses the end of a row and is at most 63 pixels long.
  size_t bytes = 0;
  for (int y = 0; y < image.height; ++y) {
    int x = 0;
    while (x < image.width) {
      const uint8_t v = image.at(x, y);
      int run = 1;
      while (x + run < image.width && run < 63 && image.at(x + run, y) == v) ++run;
      // A lone pixel below 0xC0 costs one byte; any longer run, or a lone pixel of 0xC0 or above,
      // costs a count byte plus a value byte. A row 5, 5, 5, 200 costs 2 for the three 5s and 2
      // for the lone 200, so 4 in all.
      bytes += (run > 1 || v >= 0xC0) ? 2 : 1;
      x += run;
    }
  }
  return bytes;
}

// Each artefact is generated once per test process, on first use; the
// determinism tests generate again and compare.
const std::array<uint8_t, 768>& ContentsPalette() {
  // Function-local statics are built on the first call only. Every later test reads the same
  // object, so a slow generator runs once however many tests use it.
  static const auto palette = DemoContentsPalette();
  return palette;
}
const IndexedImage& Background() {
  static const IndexedImage background = DemoBackground();
  return background;
}
const std::array<uint8_t, issue::kButtonImagesSize>& Buttons() {
  static const auto buttons = DemoButtonImages();
  return buttons;
}
const std::vector<std::pair<std::string, IndexedImage>>& Pictures() {
  static const auto pictures = DemoPictures();
  return pictures;
}
const IndexedImage& TitleCard() {
  static const IndexedImage title = DemoTitleCard();
  return title;
}
const IndexedImage& Cover() {
  static const IndexedImage cover = DemoCover();
  return cover;
}
const std::vector<std::pair<std::string, IndexedImage>>& Illustrations() {
  static const auto illustrations = DemoIllustrations();
  return illustrations;
}

// Image `image` (0 to 11 in storage order) of the button bar.
const uint8_t* ButtonImage(int image) { return Buttons().data() + image * kDemoButtonImageSize; }
// Buttons are numbered 1 to 6, and each pressed image directly precedes its released one in
// storage. Button 3 has its pressed image at index 4 and its released image at index 5.
const uint8_t* Pressed(int button) { return ButtonImage((button - 1) * 2); }
const uint8_t* Released(int button) { return ButtonImage((button - 1) * 2 + 1); }

// ---------------------------------------------------------------- the contents palette

TEST(DemoArt, NamedColoursComeOutExactlyInSixBits) {
  // A palette index and the six-bit components (0 to 63) it must come out as.
  struct Named {
    int index, r, g, b;
  };
  const Named named[] = {
      {3, 34, 47, 43},     // title colour
      {4, 25, 39, 34},     // row colour
      {0x46, 63, 61, 8},   // highlight
      {0xC5, 63, 49, 41},  // arrow cursor outline
      {0xFE, 49, 10, 10},  // arrow cursor body
      {0x06, 11, 23, 18},  // diskette cursor body
      {0xE1, 0, 0, 0},     // diskette cursor label
      {0x12, 57, 57, 57},  // diskette cursor letters
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.index);
    // Shifting right by two recovers the six-bit value from an eight-bit component widened as the
    // next test requires.
    EXPECT_EQ(ContentsPalette()[n.index * 3] >> 2, n.r);
    EXPECT_EQ(ContentsPalette()[n.index * 3 + 1] >> 2, n.g);
    EXPECT_EQ(ContentsPalette()[n.index * 3 + 2] >> 2, n.b);
  }
  // Ties the exported colour constants to the indices checked above, so text drawn with them gets
  // these exact colours.
  EXPECT_EQ(kDemoTitleColour, 3);
  EXPECT_EQ(kDemoRowColour, 4);
}

TEST(DemoArt, EveryComponentIsASixBitValueWidenedTheWayTheDisplayShowsIt) {
  // Covers all 256 entries times three components.
  for (int i = 0; i < 768; ++i) {
    const int v6 = ContentsPalette()[i] >> 2;
    // Widening repeats the top two bits in the bottom two: 63 becomes 252 | 3 = 255, 32 becomes
    // 128 | 2 = 130, and 0 stays 0. Any component whose low bits differ fails.
    EXPECT_EQ(ContentsPalette()[i], (v6 << 2) | (v6 >> 4)) << "component " << i;
  }
}

TEST(DemoArt, ButtonColoursRunFromOutlineThroughShadowAndFaceToHighlight) {
  // 1 outline, 6 shadow, 4 face, 3 light face, 5 highlight: a 3D ramp.
  const int order[] = {1, 6, 4, 3, 5};
  // Each step of the ramp must be strictly brighter than the one before it, so equal luminances
  // fail too.
  for (size_t i = 1; i < std::size(order); ++i) {
    EXPECT_LT(Luminance(ContentsPalette(), order[i - 1]), Luminance(ContentsPalette(), order[i])) << order[i];
  }
  // The set removes duplicate RGB triples, so a size of 7 means colours 1 to 7 are pairwise
  // different.
  std::set<std::array<uint8_t, 3>> colours;
  for (int c = 1; c <= 7; ++c)
    colours.insert({ContentsPalette()[c * 3], ContentsPalette()[c * 3 + 1], ContentsPalette()[c * 3 + 2]});
  EXPECT_EQ(colours.size(), 7u);
}

TEST(DemoArt, PaletteOffersManyDifferentColoursForTheArt) {
  // Counts distinct RGB triples over all 256 entries, so repeated colours under different indices
  // count once.
  std::set<std::array<uint8_t, 3>> colours;
  for (int c = 0; c < 256; ++c)
    colours.insert({ContentsPalette()[c * 3], ContentsPalette()[c * 3 + 1], ContentsPalette()[c * 3 + 2]});
  EXPECT_GT(colours.size(), 200u);
}

// ---------------------------------------------------------------- the background

TEST(DemoArt, BackgroundIsAFullScreenInTheContentsPalette) {
  EXPECT_EQ(Background().width, 640);
  EXPECT_EQ(Background().height, 480);
  EXPECT_EQ(Background().pixels.size(), 640u * 480u);
  // The background must share the contents palette so that it can be shown without changing the
  // palette.
  EXPECT_EQ(Background().palette, ContentsPalette());
  EXPECT_GT(DistinctColours(Background()), 40);
}

TEST(DemoArt, TextAreasAreDarkEnoughForTheTextColours) {
  struct Area {
    const char* what;
    int x0, y0, x1, y1;  // inclusive
  };
  const Area areas[] = {
      {"contents rows and article lines", 16, 96, 631, 415},
      {"title line", 176, 64, 551, 79},
      {"music menu box", 80, 144, 559, 319},
  };
  // The row colour is the dimmer of the two text colours. Once it clears the background by the
  // margin below, the title colour clears it by more.
  const double row_colour = Luminance(ContentsPalette(), kDemoRowColour);
  const double title_colour = Luminance(ContentsPalette(), kDemoTitleColour);
  ASSERT_LT(row_colour, title_colour);
  // Scans every pixel in each inclusive rectangle for the brightest background tone. The row
  // colour must beat it by more than 90 luminance.
  for (const Area& area : areas) {
    SCOPED_TRACE(area.what);
    double brightest = 0;
    for (int y = area.y0; y <= area.y1; ++y) {
      for (int x = area.x0; x <= area.x1; ++x)
        brightest = std::max(brightest, Luminance(ContentsPalette(), Background().at(x, y)));
    }
    EXPECT_GT(row_colour - brightest, 90.0);
  }
}

TEST(DemoArt, TitleStripIsFramedAndPlainInside) {
  // The frame's light edge stands out against the inside, at both ends of the
  // strip and along its top and bottom.
  const auto lum = [&](int x, int y) { return Luminance(ContentsPalette(), Background().at(x, y)); };
  for (int y = 64; y <= 79; ++y) {
    // The left frame edge at x = 80 must be over 60 brighter than the inside at x = 100, on each
    // of the strip's 16 rows.
    EXPECT_GT(lum(80, y), lum(100, y) + 60) << y;
    // The right edge may fall on either column 565 or 566, so the brighter of the two is compared
    // against the inside at x = 540.
    EXPECT_GT(std::max(lum(565, y), lum(566, y)), lum(540, y) + 30) << y;
  }
  // Samples every 20 pixels along the top edge (y = 58) against the strip's middle row (y = 70).
  for (int x = 100; x <= 540; x += 20) EXPECT_GT(lum(x, 58), lum(x, 70) + 60) << x;
  // Inside, around text row 4, the tone hardly changes.
  double low = 1e9, high = 0;
  // The inside rectangle spans x 84 to 562 and y 62 to 81. Its tones must keep within a luminance
  // range of under 16.
  for (int y = 62; y <= 81; ++y) {
    for (int x = 84; x <= 562; ++x) {
      low = std::min(low, lum(x, y));
      high = std::max(high, lum(x, y));
    }
  }
  EXPECT_LT(high - low, 16.0);
}

// ---------------------------------------------------------------- the button bar

TEST(DemoArt, ButtonImagesUseOnlyColoursOneToSeven) {
  for (size_t i = 0; i < Buttons().size(); ++i) {
    // ASSERT stops at the first out-of-range byte instead of reporting every byte of all twelve
    // images.
    ASSERT_GE(Buttons()[i], 1) << "byte " << i;
    ASSERT_LE(Buttons()[i], 7) << "byte " << i;
  }
}

TEST(DemoArt, MusicButtonLooksTheSamePressedAndReleased) {
  // Pressed(5) and Released(5) both point into the same buffer; `std::equal` compares exactly one
  // image's worth of bytes.
  EXPECT_TRUE(std::equal(Pressed(5), Pressed(5) + kDemoButtonImageSize, Released(5)));
}

TEST(DemoArt, OtherButtonsSinkInWhenPressed) {
  for (int button : {1, 2, 3, 4, 6}) {
    SCOPED_TRACE(button);
    EXPECT_FALSE(std::equal(Pressed(button), Pressed(button) + kDemoButtonImageSize, Released(button)));
    // The top edge is lit when released and in shade when pressed; the bottom
    // edge the other way round.
    auto edge = [&](const uint8_t* image, int row) {
      // Sums the luminance along one row, leaving out two columns at each end so the frame and
      // corners do not mask the shading.
      double sum = 0;
      for (int x = 2; x < issue::kButtonImageWidth - 2; ++x)
        sum += Luminance(ContentsPalette(), image[row * issue::kButtonImageWidth + x]);
      return sum;
    };
    // Row 1 and row height - 2 are the rows just inside the one-pixel outline.
    EXPECT_GT(edge(Released(button), 1), edge(Pressed(button), 1));
    EXPECT_LT(edge(Released(button), issue::kButtonImageHeight - 2), edge(Pressed(button), issue::kButtonImageHeight - 2));
  }
}

TEST(DemoArt, EveryButtonImageIsFramedAndCarriesItsOwnPicture) {
  for (int image = 0; image < 12; ++image) {
    SCOPED_TRACE(image);
    const uint8_t* pixels = ButtonImage(image);
    for (int x = 0; x < issue::kButtonImageWidth; ++x) {
      // The outermost row and column on every side must be colour 1, the outline.
      EXPECT_EQ(pixels[x], 1);
      EXPECT_EQ(pixels[(issue::kButtonImageHeight - 1) * issue::kButtonImageWidth + x], 1);
    }
    for (int y = 0; y < issue::kButtonImageHeight; ++y) {
      EXPECT_EQ(pixels[y * issue::kButtonImageWidth], 1);
      EXPECT_EQ(pixels[y * issue::kButtonImageWidth + issue::kButtonImageWidth - 1], 1);
    }
    // A picture covers a good part of the face.
    int drawn = 0;
    // Counts pixels that differ from colour 4, the face, inside a five-pixel margin; more than 500
    // must be drawn over.
    for (int y = 5; y < issue::kButtonImageHeight - 5; ++y) {
      for (int x = 5; x < issue::kButtonImageWidth - 5; ++x) drawn += pixels[y * issue::kButtonImageWidth + x] != 4 ? 1 : 0;
    }
    EXPECT_GT(drawn, 500);
  }
  // The six released pictures all differ.
  for (int a = 1; a <= 6; ++a) {
    // Compares each of the 15 unordered pairs of released images once.
    for (int b = a + 1; b <= 6; ++b) {
      EXPECT_FALSE(std::equal(Released(a), Released(a) + kDemoButtonImageSize, Released(b))) << a << " " << b;
    }
  }
}

// ---------------------------------------------------------------- the cursors

enum class Px { kClear, kArrowLight, kArrowDark, kDiskBody, kDiskLabel, kDiskLetters };

uint8_t ColourOf(Px p) {
  // Maps each region to its palette index. These are the same indices whose colours the
  // named-colours test checks.
  switch (p) {
    case Px::kClear:
      return 0;
    case Px::kArrowLight:
      return 0xC5;
    case Px::kArrowDark:
      return 0xFE;
    case Px::kDiskBody:
      return 0x06;
    case Px::kDiskLabel:
      return 0xE1;
    case Px::kDiskLetters:
      return 0x12;
  }
  // Reached only for a value outside the enum; 0xFF matches none of the indices above.
  return 0xFF;
}

TEST(DemoArt, ArrowCursorRowsZeroToTenAreTheGivenShape) {
  // 'o' is the light outline 0xC5, '#' is the dark body 0xFE, and '.' is clear (0).
  const char* const rows[11] = {
      "oo..............", "o#oo............", "o###oo..........", "o#####oo........",
      "o#######oo......", "o#########oo....", "oooo##oooooooo..", "....o##o........",
      ".....o##o.......", "oooooooooooooooo", "################",
  };
  const std::array<uint8_t, 256> arrow = DemoArrowCursor();
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 16; ++x) {
      const char c = rows[y][x];
      const uint8_t want = c == 'o' ? 0xC5 : (c == '#' ? 0xFE : 0);
      EXPECT_EQ(arrow[y * 16 + x], want) << "row " << y << " column " << x;
    }
  }
}

TEST(DemoArt, ArrowCursorLabelCarriesLettersOutlinedInLight) {
  const std::array<uint8_t, 256> arrow = DemoArrowCursor();
  struct Case {
    int row, column;
    Px want;
  };
  // Fixed points of rows 11 to 15: the full-width top line, clear corners outside the label, and
  // outline pixels around the letters.
  const Case cases[] = {
      {11, 0, Px::kArrowLight}, {11, 15, Px::kArrowLight}, {11, 2, Px::kArrowLight}, {12, 0, Px::kClear},
      {12, 1, Px::kClear},      {12, 13, Px::kClear},      {15, 14, Px::kClear},     {15, 15, Px::kClear},
      {13, 2, Px::kArrowLight}, {14, 12, Px::kArrowLight}, {15, 2, Px::kArrowLight}, {15, 12, Px::kArrowLight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arrow[c.row * 16 + c.column], ColourOf(c.want)) << "row " << c.row << " column " << c.column;
  }
  int strokes = 0;
  for (int y = 11; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const uint8_t v = arrow[y * 16 + x];
      // Only columns 2 to 12 of rows 12 to 15 belong to the label; row 11 belongs to it across its
      // full width.
      const bool label_column = x >= 2 && x <= 12;
      if (y == 11 || label_column) {
        // Only the two label colours, light wherever no stroke is.
        EXPECT_TRUE(v == 0xC5 || v == 0xFE) << "row " << y << " column " << x;
      } else {
        EXPECT_EQ(v, 0) << "row " << y << " column " << x;
      }
      // A dark pixel anywhere below row 10 counts as a letter stroke and must fall within columns
      // 3 to 11.
      if (v == 0xFE) {
        ++strokes;
        // Strokes stay inside the outline.
        EXPECT_GE(x, 3);
        EXPECT_LE(x, 11);
      }
    }
  }
  // Two letters need a fair number of strokes, spread over every label row.
  EXPECT_GE(strokes, 16);
  // Each of rows 11 to 15 needs at least one stroke, so letters squeezed into fewer rows fail.
  for (int y = 11; y < 16; ++y) {
    EXPECT_TRUE(std::any_of(arrow.begin() + y * 16, arrow.begin() + y * 16 + 16, [](uint8_t v) { return v == 0xFE; }))
        << "row " << y;
  }
}

// What the diskette cursor holds at (row, column), apart from the letters.
Px DiskRegion(int row, int column) {
  // The clear holes are checked first, so they win over the label and the body. Cell (4, 14) is
  // clear although it lies in the body's rows.
  if (row == 4 && column >= 14) return Px::kClear;                                // the notch
  if ((row == 6 || row == 9) && (column == 7 || column == 8)) return Px::kClear;  // hub hole
  if ((row == 7 || row == 8) && column >= 6 && column <= 9) return Px::kClear;    // hub hole
  if (row >= 11 && row <= 14 && (column == 7 || column == 8)) return Px::kClear;  // head slot
  // The label spans rows 1 to 4 and columns 1 to 9, and its inner rows 2 to 3, columns 2 to 8,
  // hold the letters. Cell (2, 5) is a letter cell, (4, 9) is label ground and (5, 5) is body.
  if (row >= 1 && row <= 4 && column >= 1 && column <= 9) {
    const bool inside = row >= 2 && row <= 3 && column >= 2 && column <= 8;
    return inside ? Px::kDiskLetters : Px::kDiskLabel;  // inside: letters or label ground
  }
  return Px::kDiskBody;
}

TEST(DemoArt, DiskCursorFollowsThePixelDescription) {
  const std::array<uint8_t, 256> disk = DemoSaveCursor();
  struct Case {
    int row, column;
    Px want;
  };
  // Spot checks of corners, the label border, the notch and the hub and slot holes, ahead of the
  // full scan.
  const Case cases[] = {
      {0, 0, Px::kDiskBody},  {0, 15, Px::kDiskBody}, {15, 0, Px::kDiskBody}, {15, 15, Px::kDiskBody},
      {1, 1, Px::kDiskLabel}, {1, 9, Px::kDiskLabel}, {4, 1, Px::kDiskLabel}, {4, 9, Px::kDiskLabel},
      {2, 1, Px::kDiskLabel}, {3, 9, Px::kDiskLabel}, {1, 10, Px::kDiskBody}, {5, 5, Px::kDiskBody},
      {4, 13, Px::kDiskBody}, {4, 14, Px::kClear},    {4, 15, Px::kClear},    {3, 15, Px::kDiskBody},
      {6, 7, Px::kClear},     {6, 8, Px::kClear},     {6, 6, Px::kDiskBody},  {7, 6, Px::kClear},
      {8, 9, Px::kClear},     {7, 10, Px::kDiskBody}, {9, 8, Px::kClear},     {9, 9, Px::kDiskBody},
      {11, 7, Px::kClear},    {14, 8, Px::kClear},    {10, 7, Px::kDiskBody}, {15, 7, Px::kDiskBody},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(disk[c.row * 16 + c.column], ColourOf(c.want)) << "row " << c.row << " column " << c.column;
  }
  int letters = 0, ground = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const Px region = DiskRegion(y, x);
      const uint8_t v = disk[y * 16 + x];
      // A letter cell may be either a letter pixel (0x12) or label ground (0xE1). Both kinds are
      // counted so that neither can be missing.
      if (region == Px::kDiskLetters) {
        EXPECT_TRUE(v == 0x12 || v == 0xE1) << "row " << y << " column " << x;
        letters += v == 0x12 ? 1 : 0;
        ground += v == 0xE1 ? 1 : 0;
      } else {
        EXPECT_EQ(v, ColourOf(region)) << "row " << y << " column " << x;
      }
    }
  }
  // Two tiny letters in light grey on black, in both label rows.
  EXPECT_GE(letters, 6);
  EXPECT_GE(ground, 2);
  // The range covers columns 2 to 8 of each letter row, since the end iterator is exclusive at
  // column 9.
  for (int y : {2, 3}) {
    EXPECT_TRUE(std::any_of(disk.begin() + y * 16 + 2, disk.begin() + y * 16 + 9, [](uint8_t v) { return v == 0x12; }))
        << "row " << y;
  }
}

// ---------------------------------------------------------------- pictures

void ExpectFullScreenPicture(const IndexedImage& image) {
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_EQ(image.pixels.size(), 640u * 480u);
  // More than 100 distinct indices, far above the background's bound of 40.
  EXPECT_GT(DistinctColours(image), 100);
}

TEST(DemoArt, PicturesAreFullScreenWithTheirOwnRichPalettes) {
  // ASSERT guards the loops below, which expect a full set of pictures.
  ASSERT_GE(Pictures().size(), 8u);
  std::set<std::string> names;
  for (const auto& [name, image] : Pictures()) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(names.insert(name).second);
    ExpectFullScreenPicture(image);
  }
  for (size_t a = 0; a < Pictures().size(); ++a) {
    for (size_t b = a + 1; b < Pictures().size(); ++b) {
      // Every pair of pictures must carry different palettes, so no picture can reuse another's.
      EXPECT_NE(Pictures()[a].second.palette, Pictures()[b].second.palette)
          << Pictures()[a].first << " " << Pictures()[b].first;
    }
  }
}

TEST(DemoArt, TitlePicturesAreFullScreen) {
  ExpectFullScreenPicture(TitleCard());
  ExpectFullScreenPicture(Cover());
  // Comparing the pixel vectors alone is enough for the title card and cover to count as different
  // images.
  EXPECT_NE(TitleCard().pixels, Cover().pixels);
}

TEST(DemoArt, PicturesSpreadFromNoisyToQuiet) {
  // At least one picture barely shrinks under run-length coding, and at
  // least one shrinks well.
  const double raw = 640.0 * 480.0;
  double noisiest = 0, quietest = 1e9;
  for (const auto& [name, image] : Pictures()) {
    // The ratio is encoded bytes per raw byte. A picture made of 63-pixel runs costs about 22
    // bytes per row, a ratio near 0.03, whereas noise without runs comes out near 1 or above.
    const double ratio = RunLengthBytes(image) / raw;
    noisiest = std::max(noisiest, ratio);
    quietest = std::min(quietest, ratio);
  }
  EXPECT_GT(noisiest, 0.95);
  EXPECT_LT(quietest, 0.65);
}

// ---------------------------------------------------------------- illustrations

TEST(DemoArt, IllustrationsFitTheImageBufferAndUseTheContentsPalette) {
  ASSERT_GE(Illustrations().size(), 26u);
  std::set<std::string> names;
  // A starting minimum of 1 << 30 is larger than any allowed area, so the first illustration
  // always replaces it.
  int smallest = 1 << 30, largest = 0;
  for (const auto& [name, image] : Illustrations()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second);
    EXPECT_GE(image.width, 15);
    EXPECT_LE(image.width, 316);
    EXPECT_GE(image.height, 11);
    EXPECT_LE(image.height, 191);
    // The area bound of 59000 is tighter than the product of the width and height limits, which is
    // about 60000.
    EXPECT_LE(image.width * image.height, 59000);
    // The pixel buffer must be exactly width times height, with no row padding.
    EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
    EXPECT_EQ(image.palette, ContentsPalette());
    smallest = std::min(smallest, image.width * image.height);
    largest = std::max(largest, image.width * image.height);
  }
  // From small icons up to near the largest size.
  EXPECT_LE(smallest, 40 * 25);
  EXPECT_GE(largest, 50000);
}

TEST(DemoArt, SomeIllustrationsShowOpaqueBlack) {
  // Counts the illustrations that use index 0 anywhere.
  const auto black = std::count_if(Illustrations().begin(), Illustrations().end(), [](const auto& entry) {
    const auto& pixels = entry.second.pixels;
    return std::find(pixels.begin(), pixels.end(), 0) != pixels.end();
  });
  EXPECT_GE(black, 1);
}

// ---------------------------------------------------------------- determinism

TEST(DemoArt, ContentsArtIsTheSameEveryRun) {
  // Generates the artefacts again and compares them with the cached first results, so any state
  // that varies between calls shows up.
  EXPECT_EQ(DemoContentsPalette(), ContentsPalette());
  const IndexedImage background = DemoBackground();
  EXPECT_EQ(background.pixels, Background().pixels);
  EXPECT_EQ(DemoButtonImages(), Buttons());
}

TEST(DemoArt, PicturesAreTheSameEveryRun) {
  const auto again = DemoPictures();
  ASSERT_EQ(again.size(), Pictures().size());
  // Comparing by index requires the pictures to come out in the same order, not just as the same
  // set.
  for (size_t i = 0; i < again.size(); ++i) {
    SCOPED_TRACE(again[i].first);
    EXPECT_EQ(again[i].first, Pictures()[i].first);
    EXPECT_EQ(again[i].second.pixels, Pictures()[i].second.pixels);
    EXPECT_EQ(again[i].second.palette, Pictures()[i].second.palette);
  }
  const IndexedImage title = DemoTitleCard();
  EXPECT_EQ(title.pixels, TitleCard().pixels);
  EXPECT_EQ(title.palette, TitleCard().palette);
  const IndexedImage cover = DemoCover();
  EXPECT_EQ(cover.pixels, Cover().pixels);
  EXPECT_EQ(cover.palette, Cover().palette);
}

TEST(DemoArt, IllustrationsAreTheSameEveryRun) {
  const auto again = DemoIllustrations();
  ASSERT_EQ(again.size(), Illustrations().size());
  // Checks names, widths and pixels. With equal widths, equal pixel vectors also mean equal
  // heights.
  for (size_t i = 0; i < again.size(); ++i) {
    SCOPED_TRACE(again[i].first);
    EXPECT_EQ(again[i].first, Illustrations()[i].first);
    EXPECT_EQ(again[i].second.width, Illustrations()[i].second.width);
    EXPECT_EQ(again[i].second.pixels, Illustrations()[i].second.pixels);
  }
}

}  // namespace
}  // namespace gp58::tools
