// The button and cursor sheets of a source folder: each image lands where
// the folder's layout puts it (row n holds button n + 1, pressed then
// released; the arrow left of the save cursor), and cutting a sheet gives
// the tables back.
#include "tools/issue/source_sheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace gp58::tools {
namespace {

constexpr int kW = issue::kButtonImageWidth;   // 84
constexpr int kH = issue::kButtonImageHeight;  // 54

// A pixel value that differs between images and between neighbouring pixels,
// so that a misplaced, transposed or mirrored image shows.
uint8_t Pattern(int image, int x, int y) { return static_cast<uint8_t>(image * 37 + x * 3 + y * 7 + 1); }

std::array<uint8_t, issue::kButtonImagesSize> ButtonTable() {
  std::array<uint8_t, issue::kButtonImagesSize> table{};
  for (int image = 0; image < 12; ++image) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) table[static_cast<size_t>(image * kW * kH + y * kW + x)] = Pattern(image, x, y);
    }
  }
  return table;
}

std::array<uint8_t, issue::kCursorImageSize> Cursor(int which) {
  std::array<uint8_t, issue::kCursorImageSize> cursor{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) cursor[static_cast<size_t>(y * 16 + x)] = Pattern(which, x, y);
  }
  return cursor;
}

std::array<uint8_t, 768> Palette() {
  std::array<uint8_t, 768> palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 5 + 3);
  return palette;
}

TEST(SourceSheets, ButtonImagesStandWhereTheFolderLayoutPutsThem) {
  const IndexedImage sheet = MakeButtonSheet(ButtonTable(), Palette());
  ASSERT_EQ(sheet.width, 168);
  ASSERT_EQ(sheet.height, 324);
  ASSERT_EQ(sheet.pixels.size(), 168u * 324u);
  EXPECT_EQ(sheet.palette, Palette());

  struct Case {
    int image;  // in the table: button n pressed is 2(n - 1), released 2(n - 1) + 1
    int left, top;
  };
  const Case cases[] = {
      {0, 0, 0},      // button 1 pressed
      {1, 84, 0},     // button 1 released
      {2, 0, 54},     // button 2 pressed
      {7, 84, 162},   // button 4 released
      {10, 0, 270},   // button 6 pressed
      {11, 84, 270},  // button 6 released
  };
  for (const Case& c : cases) {
    for (const auto& [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}, {40, 27}}) {
      EXPECT_EQ(sheet.at(c.left + x, c.top + y), Pattern(c.image, x, y))
          << "image " << c.image << " pixel (" << x << ", " << y << ")";
    }
  }
}

TEST(SourceSheets, CursorsStandSideBySide) {
  const IndexedImage sheet = MakeCursorSheet(Cursor(1), Cursor(2), Palette());
  ASSERT_EQ(sheet.width, 32);
  ASSERT_EQ(sheet.height, 16);
  EXPECT_EQ(sheet.palette, Palette());
  struct Case {
    int which, left;
  };
  for (const Case c : {Case{1, 0}, Case{2, 16}}) {
    for (const auto& [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}, {9, 4}}) {
      EXPECT_EQ(sheet.at(c.left + x, y), Pattern(c.which, x, y)) << "cursor " << c.which << " (" << x << ", " << y << ")";
    }
  }
}

TEST(SourceSheets, CuttingASheetGivesTheTablesBack) {
  EXPECT_EQ(CutButtonSheet(MakeButtonSheet(ButtonTable(), Palette())), ButtonTable());

  const CursorImages cursors = CutCursorSheet(MakeCursorSheet(Cursor(3), Cursor(4), Palette()));
  EXPECT_EQ(cursors.arrow, Cursor(3));
  EXPECT_EQ(cursors.save, Cursor(4));

  // A sheet drawn by hand: the pixel at (100, 60) is button 2 released at (16, 6).
  IndexedImage sheet = MakeIndexedImage(168, 324, 1);
  sheet.at(100, 60) = 5;
  const auto table = CutButtonSheet(sheet);
  EXPECT_EQ(table[static_cast<size_t>(3 * kW * kH + 6 * kW + 16)], 5);
  EXPECT_EQ(std::count(table.begin(), table.end(), uint8_t{5}), 1);
}

TEST(SourceSheets, CuttingRefusesAPictureOfAnotherSize) {
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{167, 324}, Case{168, 323}, Case{324, 168}, Case{0, 0}}) {
    EXPECT_THROW(CutButtonSheet(MakeIndexedImage(c.width, c.height)), std::invalid_argument) << c.width << " x " << c.height;
  }
  for (const Case c : {Case{16, 16}, Case{32, 17}, Case{16, 32}, Case{0, 0}}) {
    EXPECT_THROW(CutCursorSheet(MakeIndexedImage(c.width, c.height)), std::invalid_argument) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace gp58::tools
