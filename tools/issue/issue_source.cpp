/*
 * Converts between a packed issue file and an editable source folder, in both directions.
 * PackIssueSource parses the folder's manifest into a Manifest and checks it. It loads the data
 * files and checks and converts every member, then lays out the archive with ArchiveBuilder and
 * builds the tables. Finally it reads the built file back and unpacks every member to compare it
 * with what went in. ExportIssueSource runs an Exporter into a staging folder, re-packs that
 * folder to report whether the same file comes back, and then renames it into place.
 * ConvertArticle, FormatArticle and LayOutArticle handle the article text format between the two
 * directions. The Exporter's maps cache each written member by offset, so a member shared by
 * several rows becomes one file, and PathPool keeps every file name distinct.
 */
#include "tools/issue/issue_source.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "archive/explode.h"
#include "display/text.h"
#include "format/dos_memory.h"
#include "format/dos_name.h"
#include "format/issue_data.h"
#include "format/original_layout.h"
#include "platform/cp437.h"
#include "platform/temp_files.h"
#include "tools/demo/demo_art.h"
#include "tools/demo/demo_music.h"
#include "tools/codec/font_source.h"
#include "tools/codec/illustration_image.h"
#include "tools/issue/implode.h"
#include "tools/issue/issue_writer.h"
#include "tools/codec/pbm.h"
#include "tools/codec/pcx.h"
#include "tools/codec/png_image.h"
#include "tools/codec/s3m.h"

namespace gp58::tools {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// CR LF ends each article line, and 0x1A is appended after the last line unless the text ends with
// [end].
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kTextEnd = 0x1A;
// The control bytes are the ones the text renderer interprets.
using display::kHighlightOff;
using display::kHighlightOn;
constexpr uint8_t kMarker = display::kIllustrationMarker;
// LayOutArticle appends this byte after the member, and its scans stop there.
constexpr uint8_t kBufferEnd = 0xFF;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// A contents page holds two columns of 20 rows each (kRowsPerPage in all), and an article page
// shows 20 text lines.
constexpr int kLinesPerPage = 20;
constexpr int kFirstTextRow = 6;
// Article lines occupy text rows 6 to 25: pixel rows 96 to 415.
constexpr int kTextAreaBottom = 16 * (kFirstTextRow + kLinesPerPage);
constexpr size_t kRowText = issue::kRowTextLength;
// A file row's first 12 characters hold its DOS file name; the shown text follows them.
constexpr size_t kFileNameField = 12;
// buttons.png has two columns, pressed then released, and six button rows, as the pack and export
// loops index them.
constexpr int kButtonsWidth = 2 * issue::kButtonImageWidth;
constexpr int kButtonsHeight = 6 * issue::kButtonImageHeight;
// cursors.png holds the arrow cursor in its left 16 x 16 pixels and the save cursor in its right
// 16 x 16.
constexpr int kCursorsWidth = 32;
constexpr int kCursorsHeight = 16;
// A manifest string holds a raw CP437 byte written \xHH as this plus the byte:
// beyond every Unicode code point, so it cannot be confused with a character.
constexpr char32_t kRawByte = 0x110000;

// Article texts are imploded with the ASCII literal code table; every other member uses plain
// 8-bit literals. Both use the 4096-byte dictionary.
const ImplodeOptions kTextCoding{LiteralCoding::Ascii, 4096};
const ImplodeOptions kBinaryCoding{LiteralCoding::Plain, 4096};

// Every refusal is thrown as IssueSourceError; ExportIssueSource catches this type alone when it
// turns a failed re-pack into a warning.
[[noreturn]] void Fail(const std::string& message) { throw IssueSourceError(message); }

// The "FILE line N" prefix of messages; the line number is 1-based.
std::string At(std::string_view file, size_t line) { return std::string(file) + " line " + std::to_string(line); }

// Two upper-case hex digits, as used by the [#XX] and \xHH escapes; for example 0x1A gives "1A".
std::string HexByte(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// Gives at least four hex digits, so 0x7F gives "U+007F".
std::string CodePointName(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

// Returns -1 for anything that is not a hex digit; callers test both digits before they combine
// them as high * 16 + low.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters counted from 1 up to byte `pos` of a UTF-8 line.
size_t ColumnOf(std::string_view line, size_t pos) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For "éa" (C3 A9 61) with
  // pos 2 only C3 counts, so the result is column 2.
  size_t column = 1;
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
  // Cp437Of uses only the first three cases for manifest strings, because Tokenize already refuses
  // code points below 0x20.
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
  // Only these four code points get a hint about a substitute letter; every other character gets
  // the plain message.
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

bool ValidIllustrationName(std::string_view name) {
  // The name becomes the path illustrations/NAME.png. The character set, the 64-character cap and
  // the refused leading dot keep it a single plain file name, and they also rule out "." and "..".
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// Cells the reader draws for a line's bytes: highlight bytes and markers
// with their letters take none.
size_t DrawnCells(std::span<const uint8_t> line) {
  // A marker takes the byte after it as its letter, even when that is the line's last byte. For
  // example 'a', 0xFD, 'A', 'b' gives 2 cells.
  size_t cells = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == kHighlightOn || line[i] == kHighlightOff) continue;
    if (line[i] == kMarker) {
      ++i;
      continue;
    }
    ++cells;
  }
  return cells;
}

// These bytes are written as escapes by FormatArticle and by Quote, so that reading them back
// cannot take them for markup, line ends or the end of the text.
bool NeedsByteEscape(uint8_t byte) {
  return byte < 0x20 || byte == 0x7F || byte == kHighlightOn || byte == kHighlightOff || byte == kMarker ||
         byte == kBufferEnd;
}

}  // namespace

// ---------------------------------------------------------------------------
// Articles

ConvertedArticle ConvertArticle(std::string_view utf8, std::string_view name) {
  ConvertedArticle out;
  // A leading UTF-8 byte-order mark is dropped so that it does not become text.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  std::vector<std::string_view> lines;
  // Splits on LF only; each line's CR is dropped below. A final LF adds no empty line, because the
  // loop stops when start reaches the end. An empty input gives no lines, so its bytes are just
  // 0x1A.
  for (size_t start = 0; start < utf8.size();) {
    const size_t newline = utf8.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back(utf8.substr(start));
      break;
    }
    lines.push_back(utf8.substr(start, newline - start));
    start = newline + 1;
  }

  // Maps each illustration name to its index; names get letters A, B, … in the order they are
  // first used.
  std::map<std::string, size_t, std::less<>> letters;
  // Holds the line number of [end], 0 until one is seen. Any line after it, even an empty one, is
  // refused.
  size_t endLine = 0;
  Bytes& bytes = out.bytes;
  for (size_t index = 0; index < lines.size(); ++index) {
    std::string_view line = lines[index];
    if (line.ends_with('\r')) line.remove_suffix(1);
    const size_t lineNumber = index + 1;
    if (endLine != 0) {
      Fail(At(name, lineNumber) + ": text after [end] (line " + std::to_string(endLine) + ")");
    }
    const auto fail = [&](size_t pos, const std::string& message) {
      Fail(At(name, lineNumber) + ", column " + std::to_string(ColumnOf(line, pos)) + ": " + message);
    };
    // lineStarts lets LineOf map a byte offset back to its 1-based source line for later messages.
    out.lineStarts.push_back(bytes.size());
    const size_t lineStart = bytes.size();
    std::optional<size_t> open;  // where the highlight began
    size_t pos = 0;
    while (pos < line.size()) {
      const char c = line[pos];
      const std::string_view rest = line.substr(pos);
      if (c == '{') {
        // A doubled brace is a literal brace; a single one is highlight markup.
        if (rest.starts_with("{{")) {
          bytes.push_back('{');
          pos += 2;
          continue;
        }
        // Highlights do not nest, and each one must close on its own line (checked after the
        // loop).
        if (open)
          fail(pos, "a highlight begins inside the highlight begun at column " + std::to_string(ColumnOf(line, *open)) +
                        " (write {{ for a brace)");
        open = pos;
        bytes.push_back(kHighlightOn);
        ++pos;
      } else if (c == '}') {
        if (rest.starts_with("}}")) {
          bytes.push_back('}');
          pos += 2;
          continue;
        }
        if (!open) fail(pos, "} closes no highlight (write }} for a brace)");
        open.reset();
        bytes.push_back(kHighlightOff);
        ++pos;
      } else if (rest.starts_with("[ill:")) {
        // The name is the text between the five characters "[ill:" and the first ']' after them.
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) fail(pos, "the illustration marker is not closed with ]");
        const std::string_view picture = rest.substr(5, close - 5);
        if (!ValidIllustrationName(picture)) {
          fail(pos, "'" + std::string(picture) +
                        "' is not an illustration name (letters, digits, '_', '-' and '.', not starting with '.')");
        }
        auto found = letters.find(picture);
        if (found == letters.end()) {
          // A repeated name reuses its letter. Only a new name beyond kArticleMaxIllustrations
          // distinct ones fails.
          if (out.illustrations.size() == kArticleMaxIllustrations) {
            fail(pos, "more than 26 different illustrations in one article");
          }
          found = letters.emplace(std::string(picture), out.illustrations.size()).first;
          out.illustrations.emplace_back(picture);
        }
        // Stores the marker byte followed by the letter, then skips past the closing ']'.
        bytes.push_back(kMarker);
        bytes.push_back(static_cast<uint8_t>('A' + found->second));
        pos += close + 1;
      } else if (rest.starts_with("[#")) {
        // Both digits are read only when at least 5 characters remain, so rest[4] is tested only
        // after the digits pass. "[#41]" gives 0x41. Any byte value is accepted here, special ones
        // included.
        const int high = rest.size() >= 5 ? HexDigit(rest[2]) : -1;
        const int low = rest.size() >= 5 ? HexDigit(rest[3]) : -1;
        if (high < 0 || low < 0 || rest[4] != ']') fail(pos, "a byte is written [#XX], with two hexadecimal digits");
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        pos += 5;
      } else if (rest.starts_with("[end]")) {
        // [end] must close its line. It suppresses that line's CR LF and the final 0x1A, so the
        // text ends exactly there.
        if (rest.size() != 5) fail(pos + 5, "[end] ends the text, so it must end its line");
        endLine = lineNumber;
        pos += 5;
      } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
        fail(pos, "the control character " + CodePointName(static_cast<uint8_t>(c)) + (c == '\t' ? " (a tab)" : "") +
                      " would show as a symbol; write [#" + HexByte(static_cast<uint8_t>(c)) +
                      "] if that byte is meant");
      } else {
        size_t length = 1;
        // DecodeUtf8 reports in length how many bytes the character took, which advances pos.
        const std::optional<char32_t> cp = DecodeUtf8(line, pos, length);
        if (!cp) fail(pos, "not valid UTF-8");
        const std::optional<uint8_t> byte = cp437::FromUnicode(*cp);
        if (!byte) fail(pos, NotInCp437(*cp));
        if (const std::string problem = ArticleByteProblem(*byte); !problem.empty()) {
          fail(pos, "'" + Utf8Of(*cp) + "' (" + CodePointName(*cp) + ") " + problem + "; write [#" + HexByte(*byte) +
                        "] if that byte is meant");
        }
        bytes.push_back(*byte);
        pos += length;
      }
    }
    // The error column points at the highlight's opening brace.
    if (open) fail(*open, "the highlight is not closed on its line");
    // Counts only the bytes this line added (from lineStart). An overlong line is a warning, not a
    // refusal.
    const size_t cells = DrawnCells(std::span<const uint8_t>(bytes).subspan(lineStart));
    if (cells > kArticleLineWidth) {
      out.warnings.push_back(At(name, lineNumber) + ": " + std::to_string(cells) +
                             " characters; the reader shows the last " + std::to_string(cells - kArticleLineWidth) +
                             " over the start of the next row");
    }
    // The [end] line gets no line end; every other line gets CR LF.
    if (endLine == 0) {
      bytes.push_back(kCr);
      bytes.push_back(kLf);
    }
  }
  if (endLine == 0) bytes.push_back(kTextEnd);
  return out;
}

