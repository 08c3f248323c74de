#pragma once
// The reader's process-wide copies of the issue's read-only data, under the
// names the program uses, and the step that puts a parsed issue there at
// entry. The data itself and its parsers are in format/issue_data.h.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/issue_data.h"

namespace gp58::issue {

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
extern ArchivePlacement Archive;

// Puts a parsed issue into the tables above.
void InstallIssueData(const IssueData& data);

// Parses a whole issue file held in memory (ParseIssueData) and installs it.
// Returns an empty string on success; otherwise the one-line description of
// what is wrong, and the tables above are unchanged.
std::string LoadIssueData(std::span<const uint8_t> issueFile);

}  // namespace gp58::issue
