/*
 * Helpers shared by the issue maker's parts: message text, checks on characters and bytes in
 * article markup, whole-file reading and writing, implode unpacking, file-name rules, and
 * fixed-width contents row text. Every failing helper reports through Fail, so callers see one
 * exception type, IssueSourceError. The row builders all end in Padded, so each row comes out
 * exactly kRowText bytes wide and filled with spaces. None of these functions keep state between
 * calls, so they may be called in any order.
 */
#include "tools/issue/source_common.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "archive/explode.h"
#include "format/dos_name.h"
#include "format/cp437.h"
#include "tools/codec/png_image.h"
#include "tools/issue/issue_source.h"

namespace gp58::tools::source {

[[noreturn]] void Fail(const std::string& message) { throw IssueSourceError(message); }

std::string At(std::string_view file, size_t line) { return std::string(file) + " line " + std::to_string(line); }

std::string HexByte(uint8_t byte) {
  char text[8];
  // The buffer of 8 easily holds two digits and the terminator: 0x0A gives "0A".
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string CodePointName(char32_t cp) {
  char text[16];
  // %04X pads to at least four digits, and a longer code point prints in full: 0x151 gives
  // "U+0151" and 0x1F600 gives "U+1F600".
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Callers must check for -1 before using the value as a digit.
  return -1;
}

// Characters counted from 1 up to byte `pos` of a UTF-8 line.
size_t ColumnOf(std::string_view line, size_t pos) {
  size_t column = 1;
  // Each byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character. In "aé b" (61
  // C3 A9 20 62), pos 3 counts 'a' and C3 but not A9, giving column 3. A pos past the end is held
  // to the line's length.
  for (size_t i = 0; i < pos && i < line.size(); ++i) column += (static_cast<uint8_t>(line[i]) & 0xC0) != 0x80;
  return column;
}

std::string Utf8Of(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

// Why a character that maps to a CP437 byte still may not stand in an
// article as that character; empty when it may.
std::string ArticleByteProblem(uint8_t byte) {
  // The empty default lets callers test the result with empty().
  switch (byte) {
    case kHighlightOn:
      return "is the byte 0xAB, which the reader takes as the start of a highlight";
    case kHighlightOff:
      return "is the byte 0xAC, which the reader takes as the end of a highlight";
    case kMarker:
      return "is the byte 0xFD, which the reader takes as an illustration marker";
    case kBufferEnd:
      return "is the byte 0xFF, which the reader takes as the end of the text";
    case kCr:
      return "is the byte 0x0D, which the reader takes as a line end";
    case kLf:
      return "is the byte 0x0A, part of a line end";
    case kTextEnd:
      return "is the byte 0x1A, which the reader takes as the end of the text";
    default:
      return {};
  }
}

// The letters the magazine used for the Hungarian double-acute ones.
std::string NotInCp437(char32_t cp) {
  std::string message = "'" + Utf8Of(cp) + "' (" + CodePointName(cp) + ") is not in code page 437";
  // Only the four double-acute code points get a substitute letter in the hint; any other
  // character gets the plain message.
  switch (cp) {
    case 0x0151:
      return message + "; write ô, as the magazine did";
    case 0x0171:
      return message + "; write û, as the magazine did";
    case 0x0150:
      return message + "; write Ö, as the magazine did";
    case 0x0170:
      return message + "; write Ü, as the magazine did";
    default:
      return message;
  }
}

bool NeedsByteEscape(uint8_t byte) {
  // kCr, kLf and kTextEnd are all below 0x20, so the first test already covers them; the reader's
  // other control bytes are named one by one.
  return byte < 0x20 || byte == 0x7F || byte == kHighlightOn || byte == kHighlightOff || byte == kMarker ||
         byte == kBufferEnd;
}

Bytes ReadBytes(const fs::path& path, const std::string& shownAs) {
  std::ifstream in(path, std::ios::binary);
  // This catches a file that cannot be opened; an empty file is not an error and gives empty
  // Bytes.
  if (!in) Fail(shownAs + ": cannot be read");
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reading stops at end of file, which sets eof and fail but not bad, so only a real read error
  // is reported here.
  if (in.bad()) Fail(shownAs + ": cannot be read");
  return bytes;
}

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream before the check, so a failure in the final write is also reported.
  out.close();
  if (!out) Fail("cannot write " + path.string());
}

void WriteText(const fs::path& path, std::string_view text) {
  // The characters are reinterpreted as bytes with no conversion, so the text's UTF-8 or CP437
  // bytes are written as they are.
  WriteBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void WritePng(const IndexedImage& image, const fs::path& path) {
  // The folders are made first, as WriteBytes does for other files.
  fs::create_directories(path.parent_path());
  WriteIndexedPng(image, path);
}

// Unpacks the implode stream at the start of `stream`.
Bytes Unpack(std::span<const uint8_t> stream, const std::string& what) {
  Bytes output;
  const uint16_t result = archive::ExplodeBytes(stream, output);
  // Any result other than kExplodeOk fails, and the message carries the explode code.
  if (result != archive::kExplodeOk) Fail(what + " is damaged (explode result " + std::to_string(result) + ")");
  return output;
}

// Why pack refuses a file row's name (format::CheckFileRowName), or nothing.
std::optional<std::string> FileNameProblem(std::string_view name) {
  const format::DosName checked = format::CheckFileRowName(name);
  if (checked.ok()) return std::nullopt;
  return checked.problem;
}

// A name an export may also give the member's file in the source folder:
// printable ASCII only, so the folder's paths stay plain on every system.
bool IsPortableFileName(std::string_view name) {
  // The name must pass pack's own rule and also contain only printable ASCII. Space is excluded by
  // `c > ' '`, and the uint8_t cast also catches high bytes when char is signed.
  return !FileNameProblem(name) &&
         std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && static_cast<uint8_t>(c) < 0x7F; });
}

std::string RightTrimmed(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  // Only spaces are cut: "ab  " gives "ab", and a text of all spaces or an empty text gives "".
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}
// The view does not copy the bytes, so it is valid only while `text` lives.
std::string_view View(const RowText& text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

RowText RowTextOf(const issue::ContentsRow& row) {
  RowText text;
  // Exactly kRowText bytes are copied, so no terminator is needed or added.
  std::copy_n(row.RowText.begin(), kRowText, text.begin());
  return text;
}

RowText Padded(std::string_view text) {
  RowText row;
  row.fill(' ');
  // A longer text is cut at kRowText; a shorter one keeps the spaces from fill.
  std::copy_n(text.begin(), std::min(text.size(), kRowText), row.begin());
  return row;
}

RowText Centred(std::string_view text) {
  // The spare columns are halved and rounded down before the text. For example, 5 spare columns
  // put 2 spaces before the text and 3 after it.
  return Padded(std::string((kRowText - text.size()) / 2, ' ') + std::string(text));
}

RowText LeftRight(std::string_view left, std::string_view right) {
  RowText row = Padded(left);
  // `right` is copied after `left` into the row's last columns, so where the two overlap,
  // `right`'s characters win.
  std::copy(right.begin(), right.end(), row.end() - static_cast<ptrdiff_t>(right.size()));
  return row;
}

}  // namespace gp58::tools::source