std::string FormatArticle(std::span<const uint8_t> member, size_t letterCount,
                          const std::function<std::string(size_t)>& nameFor) {
  const size_t n = member.size();
  // The usual ending is 0x1A either alone or right after CR LF. "a\r\n\x1A" is standard. "a\x1A"
  // is not: its 0x1A stays in the body and comes out as "a[#1A][end]", which ConvertArticle turns
  // back into the same two bytes.
  const bool standardEnd =
      n >= 1 && member[n - 1] == kTextEnd && (n == 1 || (n >= 3 && member[n - 3] == kCr && member[n - 2] == kLf));
  // Only the standard 0x1A is dropped; in other endings it stays and is escaped.
  const std::span<const uint8_t> body = standardEnd ? member.first(n - 1) : member;

  std::vector<std::span<const uint8_t>> pieces;
  size_t start = 0;
  // Splits on CR LF pairs only; a lone CR or LF stays in its piece and is escaped below.
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i] == kCr && body[i + 1] == kLf) {
      pieces.push_back(body.subspan(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  // A text in the usual form ends with its last line end, so nothing is left.
  if (!standardEnd) pieces.push_back(body.subspan(start));

  // No more letters than an article can have; a marker whose letter is past this count stays as
  // escaped bytes.
  letterCount = std::min(letterCount, kArticleMaxIllustrations);
  std::vector<std::string> names;
  std::string out;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const std::span<const uint8_t> line = pieces[p];
    // last records whether the previous output was a markup brace. A literal brace right after it
    // would merge into "{{" or "}}", so in that case it is written [#7B] or [#7D] instead.
    enum class Last { Other, Open, Close } last = Last::Other;
    bool open = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const uint8_t b = line[i];
      // Letters must appear in order of first use (index at most names.size()), as ConvertArticle
      // assigns them. nameFor is called once per letter, in order 0, 1, 2…. A letter that skips
      // ahead falls through and is written as escaped bytes.
      if (b == kMarker && i + 1 < line.size()) {
        const uint8_t letter = line[i + 1];
        const size_t index = static_cast<size_t>(letter - 'A');
        if (letter >= 'A' && index < letterCount && index <= names.size()) {
          if (index == names.size()) names.push_back(nameFor(index));
          out += "[ill:" + names[index] + "]";
          ++i;
          last = Last::Other;
          continue;
        }
      }
      // An ON byte that is not followed on its line by an OFF falls through to NeedsByteEscape and
      // is written [#AB].
      if (b == kHighlightOn && !open) {
        // A highlight is markup only when it closes on its line before the next one begins.
        const auto next = std::find_if(line.begin() + static_cast<ptrdiff_t>(i) + 1, line.end(),
                                       [](uint8_t c) { return c == kHighlightOn || c == kHighlightOff; });
        if (next != line.end() && *next == kHighlightOff) {
          out += '{';
          open = true;
          last = Last::Open;
          continue;
        }
      }
      // An OFF byte with no markup highlight open is likewise escaped.
      if (b == kHighlightOff && open) {
        out += '}';
        open = false;
        last = Last::Close;
        continue;
      }
      // Brace pairs read back as one brace, which keeps literal braces apart from markup.
      if (b == '{') {
        out += last == Last::Open ? "[#7B]" : "{{";
      } else if (b == '}') {
        out += last == Last::Close ? "[#7D]" : "}}";
      } else if (b == '[') {
        // A '[' that ConvertArticle would read as the start of "[#", "[ill:" or "[end]" is escaped
        // as [#5B]; any other '[' stays as it is.
        const std::string_view rest(reinterpret_cast<const char*>(line.data()) + i + 1, line.size() - i - 1);
        const bool looksLikeMarkup = rest.starts_with("#") || rest.starts_with("ill:") || rest.starts_with("end]");
        out += looksLikeMarkup ? "[#5B]" : "[";
      } else if (NeedsByteEscape(b)) {
        out += "[#" + HexByte(b) + "]";
      } else {
        AppendUtf8(out, cp437::ToUnicode(b, cp437::Controls::Glyphs));
      }
      last = Last::Other;
    }
    // A text without the standard ending gets [end] on its last line, so that it converts back
    // with neither a line end nor 0x1A added.
    if (!standardEnd && p + 1 == pieces.size()) out += "[end]";
    out += '\n';
  }
  return out;
}

ArticleLayout LayOutArticle(std::span<const uint8_t> member) {
  // The reader's buffer: the member and the terminator the unpacking adds.
  Bytes buffer(member.begin(), member.end());
  buffer.push_back(kBufferEnd);
  std::vector<size_t> pageStarts = {0};
  int crs = 0;
  // The search for page starts looks at no more than the first 65,535 bytes of the buffer.
  const size_t scanned = std::min<size_t>(buffer.size(), 65'535);
  for (size_t i = 0; i < scanned && buffer[i] != kBufferEnd; ++i) {
    // Every 20th CR starts a new page two bytes later, past the LF. An article of exactly 40 lines
    // therefore gets a third page that starts at its 0x1A.
    if (buffer[i] == kCr && ++crs == kLinesPerPage) {
      pageStarts.push_back(i + 2);
      crs = 0;
    }
  }
  ArticleLayout layout;
  layout.pages = static_cast<int>(pageStarts.size());
  for (size_t page = 0; page < pageStarts.size(); ++page) {
    size_t pos = pageStarts[page];
    for (int row = 0; row < kLinesPerPage && pos < buffer.size(); ++row) {
      uint8_t lineByteCount = 0;  // 8 bits in the reader: it wraps after 255
      size_t end = pos;
      uint8_t terminator = kBufferEnd;
      for (; end < buffer.size(); ++end) {
        // The count includes the terminator and wraps like the reader's 8-bit counter: a 300-byte
        // line ending in CR counts 301, which wraps to 45.
        ++lineByteCount;
        const uint8_t b = buffer[end];
        if (b == kCr || b == 0x00 || b == kBufferEnd || b == kTextEnd) {
          terminator = b;
          break;
        }
      }
      // A row ended by 0xFF or 0x1A is not laid out, and the page stops there.
      if (terminator != kCr && terminator != 0x00) break;
      for (size_t i = pos; i < end; ++i) {
        if (buffer[i] != kMarker) continue;
        // A marker just before the terminator would take the terminator as its letter; it is
        // recorded, and the rest of the line is not scanned.
        if (i + 1 == end) {
          layout.markerWithoutLetter.push_back(i);
          break;
        }
        // x comes from the whole line's byte count, not from the marker's position. A 10-byte line
        // ending in CR counts 11, which gives x = 8 * 13 = 104; row 0 gives y = 16 * 6 = 96.
        layout.uses.push_back(
            {i, buffer[i + 1], static_cast<int>(page), row, 8 * (lineByteCount + 2), 16 * (kFirstTextRow + row)});
        ++i;
      }
      // Skips the terminator and the byte after it (the LF of CR LF).
      pos = end + 2;
    }
  }
  return layout;
}

namespace {

// ---------------------------------------------------------------------------
// Files

Bytes ReadBytes(const fs::path& path, const std::string& shownAs) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(shownAs + ": cannot be read");
  // Reads the whole file; a stream that fails partway through is refused by the bad() test.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Fail(shownAs + ": cannot be read");
  return bytes;
}

void WriteBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close(), so a failure while flushing also counts as a failed write.
  if (!out) Fail("cannot write " + path.string());
}

void WriteText(const fs::path& path, std::string_view text) {
  WriteBytes(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void WritePng(const IndexedImage& image, const fs::path& path) {
  // The parent folders are created first, as WriteBytes does.
  fs::create_directories(path.parent_path());
  WriteIndexedPng(image, path);
}

// Unpacks the implode stream at the start of `stream`.
Bytes Unpack(std::span<const uint8_t> stream, const std::string& what) {
  Bytes output;
  const uint16_t result = archive::ExplodeBytes(stream, output);
  // Any result other than kExplodeOk refuses the member and shows the numeric result.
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
  // Also refuses spaces and every byte of 0x7F or above, so CP437 letters send the member to a
  // generic name.
  return !FileNameProblem(name) &&
         std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && static_cast<uint8_t>(c) < 0x7F; });
}

