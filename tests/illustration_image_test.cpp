/*
 * Tests the reader and writer of the illustration member format. A member is an 800-byte header
 * followed by one byte per pixel. The header holds two magic bytes, then little-endian width,
 * height, depth and a 32-bit pixel count, then 768 palette bytes from offset 32 stored as 6-bit
 * values. Picture builds seeded random images whose palette survives 6-bit storage, and Member
 * assembles raw bytes with header values the writer would refuse. The writer rejects images with
 * std::invalid_argument, while the reader throws IllustrationError, whose message the rejection
 * tests match by substring.
 */
#include "tools/codec/illustration_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace gp58::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// A palette whose every component is a 6-bit value spread to 8 bits, so it
// survives the 6-bit storage unchanged.
std::array<uint8_t, 768> WidenedPalette(unsigned seed) {
  std::mt19937 random(seed);
  std::array<uint8_t, 768> palette{};
  for (uint8_t& v : palette) {
    const uint8_t six = static_cast<uint8_t>(random() % 64);
    // Copying the top two bits into the bottom two spreads 0..63 over 0..255, the same values
    // PaletteTo8Bit gives; e.g. 32 becomes 128 | 2 = 130, and 63 becomes 255.
    v = static_cast<uint8_t>(six << 2 | six >> 4);
  }
  return palette;
}

IndexedImage Picture(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  IndexedImage image = MakeIndexedImage(width, height);
  for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(random());
  // The palette uses its own generator from the same seed, so it does not depend on how many
  // pixels were drawn.
  image.palette = WidenedPalette(seed);
  return image;
}

// Header fields are little-endian: low byte first.
uint16_t Get16(const Bytes& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A member made by hand: header fields as given, zero palette, `pixels`
// pixel bytes of value 7.
Bytes Member(uint16_t width, uint16_t height, size_t pixels) {
  // The pixel count at offsets 12..15 and the palette at 32..799 stay zero; the reader ignores the
  // count field.
  Bytes member(800, 0);
  member[0] = 0x19;
  member[1] = 0x91;
  Put16(member, 2, width);
  Put16(member, 4, height);
  Put16(member, 10, 8);
  member.insert(member.end(), pixels, 7);
  return member;
}

TEST(IllustrationWriter, HeaderLayout) {
  IndexedImage image = Picture(3, 2, 1);
  image.pixels = {10, 11, 12, 13, 14, 0xFF};
  image.palette[0] = 0xFF;   // stored as 63
  image.palette[1] = 0x80;   // 32
  image.palette[767] = 0x07; // 1
  const Bytes member = WriteIllustration(image);

  Bytes expected(800, 0);
  expected[0] = 0x19;
  expected[1] = 0x91;
  Put16(expected, 2, 3);
  Put16(expected, 4, 2);
  Put16(expected, 10, 8);  // depth
  Put16(expected, 12, 6);  // pixel count, low word
  // The writer keeps the top six bits of each palette byte, so 0x07 shifts down to 1 and its low
  // two bits are lost.
  for (size_t i = 0; i < 768; ++i) expected[32 + i] = static_cast<uint8_t>(image.palette[i] >> 2);
  expected.insert(expected.end(), image.pixels.begin(), image.pixels.end());
  EXPECT_EQ(member, expected);
  EXPECT_EQ(member[32], 63);
  EXPECT_EQ(member[33], 32);
  EXPECT_EQ(member[799], 1);
}

TEST(IllustrationWriter, LengthAndCountFollowTheSize) {
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{1, 1}, Case{15, 11}, Case{253, 77}, Case{314, 188}, Case{640, 100}, Case{133, 480}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Bytes member = WriteIllustration(Picture(c.width, c.height, 2));
    const size_t count = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    EXPECT_EQ(member.size(), 800 + count);
    EXPECT_EQ(Get16(member, 2), c.width);
    EXPECT_EQ(Get16(member, 4), c.height);
    // The count spans words 12 and 14; e.g. 640 x 100 stores 64,000 in the low word and 0 in the
    // high word.
    EXPECT_EQ(Get16(member, 12) | Get16(member, 14) << 16, count);
  }
}

