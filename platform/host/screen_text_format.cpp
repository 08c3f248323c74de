/*
 * Turns one reading of the machine's screen into the text that front ends present. MakeScreenText
 * gathers the title, a describing sentence, targets with pixel boxes and article page lines. For
 * each cell row that shows text, it also keeps the whole row and segments split by the target box
 * under each cell. ScreenTextLines and ScreenTextJson render that structure as plain lines or a
 * JSON object. ScreenTextFeed rebuilds it on each poll and raises a generation counter and
 * re-serialises only when something differs. Characters are code page 437 bytes, converted to
 * UTF-8 as they are copied out.
 */
#include "platform/host/screen_text_format.h"

#include <nlohmann/json.hpp>

#include "format/cp437.h"

namespace gp58::platform {

namespace {

using screen_text::Kind;
using screen_text::TargetKind;

// Frame, box-drawing and block characters: shades, lines and corners, half
// and full blocks.
bool IsFrameByte(uint8_t b) { return b >= 0xB0 && b <= 0xDF; }

// What a character cell shows, as UTF-8: the VGA font draws the control
// bytes as symbols; bytes 0x00 and 0xFF draw nothing.
void AppendCell(std::string& out, uint8_t ch) {
  // Showing these as a space lets CutTrailingSpaces drop them at a row's end, matching the row and
  // run tests that treat them as blank.
  if (ch == 0x00 || ch == 0xFF) {
    out += ' ';
    return;
  }
  AppendUtf8(out, cp437::ToUnicode(ch, cp437::Controls::Glyphs));
}

std::string Utf8Of(std::string_view cp437) {
  std::string out;
  for (char c : cp437) AppendCell(out, static_cast<uint8_t>(c));
  return out;
}

// Trimming works on the CP437 bytes before conversion, so only real spaces are cut; a 0x00 or 0xFF
// at either end stays and becomes a space. For "  AB " first is 2 and last is 3, giving "AB".
std::string TrimmedUtf8(std::string_view cp437) {
  const size_t first = cp437.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = cp437.find_last_not_of(' ');
  return Utf8Of(cp437.substr(first, last - first + 1));
}

void CutTrailingSpaces(std::string& s) {
  // For a string of only spaces the search gives npos, and the whole string is erased.
  const size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
}

std::string PageOf(int page, int pages) { return "page " + std::to_string(page) + " of " + std::to_string(pages); }

// The target whose box holds the middle of the cell, or -1. Targets of the
// whole screen (a picture's click) hold no text.
int TargetAt(const ScreenText& text, int column, int row) {
  // The test uses the pixel at the middle of the cell: with 8x16 cells, column 3 row 2 gives x=28,
  // y=40.
  const int x = column * text.cellWidth + text.cellWidth / 2;
  const int y = row * text.cellHeight + text.cellHeight / 2;
  for (size_t i = 0; i < text.targets.size(); ++i) {
    const ScreenTextTarget& t = text.targets[i];
    // MakeScreenText gives full-image boxes to targets without a size; these are skipped, so no
    // text is tied to them. Where boxes overlap, the first target in order wins.
    if (t.x == 0 && t.y == 0 && t.w == text.width && t.h == text.height) continue;
    if (x >= t.x && x < t.x + t.w && y >= t.y && y < t.y + t.h) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::string_view ScreenKindName(Kind kind) {
  switch (kind) {
    case Kind::None: return "none";
    case Kind::Setup: return "setup";
    case Kind::Adapter: return "adapter";
    case Kind::Title: return "title";
    case Kind::Cover: return "cover";
    case Kind::Contents: return "contents";
    case Kind::Article: return "article";
    case Kind::Picture: return "picture";
    case Kind::Music: return "music";
    case Kind::Save: return "save";
  }
  // Reached only for a value outside the listed kinds.
  return "none";
}

// Page numbers come straight from the screen: an article titled "Editorial" on page 1 of 3 gives
// "Editorial, page 1 of 3", and without a title "Article, page 1 of 3".
std::string ScreenSentence(const screen_text::Screen& screen) {
  const std::string title = TrimmedUtf8(screen.title);
  switch (screen.kind) {
    case Kind::None:
      return {};
    case Kind::Setup:
    case Kind::Adapter:
      // Setup and adapter screens use their trimmed title as the whole sentence, which is empty if
      // the title is blank.
      return title;
    case Kind::Title:
      return title.empty() ? "Title picture" : "Title picture: " + title;
    case Kind::Cover:
      return (title.empty() ? std::string("Cover") : "Cover of " + title) + ": click to open the contents";
    case Kind::Contents:
      return "Contents, " + PageOf(screen.page, screen.pages);
    case Kind::Article:
      return (title.empty() ? std::string("Article") : title) + ", " + PageOf(screen.page, screen.pages);
    case Kind::Picture:
      return title.empty() ? "Picture" : "Picture: " + title;
    case Kind::Music:
      return "Music menu";
    case Kind::Save:
      return "Save mode: click a row to save it (contents " + PageOf(screen.page, screen.pages) + ")";
  }
  return {};
}

// A row of only blanks returns false because frame is never set; one character outside the frame
// range anywhere makes the row text.
bool IsDecorationRow(std::string_view cp437) {
  bool frame = false;
  for (const char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b == ' ' || b == 0x00 || b == 0xFF) continue;
    if (!IsFrameByte(b)) return false;
    frame = true;
  }
  return frame;
}

ScreenText MakeScreenText(const ScreenReading& reading) {
  ScreenText text;
  const screen_text::Screen& screen = reading.screen;
  text.kind = screen.kind;
  text.title = TrimmedUtf8(screen.title);
  text.page = screen.page;
  text.pages = screen.pages;
  text.sentence = ScreenSentence(screen);
  text.width = reading.width;
  text.height = reading.height;
  text.cellWidth = reading.cellWidth;
  text.cellHeight = reading.cellHeight;
  for (const screen_text::Target& target : screen.targets) {
    ScreenTextTarget& t = text.targets.emplace_back();
    t.kind = target.kind;
    t.label = TrimmedUtf8(target.label);
    // A target without a positive width and height stands for the whole image at 0,0; TargetAt
    // then keeps it out of the row segments.
    if (target.box.w <= 0 || target.box.h <= 0) {
      t.w = reading.width, t.h = reading.height;
    } else {
      t.x = target.box.x, t.y = target.box.y, t.w = target.box.w, t.h = target.box.h;
    }
  }
  for (const std::string& line : screen.pageText) {
    std::string utf8 = Utf8Of(line);
    CutTrailingSpaces(utf8);
    text.pageText.push_back(std::move(utf8));
  }

  // Each row is rebuilt as CP437 bytes, and every cell whose text flag is unset becomes a space,
  // so only cells marked as text contribute characters.
  for (int row = 0; row < reading.rows; ++row) {
    std::string cp437(static_cast<size_t>(reading.columns), ' ');
    for (int column = 0; column < reading.columns; ++column) {
      const ScreenCell& cell = reading.at(column, row);
      if (cell.text) cp437[static_cast<size_t>(column)] = static_cast<char>(cell.ch);
    }
    // A row holding only spaces, 0x00 and 0xFF gets no line. The explicit length 3 keeps the
    // embedded zero byte in the set.
    if (cp437.find_first_not_of(std::string_view("\x00 \xFF", 3)) == std::string::npos) continue;
    ScreenTextLine& line = text.lines.emplace_back();
    line.row = row;
    line.decoration = IsDecorationRow(cp437);
    line.text = Utf8Of(cp437);
    CutTrailingSpaces(line.text);
    // Runs of cells inside one target's box, or outside every box.
    int column = 0;
    // Each pass takes the longest run of cells mapped to the same target, or to -1. For example,
    // columns 0-9 outside every box and 10-19 in target 2 give two runs. A run of only blanks adds
    // no segment.
    while (column < reading.columns) {
      const int target = TargetAt(text, column, row);
      int end = column + 1;
      while (end < reading.columns && TargetAt(text, end, row) == target) ++end;
      std::string run = cp437.substr(static_cast<size_t>(column), static_cast<size_t>(end - column));
      const size_t first = run.find_first_not_of(std::string_view("\x00 \xFF", 3));
      if (first != std::string::npos) {
        ScreenTextSegment& segment = line.segments.emplace_back();
        // A segment starts at its first non-blank cell: a run from column 10 whose text begins two
        // cells in records column 12.
        segment.column = column + static_cast<int>(first);
        segment.text = Utf8Of(std::string_view(run).substr(first));
        CutTrailingSpaces(segment.text);
        segment.target = target;
      }
      column = end;
    }
  }
  return text;
}

ScreenText MakeScreenText(const Machine& machine) { return MakeScreenText(ReadScreen(machine)); }

std::string ScreenTextLines(const ScreenText& text) {
  std::string out;
  int nextRow = 0;
  for (const ScreenTextLine& line : text.lines) {
    // Rows with no line become empty lines, so each line keeps its row position. Decoration rows
    // keep their place but contribute no text.
    for (; nextRow < line.row; ++nextRow) out += '\n';
    if (!line.decoration) out += line.text;
    out += '\n';
    nextRow = line.row + 1;
  }
  // Decoration at the end is no text either.
  while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
  // A lone newline is what remains when every line was decoration and the trailing blank lines
  // were trimmed; it becomes "".
  if (out == "\n") out.clear();
  return out;
}

std::string ScreenTextJson(const ScreenText& text, uint64_t generation) {
  // Insertion order: the fields stand in the order the page's contract
  // lists them.
  using Json = nlohmann::ordered_json;
  Json lines = Json::array();
  for (const ScreenTextLine& line : text.lines) {
    Json segments = Json::array();
    for (const ScreenTextSegment& segment : line.segments) {
      segments.push_back({{"column", segment.column}, {"text", segment.text}, {"target", segment.target}});
    }
    lines.push_back({{"row", line.row}, {"decoration", line.decoration}, {"segments", std::move(segments)}});
  }
  Json targets = Json::array();
  for (const ScreenTextTarget& t : text.targets) {
    // Only Row is told apart: every other target kind is written as "button".
    targets.push_back({{"kind", t.kind == TargetKind::Row ? "row" : "button"},
                       {"label", t.label},
                       {"x", t.x},
                       {"y", t.y},
                       {"w", t.w},
                       {"h", t.h}});
  }
  const Json object = {
      {"generation", generation},
      {"kind", ScreenKindName(text.kind)},
      {"title", text.title},
      {"page", text.page},
      {"pages", text.pages},
      {"sentence", text.sentence},
      {"width", text.width},
      {"height", text.height},
      {"cellWidth", text.cellWidth},
      {"cellHeight", text.cellHeight},
      {"lines", std::move(lines)},
      {"targets", std::move(targets)},
      {"pageText", text.pageText},
  };
  // The text is UTF-8 made from code page 437; a byte that is not would be
  // replaced rather than stop the page's text.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The first call always stores the result and returns true, even for a screen equal to a default
// ScreenText, because generation_ starts at 0. Afterwards, a screen equal to the last one leaves
// the JSON and generation unchanged.
bool ScreenTextFeed::Update(const Machine& machine) {
  ScreenText text = MakeScreenText(machine);
  if (generation_ != 0 && text == text_) return false;
  text_ = std::move(text);
  // Generation 1 is the first stored object, so 0 means nothing has been built yet and json() is
  // still empty.
  ++generation_;
  json_ = ScreenTextJson(text_, generation_);
  return true;
}

}  // namespace gp58::platform