std::string RightTrimmed(std::string_view text) {
  // A row of only spaces gives "".
  const size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

using RowText = std::array<uint8_t, kRowText>;

std::string_view View(const RowText& text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

RowText RowTextOf(const issue::ContentsRow& row) {
  RowText text;
  std::copy_n(row.RowText.begin(), kRowText, text.begin());
  return text;
}

RowText Padded(std::string_view text) {
  RowText row;
  row.fill(' ');
  // Text longer than kRowText is cut off; shorter text is padded with spaces.
  std::copy_n(text.begin(), std::min(text.size(), kRowText), row.begin());
  return row;
}

// The row conventions of the contents pages.
const RowText kBlankRow = Padded("");
const RowText kRuleRow = [] {
  RowText row;
  row.fill('-');
  return row;
}();

RowText Centred(std::string_view text) {
  // Any odd space left over goes to the right. Callers first limit the text to kRowText.
  return Padded(std::string((kRowText - text.size()) / 2, ' ') + std::string(text));
}

RowText LeftRight(std::string_view left, std::string_view right) {
  RowText row = Padded(left);
  // The right text overwrites the row's last characters; callers check beforehand that left and
  // right fit together.
  std::copy(right.begin(), right.end(), row.end() - static_cast<ptrdiff_t>(right.size()));
  return row;
}

constexpr std::string_view kPictureTag = "[pic]";

// ---------------------------------------------------------------------------
// The manifest

struct Token {
  std::u32string chars;
  bool quoted = false;
};

// Splits a manifest line at spaces and tabs into bare words and quoted strings. In strings, \xHH
// becomes kRawByte plus the byte, so the raw byte can be told apart from a character with the same
// code later on.
std::vector<Token> Tokenize(std::string_view line, size_t number) {
  const auto fail = [&](size_t pos, const std::string& message) {
    Fail(At(kManifestName, number) + ", column " + std::to_string(ColumnOf(line, pos)) + ": " + message);
  };
  std::vector<Token> tokens;
  size_t pos = 0;
  const auto decode = [&](Token& token) {
    size_t length = 1;
    const std::optional<char32_t> cp = DecodeUtf8(line, pos, length);
    if (!cp) fail(pos, "not valid UTF-8");
    // Control characters are refused in bare words too, not only in strings.
    if (*cp < 0x20 || *cp == 0x7F)
      fail(pos, "the control character " + CodePointName(*cp) + " in a string; write \\x" +
                    HexByte(static_cast<uint8_t>(*cp)) + " for that byte");
    token.chars.push_back(*cp);
    pos += length;
  };
  while (pos < line.size()) {
    if (line[pos] == ' ' || line[pos] == '\t') {
      ++pos;
      continue;
    }
    Token token;
    if (line[pos] != '"') {
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') decode(token);
      tokens.push_back(std::move(token));
      continue;
    }
    token.quoted = true;
    const size_t opening = pos++;
    for (;;) {
      if (pos >= line.size()) fail(opening, "the string is not closed with \"");
      if (line[pos] == '"') {
        ++pos;
        break;
      }
      if (line[pos] != '\\') {
        decode(token);
        continue;
      }
      if (pos + 1 < line.size() && (line[pos + 1] == '"' || line[pos + 1] == '\\')) {
        token.chars.push_back(static_cast<char32_t>(line[pos + 1]));
        pos += 2;
      } else if (pos + 3 < line.size() && line[pos + 1] == 'x' && HexDigit(line[pos + 2]) >= 0 &&
                 HexDigit(line[pos + 3]) >= 0) {
        // For example \x1A is stored as kRawByte + 0x1A, which Cp437Of turns back into the byte
        // 0x1A.
        token.chars.push_back(kRawByte + static_cast<char32_t>(HexDigit(line[pos + 2]) * 16 + HexDigit(line[pos + 3])));
        pos += 4;
      } else {
        fail(pos, "unknown escape in a string (\\\", \\\\ and \\xHH are known)");
      }
    }
    // `"a"b` is refused, so a string and a word never run together.
    if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') fail(pos, "a space must follow the closing \"");
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string Utf8Of(const Token& token, size_t line) {
  std::string out;
  for (char32_t c : token.chars) {
    // Paths and keywords are UTF-8 text, so a raw byte escape has no meaning there.
    if (c >= kRawByte) Fail(At(kManifestName, line) + ": a \\x byte cannot stand in a file path or keyword");
    AppendUtf8(out, c);
  }
  return out;
}

// A manifest string as CP437 bytes. \xHH bytes are taken as they are; of the
// characters, those that map to the reader's control bytes are refused.
std::string Cp437Of(const Token& token, size_t line, std::string_view what) {
  std::string out;
  for (char32_t c : token.chars) {
    // Raw bytes pass through unchecked; this is how the special bytes are written on purpose.
    if (c >= kRawByte) {
      out.push_back(static_cast<char>(c - kRawByte));
      continue;
    }
    const std::optional<uint8_t> byte = cp437::FromUnicode(c);
    if (!byte) Fail(At(kManifestName, line) + ": " + std::string(what) + ": " + NotInCp437(c));
    // Characters that map to the highlight or marker bytes are refused, to keep them apart from
    // the escape form.
    if (*byte == kHighlightOn || *byte == kHighlightOff || *byte == kMarker) {
      Fail(At(kManifestName, line) + ": " + std::string(what) + ": '" + Utf8Of(c) + "' (" + CodePointName(c) + ") " +
           ArticleByteProblem(*byte) + "; write \\x" + HexByte(*byte) + " if that byte is meant");
    }
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

// A manifest string for CP437 bytes, the inverse of Cp437Of.
std::string Quote(std::string_view bytes) {
  // Writes what Cp437Of reads back as the same bytes: the bytes `a"` become `"a\""`, and 0xFD
  // becomes \xFD.
  std::string out = "\"";
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (NeedsByteEscape(b)) {
      out += "\\x" + HexByte(b);
    } else {
      AppendUtf8(out, cp437::ToUnicode(b, cp437::Controls::Glyphs));
    }
  }
  return out + "\"";
}

// A path for the manifest: bare when that reads back the same.
std::string QuotePath(std::string_view path) {
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '/' || c == '_' || c == '-';
  });
  if (plain) return std::string(path);
  // Only '"' and '\' are escaped; other characters stay as UTF-8, which Utf8Of reads back, and no
  // \x escape is ever produced here.
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Next gives a label row the offset of the next article or picture row below it (the cover's after
// the last one); Zero gives it 0.
enum class LabelOffsets { Next, Zero };

// A default RowEntry is a blank label row; empty slots are packed from it through value_or.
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

// Rows are indexed page * kRowsPerPage + slot; slots no line fills stay empty and pack as blank
// labels.
struct Manifest {
  DataFile font, background, buttons, cursors, titleCard, cover;
  std::array<ModuleEntry, 2> modules;
  LabelOffsets labelOffsets = LabelOffsets::Next;
  size_t labelOffsetsLine = 0;
  std::array<std::optional<RowEntry>, issue::kContentsRows> rows;
};

// The name field trimmed of its padding.
std::string FileRowName(const RowText& text) { return RightTrimmed(View(text).substr(0, kFileNameField)); }

Manifest ParseManifest(std::string_view text) {
  Manifest manifest;
  int page = 0;     // 1-based; 0 before the first page line
  size_t slot = 0;  // next row of the page
  bool column = false;

  size_t number = 0;
  // The loop runs while start <= size, so a last line without LF is read. A text ending in LF
  // yields one more, empty line, which is skipped as blank.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    if (number == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    const size_t first = raw.find_first_not_of(" \t");
    // A comment needs '#' as the first non-blank character; a line made only of spaces and tabs is
    // skipped, so tokens[0] exists below.
    if (first == std::string_view::npos || raw[first] == '#') continue;
    const std::vector<Token> tokens = Tokenize(raw, number);
    if (tokens[0].quoted) Fail(At(kManifestName, number) + ": a line begins with a keyword, not a string");
    const std::string keyword = Utf8Of(tokens[0], number);
    const std::string where = At(kManifestName, number);
    const auto expect = [&](size_t minimum, size_t maximum, std::string_view form) {
      // Counts the arguments after the keyword.
      if (tokens.size() - 1 < minimum || tokens.size() - 1 > maximum) {
        Fail(where + ": " + keyword + " is written: " + std::string(form));
      }
    };
    const auto bare = [&](size_t i) {
      if (tokens[i].quoted) Fail(where + ": " + keyword + ": expected a word, not a string");
      return Utf8Of(tokens[i], number);
    };
    const auto quoted = [&](size_t i, std::string_view what) {
      if (!tokens[i].quoted) Fail(where + ": " + std::string(what) + " must be a quoted string");
      return Cp437Of(tokens[i], number, what);
    };
    // Compares byte counts of CP437 strings, which are character counts on screen.
    const auto limit = [&](const std::string& value, size_t most, std::string_view what) {
      if (value.size() > most) {
        Fail(where + ": " + std::string(what) + " is " + std::to_string(value.size()) + " characters, more than " +
             std::to_string(most));
      }
    };
    const auto dataFile = [&](DataFile& file) {
      expect(1, 1, keyword + " PATH");
      // Data files may appear in any order, each once, but all before the first page line.
      if (page != 0) Fail(where + ": " + keyword + " belongs before the first page line");
      if (file.line != 0) {
        Fail(where + ": a second " + keyword + " line (the first is line " + std::to_string(file.line) + ")");
      }
      // A path may be a bare word or a quoted string; Utf8Of reads both and refuses \x bytes.
      file = {number, Utf8Of(tokens[1], number)};
    };

    if (keyword == "font") {
      dataFile(manifest.font);
    } else if (keyword == "background") {
      dataFile(manifest.background);
    } else if (keyword == "buttons") {
      dataFile(manifest.buttons);
    } else if (keyword == "cursors") {
      dataFile(manifest.cursors);
    } else if (keyword == "title-card") {
      dataFile(manifest.titleCard);
    } else if (keyword == "cover") {
      dataFile(manifest.cover);
    } else if (keyword == "module") {
      expect(4, 4, "module 1|2 PATH \"Title\" \"Composer credit\"");
      if (page != 0) Fail(where + ": module belongs before the first page line");
      const std::string which = bare(1);
      // Only the bare words 1 and 2 are accepted; "01" is refused.
      if (which != "1" && which != "2") Fail(where + ": the module number is 1 or 2, not " + which);
      ModuleEntry& module = manifest.modules[which == "1" ? 0 : 1];
      if (module.file.line != 0) {
        Fail(where + ": a second module " + which + " line (the first is line " + std::to_string(module.file.line) +
             ")");
      }
      module.file = {number, Utf8Of(tokens[2], number)};
      module.title = quoted(3, "the module title");
      module.composer = quoted(4, "the composer credit");
      limit(module.title, issue::kModuleTitleLength, "the module title");
      limit(module.composer, issue::kModuleComposerLength, "the composer credit");
      for (const std::string* field : {&module.title, &module.composer}) {
        for (char c : *field) {
          const uint8_t b = static_cast<uint8_t>(c);
          // Also refuses 0, which only a \x00 escape can produce, since Cp437Of allows it through
          // the raw path.
          if (b == 0 || b == kHighlightOn || b == kHighlightOff || b == kMarker) {
            Fail(where + ": the music menu cannot show the byte 0x" + HexByte(b) + " in a module credit");
          }
        }
      }
    } else if (keyword == "label-offsets") {
      expect(1, 1, "label-offsets next|zero");
      if (page != 0) Fail(where + ": label-offsets belongs before the first page line");
      if (manifest.labelOffsetsLine != 0) Fail(where + ": a second label-offsets line");
      const std::string rule = bare(1);
      if (rule != "next" && rule != "zero") Fail(where + ": label-offsets is next or zero, not " + rule);
      manifest.labelOffsets = rule == "zero" ? LabelOffsets::Zero : LabelOffsets::Next;
      manifest.labelOffsetsLine = number;
    } else if (keyword == "page") {
      expect(1, 1, "page N");
      const std::string value = bare(1);
      // Pages must be numbered 1, 2, 3… in order.
      if (value != std::to_string(page + 1)) {
        Fail(where + ": expected page " + std::to_string(page + 1) + " (pages 1 to 8 come in order), not " + value);
      }
      // Reached for "page 9": that value passes the order test, and the count test then refuses
      // it.
      if (page == issue::kContentsPages) Fail(where + ": an issue has 8 contents pages");
      ++page;
      slot = 0;
      column = false;
    } else {
      // Every keyword not handled above is a row line, and row lines need a current page.
      if (page == 0) Fail(where + ": '" + keyword + "' is not a data file line, and rows need a page line first");
      std::vector<RowEntry> rows;
      const auto row = [&](uint8_t kind, const RowText& rowText, std::string path = {}) {
        rows.push_back({number, kind, rowText, std::move(path)});
      };
      if (keyword == "blank") {
        expect(0, 0, "blank");
        row(issue::kRowLabel, kBlankRow);
      } else if (keyword == "rule") {
        expect(0, 0, "rule");
        row(issue::kRowLabel, kRuleRow);
      } else if (keyword == "column") {
        expect(0, 0, "column");
        if (column) Fail(where + ": a second column line on page " + std::to_string(page));
        // The left column may hold at most 20 rows. When it holds exactly 20, column changes
        // nothing, because slot is already 20.
        if (slot > static_cast<size_t>(kLinesPerPage)) {
          Fail(where + ": the left column of page " + std::to_string(page) + " already holds " + std::to_string(slot) +
               " rows, more than 20");
        }
        column = true;
        // The next row goes into the right column's first slot, 20.
        slot = kLinesPerPage;
      } else if (keyword == "label") {
        expect(1, 1, "label \"TEXT\"");
        const std::string label = quoted(1, "the label");
        limit(label, kRowText, "the label");
        row(issue::kRowLabel, Padded(label));
      } else if (keyword == "heading") {
        expect(1, 1, "heading \"TEXT\"");
        const std::string heading = quoted(1, "the heading");
        limit(heading, kRowText, "the heading");
        // A heading is three rows, rule, centred text, rule, which Exporter::Manifest recognises
        // again.
        row(issue::kRowLabel, kRuleRow);
        row(issue::kRowLabel, Centred(heading));
        row(issue::kRowLabel, kRuleRow);
      } else if (keyword == "article") {
        expect(3, 3, "article \"Title\" \"nick\" PATH");
        const std::string title = quoted(1, "the title");
        // An article row is the title on the left and "/nick" on the right; the limit counts the
        // slash.
        const std::string nick = "/" + quoted(2, "the nick");
        limit(title + nick, kRowText, "the row \"" + Cp437ToUtf8(title + nick) + "\"");
        row(issue::kRowArticle, LeftRight(title, nick), Utf8Of(tokens[3], number));
      } else if (keyword == "picture") {
        expect(2, 2, "picture \"Title\" PATH");
        const std::string title = quoted(1, "the title");
        limit(title + std::string(kPictureTag), kRowText, "the row \"" + Cp437ToUtf8(title) + "[pic]\"");
        row(issue::kRowPicture, LeftRight(title, kPictureTag), Utf8Of(tokens[2], number));
      } else if (keyword == "file") {
        expect(2, 3, "file \"NAME.EXT\" PATH [\"Shown text\"]");
        const std::string name = quoted(1, "the file name");
        if (const std::optional<std::string> problem = FileNameProblem(name)) {
          Fail(where + ": \"" + Cp437ToUtf8(name, cp437::Controls::Glyphs) +
               "\" is not a plain DOS file name the reader may write: " + *problem);
        }
        // The shown text fills the row after the 12-character name field.
        const std::string shown = tokens.size() == 4 ? quoted(3, "the shown text") : std::string();
        limit(shown, kRowText - kFileNameField, "the shown text");
        std::string rowText = name;
        // Pads the name to the 12-character field so that the shown text starts at column 13.
        rowText.resize(kFileNameField, ' ');
        row(issue::kRowFile, Padded(rowText + shown), Utf8Of(tokens[2], number));
      } else if (keyword == "row") {
        expect(2, 3, "row KIND \"TEXT\" [PATH]");
        const std::string kindName = bare(1);
        int kind = -1;
        if (kindName == "label") kind = issue::kRowLabel;
        if (kindName == "article") kind = issue::kRowArticle;
        if (kindName == "picture") kind = issue::kRowPicture;
        if (kindName == "file") kind = issue::kRowFile;
        // At most three digits, so std::stoi cannot overflow, and the range test below rejects 256
        // to 999.
        if (kind < 0 && !kindName.empty() && kindName.size() <= 3 &&
            std::all_of(kindName.begin(), kindName.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          kind = std::stoi(kindName);
        }
        if (kind < 0 || kind > 255) {
          Fail(where + ": the row kind is label, article, picture, file or a number 0 to 255, not " + kindName);
        }
        const std::string rowText = quoted(2, "the row text");
        limit(rowText, kRowText, "the row text");
        // Kinds article through file carry a member and must have a PATH; every other kind must
        // not have one.
        const bool member = kind >= issue::kRowArticle && kind <= issue::kRowFile;
        if (member != (tokens.size() == 4)) {
          Fail(where + (member ? ": a row of kind " + kindName + " needs the PATH of its member"
                               : ": a row of kind " + kindName + " has no member, so no PATH"));
        }
        // A raw row of the file kind gets the same name check as a file line.
        if (kind == issue::kRowFile) {
          const RowText text = Padded(rowText);
          if (const std::optional<std::string> problem = FileNameProblem(format::FileRowNameField(text))) {
            Fail(where + ": the first 12 characters of a file row, \"" +
                 Cp437ToUtf8(rowText.substr(0, kFileNameField), cp437::Controls::Glyphs) +
                 "\", are not a plain DOS file name the reader may write: " + *problem);
          }
        }
        row(static_cast<uint8_t>(kind), Padded(rowText), member ? Utf8Of(tokens[3], number) : std::string());
      } else {
        Fail(where + ": unknown line '" + keyword + "'");
      }
      // All of a line's rows go in from the current slot. A heading needs three free slots, and
      // the 41st row of a page is refused.
      for (RowEntry& entry : rows) {
        if (slot >= static_cast<size_t>(issue::kRowsPerPage)) {
          Fail(where + ": page " + std::to_string(page) + " has more than 40 rows");
        }
        manifest.rows[static_cast<size_t>(page - 1) * issue::kRowsPerPage + slot++] = std::move(entry);
      }
    }
  }
  // Checked in this order, so the first missing line named is the first in this list.
  const std::pair<const DataFile*, std::string_view> required[] = {
      {&manifest.font, "font"},
      {&manifest.background, "background"},
      {&manifest.buttons, "buttons"},
      {&manifest.cursors, "cursors"},
      {&manifest.titleCard, "title-card"},
      {&manifest.cover, "cover"},
      {&manifest.modules[0].file, "module 1"},
      {&manifest.modules[1].file, "module 2"},
  };
  for (const auto& [file, name] : required) {
    if (file->line == 0) Fail(std::string(kManifestName) + ": no " + std::string(name) + " line");
  }
  return manifest;
}

// ---------------------------------------------------------------------------
// Pack

class SourceFolder {
 public:
  // Resolves links in the root so that the containment test in Resolve compares real paths.
  explicit SourceFolder(const fs::path& root) : root_(root) {
    std::error_code error;
    canonical_ = fs::canonical(root, error);
    if (error || !fs::is_directory(canonical_)) Fail(root.string() + ": not a folder");
  }

  // Whether a path inside the folder names something that exists.
  bool Has(const std::string& path) const {
    // An escaping path counts as missing.
    std::error_code error;
    return !Escapes(path) && fs::exists(canonical_ / fs::path(path), error);
  }

  // The file a manifest path names, refused unless it lies inside the folder.
  fs::path Resolve(const std::string& path, const std::string& where) const {
    // The lexical test comes first and refuses "..", absolute paths, drive names and backslashes
    // before anything touches the file system.
    if (Escapes(path)) {
      Fail(where + ": the path " + path + " leads out of the source folder (use a path inside it, with /)");
    }
    const fs::path full = canonical_ / fs::path(path);
    std::error_code error;
    if (!fs::exists(full, error)) Fail(where + ": " + path + " is missing");
    const fs::path target = fs::canonical(full, error);
    if (error) Fail(where + ": " + path + " cannot be read");
    // After canonical() has followed links, the target must still begin with every component of
    // the root. A link inside the folder that points outside is refused here.
    const auto [rootEnd, targetAt] = std::mismatch(canonical_.begin(), canonical_.end(), target.begin(), target.end());
    if (rootEnd != canonical_.end()) Fail(where + ": " + path + " leads out of the source folder");
    // Folders and special files are refused; only regular files are read.
    if (!fs::is_regular_file(target)) Fail(where + ": " + path + " is not a file");
    return target;
  }

  Bytes Read(const std::string& path, const std::string& where) const { return ReadBytes(Resolve(path, where), path); }

  IndexedImage Png(const std::string& path, const std::string& where) const {
    const Bytes bytes = Read(path, where);
    try {
      return ReadIndexedPng(bytes, path);
    } catch (const PngError& error) {
      Fail(error.what());
    }
  }

 private:
  static bool Escapes(const std::string& path) {
    const fs::path relative(path);
    // An empty path counts as escaping, so a manifest entry can never name the root itself.
    bool escapes =
        path.empty() || relative.is_absolute() || relative.has_root_name() || path.find('\\') != std::string::npos;
    for (const fs::path& part : relative) escapes = escapes || part == "..";
    return escapes;
  }

  fs::path root_;
  fs::path canonical_;
};

void CheckSize(const IndexedImage& image, int width, int height, const std::string& path) {
  if (image.width != width || image.height != height) {
    Fail(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels, not " +
         std::to_string(width) + " x " + std::to_string(height));
  }
}

// Pictures shown in the contents palette must use its colours: the reader
// never loads their own.
void CheckContentsColours(const IndexedImage& image, const std::array<uint8_t, 768>& background, bool zeroTransparent,
                          const std::string& path) {
  // Only colours the image actually uses are compared, and only at the reader's 6-bit precision,
  // so 8-bit values that round to the same level pass.
  std::array<bool, 256> used{};
  for (uint8_t pixel : image.pixels) used[pixel] = true;
  // zeroTransparent skips colour 0, which the cursors use as transparency.
  for (size_t c = zeroTransparent ? 1 : 0; c < 256; ++c) {
    if (!used[c]) continue;
    for (size_t k = 0; k < 3; ++k) {
      if (PaletteTo6Bit(image.palette[c * 3 + k]) != PaletteTo6Bit(background[c * 3 + k])) {
        const auto rgb = [&](const std::array<uint8_t, 768>& p) {
          return "(" + std::to_string(p[c * 3]) + ", " + std::to_string(p[c * 3 + 1]) + ", " +
                 std::to_string(p[c * 3 + 2]) + ")";
        };
        Fail(path + ": colour " + std::to_string(c) + " is " + rgb(image.palette) + " here but " + rgb(background) +
             " in the contents palette (background.png); the reader shows it in the contents palette");
      }
    }
  }
}

// A picture member as the picture viewer needs it: 640 x 480, 8 bits in one
// plane, 640 bytes a line, with its palette at the end.
void CheckPicturePcx(std::span<const uint8_t> bytes, const std::string& path) {
  IndexedImage image;
  try {
    image = ReadPcx(bytes);
  } catch (const PcxError& error) {
    Fail(path + ": " + error.what());
  }
  CheckSize(image, kScreenWidth, kScreenHeight, path);
  const PcxHeader header = ParsePcxHeader(bytes);
  if (header.xMin != 0 || header.yMin != 0 || header.bytesPerLine != kScreenWidth) {
    Fail(path + ": the picture viewer needs the window at (0, 0) and 640 bytes per line");
  }
  // The same PCX otherwise passes every check; only this resolution field is refused.
  if (header.vDpi == 200) Fail(path + ": a vertical resolution of 200 switches the viewer to the 320 x 200 mode");
}

Bytes PictureMember(const SourceFolder& folder, const std::string& path, const std::string& where) {
  // Compared in lower case, so ".PCX" also keeps the file as it is.
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == ".pcx") {
    Bytes bytes = folder.Read(path, where);
    CheckPicturePcx(bytes, path);
    return bytes;
  }
  const IndexedImage image = folder.Png(path, where);
  CheckSize(image, kScreenWidth, kScreenHeight, path);
  // Any other extension is read as a PNG and stored as the PCX that WritePcx makes.
  return WritePcx(image);
}

// Kept for every member added, so the finished issue can be unpacked and compared member by
// member.
struct PlacedMember {
  std::string what;  // for messages
  MemberPlacement placement;
  Bytes unpacked;  // empty for the background, which is stored as it is
};

// An article's text, its illustration members in letter order, and, after it is added, its archive
// place and 1-based first illustration entry.
struct ArticleItem {
  std::string path;
  ConvertedArticle text;
  std::vector<Bytes> illustrations;  // members, letter order
  MemberPlacement placement;
  uint16_t firstIllustration = 0;
};

// Rows that point at members: their member paths in order of first use.
std::vector<std::string> DistinctPaths(const Manifest& manifest, uint8_t kind) {
  // Rows keep manifest order, so paths come in order of first use; a path named on several rows
  // becomes one member.
  std::vector<std::string> paths;
  for (const auto& row : manifest.rows) {
    if (!row || row->kind != kind) continue;
    if (std::find(paths.begin(), paths.end(), row->path) == paths.end()) paths.push_back(row->path);
  }
  return paths;
}

// The number of line starts at or before offset is the 1-based line. lineStarts {0, 5, 9} with
// offset 6 gives 2.
size_t LineOf(const ConvertedArticle& article, size_t offset) {
  const auto after = std::upper_bound(article.lineStarts.begin(), article.lineStarts.end(), offset);
  return static_cast<size_t>(after - article.lineStarts.begin());
}

std::string RowWhere(const RowEntry& row) { return At(kManifestName, row.line); }

// Called only with paths that DistinctPaths took from these rows, so a row always matches.
const RowEntry& FirstRowOf(const Manifest& manifest, uint8_t kind, const std::string& path) {
  for (const auto& row : manifest.rows) {
    if (row && row->kind == kind && row->path == path) return *row;
  }
  throw std::logic_error("no row for " + path);
}

ArticleItem PackArticle(const SourceFolder& folder, const std::string& path, const std::string& where,
                        const std::array<uint8_t, 768>& background, std::vector<std::string>& warnings) {
  ArticleItem item;
  item.path = path;
  const Bytes source = folder.Read(path, where);
  item.text = ConvertArticle(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), path);
  warnings.insert(warnings.end(), item.text.warnings.begin(), item.text.warnings.end());
  const Bytes& bytes = item.text.bytes;
  // The limit applies to the converted bytes, which is how the reader holds the text.
  if (bytes.size() > kArticleMaxBytes) {
    Fail(path + ": " + std::to_string(bytes.size()) + " bytes as the reader holds it, more than the " +
         std::to_string(kArticleMaxBytes) + " its buffer takes");
  }

  std::vector<IndexedImage> images;
  for (size_t letter = 0; letter < item.text.illustrations.size(); ++letter) {
    const std::string& name = item.text.illustrations[letter];
    const std::string picture = "illustrations/" + name + ".png";
    // Name the line that first asks for it.
    size_t line = 0;
    // Finds the first line that uses the letter, so the error names where the article asks for a
    // missing picture.
    for (size_t i = 0; i + 1 < bytes.size() && line == 0; ++i) {
      if (bytes[i] == kMarker && bytes[i + 1] == static_cast<uint8_t>('A' + letter)) line = LineOf(item.text, i);
    }
    const std::string asking = At(path, line);
    if (!folder.Has(picture)) Fail(asking + ": no illustration '" + name + "' (" + picture + " is missing)");
    IndexedImage image = folder.Png(picture, asking);
    CheckContentsColours(image, background, false, picture);
    // Colour 0 was checked too. The member then carries the contents palette exactly, not the
    // PNG's close values.
    image.palette = background;  // the member carries a copy of the contents palette
    try {
      item.illustrations.push_back(WriteIllustration(image));
    } catch (const std::invalid_argument& problem) {
      Fail(picture + ": " + problem.what());
    }
    images.push_back(std::move(image));
  }

  // These checks run on the bytes as the reader would page them, not on the source lines.
  const ArticleLayout layout = LayOutArticle(bytes);
  if (layout.pages > kArticleMaxPages) {
    Fail(path + ": " + std::to_string(layout.pages) + " pages of 20 lines, more than the reader's " +
         std::to_string(kArticleMaxPages));
  }
  if (!layout.markerWithoutLetter.empty()) {
    Fail(At(path, LineOf(item.text, layout.markerWithoutLetter.front())) +
         ": the byte 0xFD ends its line, so the reader would take the line end as the illustration's letter");
  }
  for (const IllustrationUse& use : layout.uses) {
    const std::string line = At(path, LineOf(item.text, use.offset));
    const size_t letter = static_cast<size_t>(use.letter - 'A');
    // Only a raw [#FD] can produce a letter outside the article's illustrations.
    if (use.letter < 'A' || letter >= images.size()) {
      Fail(line + ": the byte 0xFD asks for illustration '" +
           Cp437ToUtf8(std::string(1, static_cast<char>(use.letter)), cp437::Controls::Glyphs) +
           "', but the article has " + std::to_string(images.size()) + " illustration" +
           (images.size() == 1 ? "" : "s"));
    }
    const IndexedImage& image = images[letter];
    const std::string name = "illustration '" + item.text.illustrations[letter] + "' (" + std::to_string(image.width) +
                             " x " + std::to_string(image.height) + ") drawn at x " + std::to_string(use.x) + ", y " +
                             std::to_string(use.y);
    // x depends on the line's length, as LayOutArticle computes it; fewer bytes on the line move
    // the picture left.
    if (use.x + image.width > kScreenWidth) {
      Fail(line + ": " + name + " reaches past the right edge of the screen (" + std::to_string(use.x + image.width) +
           " > 640); put fewer spaces before the marker");
    }
    // kTextAreaBottom is 416. On row 20 of a page y is 400, so an illustration there may be at
    // most 16 pixels high.
    if (use.y + image.height > kTextAreaBottom) {
      Fail(line + ": " + name + " reaches below the page's 20 text rows (" + std::to_string(use.y + image.height) +
           " > 416); it stands on row " + std::to_string(use.row + 1) + " of its page");
    }
  }
  return item;
}

}  // namespace

PackResult PackIssueSource(const fs::path& source, issue::IssueLayout layout) {
  PackResult result;
  std::vector<std::string>& warnings = result.warnings;
  // Fails at once unless the source is an existing folder.
  const SourceFolder folder(source);
  const Bytes manifestBytes = folder.Read(std::string(kManifestName), source.string());
  const Manifest manifest =
      ParseManifest(std::string_view(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size()));
  const auto where = [](const DataFile& file) { return At(kManifestName, file.line); };

  issue::IssueData tables;

  // The background, and the contents palette that comes with it.
  IndexedImage background = folder.Png(manifest.background.path, where(manifest.background));
  CheckSize(background, kScreenWidth, kScreenHeight, manifest.background.path);
  // The contents palette is the background's, reduced to 6 bits.
  for (size_t i = 0; i < tables.palette.size(); ++i) tables.palette[i] = PaletteTo6Bit(background.palette[i]);
  // The background is stored as PBM and added raw, last in the archive.
  const Bytes backgroundMember = WritePbm(background);

  {
    const Bytes text = folder.Read(manifest.font.path, where(manifest.font));
    std::string error;
    const std::optional<PackedFont> font =
        ParseFontSource(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &error);
    if (!font) Fail(manifest.font.path + ": " + error);
    tables.font = *font;
  }
  {
    const IndexedImage buttons = folder.Png(manifest.buttons.path, where(manifest.buttons));
    CheckSize(buttons, kButtonsWidth, kButtonsHeight, manifest.buttons.path);
    for (int y = 0; y < buttons.height; ++y) {
      for (int x = 0; x < buttons.width; ++x) {
        const uint8_t colour = buttons.at(x, y);
        // Every pixel must use colours 1 to 7; a stray colour is reported with its coordinates.
        if (colour < 1 || colour > 7) {
          Fail(manifest.buttons.path + ": the pixel at (" + std::to_string(x) + ", " + std::to_string(y) +
               ") has colour " + std::to_string(colour) + "; the buttons use colours 1 to 7 only");
        }
      }
    }
    CheckContentsColours(buttons, background.palette, false, manifest.buttons.path);
    constexpr int w = issue::kButtonImageWidth, h = issue::kButtonImageHeight;
    // tables.buttons holds 12 images in the order button 0 pressed, button 0 released, button 1
    // pressed, and so on.
    for (int button = 0; button < 6; ++button) {
      for (int state = 0; state < 2; ++state) {  // pressed, then released
        // Image index button * 2 + state; button 2 released is image 5, taken from the PNG at (w,
        // 2h).
        const size_t base = static_cast<size_t>((button * 2 + state) * w * h);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            tables.buttons[base + static_cast<size_t>(y * w + x)] = buttons.at(state * w + x, button * h + y);
          }
        }
      }
    }
  }
  {
    const IndexedImage cursors = folder.Png(manifest.cursors.path, where(manifest.cursors));
    CheckSize(cursors, kCursorsWidth, kCursorsHeight, manifest.cursors.path);
    CheckContentsColours(cursors, background.palette, true, manifest.cursors.path);
    // The two cursors go into separate 256-byte tables.
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        tables.arrowCursor[static_cast<size_t>(y * 16 + x)] = cursors.at(x, y);
        tables.saveCursor[static_cast<size_t>(y * 16 + x)] = cursors.at(16 + x, y);
      }
    }
  }
  std::array<Bytes, 2> modules;
  for (size_t m = 0; m < 2; ++m) {
    const ModuleEntry& entry = manifest.modules[m];
    modules[m] = folder.Read(entry.file.path, where(entry.file));
    // The reader loads a module whole into the DOS memory it leaves free
    // (format/dos_memory.h): a larger one would stop it on a typical machine.
    if (modules[m].size() > format::kLargestModuleSize) {
      Fail(entry.file.path + ": " + std::to_string(modules[m].size()) +
           " bytes; the reader has DOS memory for modules of at most " + std::to_string(format::kLargestModuleSize) +
           " bytes");
    }
    // A Fail inside the try throws IssueSourceError, which passes by the S3mError handler.
    try {
      const S3mModule module = ParseS3m(modules[m]);
      if (module.globalVolume != 64) {
        Fail(entry.file.path + ": global volume " + std::to_string(module.globalVolume) +
             "; the reader's music fades start from 64");
      }
    } catch (const S3mError& error) {
      Fail(entry.file.path + ": " + error.what());
    }
    tables.credits[m] = MakeModuleCredit(entry.title, entry.composer);
  }

  // The members, converted and checked before anything is packed.
  std::vector<ArticleItem> articles;
  // Articles, then pictures, then files, each in order of first use; all are converted and checked
  // before the archive is built.
  for (const std::string& path : DistinctPaths(manifest, issue::kRowArticle)) {
    articles.push_back(PackArticle(folder, path, RowWhere(FirstRowOf(manifest, issue::kRowArticle, path)),
                                   background.palette, warnings));
  }
  std::vector<std::pair<std::string, Bytes>> pictures;
  for (const std::string& path : DistinctPaths(manifest, issue::kRowPicture)) {
    pictures.emplace_back(path, PictureMember(folder, path, RowWhere(FirstRowOf(manifest, issue::kRowPicture, path))));
  }
  std::vector<std::pair<std::string, Bytes>> files;
  for (const std::string& path : DistinctPaths(manifest, issue::kRowFile)) {
    files.emplace_back(path, folder.Read(path, RowWhere(FirstRowOf(manifest, issue::kRowFile, path))));
  }
  // The cover and title card go through the same checks as picture rows.
  const Bytes cover = PictureMember(folder, manifest.cover.path, where(manifest.cover));
  const Bytes titleCard = PictureMember(folder, manifest.titleCard.path, where(manifest.titleCard));

  // The archive: articles each followed by its illustrations, pictures, files,
  // the cover, the two modules, the title card, and the background last.
  ArchiveBuilder archive;
  std::vector<PlacedMember> placed;
  // Records each member's placement and unpacked bytes for the read-back at the end.
  const auto add = [&](std::string what, const Bytes& unpacked, const ImplodeOptions& coding) {
    const MemberPlacement placement = archive.AddMember(unpacked, coding);
    placed.push_back({std::move(what), placement, unpacked});
    return placement;
  };
  std::map<std::string, std::pair<MemberPlacement, uint16_t>> articleAt;
  for (ArticleItem& article : articles) {
    article.placement = add(article.path, article.text.bytes, kTextCoding);
    if (!article.illustrations.empty()) {
      // Entries are 1-based and 0 means none. If the first article has two illustrations, they are
      // entries 1 and 2, and the next article that has any starts at 3.
      article.firstIllustration = static_cast<uint16_t>(tables.illustrations.size() + 1);
    }
    for (size_t i = 0; i < article.illustrations.size(); ++i) {
      const MemberPlacement at =
          add("illustrations/" + article.text.illustrations[i] + ".png", article.illustrations[i], kBinaryCoding);
      tables.illustrations.push_back({at.offset, at.packedLength});
    }
    articleAt[article.path] = {article.placement, article.firstIllustration};
  }
  std::map<std::string, MemberPlacement> pictureAt, fileAt;
  for (const auto& [path, bytes] : pictures) pictureAt[path] = add(path, bytes, kBinaryCoding);
  for (const auto& [path, bytes] : files) fileAt[path] = add(path, bytes, kBinaryCoding);
  // The order of additions fixes the archive layout. The background is added last, raw, and
  // Exporter::Member relies on its offset as the end of the packed members.
  tables.resources[issue::kSecondTitlePicture] = add(manifest.cover.path, cover, kBinaryCoding).offset;
  tables.resources[issue::kModule1] = add(manifest.modules[0].file.path, modules[0], kBinaryCoding).offset;
  tables.resources[issue::kModule2] = add(manifest.modules[1].file.path, modules[1], kBinaryCoding).offset;
  tables.resources[issue::kFirstTitlePicture] = add(manifest.titleCard.path, titleCard, kBinaryCoding).offset;
  // Added without implode; Exporter::Run reads it as PBM straight from its offset.
  tables.resources[issue::kBackground] = archive.AddRaw(backgroundMember).offset;

  // The contents rows. A label row points where the next article or picture
  // row points, or at the cover after the last one (or nowhere, when the
  // manifest says so).
  for (size_t r = 0; r < issue::kContentsRows; ++r) {
    // An empty slot is packed as a blank label row.
    const RowEntry entry = manifest.rows[r].value_or(RowEntry{});
    MemberPlacement member;
    uint16_t illustration = 0;
    if (entry.kind == issue::kRowArticle) {
      std::tie(member, illustration) = articleAt.at(entry.path);
    } else if (entry.kind == issue::kRowPicture) {
      member = pictureAt.at(entry.path);
    } else if (entry.kind == issue::kRowFile) {
      member = fileAt.at(entry.path);
    }
    tables.contents[r] = MakeContentsRow(View(entry.text), entry.kind, member, illustration);
  }
  // A backward pass. For rows label, article at X, label, picture at Y, label, the labels get X, Y
  // and the cover's offset. File rows keep their own offsets, and numbered kinds above 3 are
  // treated as labels.
  uint32_t next = tables.resources[issue::kSecondTitlePicture];
  for (size_t r = issue::kContentsRows; r-- > 0;) {
    issue::ContentsRow& row = tables.contents[r];
    if (row.RowKind == issue::kRowArticle || row.RowKind == issue::kRowPicture) {
      next = row.MemberOffset;
    } else if (row.RowKind != issue::kRowFile) {
      row.MemberOffset = manifest.labelOffsets == LabelOffsets::Zero ? 0 : next;
    }
  }

  if (layout == issue::IssueLayout::Original) {
    // The original layout is found by the original's fixed display data.
    if (const std::string_view why = issue::original::FontMismatch(tables.font); !why.empty()) {
      Fail(manifest.font.path + ": " + std::string(why) + "; the original layout needs the original's kind of font");
    }
    if (const std::string_view why = issue::original::ArrowCursorMismatch(tables.arrowCursor); !why.empty()) {
      Fail(manifest.cursors.path + ": the arrow cursor: " + std::string(why) +
           "; the original layout needs the original's cursor shapes");
    }
    if (const std::string_view why = issue::original::SaveCursorMismatch(tables.saveCursor); !why.empty()) {
      Fail(manifest.cursors.path + ": the save cursor: " + std::string(why) +
           "; the original layout needs the original's cursor shapes");
    }
    try {
      result.file = BuildOriginalIssueFile(tables, archive.bytes());
    } catch (const std::invalid_argument& error) {
      Fail(error.what());
    }
  } else {
    result.file = BuildIssueFile(tables, archive.bytes());
  }

  // Read back what was built, as the reader will.
  const issue::IssueDataResult readBack = issue::ParseIssueData(result.file);
  if (!readBack.data) Fail("the packed issue does not load: " + readBack.error);
  // The distance is the archive size negated in 32 bits; a 1000-byte archive gives 0xFFFFFC18.
  tables.resources[issue::kArchiveDistance] = static_cast<uint32_t>(-static_cast<int64_t>(archive.size()));
  // Where the archive lands is known only after building, so it comes from the read-back.
  tables.archive = readBack.data->archive;
  if (!issue::SameTables(*readBack.data, tables)) Fail("the packed issue does not read back the tables packed");
  const std::span<const uint8_t> archiveBytes =
      std::span<const uint8_t>(result.file).subspan(readBack.data->archive.archiveStart);
  for (const PlacedMember& member : placed) {
    // Each member is unpacked from its own offset to the end of the file; its end code stops the
    // unpacking.
    const Bytes unpacked = Unpack(archiveBytes.subspan(member.placement.offset), member.what + " in the packed issue");
    if (unpacked != member.unpacked) Fail(member.what + ": the packed member does not unpack to what was packed");
  }
  return result;
}