TEST(IllustrationWriter, RefusesWhatTheReaderCannotShow) {
  struct Case {
    std::string name;
    IndexedImage image;
  };
  IndexedImage mismatch = Picture(4, 4, 3);
  // One byte more than 4 x 4 = 16, so the vector no longer matches the stated size.
  mismatch.pixels.push_back(0);
  // Each case breaks one rule: a zero dimension, a width above 640 or height above 480, a total of
  // 64,200 pixels although 321 and 200 each fit the screen, or a pixel vector longer than width
  // times height.
  const std::vector<Case> cases = {
      {"NoWidth", MakeIndexedImage(0, 4)},
      {"NoHeight", MakeIndexedImage(4, 0)},
      {"WiderThanTheScreen", MakeIndexedImage(641, 1)},
      {"HigherThanTheScreen", MakeIndexedImage(1, 481)},
      {"OverflowsTheImageBuffer", MakeIndexedImage(321, 200)},  // 64,200 pixels
      {"PixelsDoNotMatchTheSize", mismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(WriteIllustration(c.image), std::invalid_argument);
  }
}

TEST(IllustrationPalette, SixBitStorageAndWidening) {
  struct Case {
    uint8_t eightBit, sixBit, widened;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{3, 0, 0}, Case{4, 1, 4}, Case{0x80, 32, 130}, Case{252, 63, 255},
                        Case{255, 63, 255}}) {
    SCOPED_TRACE(static_cast<int>(c.eightBit));
    EXPECT_EQ(PaletteTo6Bit(c.eightBit), c.sixBit);
    // Storage is plain truncation by two bits, so 3 drops to 0 and 4 to 1, and widening 32 yields
    // 130 rather than 128.
    EXPECT_EQ(PaletteTo8Bit(c.sixBit), c.widened);
  }
  // Every 6-bit value survives the way out and back.
  for (int six = 0; six < 64; ++six) EXPECT_EQ(PaletteTo6Bit(PaletteTo8Bit(static_cast<uint8_t>(six))), six);
  // Out-of-range stored values keep their low six bits.
  EXPECT_EQ(PaletteTo8Bit(0x40), 0);
  EXPECT_EQ(PaletteTo8Bit(0xFF), 255);
}

class IllustrationRoundTrip : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(IllustrationRoundTrip, ReadingWhatWasWrittenGivesThePictureBack) {
  const auto [width, height] = GetParam();
  const IndexedImage image = Picture(width, height, static_cast<unsigned>(width * 1000 + height));
  // Exact palette equality holds only because Picture's palette is already widened; an arbitrary
  // palette would lose its low two bits.
  const IndexedImage read = ReadIllustration(WriteIllustration(image));
  EXPECT_EQ(read.width, width);
  EXPECT_EQ(read.height, height);
  EXPECT_EQ(read.pixels, image.pixels);
  EXPECT_EQ(read.palette, image.palette);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IllustrationRoundTrip,
                         ::testing::Values(std::pair{1, 1}, std::pair{15, 11}, std::pair{316, 191},
                                           std::pair{640, 100}, std::pair{100, 480}, std::pair{1, 480}));

TEST(IllustrationReader, PaletteIsWidenedFromSixBits) {
  IndexedImage image = Picture(5, 5, 4);
  for (size_t i = 0; i < 768; ++i) image.palette[i] = static_cast<uint8_t>(i);
  const IndexedImage read = ReadIllustration(WriteIllustration(image));
  for (size_t i = 0; i < 768; ++i) {
    SCOPED_TRACE(i);
    // The i & 0xFF mirrors the uint8_t cast used when filling; e.g. i = 200 is stored as 50 and
    // reads back as 200 | 3 = 203.
    const uint8_t six = static_cast<uint8_t>((i & 0xFF) >> 2);
    EXPECT_EQ(read.palette[i], static_cast<uint8_t>(six << 2 | six >> 4));
  }
}

