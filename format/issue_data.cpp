/*
 * Reads the tables of an issue file held in memory into one IssueData value and checks them.
 * ParseIssueData first sizes the load image from the MZ header, then looks for the data-block
 * signature at 16-byte steps inside it. When the signature is found, ParseOurLayout reads the
 * tables its directory lists; otherwise ParseOriginalLayout searches the image for them. Both
 * paths end in CheckIssueTables, which ties the tables to the archive after the load image: entry
 * 0 against the archive size, the background at the end, and every member pointer on an implode
 * header before the background.
 */
#include "format/issue_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "format/byte_order.h"
#include "format/original_layout.h"

namespace gp58::issue {

using namespace format;
using gp58::format::ReadLe16;
using gp58::format::ReadLe32;

namespace {

using Bytes = std::span<const uint8_t>;

// The bound is written as tag.size() <= size - at, after at <= size, so a large `at` cannot
// overflow a sum. An empty tag matches at any `at` up to the end.
bool HasTag(Bytes bytes, uint64_t at, std::string_view tag) {
  return at <= bytes.size() && tag.size() <= bytes.size() - at &&
         std::memcmp(bytes.data() + at, tag.data(), tag.size()) == 0;
}

// Every message here starts with this prefix; Finder::Run cuts it off CheckIssueTables' messages
// to put its own longer prefix in its place.
std::string Fail(std::string_view what) { return "issue data: " + std::string(what); }

IssueDataResult Failed(std::string_view what) { return {std::nullopt, Fail(what)}; }

// A table tag as it can be printed: bytes outside printable ASCII become '?'.
std::string PrintableTag(Bytes tag) {
  std::string text;
  // Keeps 0x20 to 0x7E, so a tag of control bytes still prints as one line of four characters.
  for (uint8_t c : tag) text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return text;
}

// One table the directory must list: its four-byte tag, the exact length it must have, and the
// name recorded in TableLocation.
struct RequiredTable {
  std::string_view tag;
  uint32_t size;  // 0: any multiple of kIllustrationEntrySize
  std::string_view name;
};

// The order matters: ParseOurLayout reaches the tables by position (0 resources, 1 contents, 2
// illustrations, 3 font, 4 palette, 5 buttons, 6 cursors, 7 credits), and the locations list
// follows it. Reordering means changing those indices too.
constexpr RequiredTable kRequiredTables[] = {
    {kTagResources, kResourceTableSize, "resource table"},
    {kTagContents, kContentsTableSize, "contents table"},
    {kTagIllustrations, 0, "illustration table"},
    {kTagFont, kFontSize, "font"},
    {kTagPalette, kPaletteSize, "contents palette"},
    {kTagButtons, kButtonImagesSize, "button images"},
    {kTagCursors, kCursorTableSize, "cursor images"},
    {kTagMusicCredits, kMusicCreditsSize, "module credits"},
};
constexpr size_t kRequiredCount = std::size(kRequiredTables);

// Finds the issue-data block: its signature at a 16-byte boundary inside the
// load image. Returns its offset in the file.
std::optional<uint64_t> FindDataBlock(Bytes file, uint64_t imageSize) {
  // Starts at 16 because offset 0 holds the MZ header, and stops once the 12-byte header would
  // pass the image end. With a 100-byte image it tries 16, 32, 48, 64 and 80, since 96 + 12 > 100.
  // The first boundary holding the signature wins.
  for (uint64_t at = kDataBlockAlignment; at + kDataBlockHeaderSize <= imageSize; at += kDataBlockAlignment) {
    if (HasTag(file, at, kDataSignature)) return at;
  }
  return std::nullopt;
}

// Checks that an archive offset is the first byte of a packed member: it lies
// in the member area (before the background) and the two bytes there are a
// valid implode header. Returns the complaint, or an empty string.
std::string CheckMemberOffset(Bytes archive, uint32_t memberAreaEnd, uint32_t offset, std::string_view who) {
  // Widened to 64 bits so an offset near 0xFFFFFFFF cannot wrap; both header bytes must lie before
  // the background.
  if (static_cast<uint64_t>(offset) + 2 > memberAreaEnd) {
    return Fail(std::string(who) + " points outside the archive");
  }
  if (!IsImplodeHeaderAt(archive, memberAreaEnd, offset)) {
    return Fail(std::string(who) + " does not point at a packed member");
  }
  return {};
}

// `bytes` must hold the full 44-byte row. Byte 32, the filler, is not kept; the numbers are
// little-endian at bytes 33, 34, 38 and 42.
ContentsRow DecodeRow(Bytes bytes) {
  ContentsRow row;
  std::copy_n(bytes.begin(), kRowTextLength + 1, row.RowText.begin());
  row.RowKind = bytes[33];
  row.MemberOffset = ReadLe32(bytes, 34);
  row.PackedLength = ReadLe32(bytes, 38);
  row.IllustrationIndex = ReadLe16(bytes, 42);
  return row;
}

// Our layout: the tables as the GP58DATA block's directory lists them.
IssueDataResult ParseOurLayout(Bytes file, uint64_t imageSize, uint64_t blockStart) {
  // Table offsets count from the block start, and this view ends at the image end, so every table
  // must lie in the load image after the signature.
  const Bytes block = file.subspan(blockStart, imageSize - blockStart);
  const uint16_t version = ReadLe16(block, 8);
  if (version != kDataVersion) return Failed("unsupported issue-data version " + std::to_string(version));
  const uint16_t entryCount = ReadLe16(block, 10);
  // In 64 bits, 65,535 entries of 12 bytes cannot overflow, and a directory that does not fit is
  // refused before any entry is read.
  if (kDataBlockHeaderSize + uint64_t{entryCount} * kDirectoryEntrySize > block.size()) {
    return Failed("the table directory runs past the end of the executable image");
  }

  // One slot per kRequiredTables entry; a slot still empty after the loop means the directory
  // never listed that tag.
  std::array<std::optional<Bytes>, kRequiredCount> tables;
  std::array<uint32_t, kRequiredCount> offsets{};
  std::optional<Bytes> language;
  uint32_t languageOffset = 0;
  for (uint16_t e = 0; e < entryCount; ++e) {
    const size_t entry = kDataBlockHeaderSize + size_t{e} * kDirectoryEntrySize;
    const Bytes tag = block.subspan(entry, 4);
    const uint32_t offset = ReadLe32(block, entry + 4);
    const uint32_t length = ReadLe32(block, entry + 8);
    // The language table is optional and of any length, so it is kept apart from the required
    // ones. Its offset is turned into a file offset for locations.
    if (HasTag(tag, 0, kTagLanguage)) {
      if (uint64_t{offset} + length > block.size()) return Failed("table LANG lies outside the issue data");
      if (language) return Failed("table LANG appears twice");
      language = block.subspan(offset, length);
      languageOffset = static_cast<uint32_t>(blockStart + offset);
      continue;
    }
    const auto known = std::find_if(std::begin(kRequiredTables), std::end(kRequiredTables),
                                    [&](const RequiredTable& t) { return HasTag(tag, 0, t.tag); });
    if (known == std::end(kRequiredTables)) continue;  // a table this reader does not use
    const std::string name = PrintableTag(tag);
    // The bounds test comes before the duplicate and size tests, and it is 64-bit, so offset +
    // length cannot wrap.
    if (uint64_t{offset} + length > block.size()) return Failed("table " + name + " lies outside the issue data");
    const size_t index = static_cast<size_t>(known - std::begin(kRequiredTables));
    std::optional<Bytes>& slot = tables[index];
    if (slot) return Failed("table " + name + " appears twice");
    // Size 0 marks the illustration table, which may hold any number of 8-byte entries, none
    // included. Every other table must match exactly, which lets the copies below fill fixed
    // arrays with no further checks.
    if (known->size == 0 ? length % kIllustrationEntrySize != 0 : length != known->size) {
      return Failed("table " + name + " is " + std::to_string(length) + " bytes, not " +
                    (known->size == 0 ? std::string("a multiple of 8") : std::to_string(known->size)));
    }
    slot = block.subspan(offset, length);
    offsets[index] = static_cast<uint32_t>(blockStart + offset);
  }
  for (size_t t = 0; t < kRequiredCount; ++t) {
    if (!tables[t]) return Failed("table " + std::string(kRequiredTables[t].tag) + " is missing");
  }
  const Bytes resources = *tables[0];
  const Bytes contents = *tables[1];
  const Bytes illustrations = *tables[2];
  const Bytes cursors = *tables[6];
  const Bytes credits = *tables[7];

  IssueDataResult result;
  // The value is built inside the result, so every later `return Failed(...)` drops the
  // half-filled value.
  IssueData& data = result.data.emplace();
  data.layout = IssueLayout::Ours;
  for (size_t t = 0; t < kRequiredCount; ++t) {
    data.locations.push_back({std::string(kRequiredTables[t].name), offsets[t],
                              static_cast<uint32_t>(tables[t]->size())});
  }
  // Without a LANG entry, data.language keeps kDefaultLanguage, and no language location is
  // recorded.
  if (language) {
    data.language.assign(language->begin(), language->end());
    if (const std::string problem = LanguageTagProblem(data.language); !problem.empty()) {
      return Failed("table LANG does not hold a language tag: " + problem);
    }
    data.locations.push_back({"language", languageOffset, static_cast<uint32_t>(language->size())});
  }
  for (size_t i = 0; i < data.resources.size(); ++i) data.resources[i] = ReadLe32(resources, i * 4);
  const size_t illustrationCount = illustrations.size() / kIllustrationEntrySize;
  // IllustrationIndex is 16 bits, so a larger table would hold entries no row can name; 65,535
  // entries already take 524,280 bytes.
  if (illustrationCount > UINT16_MAX) return Failed("the illustration table has more than 65,535 entries");
  data.illustrations.resize(illustrationCount);
  for (size_t i = 0; i < illustrationCount; ++i) {
    data.illustrations[i].Offset = ReadLe32(illustrations, i * kIllustrationEntrySize);
    data.illustrations[i].PackedLength = ReadLe32(illustrations, i * kIllustrationEntrySize + 4);
  }
  for (size_t r = 0; r < kContentsRows; ++r) {
    data.contents[r] = DecodeRow(contents.subspan(r * kContentsRowSize, kContentsRowSize));
  }
  std::copy(tables[3]->begin(), tables[3]->end(), data.font.begin());
  std::copy(tables[4]->begin(), tables[4]->end(), data.palette.begin());
  std::copy(tables[5]->begin(), tables[5]->end(), data.buttons.begin());
  // The arrow takes the cursor table's first 256 bytes, and the save shape the next 256.
  std::copy_n(cursors.begin(), kCursorImageSize, data.arrowCursor.begin());
  std::copy_n(cursors.begin() + kCursorImageSize, kCursorImageSize, data.saveCursor.begin());
  for (size_t m = 0; m < data.credits.size(); ++m) {
    // Each 44-byte credit is the 21-byte title, then the 23-byte composer.
    const Bytes credit = credits.subspan(m * kModuleCreditSize, kModuleCreditSize);
    std::copy_n(credit.begin(), kModuleTitleLength, data.credits[m].Title.begin());
    std::copy_n(credit.begin() + kModuleTitleLength, kModuleComposerLength, data.credits[m].Composer.begin());
  }
  // The archive is everything after the load image. The casts keep every value because
  // ExecutableImageSize refuses files above INT32_MAX bytes.
  data.archive = {static_cast<uint32_t>(file.size()), static_cast<uint32_t>(imageSize),
                  static_cast<uint32_t>(file.size() - imageSize)};
  if (std::string error = CheckIssueTables(data, file); !error.empty()) return {std::nullopt, std::move(error)};
  return result;
}

}  // namespace

// Covers every table plus the language and the archive placement. It leaves out layout and
// locations, so the same tables read from either layout compare equal.
bool SameTables(const IssueData& a, const IssueData& b) {
  return a.resources == b.resources && a.contents == b.contents && a.illustrations == b.illustrations &&
         a.font == b.font && a.palette == b.palette && a.buttons == b.buttons && a.arrowCursor == b.arrowCursor &&
         a.saveCursor == b.saveCursor && a.credits == b.credits && a.language == b.language && a.archive == b.archive;
}

std::string LanguageTagProblem(std::string_view tag) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (tag.empty()) return "it is empty";
  if (tag.size() > kLanguageTagMaxLength) {
    return "it is " + std::to_string(tag.size()) + " characters, more than " + std::to_string(kLanguageTagMaxLength);
  }
  for (char c : tag) {
    // Characters are checked before subtags are split, so a bad character is reported before any
    // structural problem.
    if (!isLetter(c) && !isDigit(c) && c != '-') {
      const auto byte = static_cast<unsigned char>(c);
      // Printable characters other than space are quoted; space and bytes outside ASCII show as
      // two hex digits, e.g. "it holds the byte 0xE9".
      return byte >= 0x21 && byte < 0x7F ? std::string("it holds the character '") + c + "'"
                                          : std::string("it holds the byte 0x") + "0123456789ABCDEF"[byte >> 4] +
                                                "0123456789ABCDEF"[byte & 15];
    }
  }
  size_t start = 0;
  // find gives npos after the last '-', and min turns it into tag.size(). For "de-AT", the first
  // pass reads "de" (end 2) and the second reads "AT" (end 5 = size), then returns empty. For
  // "en-", the second pass reads an empty subtag and fails.
  for (bool first = true;; first = false) {
    const size_t end = std::min(tag.find('-', start), tag.size());
    const std::string_view subtag = tag.substr(start, end - start);
    if (subtag.empty()) return "a '-' must stand between two parts";
    if (subtag.size() > 8) return "the part '" + std::string(subtag) + "' is longer than 8 characters";
    // Only the first subtag must be letters and at least 2 long; later ones may be 1 to 8 letters
    // or digits.
    if (first && (subtag.size() < 2 || !std::all_of(subtag.begin(), subtag.end(), isLetter))) {
      return "it must begin with a language of 2 to 8 letters, not '" + std::string(subtag) + "'";
    }
    if (end == tag.size()) return {};
    start = end + 1;
  }
}

