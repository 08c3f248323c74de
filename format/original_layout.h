#pragma once
// The original issue file's layout: the same tables as our GP58DATA block,
// compiled into the program's load image at places nothing marks. The reader
// finds each one by its structure in one pass over the image and checks it
// against the others and against the archive (docs/issue-file.md, "The
// original layout").
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "format/issue_data.h"

namespace gp58::issue {

namespace original {

// The original's load image, MZ header included; the archive follows it.
constexpr uint32_t kLoadImageSize = 294'784;

// The tables in the order the finder looks for them and lists them.
enum Table : int {
  kResourceTable,
  kContentsTable,
  kIllustrationTable,
  kFontTable,
  kPaletteTable,
  kButtonTable,
  kArrowCursorTable,
  kSaveCursorTable,
  kMusicMenuTable,
  kTableCount,
};
extern const std::array<std::string_view, kTableCount> kTableNames;

// The music menu's text: 11 lines of 60 CP437 characters, each followed by a
// 0 byte, line after line. Lines 7 and 8 carry the two module credits.
constexpr size_t kMenuLines = 11;
constexpr size_t kMenuLineLength = 60;
constexpr size_t kMenuLineStride = kMenuLineLength + 1;
constexpr size_t kMenuSize = kMenuLines * kMenuLineStride;  // 671
constexpr size_t kMenuTitleColumn = 6;                      // the module title in lines 7 and 8
constexpr size_t kMenuComposerColumn = 34;                  // the composer credit
using MusicMenuText = std::array<uint8_t, kMenuSize>;
MusicMenuText MusicMenuLines(const std::array<ModuleCredit, 2>& credits);

// The two sample glyphs every original font holds.
constexpr std::array<uint8_t, 16> kGlyphA = {0x00, 0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6,
                                             0xFE, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 16> kGlyphEAcute = {0x00, 0x00, 0x0C, 0x18, 0x30, 0x00, 0x7C, 0xC6,
                                                  0xFE, 0xC0, 0xC6, 0x7C, 0x00, 0x00, 0x00, 0x00};

// Why a font is not the original's kind (the sample glyphs, the joining box
// glyphs 0xB3, 0xC4 and 0xDB, the empty glyphs 0x00, 0x20 and 0xFF), or an
// empty view when it is.
std::string_view FontMismatch(std::span<const uint8_t, kFontSize> font);
// The same for the two cursor images: the arrow's fixed rows 0 to 10 and the
// outline of its label, the diskette's body, label, notch, hub and slot.
std::string_view ArrowCursorMismatch(std::span<const uint8_t, kCursorImageSize> image);
std::string_view SaveCursorMismatch(std::span<const uint8_t, kCursorImageSize> image);

}  // namespace original

// Reads the tables of an issue file in the original layout. `imageSize` is
// the load image the MZ header declares; the archive is the rest of the file.
// Pure: no globals, no files. The error names the table that was not found,
// or found in several different places, and why.
IssueDataResult ParseOriginalLayout(std::span<const uint8_t> file, uint64_t imageSize);

}  // namespace gp58::issue