namespace {

// ---------------------------------------------------------------------------
// Export

// The hidden folder an export is written into before it is renamed into place:
// ".gp58-export-PID-XXXXXX" beside the folder asked for.
constexpr std::string_view kExportTempKind = "export";

// A file name made of a title: lower-case ASCII letters and digits, other
// characters as single hyphens.
std::string Slug(std::string_view cp437Title, std::string_view fallback) {
  // The accented letters 0x80 to 0xA5 without their accents ('.' for the
  // currency signs among them).
  static constexpr std::string_view kPlain[0x26] = {"c", "u", "e", "a", "a",  "a",  "a", "c", "e", "e", "e", "i", "i",
                                                    "i", "a", "a", "e", "ae", "ae", "o", "o", "o", "u", "u", "y", "o",
                                                    "u", ".", ".", ".", ".",  ".",  "a", "i", "o", "u", "n", "n"};
  // "Hello, World!" becomes "hello-world". Separators collapse to one hyphen, a leading one is
  // never added, and a trailing one is trimmed below.
  std::string slug;
  for (char c : cp437Title) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Table entries of "." count as separators.
    const std::string_view plain = u >= 0x80 && u < 0xA6 ? kPlain[u - 0x80] : std::string_view{};
    if (std::isalnum(u) && u < 0x80) {
      slug += static_cast<char>(std::tolower(u));
    } else if (!plain.empty() && plain != ".") {
      slug += plain;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
    // Stops once the slug reaches 24 characters.
    if (slug.size() >= 24) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? std::string(fallback) : slug;
}

// Hands out file paths, each once (compared without case, for folders that
// ignore it).
class PathPool {
 public:
  // Tries stem, stem-2, stem-3… until one is free in any letter case; two "intro" articles get
  // articles/intro.txt and articles/intro-2.txt.
  std::string Take(const std::string& folder, const std::string& stem, const std::string& extension) {
    for (int n = 1;; ++n) {
      // Built piece by piece: GCC 12 at -O3 warns (wrongly) about an overlap
      // in "-" + std::to_string(n).
      std::string path = folder + "/" + stem;
      if (n > 1) {
        path += '-';
        path += std::to_string(n);
      }
      path += extension;
      std::string key = path;
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      if (taken_.insert(key).second) return path;
    }
  }

 private:
  std::set<std::string> taken_;
};

// The cells the reader draws for a row, as UTF-8.
std::string ShownRow(const issue::ContentsRow& row) {
  // Stops at the first 0 byte; highlight bytes and each marker with its letter draw nothing.
  std::string out;
  for (size_t i = 0; i < kRowText; ++i) {
    const uint8_t b = row.RowText[i];
    if (b == 0) break;
    if (b == kHighlightOn || b == kHighlightOff) continue;
    if (b == kMarker) {
      ++i;
      continue;
    }
    AppendUtf8(out, cp437::ToUnicode(b, cp437::Controls::Glyphs));
  }
  return out;
}

// Pads UTF-8 text to a number of characters.
std::string PadCells(std::string text, size_t cells) {
  // Counts characters as non-continuation bytes.
  size_t count = 0;
  for (char c : text) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  if (count < cells) text.append(cells - count, ' ');
  return text;
}

// A plain-text picture of the contents pages. Each page has an indented title line, then 20 lines
// with the left column padded to 40 characters and the right column after it.
std::string ContentsListing(const std::array<issue::ContentsRow, issue::kContentsRows>& contents) {
  std::string out;
  for (int page = 0; page < issue::kContentsPages; ++page) {
    char title[64];
    std::snprintf(title, sizeof title, "GLIMMERPOST #58            page %02d/08", page + 1);
    if (page > 0) out += "\n\n";
    out += std::string(32, ' ') + title + "\n\n";
    for (int line = 0; line < kLinesPerPage; ++line) {
      const issue::ContentsRow& left = contents[static_cast<size_t>(page * issue::kRowsPerPage + line)];
      const issue::ContentsRow& right =
          contents[static_cast<size_t>(page * issue::kRowsPerPage + kLinesPerPage + line)];
      std::string text = "    " + PadCells(ShownRow(left), 40) + ShownRow(right);
      // A line of only spaces becomes empty, because npos + 1 wraps to 0.
      text.erase(text.find_last_not_of(' ') + 1);
      out += text + "\n";
    }
  }
  return out;
}

// The row split back into the manifest's forms, when it follows them.
std::optional<std::string> ArticleRowForm(const RowText& text, const std::string& path) {
  // The slash taken is the last one. The nick must reach the row's end and contain no space, and
  // LeftRight must rebuild the row exactly; otherwise the row is written in the raw form.
  const std::string_view view = View(text);
  const size_t slash = view.rfind('/');
  if (slash == std::string_view::npos || view.back() == ' ') return std::nullopt;
  const std::string title = RightTrimmed(view.substr(0, slash));
  const std::string nick(view.substr(slash + 1));
  if (nick.find(' ') != std::string::npos || LeftRight(title, "/" + nick) != text) return std::nullopt;
  return "article " + Quote(title) + " " + Quote(nick) + " " + QuotePath(path);
}

// The title is the text before the tag; a rebuild that differs, for example from a longer title
// cut off, falls back to the raw form.
std::optional<std::string> PictureRowForm(const RowText& text, const std::string& path) {
  const std::string_view view = View(text);
  if (!view.ends_with(kPictureTag)) return std::nullopt;
  const std::string title = RightTrimmed(view.substr(0, kRowText - kPictureTag.size()));
  if (LeftRight(title, kPictureTag) != text) return std::nullopt;
  return "picture " + Quote(title) + " " + QuotePath(path);
}

// Trailing spaces in the shown text are trimmed, and Padded restores them on pack.
std::optional<std::string> FileRowForm(const RowText& text, const std::string& path) {
  const std::string name = FileRowName(text);
  if (FileNameProblem(name)) return std::nullopt;
  const std::string shown = RightTrimmed(View(text).substr(kFileNameField));
  std::string line = "file " + Quote(name) + " " + QuotePath(path);
  if (!shown.empty()) line += " " + Quote(shown);
  return line;
}

// Kinds 0 to 3 are written by name, any other as its number; trailing spaces are trimmed and come
// back through Padded.
std::string RawRowForm(const issue::ContentsRow& row, const std::string& path) {
  static constexpr std::string_view kKinds[] = {"label", "article", "picture", "file"};
  std::string line = "row ";
  line += row.RowKind <= issue::kRowFile ? std::string(kKinds[row.RowKind]) : std::to_string(row.RowKind);
  line += " " + Quote(RightTrimmed(View(RowTextOf(row))));
  if (!path.empty()) line += " " + QuotePath(path);
  return line;
}

// Every kind without a member counts, numbered kinds above 3 included.
bool IsLabel(const issue::ContentsRow& row) {
  return row.RowKind != issue::kRowArticle && row.RowKind != issue::kRowPicture && row.RowKind != issue::kRowFile;
}

bool IsBlank(const issue::ContentsRow& row) { return row.RowKind == issue::kRowLabel && RowTextOf(row) == kBlankRow; }

bool IsRule(const issue::ContentsRow& row) { return row.RowKind == issue::kRowLabel && RowTextOf(row) == kRuleRow; }

// The heading text of a centred row, if it is one.
std::optional<std::string> CentredText(const issue::ContentsRow& row) {
  if (row.RowKind != issue::kRowLabel) return std::nullopt;
  const RowText text = RowTextOf(row);
  const std::string_view view = View(text);
  const size_t first = view.find_first_not_of(' ');
  if (first == std::string_view::npos || text == kRuleRow) return std::nullopt;
  const std::string heading = RightTrimmed(view.substr(first));
  if (Centred(heading) != text) return std::nullopt;
  return heading;
}

class Exporter {
 public:
  // Keeps a view of the caller's bytes, which must outlive the Exporter, and writes every file
  // under folder.
  Exporter(std::span<const uint8_t> file, const fs::path& folder) : file_(file), folder_(folder) {}

  void Run();
  const issue::IssueData& data() const { return data_; }
  std::vector<std::string> warnings;

 private:
  // Passes the bytes from the offset up to the background's offset, which ends the packed members.
  Bytes Member(uint32_t offset, const std::string& what) const {
    const uint32_t end = data_.resources[issue::kBackground];
    return Unpack(archive_.subspan(offset, end - offset), what);
  }
  std::string Picture(uint32_t offset, const std::string& stem, const std::string& what);
  std::string Illustration(size_t entry, const std::string& stem);
  std::string Article(const issue::ContentsRow& row, const std::string& title);
  std::string FileMember(const issue::ContentsRow& row);
  std::string RowLine(const issue::ContentsRow& row);
  std::string Manifest();

  std::span<const uint8_t> file_;
  issue::IssueData data_;
  fs::path folder_;
  std::span<const uint8_t> archive_;
  std::array<uint8_t, 768> palette_{};  // the background's, 8-bit
  PathPool paths_;
  // Caches that write each member once. Articles are keyed by offset and first illustration,
  // because the same text with another illustration range formats differently.
  std::map<uint32_t, std::string> pictures_;
  std::map<std::pair<uint32_t, uint16_t>, std::string> articles_;
  std::map<size_t, std::string> illustrations_;
  std::map<uint32_t, std::string> files_;
};

// Cached by offset, so the title card, the cover and any row sharing an offset write one file; the
// first caller's stem names it.
std::string Exporter::Picture(uint32_t offset, const std::string& stem, const std::string& what) {
  if (const auto found = pictures_.find(offset); found != pictures_.end()) return found->second;
  const Bytes member = Member(offset, what);
  std::optional<IndexedImage> image;
  try {
    image = ReadPcx(member);
  } catch (const PcxError& error) {
    warnings.push_back(what + ": " + error.what() + "; written as it is");
  }
  // A picture that WritePcx gives back byte for byte becomes a PNG; any other
  // is kept as the PCX file it is.
  std::string path;
  // A PNG is written only when WritePcx reproduces the member exactly, so that pack's conversion
  // gives the same bytes back.
  if (image && WritePcx(*image) == member) {
    path = paths_.Take("pictures", stem, ".png");
    WritePng(*image, folder_ / path);
  } else {
    path = paths_.Take("pictures", stem, ".pcx");
    WriteBytes(folder_ / path, member);
  }
  pictures_[offset] = path;
  return path;
}

// Returns the name used in [ill:NAME], the path's stem, which PathPool may have numbered.
std::string Exporter::Illustration(size_t entry, const std::string& stem) {
  if (const auto found = illustrations_.find(entry); found != illustrations_.end()) return found->second;
  const std::string what = "illustration entry " + std::to_string(entry + 1);
  const Bytes member = Member(data_.illustrations[entry].Offset, what);
  IndexedImage image;
  try {
    image = ReadIllustration(member);
  } catch (const IllustrationError& error) {
    Fail(what + ": " + error.what());
  }
  // The contents palette, because the reader does not use the member's own.
  image.palette = palette_;
  bool same = false;
  try {
    same = WriteIllustration(image) == member;
  } catch (const std::invalid_argument& problem) {
    warnings.push_back(what + ": " + problem.what());
  }
  if (!same) {
    warnings.push_back(what + ": its header or palette block differs from what pack writes (the reader reads neither)");
  }
  const std::string path = paths_.Take("illustrations", stem, ".png");
  WritePng(image, folder_ / path);
  // The stem after PathPool, for example "news-a-2" when "news-a" was taken.
  const std::string name = fs::path(path).stem().string();
  illustrations_[entry] = name;
  return name;
}

// Returns the article's path in the folder; rows sharing offset and first illustration reuse it.
std::string Exporter::Article(const issue::ContentsRow& row, const std::string& title) {
  const auto key = std::make_pair(row.MemberOffset, row.IllustrationIndex);
  if (const auto found = articles_.find(key); found != articles_.end()) return found->second;
  const std::string stem = Slug(title, "article");
  const std::string path = paths_.Take("articles", stem, ".txt");
  const Bytes member = Member(row.MemberOffset, "the article of row \"" + Cp437ToUtf8(title) + "\"");
  const size_t tableSize = data_.illustrations.size();
  const size_t first = row.IllustrationIndex;  // 1-based
  // Letters run from the first entry to the end of the table: a table of 5 with first 4 gives 2.
  // An index of 0, or one past the table, gives none.
  const size_t letters = first == 0 || first > tableSize ? 0 : tableSize - (first - 1);
  // Illustration stems are the slug plus a, b, c… in letter order.
  const std::string text = FormatArticle(member, letters, [&](size_t letter) {
    return Illustration(first - 1 + letter, stem + "-" + std::string(1, static_cast<char>('a' + letter)));
  });
  WriteText(folder_ / path, text);
  articles_[key] = path;
  return path;
}

// Keyed by offset; a second row with the same member reuses the path.
std::string Exporter::FileMember(const issue::ContentsRow& row) {
  if (const auto found = files_.find(row.MemberOffset); found != files_.end()) return found->second;
  const std::string name = FileRowName(RowTextOf(row));
  const Bytes member = Member(row.MemberOffset, "the file of row \"" + Cp437ToUtf8(View(RowTextOf(row))) + "\"");
  std::string path;
  // A portable DOS name keeps its stem and extension; any other is written as files/file.bin.
  if (IsPortableFileName(name)) {
    const fs::path dos(name);
    path = paths_.Take("files", dos.stem().string(), dos.extension().string());
  } else {
    path = paths_.Take("files", "file", ".bin");
  }
  WriteBytes(folder_ / path, member);
  files_[row.MemberOffset] = path;
  return path;
}

// Writes the row's member first, then prefers the manifest's named form and falls back to the raw
// row form when that would not read back the same.
std::string Exporter::RowLine(const issue::ContentsRow& row) {
  const RowText text = RowTextOf(row);
  if (row.RowKind == issue::kRowArticle) {
    const std::string_view view = View(text);
    const size_t slash = view.rfind('/');
    const std::string title = RightTrimmed(slash == std::string_view::npos ? view : view.substr(0, slash));
    const std::string path = Article(row, title);
    return ArticleRowForm(text, path).value_or(RawRowForm(row, path));
  }
  if (row.RowKind == issue::kRowPicture) {
    const std::string_view view = View(text);
    const std::string title =
        RightTrimmed(view.ends_with(kPictureTag) ? view.substr(0, kRowText - kPictureTag.size()) : view);
    const std::string path =
        Picture(row.MemberOffset, Slug(title, "picture"), "the picture of row \"" + Cp437ToUtf8(title) + "\"");
    return PictureRowForm(text, path).value_or(RawRowForm(row, path));
  }
  if (row.RowKind == issue::kRowFile) {
    const std::string path = FileMember(row);
    return FileRowForm(text, path).value_or(RawRowForm(row, path));
  }
  // Label rows are written as their shortest form; other kinds without members become raw rows.
  if (IsBlank(row)) return "blank";
  if (IsRule(row)) return "rule";
  if (row.RowKind == issue::kRowLabel) return "label " + Quote(RightTrimmed(View(text)));
  return RawRowForm(row, {});
}

// The title card and cover claim the stems "title" and "cover" first, so a row titled "Title" gets
// title-2.
std::string Exporter::Manifest() {
  // Fixed names first, so that no title takes them.
  const std::string titleStem = "title", coverStem = "cover";
  const std::string titleCard =
      Picture(data_.resources[issue::kFirstTitlePicture], titleStem, "the title card (resource entry 4)");
  const std::string cover =
      Picture(data_.resources[issue::kSecondTitlePicture], coverStem, "the cover (resource entry 1)");

  std::string out =
      "# GLIMMERPOST #58 issue source, written by gp58-issue export.\n"
      "# gp58-issue pack turns this folder into the issue file again (docs/issue-source.md).\n\n"
      "font font8x16.txt\n"
      "background background.png\n"
      "buttons buttons.png\n"
      "cursors cursors.png\n"
      "title-card " +
      QuotePath(titleCard) +
      "\n"
      "cover " +
      QuotePath(cover) + "\n";
  // The modules go to fixed paths; their credits are trimmed of padding and quoted as CP437.
  static constexpr const char* kModuleFiles[2] = {"music/one.s3m", "music/two.s3m"};
  for (size_t m = 0; m < 2; ++m) {
    const uint32_t offset = data_.resources[m == 0 ? issue::kModule1 : issue::kModule2];
    WriteBytes(folder_ / kModuleFiles[m], Member(offset, "music module " + std::to_string(m + 1)));
    const issue::ModuleCredit& credit = data_.credits[m];
    const std::string title = RightTrimmed({reinterpret_cast<const char*>(credit.Title.data()), credit.Title.size()});
    const std::string composer =
        RightTrimmed({reinterpret_cast<const char*>(credit.Composer.data()), credit.Composer.size()});
    out +=
        "module " + std::to_string(m + 1) + " " + kModuleFiles[m] + " " + Quote(title) + " " + Quote(composer) + "\n";
  }

  // Which rule the label rows' offsets follow.
  bool next = true, zero = true;
  // The same backward pass as pack's label offsets. A rule holds only when every label row also
  // has length 0 and no illustration index.
  uint32_t below = data_.resources[issue::kSecondTitlePicture];
  for (size_t r = issue::kContentsRows; r-- > 0;) {
    const issue::ContentsRow& row = data_.contents[r];
    if (row.RowKind == issue::kRowArticle || row.RowKind == issue::kRowPicture) {
      below = row.MemberOffset;
    } else if (IsLabel(row)) {
      const bool plain = row.PackedLength == 0 && row.IllustrationIndex == 0;
      next = next && plain && row.MemberOffset == below;
      zero = zero && plain && row.MemberOffset == 0;
    }
  }
  // When both rules fit (no label rows, for example), nothing is written, since next is pack's
  // default.
  if (!next && zero) {
    out += "label-offsets zero\n";
  } else if (!next) {
    warnings.push_back(
        "the label rows carry member offsets (or lengths) that follow no rule pack knows; pack gives them the offset "
        "of the next article or picture row");
  }

  // Trailing blank rows of a page are left out, because pack fills unset slots with blank labels.
  for (int page = 0; page < issue::kContentsPages; ++page) {
    out += "\npage " + std::to_string(page + 1) + "\n";
    const auto rowAt = [&](int i) -> const issue::ContentsRow& {
      return data_.contents[static_cast<size_t>(page * issue::kRowsPerPage + i)];
    };
    // Returns from - 1 when all rows in the range are blank.
    const auto lastNonBlank = [&](int from, int to) {
      int last = from - 1;
      for (int i = from; i < to; ++i) {
        if (!IsBlank(rowAt(i))) last = i;
      }
      return last;
    };
    const auto emit = [&](int from, int to) {  // rows [from, to)
      for (int i = from; i < to;) {
        // A heading is recognised only inside one column, because i + 2 < to keeps it within the
        // range.
        if (i + 2 < to && IsRule(rowAt(i)) && IsRule(rowAt(i + 2))) {
          if (const std::optional<std::string> heading = CentredText(rowAt(i + 1))) {
            out += "heading " + Quote(*heading) + "\n";
            i += 3;
            continue;
          }
        }
        out += RowLine(rowAt(i)) + "\n";
        ++i;
      }
    };
    const int last = lastNonBlank(0, issue::kRowsPerPage);
    const int lastLeft = lastNonBlank(0, kLinesPerPage);
    // A column line is written only when the right column has rows and the left ends before its
    // 20th; a full left column flows into the right on its own.
    if (last >= kLinesPerPage && lastLeft < kLinesPerPage - 1) {
      emit(0, lastLeft + 1);
      out += "column\n";
      emit(kLinesPerPage, last + 1);
    } else {
      emit(0, last + 1);
    }
  }
  return out;
}

// Manifest() writes every member as it goes, so the listing and the unused-illustration count come
// after it.
void Exporter::Run() {
  issue::IssueDataResult parsed = issue::ParseIssueData(file_);
  if (!parsed.data) Fail(parsed.error);
  data_ = std::move(*parsed.data);
  // Member offsets in the tables count from the archive's start.
  archive_ = file_.subspan(data_.archive.archiveStart);
  const uint32_t backgroundAt = data_.resources[issue::kBackground];

  IndexedImage background;
  try {
    background = ReadPbm(archive_.subspan(backgroundAt));
  } catch (const PbmError& error) {
    Fail(std::string("the background: ") + error.what());
  }
  palette_ = background.palette;
  // The background runs from its offset to the end of the file, so a rewrite that differs means
  // its header differs.
  if (WritePbm(background) != Bytes(archive_.begin() + backgroundAt, archive_.end())) {
    warnings.push_back("the background's header differs from what pack writes");
  }
  // Reports only the first differing colour (entry / 3) and then stops.
  for (size_t i = 0; i < palette_.size(); ++i) {
    if (PaletteTo6Bit(palette_[i]) != data_.palette[i]) {
      warnings.push_back("the contents palette differs from the background's colours at entry " +
                         std::to_string(i / 3) + "; pack takes it from the background");
      break;
    }
  }
  WritePng(background, folder_ / "background.png");

  // Rebuilds buttons.png in the layout that pack reads back.
  IndexedImage buttons = MakeIndexedImage(kButtonsWidth, kButtonsHeight);
  buttons.palette = palette_;
  constexpr int w = issue::kButtonImageWidth, h = issue::kButtonImageHeight;
  for (int button = 0; button < 6; ++button) {
    for (int state = 0; state < 2; ++state) {
      const size_t base = static_cast<size_t>((button * 2 + state) * w * h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          buttons.at(state * w + x, button * h + y) = data_.buttons[base + static_cast<size_t>(y * w + x)];
        }
      }
    }
  }
  WritePng(buttons, folder_ / "buttons.png");

  IndexedImage cursors = MakeIndexedImage(kCursorsWidth, kCursorsHeight);
  cursors.palette = palette_;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      cursors.at(x, y) = data_.arrowCursor[static_cast<size_t>(y * 16 + x)];
      cursors.at(16 + x, y) = data_.saveCursor[static_cast<size_t>(y * 16 + x)];
    }
  }
  WritePng(cursors, folder_ / "cursors.png");

  PackedFont font;
  std::copy(data_.font.begin(), data_.font.end(), font.begin());
  WriteText(folder_ / "font8x16.txt", FormatFontSource(font));

  // The manifest is built before the listing.
  WriteText(folder_ / kManifestName, Manifest());
  WriteText(folder_ / kContentsListingName, ContentsListing(data_.contents));

  // Entries no article asked for are not written, and pack will not reproduce them.
  if (illustrations_.size() < data_.illustrations.size()) {
    warnings.push_back(std::to_string(data_.illustrations.size() - illustrations_.size()) +
                       " illustration entries are not asked for by their articles' texts; they are left out");
  }
}

}  // namespace

