/*
 * Builds issue files: an MZ executable whose load module is a small DOS stub that prints a
 * "$"-terminated message and exits with code 1, followed by the issue tables and then the member
 * archive. ArchiveBuilder packs members and returns their archive offsets, which contents rows and
 * illustration entries carry. EncodeIssueTables turns IssueData into tagged tables, and
 * BuildIssueFile lays them out in a data block with a directory. The original layout instead
 * places the tables at chosen offsets in a fixed-size load image. In both, WriteMzHeader runs once
 * the image is complete, so the header declares exactly the image and the archive starts at the
 * byte after it.
 */
#include "tools/issue/issue_writer.h"

#include <algorithm>
#include <stdexcept>

namespace gp58::tools {

namespace {

using namespace issue::format;

// The header-paragraph field is this divided by 16, so it must stay a multiple of 16.
constexpr uint32_t kMzHeaderSize = 32;  // two paragraphs: the fixed fields and padding
// MZ headers count the file in 512-byte pages.
constexpr uint32_t kPageSize = 512;
// Memory the stub asks for beyond its image, for its stack.
constexpr uint16_t kStackParagraphs = 0x20;

// Little-endian, like every field of the MZ header and the data block; `out` must already hold at
// + 2 bytes.
template <class Out>
void Put16(Out& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Little-endian; `out` must already hold at + 4 bytes.
template <class Out>
void Put32(Out& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
  out.resize(out.size() + 4);
  Put32(out, out.size() - 4, value);
}

// Rounds the size up with zero bytes and leaves an aligned size alone: with 16, a size of 50
// becomes 64 and 64 stays 64.
void PadTo(std::vector<uint8_t>& out, size_t alignment) {
  out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
}

// Text longer than N is cut to N bytes and shorter text is padded with spaces; no terminator is
// added.
template <size_t N>
void CopyPadded(std::array<uint8_t, N>& field, std::string_view text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}

// The program at the start of the load module (CS:0000, DS = CS):
//   push cs / pop ds / mov dx,message / mov ah,9 / int 21h / mov ax,4C01h / int 21h
// followed by the "$"-terminated message.
constexpr uint8_t kStubCode[] = {0x0E, 0x1F, 0xBA, 0x00, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
// DefaultOriginalPlacement uses this to know where the stub ends without building it.
constexpr size_t kStubSize = sizeof kStubCode + kStubMessage.size();

std::vector<uint8_t> StubProgram() {
  std::vector<uint8_t> code(kStubSize);
  std::copy(std::begin(kStubCode), std::end(kStubCode), code.begin());
  // The message follows the code, so its offset from CS:0000 is the code size, 14; with DS = CS,
  // DX then points at it.
  const uint16_t message = static_cast<uint16_t>(sizeof kStubCode);
  // Bytes 3 and 4 are the immediate of `mov dx`, left zero in kStubCode.
  code[3] = static_cast<uint8_t>(message);
  code[4] = static_cast<uint8_t>(message >> 8);
  std::copy(kStubMessage.begin(), kStubMessage.end(), code.begin() + sizeof kStubCode);
  return code;
}

// The MZ header over the first 32 bytes of `image`, declaring all of it as
// the load image. The stack sits in the memory asked for beyond the image.
void WriteMzHeader(std::vector<uint8_t>& image) {
  const size_t imageSize = image.size();
  // Load-module paragraphs, without the header, rounded up: a 1000-byte image gives (968 + 15) /
  // 16 = 61.
  const size_t moduleParagraphs = (imageSize - kMzHeaderSize + 15) / 16;
  // SS is set to this count and the stack lies above it, so both must fit a 16-bit paragraph
  // number.
  if (moduleParagraphs + kStackParagraphs > UINT16_MAX) throw std::length_error("the issue data is too large");
  image[0] = 'M';
  image[1] = 'Z';
  // A size that is a multiple of 512 gives 0, which MZ reads as a full last page; 1000 bytes gives
  // 488 here and 2 pages below.
  Put16(image, 2, static_cast<uint16_t>(imageSize % kPageSize));                   // bytes in the last page
  Put16(image, 4, static_cast<uint16_t>((imageSize + kPageSize - 1) / kPageSize));  // pages
  Put16(image, 6, 0);                                                               // relocations
  Put16(image, 8, kMzHeaderSize / 16);                                              // header paragraphs
  Put16(image, 10, kStackParagraphs);                                               // minimum extra memory
  Put16(image, 12, 0xFFFF);                                                         // maximum extra memory
  // The stack segment starts right after the load module, in the extra memory, and SP is at its
  // top: 0x20 paragraphs is 0x200 bytes.
  Put16(image, 14, static_cast<uint16_t>(moduleParagraphs));                        // SS
  Put16(image, 16, kStackParagraphs * 16);                                          // SP
  Put16(image, 18, 0);                                                              // checksum
  Put16(image, 20, 0);                                                              // IP
  Put16(image, 22, 0);                                                              // CS
  // 0x1C is the end of the fixed fields; with zero relocations nothing is read there.
  Put16(image, 24, 0x1C);                                                           // relocation table
  Put16(image, 26, 0);                                                              // overlay
}

}  // namespace

// The placement describes the imploded bytes, not `unpacked`.
MemberPlacement ArchiveBuilder::AddMember(std::span<const uint8_t> unpacked, const ImplodeOptions& options) {
  const std::vector<uint8_t> packed = Implode(unpacked, options);
  return AddRaw(packed);
}

MemberPlacement ArchiveBuilder::AddRaw(std::span<const uint8_t> bytes) {
  // The cap keeps every offset and length within a signed 32-bit range, so the uint32_t casts
  // below cannot wrap.
  if (bytes_.size() + bytes.size() > static_cast<size_t>(INT32_MAX)) {
    throw std::length_error("the archive would exceed 2 GB");
  }
  // Taken before the insert, so the offset is the archive's old size: after members of 100 and 40
  // bytes, the next goes at 140.
  const MemberPlacement placement{static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(bytes.size())};
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return placement;
}

issue::ContentsRow MakeContentsRow(std::string_view text, uint8_t kind, MemberPlacement member,
                                   uint16_t illustrationIndex) {
  issue::ContentsRow row;
  row.RowText.fill(' ');
  // Text beyond kRowTextLength is dropped, shorter text keeps the spaces, and a zero byte follows
  // the text.
  std::copy_n(text.begin(), std::min<size_t>(text.size(), issue::kRowTextLength), row.RowText.begin());
  row.RowText[issue::kRowTextLength] = 0;
  row.RowKind = kind;
  row.MemberOffset = member.offset;
  row.PackedLength = member.packedLength;
  row.IllustrationIndex = illustrationIndex;
  return row;
}

// Stored row: text, a zero at 31, kRowFiller at 32, the kind at 33, then the member offset (34),
// packed length (38) and illustration index (42), little-endian.
std::array<uint8_t, issue::kContentsRowSize> EncodeContentsRow(const issue::ContentsRow& row) {
  std::array<uint8_t, issue::kContentsRowSize> stored{};
  std::copy_n(row.RowText.begin(), issue::kRowTextLength, stored.begin());
  stored[31] = 0;
  stored[32] = kRowFiller;
  stored[33] = row.RowKind;
  Put32(stored, 34, row.MemberOffset);
  Put32(stored, 38, row.PackedLength);
  Put16(stored, 42, row.IllustrationIndex);
  return stored;
}

issue::ModuleCredit MakeModuleCredit(std::string_view title, std::string_view composer) {
  issue::ModuleCredit credit;
  CopyPadded(credit.Title, title);
  CopyPadded(credit.Composer, composer);
  return credit;
}

// Gives the eight tables from resources to music credits on every call and a language table only
// for a non-default language; EncodeOriginalTables relies on those eight being present.
std::vector<DataTable> EncodeIssueTables(const issue::IssueData& tables, uint32_t archiveSize) {
  std::vector<DataTable> out;

  DataTable resources{std::string(kTagResources), {}};
  // The first entry never comes from tables.resources[0]: it is the archive size negated modulo
  // 2^32, so 0x1000 gives 0xFFFFF000. It is written even when `resources` is empty.
  Append32(resources.bytes, static_cast<uint32_t>(-static_cast<int64_t>(archiveSize)));
  for (size_t i = 1; i < tables.resources.size(); ++i) Append32(resources.bytes, tables.resources[i]);
  out.push_back(std::move(resources));

  DataTable contents{std::string(kTagContents), {}};
  for (const issue::ContentsRow& row : tables.contents) {
    const auto stored = EncodeContentsRow(row);
    contents.bytes.insert(contents.bytes.end(), stored.begin(), stored.end());
  }
  out.push_back(std::move(contents));

  DataTable illustrations{std::string(kTagIllustrations), {}};
  for (const issue::IllustrationEntry& entry : tables.illustrations) {
    Append32(illustrations.bytes, entry.Offset);
    Append32(illustrations.bytes, entry.PackedLength);
  }
  out.push_back(std::move(illustrations));

  out.push_back({std::string(kTagFont), {tables.font.begin(), tables.font.end()}});
  out.push_back({std::string(kTagPalette), {tables.palette.begin(), tables.palette.end()}});
  out.push_back({std::string(kTagButtons), {tables.buttons.begin(), tables.buttons.end()}});

  // The arrow cursor then the save cursor, back to back in one table.
  DataTable cursors{std::string(kTagCursors), {tables.arrowCursor.begin(), tables.arrowCursor.end()}};
  cursors.bytes.insert(cursors.bytes.end(), tables.saveCursor.begin(), tables.saveCursor.end());
  out.push_back(std::move(cursors));

  DataTable credits{std::string(kTagMusicCredits), {}};
  // Each credit is its fixed-width title then its fixed-width composer, with no separator between
  // credits.
  for (const issue::ModuleCredit& credit : tables.credits) {
    credits.bytes.insert(credits.bytes.end(), credit.Title.begin(), credit.Title.end());
    credits.bytes.insert(credits.bytes.end(), credit.Composer.begin(), credit.Composer.end());
  }
  out.push_back(std::move(credits));
  // The default language goes without a table, so an issue in it is the same
  // file as before issues carried a language.
  if (tables.language != issue::kDefaultLanguage) {
    out.push_back({std::string(kTagLanguage), {tables.language.begin(), tables.language.end()}});
  }
  return out;
}

std::vector<uint8_t> BuildIssueFile(std::span<const DataTable> tables, std::span<const uint8_t> archive) {
  // Header and stub program; the data block starts at the next 16-byte boundary.
  std::vector<uint8_t> image(kMzHeaderSize, 0);
  const std::vector<uint8_t> stub = StubProgram();
  image.insert(image.end(), stub.begin(), stub.end());
  PadTo(image, kDataBlockAlignment);

  // The data block: signature, version, directory, then each table at a
  // 16-byte boundary of the block.
  const size_t blockStart = image.size();
  image.insert(image.end(), kDataSignature.begin(), kDataSignature.end());
  // The four bytes after the signature hold the version at block offset 8 and the table count at
  // offset 10.
  image.resize(image.size() + 4);
  Put16(image, blockStart + 8, kDataVersion);
  if (tables.size() > UINT16_MAX) throw std::length_error("too many issue-data tables");
  Put16(image, blockStart + 10, static_cast<uint16_t>(tables.size()));
  const size_t directory = image.size();
  // The directory is reserved zeroed here and each entry is filled once its table's place is
  // known.
  image.resize(image.size() + tables.size() * kDirectoryEntrySize, 0);
  for (size_t t = 0; t < tables.size(); ++t) {
    const DataTable& table = tables[t];
    if (table.tag.size() != 4) throw std::invalid_argument("an issue-data tag has four characters: " + table.tag);
    // Padding before each table aligns its start; nothing pads after the last, so the image ends
    // at its last byte and the archive follows directly.
    PadTo(image, kDataBlockAlignment);
    const size_t entry = directory + t * kDirectoryEntrySize;
    std::copy(table.tag.begin(), table.tag.end(), image.begin() + static_cast<ptrdiff_t>(entry));
    // Table offsets count from the start of the data block, not of the file.
    Put32(image, entry + 4, static_cast<uint32_t>(image.size() - blockStart));
    Put32(image, entry + 8, static_cast<uint32_t>(table.bytes.size()));
    image.insert(image.end(), table.bytes.begin(), table.bytes.end());
  }

  // The header declares exactly the image, so the archive begins at the byte
  // after it.
  const size_t imageSize = image.size();
  WriteMzHeader(image);
  // Written as a subtraction so the check itself cannot overflow.
  if (archive.size() > static_cast<size_t>(INT32_MAX) - imageSize) {
    throw std::length_error("the issue file would exceed 2 GB");
  }
  image.insert(image.end(), archive.begin(), archive.end());
  return image;
}

std::vector<uint8_t> BuildIssueFile(const issue::IssueData& tables, std::span<const uint8_t> archive) {
  // Checked before the size is narrowed to uint32_t for the first resource entry.
  if (archive.size() > static_cast<size_t>(INT32_MAX)) throw std::length_error("the archive exceeds 2 GB");
  const std::vector<DataTable> stored = EncodeIssueTables(tables, static_cast<uint32_t>(archive.size()));
  return BuildIssueFile(std::span<const DataTable>(stored), archive);
}

// Reuses EncodeIssueTables so the shared tables match the data-block layout byte for byte; the
// cursors stay in separate tables, credits become music menu text, and the language has no table
// here.
OriginalTables EncodeOriginalTables(const issue::IssueData& tables, uint32_t archiveSize) {
  using namespace issue::original;
  const std::vector<DataTable> ours = EncodeIssueTables(tables, archiveSize);
  const auto bytesOf = [&](std::string_view tag) {
    return std::find_if(ours.begin(), ours.end(), [&](const DataTable& t) { return t.tag == tag; })->bytes;
  };
  OriginalTables out;
  out[kResourceTable] = bytesOf(kTagResources);
  out[kContentsTable] = bytesOf(kTagContents);
  out[kIllustrationTable] = bytesOf(kTagIllustrations);
  out[kFontTable] = bytesOf(kTagFont);
  out[kPaletteTable] = bytesOf(kTagPalette);
  out[kButtonTable] = bytesOf(kTagButtons);
  out[kArrowCursorTable].assign(tables.arrowCursor.begin(), tables.arrowCursor.end());
  out[kSaveCursorTable].assign(tables.saveCursor.begin(), tables.saveCursor.end());
  const MusicMenuText menu = MusicMenuLines(tables.credits);
  out[kMusicMenuTable].assign(menu.begin(), menu.end());
  return out;
}

OriginalPlacement DefaultOriginalPlacement(const OriginalTables& tables) {
  using namespace issue::original;
  static constexpr Table kOrder[] = {kMusicMenuTable,     kFontTable,        kContentsTable,
                                     kPaletteTable,       kResourceTable,    kIllustrationTable,
                                     kArrowCursorTable,   kSaveCursorTable,  kButtonTable};
  OriginalPlacement placement;
  // Tables begin after the header and stub, rounded up to the alignment.
  size_t at = (kMzHeaderSize + kStubSize + kDataBlockAlignment - 1) / kDataBlockAlignment * kDataBlockAlignment;
  for (Table table : kOrder) {
    // Each table starts one alignment unit beyond the previous rounded end: with 16-byte
    // alignment, from 64 a 10-byte table goes at 80, its end rounds to 96, and the next table goes
    // at 112.
    at += kDataBlockAlignment;
    placement.offsets[static_cast<size_t>(table)] = static_cast<uint32_t>(at);
    at = (at + tables[static_cast<size_t>(table)].size() + kDataBlockAlignment - 1) / kDataBlockAlignment *
         kDataBlockAlignment;
  }
  return placement;
}

std::vector<uint8_t> BuildOriginalLoadImage(const OriginalTables& tables, const OriginalPlacement& placement) {
  using namespace issue::original;
  // Zero-filled at the fixed size, so every byte no table covers stays zero.
  std::vector<uint8_t> image(kLoadImageSize, 0);
  const std::vector<uint8_t> stub = StubProgram();
  std::copy(stub.begin(), stub.end(), image.begin() + kMzHeaderSize);
  // Which bytes are taken, to refuse overlaps.
  std::vector<bool> taken(kLoadImageSize, false);
  // The header and stub are marked first, so a table placed over them is refused.
  std::fill_n(taken.begin(), kMzHeaderSize + stub.size(), true);
  for (size_t t = 0; t < tables.size(); ++t) {
    const std::vector<uint8_t>& bytes = tables[t];
    const uint64_t at = placement.offsets[t];
    const std::string name(kTableNames[t]);
    // The offset is widened to 64 bits so the sum cannot wrap.
    if (at + bytes.size() > kLoadImageSize) {
      throw std::invalid_argument("the " + name + " does not fit the original's load image of " +
                                  std::to_string(kLoadImageSize) + " bytes");
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (taken[at + i]) throw std::invalid_argument("the " + name + " overlaps another table or the stub program");
      taken[at + i] = true;
    }
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<ptrdiff_t>(at));
  }
  // The header declares the whole fixed-size image, not just the tables' extent, so the archive
  // always starts at kLoadImageSize.
  WriteMzHeader(image);
  return image;
}

std::vector<uint8_t> BuildOriginalIssueFile(const issue::IssueData& tables, std::span<const uint8_t> archive) {
  // Keeps the load image plus the archive within a signed 32-bit size, which also lets the archive
  // size narrow to uint32_t.
  if (archive.size() > static_cast<size_t>(INT32_MAX) - issue::original::kLoadImageSize) {
    throw std::length_error("the issue file would exceed 2 GB");
  }
  const OriginalTables stored = EncodeOriginalTables(tables, static_cast<uint32_t>(archive.size()));
  std::vector<uint8_t> file = BuildOriginalLoadImage(stored, DefaultOriginalPlacement(stored));
  file.insert(file.end(), archive.begin(), archive.end());
  return file;
}

}  // namespace gp58::tools
