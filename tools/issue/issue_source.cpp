#include "tools/issue/issue_source.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "display/text.h"
#include "format/article_pages.h"
#include "format/cp437.h"
#include "tools/issue/source_common.h"

// The article markup: converting an article's text into the member the reader
// takes, writing a member back as markup, and laying a member out in pages as
// the reader does. Pack (pack.cpp) and export (export.cpp) build on these.

namespace gp58::tools {

using namespace source;

namespace {

bool ValidIllustrationName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// Cells the reader draws for a line's bytes: highlight bytes and markers
// with their letters take none.
size_t DrawnCells(std::span<const uint8_t> line) {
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

}  // namespace

// ---------------------------------------------------------------------------
// Articles

ConvertedArticle ConvertArticle(std::string_view utf8, std::string_view name) {
  ConvertedArticle out;
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < utf8.size();) {
    const size_t newline = utf8.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back(utf8.substr(start));
      break;
    }
    lines.push_back(utf8.substr(start, newline - start));
    start = newline + 1;
  }

  std::map<std::string, size_t, std::less<>> letters;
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
    out.lineStarts.push_back(bytes.size());
    const size_t lineStart = bytes.size();
    std::optional<size_t> open;  // where the highlight began
    size_t pos = 0;
    while (pos < line.size()) {
      const char c = line[pos];
      const std::string_view rest = line.substr(pos);
      if (c == '{') {
        if (rest.starts_with("{{")) {
          bytes.push_back('{');
          pos += 2;
          continue;
        }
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
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) fail(pos, "the illustration marker is not closed with ]");
        const std::string_view picture = rest.substr(5, close - 5);
        if (!ValidIllustrationName(picture)) {
          fail(pos, "'" + std::string(picture) +
                        "' is not an illustration name (letters, digits, '_', '-' and '.', not starting with '.')");
        }
        auto found = letters.find(picture);
        if (found == letters.end()) {
          if (out.illustrations.size() == kArticleMaxIllustrations) {
            fail(pos, "more than 26 different illustrations in one article");
          }
          found = letters.emplace(std::string(picture), out.illustrations.size()).first;
          out.illustrations.emplace_back(picture);
        }
        bytes.push_back(kMarker);
        bytes.push_back(static_cast<uint8_t>('A' + found->second));
        pos += close + 1;
      } else if (rest.starts_with("[#")) {
        const int high = rest.size() >= 5 ? HexDigit(rest[2]) : -1;
        const int low = rest.size() >= 5 ? HexDigit(rest[3]) : -1;
        if (high < 0 || low < 0 || rest[4] != ']') fail(pos, "a byte is written [#XX], with two hexadecimal digits");
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        pos += 5;
      } else if (rest.starts_with("[end]")) {
        if (rest.size() != 5) fail(pos + 5, "[end] ends the text, so it must end its line");
        endLine = lineNumber;
        pos += 5;
      } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
        fail(pos, "the control character " + CodePointName(static_cast<uint8_t>(c)) + (c == '\t' ? " (a tab)" : "") +
                      " would show as a symbol; write [#" + HexByte(static_cast<uint8_t>(c)) +
                      "] if that byte is meant");
      } else {
        size_t length = 1;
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
    if (open) fail(*open, "the highlight is not closed on its line");
    const size_t cells = DrawnCells(std::span<const uint8_t>(bytes).subspan(lineStart));
    if (cells > kArticleLineWidth) {
      out.warnings.push_back(At(name, lineNumber) + ": " + std::to_string(cells) +
                             " characters; the reader shows the last " + std::to_string(cells - kArticleLineWidth) +
                             " over the start of the next row");
    }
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
  const bool standardEnd =
      n >= 1 && member[n - 1] == kTextEnd && (n == 1 || (n >= 3 && member[n - 3] == kCr && member[n - 2] == kLf));
  const std::span<const uint8_t> body = standardEnd ? member.first(n - 1) : member;

  std::vector<std::span<const uint8_t>> pieces;
  size_t start = 0;
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i] == kCr && body[i + 1] == kLf) {
      pieces.push_back(body.subspan(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  // A text in the usual form ends with its last line end, so nothing is left.
  if (!standardEnd) pieces.push_back(body.subspan(start));

  letterCount = std::min(letterCount, kArticleMaxIllustrations);
  std::vector<std::string> names;
  std::string out;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const std::span<const uint8_t> line = pieces[p];
    enum class Last { Other, Open, Close } last = Last::Other;
    bool open = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const uint8_t b = line[i];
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
      if (b == kHighlightOff && open) {
        out += '}';
        open = false;
        last = Last::Close;
        continue;
      }
      if (b == '{') {
        out += last == Last::Open ? "[#7B]" : "{{";
      } else if (b == '}') {
        out += last == Last::Close ? "[#7D]" : "}}";
      } else if (b == '[') {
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
    if (!standardEnd && p + 1 == pieces.size()) out += "[end]";
    out += '\n';
  }
  return out;
}

ArticleLayout LayOutArticle(std::span<const uint8_t> member) {
  const format::ArticleLayout found = format::LayOutArticle(format::ArticleBufferOf(member));
  ArticleLayout layout;
  layout.pages = static_cast<int>(found.pageStarts.size());
  for (const format::ArticleIllustrationUse& use : found.uses) {
    // The reader draws the picture at the text cell two past the line's byte
    // count, its top on the line's text row.
    layout.uses.push_back({use.offset, use.letter, use.page, use.row, display::kCellWidth * (use.lineByteCount + 2),
                           display::kCellHeight * (kFirstTextRow + use.row)});
  }
  layout.markerWithoutLetter = found.markersWithoutLetter;
  return layout;
}


}  // namespace gp58::tools
