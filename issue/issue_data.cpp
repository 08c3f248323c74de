#include "issue/issue_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace gp58::issue {

std::array<uint32_t, 6> ResourceOffsetTable{};
std::vector<IllustrationEntry> IllustrationTable;
std::array<ContentsRow, kContentsRows> ContentsTable{};
std::array<uint8_t, kFontSize> Font8x16{};
std::array<uint8_t, kPaletteSize> ContentsPalette{};
std::array<uint8_t, kButtonImagesSize> ButtonImages{};
std::array<uint8_t, kCursorImageSize> ArrowCursorImage{};
std::array<uint8_t, kCursorImageSize> SaveCursorImage{};
std::array<ModuleCredit, 2> ModuleCredits{};
ArchivePlacement Archive{};

using namespace format;

namespace {

using Bytes = std::span<const uint8_t>;

uint16_t Le16(Bytes bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

uint32_t Le32(Bytes bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

bool HasTag(Bytes bytes, uint64_t at, std::string_view tag) {
  return at <= bytes.size() && tag.size() <= bytes.size() - at &&
         std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
}

std::string Fail(std::string_view what) { return "issue data: " + std::string(what); }

// A table tag as it can be printed: bytes outside printable ASCII become '?'.
std::string PrintableTag(Bytes tag) {
  std::string text;
  for (uint8_t c : tag) text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return text;
}

// Everything a successful load puts in place, built aside first so that a
// rejected file leaves the loaded issue as it was.
struct LoadedIssue {
  std::array<uint32_t, 6> resources{};
  std::vector<IllustrationEntry> illustrations;
  std::array<ContentsRow, kContentsRows> contents{};
  std::array<uint8_t, kFontSize> font{};
  std::array<uint8_t, kPaletteSize> palette{};
  std::array<uint8_t, kButtonImagesSize> buttons{};
  std::array<uint8_t, kCursorImageSize> arrow{};
  std::array<uint8_t, kCursorImageSize> save{};
  std::array<ModuleCredit, 2> credits{};
  ArchivePlacement placement{};
};

struct RequiredTable {
  std::string_view tag;
  uint32_t size;  // 0: any multiple of kIllustrationEntrySize
};

constexpr RequiredTable kRequiredTables[] = {
    {kTagResources, kResourceTableSize}, {kTagContents, kContentsTableSize},
    {kTagIllustrations, 0},              {kTagFont, kFontSize},
    {kTagPalette, kPaletteSize},         {kTagButtons, kButtonImagesSize},
    {kTagCursors, kCursorTableSize},     {kTagMusicCredits, kMusicCreditsSize},
};
constexpr size_t kRequiredCount = std::size(kRequiredTables);

// Finds the issue-data block: its signature at a 16-byte boundary inside the
// load image. Returns its offset in the file.
std::optional<uint64_t> FindDataBlock(Bytes file, uint64_t imageSize) {
  for (uint64_t at = kDataBlockAlignment; at + kDataBlockHeaderSize <= imageSize; at += kDataBlockAlignment) {
    if (HasTag(file, at, kDataSignature)) return at;
  }
  return std::nullopt;
}

// Checks that an archive offset is the first byte of a packed member: it lies
// in the member area (before the background) and the two bytes there are a
// valid implode header (literal coding 0 or 1, dictionary size 4, 5 or 6).
// Returns the complaint, or an empty string.
std::string CheckMemberOffset(Bytes archive, uint32_t memberAreaEnd, uint32_t offset, std::string_view who) {
  if (static_cast<uint64_t>(offset) + 2 > memberAreaEnd) {
    return Fail(std::string(who) + " points outside the archive");
  }
  const uint8_t coding = archive[offset];
  const uint8_t dictionary = archive[offset + 1];
  if (coding > 1 || dictionary < 4 || dictionary > 6) {
    return Fail(std::string(who) + " does not point at a packed member");
  }
  return {};
}

}  // namespace

std::string LoadIssueData(std::span<const uint8_t> file) {
  // The DOS executable header and the load image it declares.
  if (file.size() < kMzHeaderMinimum) return Fail("the file is too short to be an issue file");
  if (file[0] != 'M' || file[1] != 'Z') return Fail("the file is not a DOS executable (no MZ header)");
  if (file.size() > static_cast<uint64_t>(INT32_MAX)) return Fail("the file is too large to be an issue file");
  const uint16_t bytesInLastPage = Le16(file, 2);
  const uint16_t pages = Le16(file, 4);
  const uint16_t headerParagraphs = Le16(file, 8);
  if (pages == 0 || bytesInLastPage >= 512) return Fail("the executable header declares no valid image size");
  const uint64_t imageSize =
      bytesInLastPage == 0 ? uint64_t{pages} * 512 : (uint64_t{pages} - 1) * 512 + bytesInLastPage;
  const uint64_t headerSize = uint64_t{headerParagraphs} * 16;
  if (headerSize < kMzHeaderMinimum || headerSize > imageSize) {
    return Fail("the executable header declares no valid header size");
  }
  if (imageSize > file.size()) {
    return Fail("the executable image (" + std::to_string(imageSize) + " bytes) is longer than the file (" +
                std::to_string(file.size()) + " bytes)");
  }

  // The issue-data block and its directory.
  const std::optional<uint64_t> blockStart = FindDataBlock(file, imageSize);
  if (!blockStart) return Fail("no GP58DATA block in the executable image");
  const Bytes block = file.subspan(*blockStart, imageSize - *blockStart);
  const uint16_t version = Le16(block, 8);
  if (version != kDataVersion) return Fail("unsupported issue-data version " + std::to_string(version));
  const uint16_t entryCount = Le16(block, 10);
  if (kDataBlockHeaderSize + uint64_t{entryCount} * kDirectoryEntrySize > block.size()) {
    return Fail("the table directory runs past the end of the executable image");
  }

  std::array<std::optional<Bytes>, kRequiredCount> tables;
  for (uint16_t e = 0; e < entryCount; ++e) {
    const size_t entry = kDataBlockHeaderSize + size_t{e} * kDirectoryEntrySize;
    const Bytes tag = block.subspan(entry, 4);
    const uint32_t offset = Le32(block, entry + 4);
    const uint32_t length = Le32(block, entry + 8);
    const auto known = std::find_if(std::begin(kRequiredTables), std::end(kRequiredTables),
                                    [&](const RequiredTable& t) { return HasTag(tag, 0, t.tag); });
    if (known == std::end(kRequiredTables)) continue;  // a table this reader does not use
    const std::string name = PrintableTag(tag);
    if (uint64_t{offset} + length > block.size()) return Fail("table " + name + " lies outside the issue data");
    std::optional<Bytes>& slot = tables[static_cast<size_t>(known - std::begin(kRequiredTables))];
    if (slot) return Fail("table " + name + " appears twice");
    if (known->size == 0 ? length % kIllustrationEntrySize != 0 : length != known->size) {
      return Fail("table " + name + " is " + std::to_string(length) + " bytes, not " +
                  (known->size == 0 ? std::string("a multiple of 8") : std::to_string(known->size)));
    }
    slot = block.subspan(offset, length);
  }
  for (size_t t = 0; t < kRequiredCount; ++t) {
    if (!tables[t]) return Fail("table " + std::string(kRequiredTables[t].tag) + " is missing");
  }
  const Bytes resources = *tables[0];
  const Bytes contents = *tables[1];
  const Bytes illustrations = *tables[2];
  const Bytes font = *tables[3];
  const Bytes palette = *tables[4];
  const Bytes buttons = *tables[5];
  const Bytes cursors = *tables[6];
  const Bytes credits = *tables[7];

  auto loaded = std::make_unique<LoadedIssue>();
  LoadedIssue& issue = *loaded;

  // The archive: exactly the bytes after the load image, the background
  // member last.
  issue.placement.fileSize = static_cast<uint32_t>(file.size());
  issue.placement.archiveStart = static_cast<uint32_t>(imageSize);
  issue.placement.archiveSize = static_cast<uint32_t>(file.size() - imageSize);
  for (size_t i = 0; i < issue.resources.size(); ++i) issue.resources[i] = Le32(resources, i * 4);
  const int32_t distance = static_cast<int32_t>(issue.resources[kArchiveDistance]);
  if (issue.placement.archiveSize == 0) return Fail("no archive follows the executable image");
  if (int64_t{distance} != -int64_t{issue.placement.archiveSize}) {
    return Fail("resource entry 0 (" + std::to_string(distance) + ") does not match the archive size " +
                std::to_string(issue.placement.archiveSize));
  }
  const Bytes archive = file.subspan(imageSize);
  const uint32_t background = issue.resources[kBackground];
  if (uint64_t{background} + kBackgroundMemberSize != archive.size()) {
    return Fail("the background (resource entry 5 at archive offset " + std::to_string(background) +
                ") does not run exactly to the end of the file");
  }
  if (!HasTag(archive, uint64_t{background}, "FORM") || !HasTag(archive, uint64_t{background} + 8, "PBM ") ||
      !HasTag(archive, uint64_t{background} + kBackgroundBodyChunk, "BODY")) {
    return Fail("the background at archive offset " + std::to_string(background) + " is not a PBM picture");
  }
  for (int entry = kSecondTitlePicture; entry < kBackground; ++entry) {
    const std::string error = CheckMemberOffset(archive, background, issue.resources[static_cast<size_t>(entry)],
                                                "resource entry " + std::to_string(entry));
    if (!error.empty()) return error;
  }

  // Illustrations, numbered from 1 as the articles count them.
  const size_t illustrationCount = illustrations.size() / kIllustrationEntrySize;
  if (illustrationCount > UINT16_MAX) return Fail("the illustration table has more than 65,535 entries");
  issue.illustrations.resize(illustrationCount);
  for (size_t i = 0; i < illustrationCount; ++i) {
    IllustrationEntry& entry = issue.illustrations[i];
    entry.Offset = Le32(illustrations, i * kIllustrationEntrySize);
    entry.PackedLength = Le32(illustrations, i * kIllustrationEntrySize + 4);
    const std::string error =
        CheckMemberOffset(archive, background, entry.Offset, "illustration " + std::to_string(i + 1));
    if (!error.empty()) return error;
  }

  // Contents rows.
  for (size_t r = 0; r < kContentsRows; ++r) {
    const Bytes bytes = contents.subspan(r * kContentsRowSize, kContentsRowSize);
    ContentsRow& row = issue.contents[r];
    const std::string who = "contents row " + std::to_string(r);
    if (bytes[kRowTextLength] != 0) return Fail(who + " has no 0 byte after its text");
    std::copy_n(bytes.begin(), kRowTextLength + 1, row.RowText.begin());
    row.RowKind = bytes[33];
    row.MemberOffset = Le32(bytes, 34);
    row.PackedLength = Le32(bytes, 38);
    row.IllustrationIndex = Le16(bytes, 42);
    if (row.RowKind == kRowArticle || row.RowKind == kRowPicture || row.RowKind == kRowFile) {
      const std::string error = CheckMemberOffset(archive, background, row.MemberOffset, who);
      if (!error.empty()) return error;
    }
    if (row.RowKind == kRowArticle && row.IllustrationIndex > illustrationCount) {
      return Fail(who + " names illustration " + std::to_string(row.IllustrationIndex) + ", but the table has " +
                  std::to_string(illustrationCount));
    }
  }

  // The display data.
  std::copy(font.begin(), font.end(), issue.font.begin());
  for (size_t i = 0; i < kPaletteSize; ++i) {
    if (palette[i] > 63) return Fail("contents palette byte " + std::to_string(i) + " is above 63");
    issue.palette[i] = palette[i];
  }
  std::copy(buttons.begin(), buttons.end(), issue.buttons.begin());
  std::copy_n(cursors.begin(), kCursorImageSize, issue.arrow.begin());
  std::copy_n(cursors.begin() + kCursorImageSize, kCursorImageSize, issue.save.begin());
  for (size_t m = 0; m < issue.credits.size(); ++m) {
    const Bytes credit = credits.subspan(m * kModuleCreditSize, kModuleCreditSize);
    std::copy_n(credit.begin(), kModuleTitleLength, issue.credits[m].Title.begin());
    std::copy_n(credit.begin() + kModuleTitleLength, kModuleComposerLength, issue.credits[m].Composer.begin());
  }

  // Everything checked: put the issue in place.
  ResourceOffsetTable = issue.resources;
  IllustrationTable = std::move(issue.illustrations);
  ContentsTable = issue.contents;
  Font8x16 = issue.font;
  ContentsPalette = issue.palette;
  ButtonImages = issue.buttons;
  ArrowCursorImage = issue.arrow;
  SaveCursorImage = issue.save;
  ModuleCredits = issue.credits;
  Archive = issue.placement;
  return {};
}

}  // namespace gp58::issue