bool IsImplodeHeaderAt(Bytes archive, uint32_t memberAreaEnd, uint32_t offset) {
  // Checks both ends in 64 bits: the member area end and the span's own size.
  if (uint64_t{offset} + 2 > memberAreaEnd || uint64_t{offset} + 2 > archive.size()) return false;
  const uint8_t coding = archive[offset];
  const uint8_t dictionary = archive[offset + 1];
  return coding <= 1 && dictionary >= 4 && dictionary <= 6;
}

// `error` is written through without a test, so it must not be null.
std::optional<uint64_t> ExecutableImageSize(Bytes file, std::string* error) {
  const auto fail = [&](std::string_view what) {
    *error = Fail(what);
    return std::nullopt;
  };
  if (file.size() < kMzHeaderMinimum) return fail("the file is too short to be an issue file");
  if (file[0] != 'M' || file[1] != 'Z') return fail("the file is not a DOS executable (no MZ header)");
  // Above INT32_MAX, the 32-bit offsets and sizes of ArchivePlacement could not describe the file.
  if (file.size() > static_cast<uint64_t>(INT32_MAX)) return fail("the file is too large to be an issue file");
  const uint16_t bytesInLastPage = ReadLe16(file, 2);
  const uint16_t pages = ReadLe16(file, 4);
  const uint16_t headerParagraphs = ReadLe16(file, 8);
  // Byte 2 holds the last page's byte count and byte 4 the count of 512-byte pages, where 0 means
  // a full last page. For example, 3 pages with 100 give 2 * 512 + 100 = 1,124 bytes, and 3 pages
  // with 0 give 1,536.
  if (pages == 0 || bytesInLastPage >= 512) return fail("the executable header declares no valid image size");
  const uint64_t imageSize =
      bytesInLastPage == 0 ? uint64_t{pages} * 512 : (uint64_t{pages} - 1) * 512 + bytesInLastPage;
  const uint64_t headerSize = uint64_t{headerParagraphs} * 16;
  // The header, counted in 16-byte paragraphs at byte 8, must hold the 28 fixed bytes and end
  // inside the image.
  if (headerSize < kMzHeaderMinimum || headerSize > imageSize) {
    return fail("the executable header declares no valid header size");
  }
  if (imageSize > file.size()) {
    return fail("the executable image (" + std::to_string(imageSize) + " bytes) is longer than the file (" +
                std::to_string(file.size()) + " bytes)");
  }
  return imageSize;
}