// Writes into a staging folder beside the target and renames it into place only at the end, so a
// failure leaves no partly written DIR.
std::vector<std::string> ExportIssueSource(std::span<const uint8_t> issueFile, const fs::path& folder) {
  std::error_code error;
  // A target that exists must be an empty folder.
  if (fs::exists(folder, error) && !(fs::is_directory(folder, error) && fs::is_empty(folder, error))) {
    Fail(folder.string() + ": exists and is not an empty folder");
  }
  // "out/" becomes "/cwd/out/", which has no filename, so the parent path "/cwd/out" is taken.
  fs::path target = fs::absolute(folder, error).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();
  const fs::path parent = target.parent_path();

  // What this export makes until the folder is in place: the missing folders
  // above it (outermost first) and then the hidden staging folder. A failure,
  // or a signal that ends the tool, removes them again, the staging folder
  // with all it holds and the others only while empty.
  struct Made {
    fs::path path;
    bool tree;
    int ticket;
  };
  std::vector<Made> made;
  // Undoes in reverse: the staging tree first, then the made folders from the innermost out.
  // fs::remove leaves any folder that is not empty.
  const auto undo = [&made] {
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      std::error_code ignored;
      if (it->tree) {
        fs::remove_all(it->path, ignored);
      } else {
        fs::remove(it->path, ignored);
      }
      platform::Unstage(it->ticket);
    }
    made.clear();
  };
  std::vector<fs::path> missing;
  // Collects the missing ancestors, outermost first, so they can be created in order.
  for (fs::path up = parent; up.has_relative_path() && !fs::exists(up, error); up = up.parent_path()) {
    missing.insert(missing.begin(), up);
  }
  for (const fs::path& dir : missing) {
    if (!fs::create_directory(dir, error)) {
      undo();
      Fail("cannot create " + dir.string() + (error ? ": " + error.message() : ""));
    }
    made.push_back({dir, false, platform::Stage(dir, platform::StagedKind::EmptyFolder)});
  }
  // Leftover staging folders of this kind are removed from the parent before a new one is made.
  platform::RemoveStaleTemps(parent, kExportTempKind);
  const std::optional<fs::path> staging = platform::CreateTempFolder(parent, kExportTempKind);
  if (!staging) {
    // errno is read before undo, which can change it.
    const std::string why = std::strerror(errno);
    undo();
    Fail("cannot create a folder in " + parent.string() + ": " + why);
  }
  // Staged as a tree, so a signal removes it with everything in it.
  made.push_back({*staging, true, platform::Stage(*staging, platform::StagedKind::Tree)});

  std::vector<std::string> warnings;
  try {
    Exporter exporter(issueFile, *staging);
    exporter.Run();
    warnings = std::move(exporter.warnings);
    // Say whether packing the folder gives the same file again (in the
    // original layout: the same tables and archive, wherever the tables
    // stand in the load image).
    try {
      const issue::IssueData& exported = exporter.data();
      // Packs the staged folder in the layout the issue came in.
      const PackResult again = PackIssueSource(*staging, exported.layout);
      const auto readsTheSame = [&] {
        const issue::IssueDataResult packed = issue::ParseIssueData(again.file);
        return packed.data && issue::SameTables(*packed.data, exported) &&
               std::equal(again.file.begin() + packed.data->archive.archiveStart, again.file.end(),
                          issueFile.begin() + exported.archive.archiveStart, issueFile.end());
      };
      // The file matches if it is byte for byte the same. For the original layout, equal tables
      // and an identical archive also count, wherever the tables stand.
      const bool same = again.file == std::vector<uint8_t>(issueFile.begin(), issueFile.end()) ||
                        (exported.layout == issue::IssueLayout::Original && readsTheSame());
      if (!same) {
        warnings.push_back(
            "packing the exported folder gives a different issue file (issues built by other tools "
            "may lay out or pack their members differently)");
      }
    } catch (const IssueSourceError& problem) {
      // Only IssueSourceError becomes a warning; any other exception reaches the outer handler and
      // undoes everything.
      warnings.push_back(std::string("the exported folder does not pack as it is: ") + problem.what());
    }
    // The target can only be an empty folder here, which fs::remove deletes before the rename.
    if (fs::exists(target, error)) fs::remove(target, error);
    fs::rename(*staging, target, error);
    if (error) Fail("cannot move the export into place at " + target.string() + ": " + error.message());
  } catch (...) {
    // Removes the staging folder and the made folders, then throws the failure again.
    undo();
    throw;
  }
  // On success the tickets are released, so the folders made above the target stay.
  for (const Made& entry : made) platform::Unstage(entry.ticket);
  return warnings;
}