TEST(IllustrationReader, TakesOnlyTheFieldsTheReaderProgramTakes) {
  const IndexedImage image = Picture(7, 3, 5);
  Bytes member = WriteIllustration(image);
  Put16(member, 6, 152);     // the two unused words
  Put16(member, 8, 145);
  Put16(member, 10, 24);     // depth
  Put16(member, 12, 0xBEEF); // pixel count
  member[20] = 0x55;         // reserved
  // Corrupting the unused words, the depth, the header count and byte 20 changes nothing, because
  // the reader takes only width, height, palette and the pixel bytes.
  const IndexedImage read = ReadIllustration(member);
  EXPECT_EQ(read.width, 7);
  EXPECT_EQ(read.height, 3);
  EXPECT_EQ(read.pixels, image.pixels);
}

TEST(IllustrationReader, AcceptsTheLargestPixelCountTheFormatHolds) {
  // 255 x 257 = 65,535 pixels is the reader's ceiling, above the 64,200 the writer already
  // refuses.
  const IndexedImage read = ReadIllustration(Member(255, 257, 65'535));
  EXPECT_EQ(read.width, 255);
  EXPECT_EQ(read.height, 257);
  EXPECT_EQ(read.pixels, Bytes(65'535, 7));
}

TEST(IllustrationReader, RejectsWhatItCannotRead) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string message;
  };
  const Bytes small = Member(1, 1, 1);
  Bytes swapped = Member(4, 4, 16);
  std::swap(swapped[0], swapped[1]);
  // A member shorter than the 800-byte header fails with "shorter". Otherwise its size must equal
  // 800 + width x height, so 4 x 4 needs 816 and both 815 and 817 cite that figure. 256 x 256 =
  // 65,536 is one over the limit.
  const std::vector<Case> cases = {
      {"Empty", {}, "shorter"},
      {"HeaderCut", Bytes(small.begin(), small.begin() + 799), "shorter"},
      {"WrongMagic", swapped, "magic"},
      {"NoWidth", Member(0, 4, 0), "empty"},
      {"NoHeight", Member(4, 0, 0), "empty"},
      {"MoreThan16BitsOfPixels", Member(256, 256, 65'536), "more than 65535"},
      {"PixelsShort", Member(4, 4, 15), "816"},
      {"PixelsLong", Member(4, 4, 17), "816"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadIllustration(c.bytes);
      // Reaching here means nothing was thrown; an exception of another type escapes the catch and
      // fails the test.
      ADD_FAILURE() << "read without error";
    } catch (const IllustrationError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// Either outcome passes, but a successful read must be self-consistent: the length is exactly
// header plus pixels, and the pixels are the bytes after offset 800. ASSERT_* in a void helper
// only returns early, so the caller wraps it in ASSERT_NO_FATAL_FAILURE.
void ReadOrReject(const Bytes& bytes) {
  try {
    const IndexedImage image = ReadIllustration(bytes);
    ASSERT_EQ(bytes.size(), 800 + image.pixels.size());
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    ASSERT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), bytes.begin() + 800));
  } catch (const IllustrationError&) {
  }
}

TEST(IllustrationRobustness, EveryTruncationIsRejected) {
  const Bytes member = WriteIllustration(Picture(9, 7, 6));
  // Lengths below 800 cut the header; from 800 up, the pixels fall short of 9 x 7 = 63.
  for (size_t length = 0; length < member.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(member.begin(), member.begin() + static_cast<ptrdiff_t>(length));
    EXPECT_THROW(ReadIllustration(cut), IllustrationError);
  }
}

TEST(IllustrationRobustness, RandomCorruptionsAreRejectedOrRead) {
  const Bytes member = WriteIllustration(Picture(9, 7, 7));
  std::mt19937 random(58);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = member;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      // Half the changes land in the first 16 bytes, where magic, width and height live, so the
      // size checks are hit far more often than random offsets would hit them.
      const size_t at = random() % 2 ? random() % 16 : random() % bytes.size();
      bytes[at] = static_cast<uint8_t>(random());
    }
    // In a quarter of rounds the length also changes, to anything from 0 up to 199 bytes past the
    // current size, with 0x5A as padding.
    if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 200), 0x5A);
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(ReadOrReject(bytes));
  }
}

}  // namespace
}  // namespace gp58::tools
