/*
 * Reads issue.txt line by line into a Manifest. Each line that is neither blank nor a comment is
 * split into tokens: bare words and quoted strings whose characters are kept as code points, with
 * \xHH bytes stored as values at or above kRawByte. The first token picks the line's kind. Data
 * file, module, label-offsets and language lines must come before the first page line; after it,
 * page, column and row-making lines fill the current page through a slot counter. Keywords and
 * paths pass through Utf8Of, which refuses raw bytes, and shown texts through Cp437Of; Quote and
 * QuotePath write strings that this tokenizer reads back.
 */
#include "tools/issue/manifest.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "format/dos_name.h"
#include "format/cp437.h"
#include "tools/issue/issue_source.h"

namespace gp58::tools::source {

namespace {

// The overload for characters, beside the one for tokens below.
using source::Utf8Of;

// One token of a line. `quoted` tells a string from a bare word: keywords and kind names must be
// bare, and shown texts must be quoted.
struct Token {
  // Decoded code points, with each \xHH escape held as kRawByte plus the byte value so later steps
  // can tell it from a character.
  std::u32string chars;
  bool quoted = false;
};

// Splits one manifest line at spaces and tabs outside strings. `number` is the 1-based line
// number, used only in messages.
std::vector<Token> Tokenize(std::string_view line, size_t number) {
  // Every problem names the line and the column of `pos` and ends the parse through Fail.
  const auto fail = [&](size_t pos, const std::string& message) {
    Fail(At(kManifestName, number) + ", column " + std::to_string(ColumnOf(line, pos)) + ": " + message);
  };
  std::vector<Token> tokens;
  size_t pos = 0;
  // Appends the UTF-8 character at `pos` to the token and advances by its encoded length. It is
  // used for bare words and for unescaped string characters alike, so control characters are
  // refused in both.
  const auto decode = [&](Token& token) {
    size_t length = 1;
    const std::optional<char32_t> cp = DecodeUtf8(line, pos, length);
    if (!cp) fail(pos, "not valid UTF-8");
    // Tab, newline and other C0 controls, and DEL, cannot be written literally; inside a string
    // they must be spelled as \xHH.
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
    // A bare word runs to the next space or tab, so a '"' inside it is kept as an ordinary
    // character.
    if (line[pos] != '"') {
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') decode(token);
      tokens.push_back(std::move(token));
      continue;
    }
    token.quoted = true;
    // The column of the opening quote is kept so that an unclosed string is reported where it
    // starts.
    const size_t opening = pos++;
    for (;;) {
      // A string must close on the same line; reaching the end first is an error.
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
        token.chars.push_back(kRawByte + static_cast<char32_t>(HexDigit(line[pos + 2]) * 16 + HexDigit(line[pos + 3])));
        pos += 4;
      } else {
        fail(pos, "unknown escape in a string (\\\", \\\\ and \\xHH are known)");
      }
    }
    // A closing quote must be followed by whitespace or the end of the line, so `"a"b` is refused
    // instead of being split into two tokens.
    if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') fail(pos, "a space must follow the closing \"");
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Turns a token back into UTF-8 for keywords, kind names and file paths. A raw \xHH byte has no
// place there and stops the parse.
std::string Utf8Of(const Token& token, size_t line) {
  std::string out;
  for (char32_t c : token.chars) {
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
    if (c >= kRawByte) {
      // Raw bytes bypass the CP437 mapping and the control-byte check below, so \xHH is the way to
      // store the highlight and marker bytes on purpose.
      out.push_back(static_cast<char>(c - kRawByte));
      continue;
    }
    const std::optional<uint8_t> byte = cp437::FromUnicode(c);
    if (!byte) Fail(At(kManifestName, line) + ": " + std::string(what) + ": " + NotInCp437(c));
    // A character whose CP437 byte is one of the reader's highlight or marker control bytes is
    // refused; the message suggests the \xHH form for that byte.
    if (*byte == kHighlightOn || *byte == kHighlightOff || *byte == kMarker) {
      Fail(At(kManifestName, line) + ": " + std::string(what) + ": '" + Utf8Of(c) + "' (" + CodePointName(c) + ") " +
           ArticleByteProblem(*byte) + "; write \\x" + HexByte(*byte) + " if that byte is meant");
    }
    out.push_back(static_cast<char>(*byte));
  }
  return out;
}

}  // namespace

// Escapes '"' and '\\' with a backslash and writes bytes that NeedsByteEscape selects as \xHH.
// Every other byte is written as its CP437 glyph in UTF-8. Reading the result with Tokenize and
// Cp437Of yields the same bytes.
std::string Quote(std::string_view bytes) {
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
  // Bare only when the path is non-empty and made of ASCII letters, digits and . / _ -; an empty
  // path is written as "".
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '/' || c == '_' || c == '-';
  });
  if (plain) return std::string(path);
  std::string out = "\"";
  for (char c : path) {
    // Only '"' and '\\' are escaped; \xHH is never used, because Utf8Of refuses raw bytes in
    // paths.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Takes the first kFileNameField characters of the row and drops the trailing spaces that pad the
// name.
std::string FileRowName(const RowText& text) { return RightTrimmed(View(text).substr(0, kFileNameField)); }

Manifest ParseManifest(std::string_view text) {
  Manifest manifest;
  // `page` also gates the ordering rules: data file, module, label-offsets and language lines need
  // it to be 0.
  int page = 0;     // 1-based; 0 before the first page line
  // Index within the page's rows. It only grows, except that a column line jumps it to
  // kLinesPerPage.
  size_t slot = 0;  // next row of the page
  // Whether this page already had its column line.
  bool column = false;

  size_t number = 0;
  // Using <= lets a final line without '\n' be read. Text ending in '\n' yields one last empty
  // line, which is skipped. Empty text gives a single empty line, so only the required-line checks
  // below fail.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // Accepts CRLF line ends by dropping one trailing '\r'.
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    // A UTF-8 byte order mark is dropped only at the start of the first line.
    if (number == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    const size_t first = raw.find_first_not_of(" \t");
    // Lines of only spaces and tabs, and lines whose first visible character is '#', are skipped
    // before tokenizing.
    if (first == std::string_view::npos || raw[first] == '#') continue;
    // The line has a non-blank character, so at least one token comes back and tokens[0] exists.
    const std::vector<Token> tokens = Tokenize(raw, number);
    if (tokens[0].quoted) Fail(At(kManifestName, number) + ": a line begins with a keyword, not a string");
    const std::string keyword = Utf8Of(tokens[0], number);
    const std::string where = At(kManifestName, number);
    const auto expect = [&](size_t minimum, size_t maximum, std::string_view form) {
      // The bounds count the arguments after the keyword, so `expect(2, 3, ...)` allows two or
      // three.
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
    const auto limit = [&](const std::string& value, size_t most, std::string_view what) {
      if (value.size() > most) {
        Fail(where + ": " + std::string(what) + " is " + std::to_string(value.size()) + " characters, more than " +
             std::to_string(most));
      }
    };
    // Shared by the six single-file keywords. Each may appear once, before any page line, with one
    // path argument that may be bare or quoted. Its line number marks it as given; 0 means absent.
    const auto dataFile = [&](DataFile& file) {
      expect(1, 1, keyword + " PATH");
      if (page != 0) Fail(where + ": " + keyword + " belongs before the first page line");
      if (file.line != 0) {
        Fail(where + ": a second " + keyword + " line (the first is line " + std::to_string(file.line) + ")");
      }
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
      // The module number is compared as text, so "01" or " 1" is refused.
      const std::string which = bare(1);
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
      // Checks the final CP437 bytes of both credits. This refuses the byte 0 and the reader's
      // control bytes even when written as \xHH, which Cp437Of lets through.
      for (const std::string* field : {&module.title, &module.composer}) {
        for (char c : *field) {
          const uint8_t b = static_cast<uint8_t>(c);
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
      // Any line without label-offsets keeps the default Next.
      manifest.labelOffsets = rule == "zero" ? LabelOffsets::Zero : LabelOffsets::Next;
      manifest.labelOffsetsLine = number;
    } else if (keyword == "language") {
      expect(1, 1, "language TAG (a language tag such as en, hu or de-AT)");
      if (page != 0) Fail(where + ": language belongs before the first page line");
      if (manifest.languageLine != 0) {
        Fail(where + ": a second language line (the first is line " + std::to_string(manifest.languageLine) + ")");
      }
      const std::string tag = bare(1);
      // An empty problem string means the tag is accepted.
      if (const std::string problem = issue::LanguageTagProblem(tag); !problem.empty()) {
        Fail(where + ": '" + tag + "' is not a language tag (" + problem +
             "); write one such as en, hu or de-AT: letters, digits and '-'");
      }
      manifest.language = tag;
      manifest.languageLine = number;
    } else if (keyword == "page") {
      expect(1, 1, "page N");
      const std::string value = bare(1);
      // The number must be the exact decimal text of the next page, so pages come in order
      // starting at 1 and none can be skipped.
      if (value != std::to_string(page + 1)) {
        Fail(where + ": expected page " + std::to_string(page + 1) + " (pages 1 to 8 come in order), not " + value);
      }
      // Reached when "page 9" follows page 8: the text matches page + 1, but the page count is
      // already full.
      if (page == issue::kContentsPages) Fail(where + ": an issue has 8 contents pages");
      ++page;
      slot = 0;
      column = false;
    } else {
      // Before the first page, any keyword not handled above is reported here, whether or not it
      // would be a valid row line later.
      if (page == 0) Fail(where + ": '" + keyword + "' is not a data file line, and rows need a page line first");
      // One line can yield several rows (a heading gives three); they are collected first and
      // placed together below.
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
        // The left column may hold exactly kLinesPerPage rows; the right column then starts at
        // slot kLinesPerPage. Without a column line, rows simply run on through all kRowsPerPage
        // slots.
        if (slot > static_cast<size_t>(kLinesPerPage)) {
          Fail(where + ": the left column of page " + std::to_string(page) + " already holds " + std::to_string(slot) +
               " rows, more than 20");
        }
        column = true;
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
        // A heading takes three slots: a rule row, the centred text and another rule row.
        row(issue::kRowLabel, kRuleRow);
        row(issue::kRowLabel, Centred(heading));
        row(issue::kRowLabel, kRuleRow);
      } else if (keyword == "article") {
        expect(3, 3, "article \"Title\" \"nick\" PATH");
        const std::string title = quoted(1, "the title");
        // The nick is shown after a '/', so the length limit covers title, slash and nick
        // together. For example, a 20-character title and the nick "abc" make 24 characters.
        const std::string nick = "/" + quoted(2, "the nick");
        limit(title + nick, kRowText, "the row \"" + Cp437ToUtf8(title + nick) + "\"");
        row(issue::kRowArticle, LeftRight(title, nick), Utf8Of(tokens[3], number));
      } else if (keyword == "picture") {
        expect(2, 2, "picture \"Title\" PATH");
        const std::string title = quoted(1, "the title");
        // The picture tag is added to the title's length because LeftRight places it on the same
        // row.
        limit(title + std::string(kPictureTag), kRowText, "the row \"" + Cp437ToUtf8(title) + "[pic]\"");
        row(issue::kRowPicture, LeftRight(title, kPictureTag), Utf8Of(tokens[2], number));
      } else if (keyword == "file") {
        expect(2, 3, "file \"NAME.EXT\" PATH [\"Shown text\"]");
        const std::string name = quoted(1, "the file name");
        if (const std::optional<std::string> problem = FileNameProblem(name)) {
          Fail(where + ": \"" + Cp437ToUtf8(name, cp437::Controls::Glyphs) +
               "\" is not a plain DOS file name the reader may write: " + *problem);
        }
        // Without the optional fourth token, the row shows only the padded name.
        const std::string shown = tokens.size() == 4 ? quoted(3, "the shown text") : std::string();
        limit(shown, kRowText - kFileNameField, "the shown text");
        std::string rowText = name;
        // The name fills the first kFileNameField characters, padded with spaces, and the shown
        // text follows it; that is why the shown text's limit is the row width less that field.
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
        // Besides the four names, a kind may be a decimal number of at most three digits. A value
        // above 255, such as "999", passes this test and is refused just below.
        if (kind < 0 && !kindName.empty() && kindName.size() <= 3 &&
            std::all_of(kindName.begin(), kindName.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          kind = std::stoi(kindName);
        }
        if (kind < 0 || kind > 255) {
          Fail(where + ": the row kind is label, article, picture, file or a number 0 to 255, not " + kindName);
        }
        const std::string rowText = quoted(2, "the row text");
        limit(rowText, kRowText, "the row text");
        // Only kinds in the range from kRowArticle to kRowFile point at a member. A PATH is
        // required exactly for those kinds and refused for all others.
        const bool member = kind >= issue::kRowArticle && kind <= issue::kRowFile;
        if (member != (tokens.size() == 4)) {
          Fail(where + (member ? ": a row of kind " + kindName + " needs the PATH of its member"
                               : ": a row of kind " + kindName + " has no member, so no PATH"));
        }
        // A numeric or named file kind still has its first 12 characters checked as a DOS file
        // name, as the file keyword does.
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
      // Each row takes the next slot of the current page. The slot index is (page - 1) *
      // kRowsPerPage + slot, so page 2's first row lands at index kRowsPerPage. Slots never filled
      // stay empty optionals.
      for (RowEntry& entry : rows) {
        if (slot >= static_cast<size_t>(issue::kRowsPerPage)) {
          Fail(where + ": page " + std::to_string(page) + " has more than 40 rows");
        }
        manifest.rows[static_cast<size_t>(page - 1) * issue::kRowsPerPage + slot++] = std::move(entry);
      }
    }
  }
  // The six data files and both modules must be given; language and label-offsets may be left out
  // and keep their defaults.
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

}  // namespace gp58::tools::source
