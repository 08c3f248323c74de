/*
 * Converts the 256-glyph 8 x 16 font between its packed bytes and its text form. ParseFontSource
 * splits the text into lines, trims their ends, numbers them from 1 and feeds them in order to a
 * Parser. The Parser switches between reading header-level lines and reading the 16 rows of an
 * open glyph, and writes each row straight into its packed font. Finish then checks that no glyph
 * is left open and none is missing. FormatFontSource writes the same text from a packed font,
 * taking each header's description from kDescriptions, which Cp437Description also returns. Errors
 * reach the caller only through the optional error string.
 */
#include "tools/codec/font_source.h"

#include <cstddef>
#include <vector>

namespace gp58::tools {
namespace {

// Pixels per row, one for each bit of a packed byte, leftmost in bit 7.
constexpr int kRowWidth = 8;

// Its size is fixed at kFontGlyphCount, so each code from 0 to 255 has an entry and any uint8_t
// index stays inside the array. FormatFontSource writes these after each header.
constexpr std::string_view kDescriptions[kFontGlyphCount] = {
    "(empty)", "☺", "☻", "♥", "♦", "♣", "♠", "•",  // 0x00
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 0x08
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",  // 0x10
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 0x18
    "(space)", "!", "\"", "#", "$", "%", "&", "'",  // 0x20
    "(", ")", "*", "+", ",", "-", ".", "/",  // 0x28
    "0", "1", "2", "3", "4", "5", "6", "7",  // 0x30
    "8", "9", ":", ";", "<", "=", ">", "?",  // 0x38
    "@", "A", "B", "C", "D", "E", "F", "G",  // 0x40
    "H", "I", "J", "K", "L", "M", "N", "O",  // 0x48
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 0x50
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 0x58
    "`", "a", "b", "c", "d", "e", "f", "g",  // 0x60
    "h", "i", "j", "k", "l", "m", "n", "o",  // 0x68
    "p", "q", "r", "s", "t", "u", "v", "w",  // 0x70
    "x", "y", "z", "{", "|", "}", "~", "⌂",  // 0x78
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",  // 0x80
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 0x88
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",  // 0x90
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 0x98
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  // 0xA0
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // 0xA8
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",  // 0xB0
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // 0xB8
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",  // 0xC0
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // 0xC8
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",  // 0xD0
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // 0xD8
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",  // 0xE0
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // 0xE8
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",  // 0xF0
    "°", "∙", "·", "√", "ⁿ", "²", "■", "(no-break space, empty)",  // 0xF8
};

// Every line starts with ';', so ParseFontSource skips this block when it reads back what
// FormatFontSource wrote.
constexpr std::string_view kFormatNotes =
    "; 8 x 16 text font, code page 437.\n"
    ";\n"
    "; Lines starting with ';' are comments; blank lines are ignored.\n"
    "; Each glyph is a header line, the character code in hex (\"0x41\"), then\n"
    "; optionally a space and what the character is, followed by exactly 16 rows\n"
    "; of 8 pixels, top row first: '#' is ink, '.' is paper.\n"
    "; All 256 codes 0x00 to 0xFF appear once each, in any order.\n"
    ";\n"
    "; Packed as 4,096 bytes: the glyph of code c is bytes 16c to 16c+15,\n"
    "; one byte per row from the top, leftmost pixel in bit 7.\n";

// Only the low 8 bits are shown, in uppercase: 10 gives "0x0A" and 0x82 gives "0x82".
std::string Hex2(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'0', 'x', kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

std::string AtLine(size_t line) { return "line " + std::to_string(line) + ": "; }

// -1 marks a character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code of a header line, or -1 when the line is not a well-formed header.
int HeaderCode(std::string_view line) {
  // Only a lowercase x is accepted. "0x41 A" gives 4*16 + 1 = 65; "0x4" is too short, and "0x41A"
  // fails because its fifth character is neither space nor tab.
  if (line.size() < 4 || line[0] != '0' || line[1] != 'x') return -1;
  const int high = HexDigit(line[2]);
  const int low = HexDigit(line[3]);
  if (high < 0 || low < 0) return -1;
  if (line.size() > 4 && line[4] != ' ' && line[4] != '\t') return -1;
  return high * 16 + low;
}

bool IsComment(std::string_view line) { return !line.empty() && line[0] == ';'; }

// Checks the characters but not their count, so Row can report a wrong length separately.
bool LooksLikeRow(std::string_view line) {
  return !line.empty() && line.find_first_not_of("#.") == std::string_view::npos;
}

// Strips trailing spaces, tabs and CRs, so CRLF text parses. A line made only of these becomes
// empty and so counts as blank.
std::string_view TrimEnd(std::string_view line) {
  const size_t end = line.find_last_not_of(" \t\r");
  return end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
}

// Returns false so callers can write "return Fail(...)". A null error pointer just drops the
// message.
bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// Consumes one line at a time. open_ decides whether a line is read at header level or as a row of
// glyph lastCode_, and font_ is filled in place as the rows arrive.
class Parser {
 public:
  explicit Parser(std::string* error) : error_(error) { definedAt_.fill(0); }

  bool Line(size_t number, std::string_view line) {
    // While a glyph is open, every line is taken as one of its rows, blank and comment lines
    // included. So nothing may stand between a header and its 16 rows.
    if (open_) return Row(number, line);
    if (line.empty() || IsComment(line)) return true;
    // Any line starting with "0x" goes to Header, so a malformed one gets the bad-header message
    // rather than the generic one below.
    if (line.size() >= 2 && line[0] == '0' && line[1] == 'x') return Header(number, line);
    if (LooksLikeRow(line)) {
      // lastCode_ is still -1 only before the first header. That separates a stray row before any
      // glyph from a seventeenth row of a finished one.
      if (lastCode_ < 0) {
        return Fail(error_, AtLine(number) + "pixel row before the first glyph header");
      }
      return Fail(error_, AtLine(number) + "pixel row outside a glyph: glyph " + Hex2(lastCode_) +
                              " already has " + std::to_string(kFontGlyphRows) + " rows");
    }
    return Fail(error_, AtLine(number) + "expected a glyph header such as \"0x41 A\", found \"" +
                            std::string(line) + "\"");
  }

  bool Finish() {
    // A glyph still open means the text ended inside its rows.
    if (open_) {
      return Fail(error_, "end of text: " + ShortGlyph());
    }
    std::vector<int> missing;
    for (int code = 0; code < kFontGlyphCount; ++code) {
      if (definedAt_[code] == 0) missing.push_back(code);
    }
    if (missing.empty()) return true;
    std::string message = "end of text: " + std::to_string(kFontGlyphCount - missing.size()) +
                          " glyphs, expected " + std::to_string(kFontGlyphCount) + "; missing ";
    // At most eight codes are named. With 10 missing, the message reads "246 glyphs, expected 256;
    // missing" and lists eight codes, then " and 2 more".
    constexpr size_t kListed = 8;
    for (size_t i = 0; i < missing.size() && i < kListed; ++i) {
      if (i > 0) message += ", ";
      message += Hex2(missing[i]);
    }
    if (missing.size() > kListed) message += " and " + std::to_string(missing.size() - kListed) + " more";
    return Fail(error_, std::move(message));
  }

  const PackedFont& font() const { return font_; }

 private:
  bool Header(size_t number, std::string_view line) {
    const int code = HeaderCode(line);
    if (code < 0) {
      return Fail(error_, AtLine(number) + "bad glyph header \"" + std::string(line) +
                              "\": expected 0x and two hex digits, then a space or the line end");
    }
    // A second header for a code is refused. The message gives the line of the first header, which
    // stays recorded.
    if (definedAt_[code] != 0) {
      return Fail(error_, AtLine(number) + "glyph " + Hex2(code) + " appears twice (first at line " +
                              std::to_string(definedAt_[code]) + ")");
    }
    // Lines count from 1, so the stored number is never 0, and 0 can mean "not yet defined".
    definedAt_[code] = number;
    open_ = true;
    lastCode_ = code;
    rows_ = 0;
    return true;
  }

  bool Row(size_t number, std::string_view line) {
    // A blank line, a comment or a valid header where a row is due means the glyph ended early; it
    // is reported with its row count. Any other line goes on to the character and length checks.
    if (!LooksLikeRow(line) && (line.empty() || IsComment(line) || HeaderCode(line) >= 0)) {
      return Fail(error_, AtLine(number) + ShortGlyph());
    }
    const size_t bad = line.find_first_not_of("#.");
    if (bad != std::string_view::npos) {
      return Fail(error_, AtLine(number) + "bad character '" + std::string(1, line[bad]) +
                              "' in column " + std::to_string(bad + 1) + " of a row of glyph " +
                              Hex2(lastCode_) + " (use '#' for ink, '.' for paper)");
    }
    // For example, "##..##." has 7 pixels and is refused.
    if (line.size() != kRowWidth) {
      return Fail(error_, AtLine(number) + "row of glyph " + Hex2(lastCode_) + " has " +
                              std::to_string(line.size()) + " pixels, expected " +
                              std::to_string(kRowWidth));
    }
    uint8_t bits = 0;
    for (int x = 0; x < kRowWidth; ++x) {
      // For example, "#......#" packs to 0x81, since 0x80 >> 7 is 0x01.
      if (line[x] == '#') bits |= static_cast<uint8_t>(0x80 >> x);
    }
    // Row k of code c lands at byte 16c + k; the second row of 0x41 is byte 1041.
    font_[lastCode_ * kFontGlyphRows + rows_] = bits;
    // After the 16th row the glyph closes, and the next line is read at header level again.
    if (++rows_ == kFontGlyphRows) open_ = false;
    return true;
  }

  std::string ShortGlyph() const {
    return "glyph " + Hex2(lastCode_) + " (line " + std::to_string(definedAt_[lastCode_]) + ") has " +
           std::to_string(rows_) + " rows, expected " + std::to_string(kFontGlyphRows);
  }

  // May be null; all messages go through Fail, which allows that.
  std::string* error_;
  PackedFont font_{};
  std::array<size_t, kFontGlyphCount> definedAt_{};  // header line number, 0 while undefined
  bool open_ = false;                                 // inside a glyph's rows
  int lastCode_ = -1;
  // Rows of lastCode_ stored so far, from 0 to 16.
  int rows_ = 0;
};

}  // namespace

std::string_view Cp437Description(uint8_t code) { return kDescriptions[code]; }

std::optional<PackedFont> ParseFontSource(std::string_view text, std::string* error) {
  Parser parser(error);
  size_t number = 0;
  size_t start = 0;
  // Splits on '\n'. A last line without a newline is still read, and a trailing newline adds no
  // empty line, because the loop ends once start reaches the end.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    // Parsing stops at the first bad line, so only that one problem is reported.
    if (!parser.Line(number, TrimEnd(text.substr(start, end - start)))) return std::nullopt;
    start = end + 1;
  }
  if (!parser.Finish()) return std::nullopt;
  // Clearing on success means no message from an earlier call is left in the string.
  if (error != nullptr) error->clear();
  return parser.font();
}

std::string FormatFontSource(const PackedFont& font) {
  std::string out(kFormatNotes);
  // Reserves roughly what the glyphs need: 16 rows of 8 pixels plus a newline each, and 32 bytes
  // for the blank line and header, per glyph.
  out.reserve(out.size() + kFontGlyphCount * (kFontGlyphRows * (kRowWidth + 1) + 32));
  for (int code = 0; code < kFontGlyphCount; ++code) {
    // The blank line before each header only separates glyphs; the parser ignores blank lines
    // outside a glyph.
    out += '\n';
    out += Hex2(code);
    out += ' ';
    out += kDescriptions[code];
    out += '\n';
    for (int row = 0; row < kFontGlyphRows; ++row) {
      const uint8_t bits = font[code * kFontGlyphRows + row];
      for (int x = 0; x < kRowWidth; ++x) out += (bits & (0x80 >> x)) != 0 ? '#' : '.';
      out += '\n';
    }
  }
  return out;
}

}  // namespace gp58::tools
