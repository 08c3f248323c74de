/*
 * Holds the reader's process-wide copies of the issue's tables and fills them from a parsed issue.
 * LoadIssueData parses first and installs only when parsing produced data, so a bad file leaves
 * every table as it was. InstallIssueData replaces each table whole.
 */
#include "issue/issue_data.h"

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

void InstallIssueData(const IssueData& data) {
  ResourceOffsetTable = data.resources;
  IllustrationTable = data.illustrations;
  ContentsTable = data.contents;
  Font8x16 = data.font;
  ContentsPalette = data.palette;
  ButtonImages = data.buttons;
  ArrowCursorImage = data.arrowCursor;
  SaveCursorImage = data.saveCursor;
  ModuleCredits = data.credits;
  Archive = data.archive;
}

std::string LoadIssueData(std::span<const uint8_t> issueFile) {
  const IssueDataResult result = ParseIssueData(issueFile);
  // The parser's error text is passed back unchanged.
  if (!result.data) return result.error;
  InstallIssueData(*result.data);
  return {};
}

}  // namespace gp58::issue