std::string CheckIssueTables(const IssueData& data, Bytes file) {
  // The archive: exactly the bytes after the load image, the background
  // member last.
  const ArchivePlacement& placement = data.archive;
  // Read as signed: an archive of 400,000 bytes stores 0xFFF9E580, which is -400,000.
  const int32_t distance = static_cast<int32_t>(data.resources[kArchiveDistance]);
  if (placement.archiveSize == 0) return Fail("no archive follows the executable image");
  if (int64_t{distance} != -int64_t{placement.archiveSize}) {
    return Fail("resource entry 0 (" + std::to_string(distance) + ") does not match the archive size " +
                std::to_string(placement.archiveSize));
  }
  const Bytes archive = file.subspan(placement.archiveStart);
  const uint32_t background = data.resources[kBackground];
  // The background is the last member and has a fixed size, so its offset plus that size must land
  // exactly on the file's end.
  if (uint64_t{background} + kBackgroundMemberSize != archive.size()) {
    return Fail("the background (resource entry 5 at archive offset " + std::to_string(background) +
                ") does not run exactly to the end of the file");
  }
  if (!HasTag(archive, uint64_t{background}, "FORM") ||
      !HasTag(archive, uint64_t{background} + kBackgroundFormType, "PBM ") ||
      !HasTag(archive, uint64_t{background} + kBackgroundBodyChunk, "BODY")) {
    return Fail("the background at archive offset " + std::to_string(background) + " is not a PBM picture");
  }
  // Entries 1 to 4 (title pictures and modules) must each open an implode header before the
  // background.
  for (int entry = kSecondTitlePicture; entry < kBackground; ++entry) {
    std::string error = CheckMemberOffset(archive, background, data.resources[static_cast<size_t>(entry)],
                                          "resource entry " + std::to_string(entry));
    if (!error.empty()) return error;
  }

  // Illustrations, numbered from 1 as the articles count them.
  const size_t illustrationCount = data.illustrations.size();
  // Repeated here because this function takes values from either parser.
  if (illustrationCount > UINT16_MAX) return Fail("the illustration table has more than 65,535 entries");
  for (size_t i = 0; i < illustrationCount; ++i) {
    std::string error =
        CheckMemberOffset(archive, background, data.illustrations[i].Offset, "illustration " + std::to_string(i + 1));
    if (!error.empty()) return error;
  }

  // Contents rows.
  for (size_t r = 0; r < kContentsRows; ++r) {
    const ContentsRow& row = data.contents[r];
    const std::string who = "contents row " + std::to_string(r);
    // RowText[31] is the row's 0 byte; the 31 characters before it are not checked.
    if (row.RowText[kRowTextLength] != 0) return Fail(who + " has no 0 byte after its text");
    // Only article, picture and file rows point into the archive; label rows and other kind values
    // are not checked.
    if (row.RowKind == kRowArticle || row.RowKind == kRowPicture || row.RowKind == kRowFile) {
      std::string error = CheckMemberOffset(archive, background, row.MemberOffset, who);
      if (!error.empty()) return error;
    }
    // Indices are 1-based, and 0 means none, so the largest valid index equals the entry count.
    if (row.RowKind == kRowArticle && row.IllustrationIndex > illustrationCount) {
      return Fail(who + " names illustration " + std::to_string(row.IllustrationIndex) + ", but the table has " +
                  std::to_string(illustrationCount));
    }
  }

  for (size_t i = 0; i < kPaletteSize; ++i) {
    if (data.palette[i] > 63) return Fail("contents palette byte " + std::to_string(i) + " is above 63");
  }
  return {};
}

IssueDataResult ParseIssueData(Bytes file) {
  std::string error;
  const std::optional<uint64_t> imageSize = ExecutableImageSize(file, &error);
  if (!imageSize) return {std::nullopt, error};
  // A signature on any 16-byte boundary commits to this layout: a faulty block then fails here,
  // without falling back to the original search.
  if (const std::optional<uint64_t> block = FindDataBlock(file, *imageSize)) {
    return ParseOurLayout(file, *imageSize, *block);
  }
  return ParseOriginalLayout(file, *imageSize);
}

}  // namespace gp58::issue
