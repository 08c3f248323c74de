#pragma once
// The two pictures of a source folder that hold the reader's small images.
// buttons.png is 168 x 324: row n (0 to 5) holds button n + 1, its pressed
// look at x 0 to 83 and its released look at x 84 to 167. cursors.png is
// 32 x 16: the arrow at x 0 to 15, the save cursor at x 16 to 31. Pack cuts
// them into the issue's tables; export and the demo asset writer lay the
// tables out as them.
#include <array>
#include <cstdint>

#include "format/issue_data.h"
#include "tools/codec/indexed_image.h"

namespace gp58::tools {

inline constexpr int kButtonSheetWidth = 2 * issue::kButtonImageWidth;    // 168
inline constexpr int kButtonSheetHeight = 6 * issue::kButtonImageHeight;  // 324
inline constexpr int kCursorSide = 16;
inline constexpr int kCursorSheetWidth = 2 * kCursorSide;
inline constexpr int kCursorSheetHeight = kCursorSide;

// The button sheet of the issue's button table (button 1 pressed, button 1
// released, button 2 pressed, ..., each image row by row), in `palette`.
IndexedImage MakeButtonSheet(const std::array<uint8_t, issue::kButtonImagesSize>& images,
                             const std::array<uint8_t, 768>& palette);

// The button table of a sheet. Throws std::invalid_argument for a picture of
// another size.
std::array<uint8_t, issue::kButtonImagesSize> CutButtonSheet(const IndexedImage& sheet);

// The cursor sheet of the two 16 x 16 cursor images (row by row), in `palette`.
IndexedImage MakeCursorSheet(const std::array<uint8_t, issue::kCursorImageSize>& arrow,
                             const std::array<uint8_t, issue::kCursorImageSize>& save,
                             const std::array<uint8_t, 768>& palette);

struct CursorImages {
  std::array<uint8_t, issue::kCursorImageSize> arrow{};
  std::array<uint8_t, issue::kCursorImageSize> save{};
};

// The two cursor images of a sheet. Throws std::invalid_argument for a
// picture of another size.
CursorImages CutCursorSheet(const IndexedImage& sheet);

}  // namespace gp58::tools
