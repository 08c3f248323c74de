#pragma once
// The issue's read-only data: the tables that locate the archive members, the
// table of contents, the font, the contents palette, the button and cursor
// images and the music menu's module credits. They travel in the image part of
// the issue file and are loaded once at entry.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gp58::issue {

constexpr int kContentsPages = 8;
constexpr int kRowsPerPage = 40;
constexpr int kContentsRows = kContentsPages * kRowsPerPage;
constexpr int kRowTextLength = 31;
constexpr int kContentsRowSize = 44;  // bytes of one row in the issue file
// No issue file comes near this size; a larger file is not one, and is not
// read at all.
constexpr uint32_t kLargestIssueFile = 64u << 20;

enum RowKindValue : uint8_t { kRowLabel = 0, kRowArticle = 1, kRowPicture = 2, kRowFile = 3 };

// One row of the table of contents (stored as 44 little-endian bytes:
// RowText[31], 0x00, 0xFE, RowKind, MemberOffset, PackedLength, IllustrationIndex).
struct ContentsRow {
  std::array<uint8_t, kRowTextLength + 1> RowText{};  // 31 CP437 characters and the 0 byte
  uint8_t RowKind = kRowLabel;
  uint32_t MemberOffset = 0;
  uint32_t PackedLength = 0;
  uint16_t IllustrationIndex = 0;  // 1-based; 0 when the article has none
};

struct IllustrationEntry {
  uint32_t Offset = 0;        // archive offset of the member
  uint32_t PackedLength = 0;  // carried, never read by the reader
};

// Entry 0 is minus the archive's size; entries 1 to 5 are archive offsets.
enum ResourceEntry : int {
  kArchiveDistance = 0,
  kSecondTitlePicture = 1,
  kModule1 = 2,
  kModule2 = 3,
  kFirstTitlePicture = 4,
  kBackground = 5,
};

constexpr int kFontSize = 4096;
constexpr int kPaletteSize = 768;
constexpr int kButtonImageWidth = 84;
constexpr int kButtonImageHeight = 54;
constexpr int kButtonImagesSize = 12 * kButtonImageWidth * kButtonImageHeight;  // 54,432
constexpr int kCursorImageSize = 16 * 16;
constexpr int kModuleTitleLength = 21;
constexpr int kModuleComposerLength = 23;

struct ModuleCredit {
  std::array<uint8_t, kModuleTitleLength> Title{};        // CP437, space padded
  std::array<uint8_t, kModuleComposerLength> Composer{};  // CP437, space padded
};

extern std::array<uint32_t, 6> ResourceOffsetTable;
extern std::vector<IllustrationEntry> IllustrationTable;
extern std::array<ContentsRow, kContentsRows> ContentsTable;
extern std::array<uint8_t, kFontSize> Font8x16;
extern std::array<uint8_t, kPaletteSize> ContentsPalette;  // 6-bit components
// For button n (1..6): pressed image at (n-1) * 9,072, released at + 4,536.
extern std::array<uint8_t, kButtonImagesSize> ButtonImages;
extern std::array<uint8_t, kCursorImageSize> ArrowCursorImage;
extern std::array<uint8_t, kCursorImageSize> SaveCursorImage;
extern std::array<ModuleCredit, 2> ModuleCredits;

// Where the archive lies in the loaded issue file.
struct ArchivePlacement {
  uint32_t fileSize = 0;
  uint32_t archiveStart = 0;  // = fileSize - archiveSize
  uint32_t archiveSize = 0;
};
extern ArchivePlacement Archive;

// The layout of the issue file's data block (docs/issue-file.md): after a
// small DOS executable, at a 16-byte boundary inside the load image, the
// signature, a version, a directory of tables and the tables themselves.
namespace format {
constexpr std::string_view kDataSignature = "GP58DATA";
constexpr uint16_t kDataVersion = 1;
constexpr uint32_t kDataBlockAlignment = 16;
constexpr uint32_t kDataBlockHeaderSize = 12;  // signature, version, entry count
constexpr uint32_t kDirectoryEntrySize = 12;   // tag, offset from the block start, length
constexpr uint32_t kMzHeaderMinimum = 28;      // the fixed fields of a DOS executable header

constexpr std::string_view kTagResources = "RSRC";
constexpr std::string_view kTagContents = "CONT";
constexpr std::string_view kTagIllustrations = "ILLU";
constexpr std::string_view kTagFont = "FONT";
constexpr std::string_view kTagPalette = "CPAL";
constexpr std::string_view kTagButtons = "BUTN";
constexpr std::string_view kTagCursors = "CURS";
constexpr std::string_view kTagMusicCredits = "MUSC";

constexpr uint32_t kResourceTableSize = 6 * 4;
constexpr uint32_t kContentsTableSize = kContentsRows * kContentsRowSize;  // 14,080
constexpr uint32_t kIllustrationEntrySize = 8;
constexpr uint32_t kCursorTableSize = 2 * kCursorImageSize;  // the arrow, then the save shape
constexpr uint32_t kModuleCreditSize = kModuleTitleLength + kModuleComposerLength;
constexpr uint32_t kMusicCreditsSize = 2 * kModuleCreditSize;
constexpr uint8_t kRowFiller = 0xFE;  // byte 32 of every stored contents row

// The background member: a PBM picture whose pixels run to the end of the file.
constexpr uint32_t kBackgroundPixels = 640 * 480;
constexpr uint32_t kBackgroundBodyChunk = 816;  // "BODY" after FORM, BMHD and CMAP
constexpr uint32_t kBackgroundHeaderSize = kBackgroundBodyChunk + 8;
constexpr uint32_t kBackgroundMemberSize = kBackgroundHeaderSize + kBackgroundPixels;  // 308,024
}  // namespace format

// Reads the tables out of a whole issue file held in memory and checks them
// against each other and against the archive. On success the globals above
// hold the issue's data and the result is empty; otherwise it is a one-line
// description of what is wrong and the globals are unchanged.
std::string LoadIssueData(std::span<const uint8_t> issueFile);

}  // namespace gp58::issue
