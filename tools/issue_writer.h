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

#include "issue/issue_data.h"
#include "tools/implode.h"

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

// The issue's tables as the writer takes them. Resource entry 0 is not given:
// it is computed from the archive's size.
struct IssueTables {
  std::array<uint32_t, 6> resources{};  // entries 1 to 5 are archive offsets; entry 0 is ignored
  std::array<issue::ContentsRow, issue::kContentsRows> contents{};
  std::vector<issue::IllustrationEntry> illustrations;
  std::array<uint8_t, issue::kFontSize> font{};
  std::array<uint8_t, issue::kPaletteSize> palette{};  // 6-bit components
  std::array<uint8_t, issue::kButtonImagesSize> buttons{};
  std::array<uint8_t, issue::kCursorImageSize> arrowCursor{};
  std::array<uint8_t, issue::kCursorImageSize> saveCursor{};
  std::array<issue::ModuleCredit, 2> credits{};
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

// The stored tables, in directory order, with resource entry 0 = -archiveSize.
std::vector<DataTable> EncodeIssueTables(const IssueTables& tables, uint32_t archiveSize);
// The tables of the issue loaded last (issue::LoadIssueData), for rewriting an issue.
IssueTables LoadedIssueTables();

// The DOS executable (header, stub program, issue-data block holding `tables`
// as given) followed by the archive. The tables are written as they are, so
// the caller may also write broken ones.
std::vector<uint8_t> BuildIssueFile(std::span<const DataTable> tables, std::span<const uint8_t> archive);
// The complete issue file for the tables and the archive.
std::vector<uint8_t> BuildIssueFile(const IssueTables& tables, std::span<const uint8_t> archive);

// What the stub program prints when the issue file is run under DOS.
constexpr std::string_view kStubMessage = "This is an issue of GLIMMERPOST #58: it needs the gp58 reader.\r\n$";

}  // namespace gp58::tools
