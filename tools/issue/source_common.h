#pragma once
// What the parts of the issue maker share (the article markup, the manifest,
// pack, export and the demo asset writer): the reader's control bytes and
// screen geometry, message helpers, the source folder's file writing and the
// contents row text. Not for callers outside the issue maker.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "display/text.h"
#include "format/article_pages.h"
#include "format/issue_data.h"
#include "tools/codec/indexed_image.h"
#include "tools/issue/implode.h"

namespace gp58::tools::source {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kCr = format::kArticleCr;
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kTextEnd = format::kArticleTextEnd;
// The control bytes are the ones the text renderer interprets.
using display::kHighlightOff;
using display::kHighlightOn;
inline constexpr uint8_t kMarker = display::kIllustrationMarker;
inline constexpr uint8_t kBufferEnd = format::kArticleBufferEnd;

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kLinesPerPage = format::kArticleLinesPerPage;
inline constexpr int kFirstTextRow = 6;
// Article lines occupy text rows 6 to 25: pixel rows 96 to 415.
inline constexpr int kTextAreaBottom = 16 * (kFirstTextRow + kLinesPerPage);
inline constexpr size_t kRowText = issue::kRowTextLength;
inline constexpr size_t kFileNameField = 12;
// A manifest string holds a raw CP437 byte written \xHH as this plus the byte:
// beyond every Unicode code point, so it cannot be confused with a character.
inline constexpr char32_t kRawByte = 0x110000;

inline const ImplodeOptions kTextCoding{LiteralCoding::Ascii, 4096};
inline const ImplodeOptions kBinaryCoding{LiteralCoding::Plain, 4096};

// Throws IssueSourceError with the message.
[[noreturn]] void Fail(const std::string& message);

// "FILE line N", the start of a message about a line of a text file.
std::string At(std::string_view file, size_t line);
// Two upper-case hexadecimal digits.
std::string HexByte(uint8_t byte);
// "U+XXXX".
std::string CodePointName(char32_t cp);
// The value of a hexadecimal digit, or -1.
int HexDigit(char c);
// Characters counted from 1 up to byte `pos` of a UTF-8 line.
size_t ColumnOf(std::string_view line, size_t pos);
std::string Utf8Of(char32_t cp);
// Why a character that maps to a CP437 byte still may not stand in an
// article as that character; empty when it may.
std::string ArticleByteProblem(uint8_t byte);
// The message for a character outside code page 437, with a hint for the
// letters the magazine wrote differently.
std::string NotInCp437(char32_t cp);
// Whether the markup writes a byte as an escape rather than as a character.
bool NeedsByteEscape(uint8_t byte);

// ---- Files -----------------------------------------------------------------

// The whole file; `shownAs` names it in the message when it cannot be read.
Bytes ReadBytes(const fs::path& path, const std::string& shownAs);
// Writes the file, making the folders above it.
void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes);
void WriteText(const fs::path& path, std::string_view text);
void WritePng(const IndexedImage& image, const fs::path& path);
// Unpacks the implode stream at the start of `stream`.
Bytes Unpack(std::span<const uint8_t> stream, const std::string& what);

// Why pack refuses a file row's name (format::CheckFileRowName), or nothing.
std::optional<std::string> FileNameProblem(std::string_view name);
// A name an export may also give the member's file in the source folder:
// printable ASCII only, so the folder's paths stay plain on every system.
bool IsPortableFileName(std::string_view name);

// ---- Contents rows ------------------------------------------------------------

std::string RightTrimmed(std::string_view text);

using RowText = std::array<uint8_t, kRowText>;

std::string_view View(const RowText& text);
RowText RowTextOf(const issue::ContentsRow& row);
// The text padded with spaces to the row's width (cut when longer).
RowText Padded(std::string_view text);

// The row conventions of the contents pages.
inline const RowText kBlankRow = [] {
  RowText row;
  row.fill(' ');
  return row;
}();
inline const RowText kRuleRow = [] {
  RowText row;
  row.fill('-');
  return row;
}();

RowText Centred(std::string_view text);
// `left` at the start of the row and `right` at its end.
RowText LeftRight(std::string_view left, std::string_view right);

inline constexpr std::string_view kPictureTag = "[pic]";

}  // namespace gp58::tools::source
