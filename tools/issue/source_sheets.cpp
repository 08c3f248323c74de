/*
 * Converts between the issue's flat button and cursor tables and the indexed pictures a source
 * folder keeps them in. Each Make function lays a table out on a sheet, and the matching Cut
 * function reads it back with the same index arithmetic, so cutting a sheet that was made gives
 * the table back unchanged. The Cut functions check the picture's size before reading any pixel.
 */
#include "tools/issue/source_sheets.h"

#include <stdexcept>
#include <string>

namespace gp58::tools {

namespace {

constexpr int kButtonW = issue::kButtonImageWidth;
constexpr int kButtonH = issue::kButtonImageHeight;
constexpr int kButtonPixels = kButtonW * kButtonH;
// The image count comes from the table's size rather than being fixed, so it follows the table
// definition.
constexpr int kButtonImages = issue::kButtonImagesSize / kButtonPixels;  // 2 per button

// Where image `index` of the button table (2 per button: pressed, released)
// starts on the sheet.
int ButtonSheetX(int index) { return (index % 2) * kButtonW; }
// The row is the button and the column is its state. Image 3 (button 2 released) starts at x (3 %
// 2) * 84 = 84 and y (3 / 2) * 54 = 54.
int ButtonSheetY(int index) { return (index / 2) * kButtonH; }

void CheckSheetSize(const IndexedImage& sheet, int width, int height, const char* what) {
  // The pixel count is also compared, so an image whose buffer disagrees with its stated size is
  // refused. The message gives the required size first.
  if (sheet.width != width || sheet.height != height ||
      sheet.pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    throw std::invalid_argument(std::string(what) + " is " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels, not " + std::to_string(sheet.width) + " x " + std::to_string(sheet.height));
  }
}

}  // namespace

IndexedImage MakeButtonSheet(const std::array<uint8_t, issue::kButtonImagesSize>& images,
                             const std::array<uint8_t, 768>& palette) {
  IndexedImage sheet = MakeIndexedImage(kButtonSheetWidth, kButtonSheetHeight);
  // The whole 768-byte palette is copied onto the sheet unchanged.
  sheet.palette = palette;
  for (int index = 0; index < kButtonImages; ++index) {
    for (int y = 0; y < kButtonH; ++y) {
      for (int x = 0; x < kButtonW; ++x) {
        sheet.at(ButtonSheetX(index) + x, ButtonSheetY(index) + y) =
            images[static_cast<size_t>(index * kButtonPixels + y * kButtonW + x)];
      }
    }
  }
  return sheet;
}

std::array<uint8_t, issue::kButtonImagesSize> CutButtonSheet(const IndexedImage& sheet) {
  // The check comes first so that every at() call below stays inside the sheet.
  CheckSheetSize(sheet, kButtonSheetWidth, kButtonSheetHeight, "the button sheet");
  std::array<uint8_t, issue::kButtonImagesSize> images{};
  for (int index = 0; index < kButtonImages; ++index) {
    for (int y = 0; y < kButtonH; ++y) {
      for (int x = 0; x < kButtonW; ++x) {
        images[static_cast<size_t>(index * kButtonPixels + y * kButtonW + x)] =
            sheet.at(ButtonSheetX(index) + x, ButtonSheetY(index) + y);
      }
    }
  }
  return images;
}

IndexedImage MakeCursorSheet(const std::array<uint8_t, issue::kCursorImageSize>& arrow,
                             const std::array<uint8_t, issue::kCursorImageSize>& save,
                             const std::array<uint8_t, 768>& palette) {
  IndexedImage sheet = MakeIndexedImage(kCursorSheetWidth, kCursorSheetHeight);
  sheet.palette = palette;
  for (int y = 0; y < kCursorSide; ++y) {
    for (int x = 0; x < kCursorSide; ++x) {
      // Both images share each row: the arrow fills the left half and the save cursor the right
      // half, offset by kCursorSide.
      sheet.at(x, y) = arrow[static_cast<size_t>(y * kCursorSide + x)];
      sheet.at(kCursorSide + x, y) = save[static_cast<size_t>(y * kCursorSide + x)];
    }
  }
  return sheet;
}

CursorImages CutCursorSheet(const IndexedImage& sheet) {
  // As with buttons, the size is checked before any pixel is read.
  CheckSheetSize(sheet, kCursorSheetWidth, kCursorSheetHeight, "the cursor sheet");
  CursorImages cursors;
  for (int y = 0; y < kCursorSide; ++y) {
    for (int x = 0; x < kCursorSide; ++x) {
      cursors.arrow[static_cast<size_t>(y * kCursorSide + x)] = sheet.at(x, y);
      cursors.save[static_cast<size_t>(y * kCursorSide + x)] = sheet.at(kCursorSide + x, y);
    }
  }
  return cursors;
}

}  // namespace gp58::tools
