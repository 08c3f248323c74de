#pragma once
// Building issue files: packing members into an archive, and putting the
// archive behind a small DOS executable that carries the issue's tables
// (layout in docs/issue-file.md). Used by the pack command and by the tests.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/issue_data.h"
#include "format/original_layout.h"
#include "tools/issue/implode.h"

namespace gp58::tools {

// Where a member landed in the archive.
struct MemberPlacement {
  uint32_t offset = 0;        // archive offset of its first byte
  uint32_t packedLength = 0;  // bytes it takes in the archive
};

// Appends members back to back, with nothing between them.
class ArchiveBuilder {
 public:
  // Packs `unpacked` with the implode encoder and appends the stream.
  MemberPlacement AddMember(std::span<const uint8_t> unpacked, const ImplodeOptions& options);
  // Appends bytes as they are: a stream packed elsewhere, or the background picture.
  MemberPlacement AddRaw(std::span<const uint8_t> bytes);

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A table of the issue-data block as it is stored: its four-character tag and
// its bytes.
struct DataTable {
  std::string tag;
  std::vector<uint8_t> bytes;
};

// A contents row from its text (CP437; cut or padded with spaces to 31
// characters) and its fields.
issue::ContentsRow MakeContentsRow(std::string_view text, uint8_t kind = issue::kRowLabel,
                                   MemberPlacement member = {}, uint16_t illustrationIndex = 0);
// The 44 stored bytes of a row (byte 31 is 0, byte 32 the 0xFE filler).
std::array<uint8_t, issue::kContentsRowSize> EncodeContentsRow(const issue::ContentsRow& row);
// A module credit from its texts (cut or padded with spaces).
issue::ModuleCredit MakeModuleCredit(std::string_view title, std::string_view composer);

// The stored tables, in directory order, with resource entry 0 = -archiveSize
// (the value's own entry 0 is not used).
std::vector<DataTable> EncodeIssueTables(const issue::IssueData& tables, uint32_t archiveSize);

// The DOS executable (header, stub program, issue-data block holding `tables`
// as given) followed by the archive. The tables are written as they are, so
// the caller may also write broken ones.
std::vector<uint8_t> BuildIssueFile(std::span<const DataTable> tables, std::span<const uint8_t> archive);
// The complete issue file for the tables and the archive.
std::vector<uint8_t> BuildIssueFile(const issue::IssueData& tables, std::span<const uint8_t> archive);

// ---- The original layout ----------------------------------------------------

// Where each table goes in the original's load image: file offsets, indexed
// by issue::original::Table.
struct OriginalPlacement {
  std::array<uint32_t, issue::original::kTableCount> offsets{};
};
using OriginalTables = std::array<std::vector<uint8_t>, issue::original::kTableCount>;

// The tables as the original stores them, with resource entry 0 =
// -archiveSize; the music menu's lines carry the module credits.
OriginalTables EncodeOriginalTables(const issue::IssueData& tables, uint32_t archiveSize);
// One placement: the tables one after the other from the first 16-byte
// boundary after the stub program, 16 zero bytes between them, in the order
// menu, font, contents, palette, resources, illustrations, cursors, buttons.
OriginalPlacement DefaultOriginalPlacement(const OriginalTables& tables);
// The load image of exactly issue::original::kLoadImageSize bytes: the MZ
// header declaring it, the stub program, and the tables where `placement`
// puts them, zeros elsewhere. Throws std::invalid_argument when a table does
// not fit the image or overlaps another one or the stub.
std::vector<uint8_t> BuildOriginalLoadImage(const OriginalTables& tables, const OriginalPlacement& placement);
// The complete issue file in the original layout: no GP58DATA block.
std::vector<uint8_t> BuildOriginalIssueFile(const issue::IssueData& tables, std::span<const uint8_t> archive);

// What the stub program prints when the issue file is run under DOS.
constexpr std::string_view kStubMessage = "This is an issue of GLIMMERPOST #58: it needs the gp58 reader.\r\n$";

}  // namespace gp58::tools
