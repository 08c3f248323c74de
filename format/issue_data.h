#pragma once
// The issue's read-only data as a value: the tables that locate the archive
// members, the table of contents, the font, the contents palette, the button
// and cursor images and the music menu's module credits. They travel in the
// image part of the issue file; the parsers here read them out of the file's
// bytes without touching the reader's process-wide tables (issue/issue_data.h
// installs them there).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/pbm.h"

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
  bool operator==(const ContentsRow&) const = default;
};

struct IllustrationEntry {
  uint32_t Offset = 0;        // archive offset of the member
  uint32_t PackedLength = 0;  // carried, never read by the reader
  bool operator==(const IllustrationEntry&) const = default;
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
  bool operator==(const ModuleCredit&) const = default;
};

// Where the archive lies in an issue file.
struct ArchivePlacement {
  uint32_t fileSize = 0;
  uint32_t archiveStart = 0;  // = fileSize - archiveSize
  uint32_t archiveSize = 0;
  bool operator==(const ArchivePlacement&) const = default;
};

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
// Optional: the issue's language as a language tag in ASCII (no terminator).
// Without it the issue is in kDefaultLanguage.
constexpr std::string_view kTagLanguage = "LANG";

constexpr uint32_t kResourceTableSize = 6 * 4;
constexpr uint32_t kContentsTableSize = kContentsRows * kContentsRowSize;  // 14,080
constexpr uint32_t kIllustrationEntrySize = 8;
constexpr uint32_t kCursorTableSize = 2 * kCursorImageSize;  // the arrow, then the save shape
constexpr uint32_t kModuleCreditSize = kModuleTitleLength + kModuleComposerLength;
constexpr uint32_t kMusicCreditsSize = 2 * kModuleCreditSize;
constexpr uint8_t kRowFiller = 0xFE;  // byte 32 of every stored contents row

// The background member: a PBM picture whose pixels run to the end of the
// file, laid out as format/pbm.h has it.
using ::gp58::format::kBackgroundBodyChunk;
using ::gp58::format::kBackgroundFormType;
using ::gp58::format::kBackgroundMemberSize;
using ::gp58::format::kBackgroundPixels;
}  // namespace format

// The language of an issue's text, as a language tag ("en", "hu", "de-AT").
// An issue of our layout without a language table is in English; the
// original layout carries none, and its issue is Hungarian.
constexpr std::string_view kDefaultLanguage = "en";
constexpr std::string_view kOriginalLanguage = "hu";
constexpr size_t kLanguageTagMaxLength = 35;

// Why `tag` is not a language tag we take, or an empty string. A tag is
// subtags of 1 to 8 ASCII letters or digits joined by '-', the first of 2 to
// 8 letters, at most kLanguageTagMaxLength characters in all: the form of a
// BCP 47 tag, without checking it against the registry.
std::string LanguageTagProblem(std::string_view tag);

// The two layouts an issue file comes in: ours, with the tables in a
// GP58DATA block (docs/issue-file.md), and the original, with the tables at
// places of the load image that nothing marks.
enum class IssueLayout { Ours, Original };

// Where a table was read from: its name, its first byte in the file, its size.
struct TableLocation {
  std::string name;
  uint32_t fileOffset = 0;
  uint32_t length = 0;
};

// Everything the reader takes from an issue file, as one value.
struct IssueData {
  std::array<uint32_t, 6> resources{};  // the ResourceOffsetTable; entry 0 is minus the archive size
  std::array<ContentsRow, kContentsRows> contents{};
  std::vector<IllustrationEntry> illustrations;  // entry 1 first
  std::array<uint8_t, kFontSize> font{};
  std::array<uint8_t, kPaletteSize> palette{};  // 6-bit components
  // For button n (1..6): pressed image at (n-1) * 9,072, released at + 4,536.
  std::array<uint8_t, kButtonImagesSize> buttons{};
  std::array<uint8_t, kCursorImageSize> arrowCursor{};
  std::array<uint8_t, kCursorImageSize> saveCursor{};
  std::array<ModuleCredit, 2> credits{};
  std::string language{kDefaultLanguage};  // a valid language tag (LanguageTagProblem)
  ArchivePlacement archive{};
  IssueLayout layout = IssueLayout::Ours;
  std::vector<TableLocation> locations;  // in the order the tables are listed above
};

// The tables of two issues are the same (where they were found aside).
bool SameTables(const IssueData& a, const IssueData& b);

// The data parsed from an issue file, or why there is none.
struct IssueDataResult {
  std::optional<IssueData> data;
  std::string error;  // one line starting with "issue data: "; empty when data holds the issue
};

// Reads and checks the tables of a whole issue file held in memory, in either
// layout: a GP58DATA block in the load image selects ours, anything else is
// searched as the original. Pure: no globals, no files.
IssueDataResult ParseIssueData(std::span<const uint8_t> issueFile);

// The checks both layouts share, on tables already read (docs/issue-file.md,
// "What the loader checks", 3 to 8). `file` is the whole issue file. Returns
// the complaint, or an empty string.
std::string CheckIssueTables(const IssueData& data, std::span<const uint8_t> file);

// The size of the load image the MZ header of `file` declares, or the
// complaint in `error`.
std::optional<uint64_t> ExecutableImageSize(std::span<const uint8_t> file, std::string* error);

// Whether the two bytes at an archive offset open an implode stream (literal
// coding 0 or 1, dictionary 4, 5 or 6) before `memberAreaEnd`.
bool IsImplodeHeaderAt(std::span<const uint8_t> archive, uint32_t memberAreaEnd, uint32_t offset);

}  // namespace gp58::issue