// Writes the demo data files with the same names and image layouts that pack reads.
void WriteDemoAssets(const fs::path& folder) {
  const std::array<uint8_t, 768> palette = DemoContentsPalette();
  WritePng(DemoBackground(), folder / "background.png");

  const auto images = DemoButtonImages();
  IndexedImage buttons = MakeIndexedImage(kButtonsWidth, kButtonsHeight);
  buttons.palette = palette;
  constexpr int w = issue::kButtonImageWidth, h = issue::kButtonImageHeight;
  // Image i goes to column i % 2 and row i / 2, the pressed and released layout that pack reads.
  for (int image = 0; image < 12; ++image) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        buttons.at((image % 2) * w + x, (image / 2) * h + y) = images[static_cast<size_t>(image * w * h + y * w + x)];
      }
    }
  }
  WritePng(buttons, folder / "buttons.png");

  IndexedImage cursors = MakeIndexedImage(kCursorsWidth, kCursorsHeight);
  cursors.palette = palette;
  const auto arrow = DemoArrowCursor();
  const auto save = DemoSaveCursor();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      cursors.at(x, y) = arrow[static_cast<size_t>(y * 16 + x)];
      cursors.at(16 + x, y) = save[static_cast<size_t>(y * 16 + x)];
    }
  }
  WritePng(cursors, folder / "cursors.png");

  for (const auto& [name, image] : DemoPictures()) WritePng(image, folder / "pictures" / (name + ".png"));
  WritePng(DemoTitleCard(), folder / "pictures" / "title.png");
  WritePng(DemoCover(), folder / "pictures" / "cover.png");
  for (const auto& [name, image] : DemoIllustrations()) WritePng(image, folder / "illustrations" / (name + ".png"));

  WriteBytes(folder / "music" / "one.s3m", DemoModule1());
  WriteBytes(folder / "music" / "two.s3m", DemoModule2());
  // The credits are written as module lines, ready to be copied into the manifest.
  std::string credits = "# The music menu's credits of the two modules, as lines of issue.txt.\n";
  static constexpr const char* kFiles[2] = {"music/one.s3m", "music/two.s3m"};
  for (size_t m = 0; m < kDemoModuleCredits.size(); ++m) {
    const Utf8ToCp437Result title = Utf8ToCp437(kDemoModuleCredits[m].title);
    const Utf8ToCp437Result composer = Utf8ToCp437(kDemoModuleCredits[m].composer);
    credits += "module " + std::to_string(m + 1) + " " + kFiles[m] + " " + Quote(title.bytes) + " " +
               Quote(composer.bytes) + "\n";
  }
  WriteText(folder / "music" / "credits.txt", credits);
}

}  // namespace gp58::tools
