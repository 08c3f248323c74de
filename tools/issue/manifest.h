#pragma once
// The manifest of an issue source folder (issue.txt): its lines read into the
// model pack builds from, and the quoting export and the demo asset writer use
// to write its strings and paths.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/issue_data.h"
#include "tools/issue/source_common.h"

namespace gp58::tools::source {

// A manifest string for CP437 bytes: quoted, with \", \\ and \xHH escapes,
// the inverse of how the manifest reads its strings.
std::string Quote(std::string_view bytes);

// A path for the manifest: bare when that reads back the same.
std::string QuotePath(std::string_view path);

// What the label rows' member offsets follow: the next article or picture
// row's member, or nothing (0).
enum class LabelOffsets { Next, Zero };

struct RowEntry {
  size_t line = 0;
  uint8_t kind = issue::kRowLabel;
  RowText text = kBlankRow;
  std::string path;  // of the member, for kinds 1 to 3
};

struct DataFile {
  size_t line = 0;
  std::string path;
};

struct ModuleEntry {
  DataFile file;
  std::string title, composer;  // CP437
};

struct Manifest {
  DataFile font, background, buttons, cursors, titleCard, cover;
  std::array<ModuleEntry, 2> modules;
  LabelOffsets labelOffsets = LabelOffsets::Next;
  size_t labelOffsetsLine = 0;
  std::string language{issue::kDefaultLanguage};  // a language tag
  size_t languageLine = 0;                        // 0: the manifest names none
  std::array<std::optional<RowEntry>, issue::kContentsRows> rows;
};

// The DOS file name in the first 12 characters of a file row.
std::string FileRowName(const RowText& text);

// Reads the manifest's text. Throws IssueSourceError naming the line (and
// column) and the problem.
Manifest ParseManifest(std::string_view text);

}  // namespace gp58::tools::source
