#pragma once
// The demo issue's artwork, drawn by code: the contents palette and background,
// the button bar images, the two mouse cursors, the full-screen pictures with
// their own palettes, the two title pictures and the article illustrations.
// Every generator is deterministic: the same pixels on every run.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "issue/issue_data.h"
#include "tools/codec/indexed_image.h"

namespace gp58::tools {

// Colour indexes of the contents palette that the reader names.
inline constexpr uint8_t kDemoTitleColour = 3;  // titles and article text
inline constexpr uint8_t kDemoRowColour = 4;    // contents rows
inline constexpr uint8_t kDemoArrowLight = 0xC5;   // arrow cursor outline
inline constexpr uint8_t kDemoArrowDark = 0xFE;    // arrow cursor body
inline constexpr uint8_t kDemoDiskBody = 0x06;     // diskette cursor body
inline constexpr uint8_t kDemoDiskLabel = 0xE1;    // diskette cursor label
inline constexpr uint8_t kDemoDiskLetters = 0x12;  // diskette cursor letters

// One of the 12 button images (the sizes are the issue's).
inline constexpr int kDemoButtonImageSize = issue::kButtonImageWidth * issue::kButtonImageHeight;  // 4,536

// The contents palette with 8-bit components: each component is a 6-bit
// value v stored as (v << 2) | (v >> 4), so >> 2 gives v back.
std::array<uint8_t, 768> DemoContentsPalette();

// The 640 x 480 contents background in the contents palette.
IndexedImage DemoBackground();

// The 12 button images: for button n (1 to 6) the pressed image at
// (n - 1) * 9,072 and the released one 4,536 bytes later; 84 x 54 each, row by
// row, colours 1 to 7 only.
std::array<uint8_t, issue::kButtonImagesSize> DemoButtonImages();

// The two 16 x 16 cursor images, row by row; 0 is transparent.
std::array<uint8_t, 256> DemoArrowCursor();
std::array<uint8_t, 256> DemoSaveCursor();

// Full-screen 640 x 480 pictures, each with its own palette, named.
std::vector<std::pair<std::string, IndexedImage>> DemoPictures();

// The first title picture (shown for a fixed time) and the issue cover.
IndexedImage DemoTitleCard();
IndexedImage DemoCover();

// Article illustrations in the contents palette (their palette field holds a
// copy of it), named.
std::vector<std::pair<std::string, IndexedImage>> DemoIllustrations();

// A picture with 8-bit red, green, blue and alpha per pixel.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4, row by row
};

// The sizes of the application icon installed in the hicolor theme.
inline constexpr int kAppIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The application icon, size x size, on a transparent ground.
RgbaImage DrawAppIcon(int size);

}  // namespace gp58::tools
