#pragma once
// The screen's text as the front ends present it: UTF-8 lines (the headless
// NAME.txt, the window's clipboard), one short sentence that says which
// screen this is (a live region, speech), and the JSON object the browser
// page lays over its canvas. All of it is made from one reading of the
// machine (platform/machine/screen_reading.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/screen_reading.h"

namespace gp58::platform {

// The name a screen kind has in the JSON ("contents", "article"...).
std::string_view ScreenKindName(screen_text::Kind kind);

// The one sentence for the screen: "Contents, page 2 of 8", "Editorial,
// page 1 of 3", "Picture: The machine itself", "Music menu", the setup
// question in its own words... Empty when the screen is not described.
std::string ScreenSentence(const screen_text::Screen& screen);

// Whether a row of CP437 characters is decoration: it holds a frame,
// box-drawing or block character and nothing else but spaces.
bool IsDecorationRow(std::string_view cp437);

struct ScreenTextSegment {
  int column = 0;  // of the first character that is not a space
  std::string text;  // UTF-8, trailing spaces cut
  int target = -1;   // index into ScreenText::targets, or -1
  bool operator==(const ScreenTextSegment&) const = default;
};

struct ScreenTextLine {
  int row = 0;
  bool decoration = false;
  std::string text;  // the whole row in UTF-8, trailing spaces cut
  std::vector<ScreenTextSegment> segments;
  bool operator==(const ScreenTextLine&) const = default;
};

struct ScreenTextTarget {
  screen_text::TargetKind kind = screen_text::TargetKind::Row;
  std::string label;  // UTF-8
  int x = 0, y = 0, w = 0, h = 0;  // pixels of the presented image
  bool operator==(const ScreenTextTarget&) const = default;
};

// The screen's text as the front ends use it.
struct ScreenText {
  screen_text::Kind kind = screen_text::Kind::None;
  std::string title;  // UTF-8, spaces at both ends cut
  int page = 0;
  int pages = 0;
  std::string sentence;
  int width = 0, height = 0;          // the presented image
  int cellWidth = 8, cellHeight = 16;  // in its pixels
  std::vector<ScreenTextLine> lines;  // one for each cell row that holds text
  std::vector<ScreenTextTarget> targets;
  std::vector<std::string> pageText;  // UTF-8 lines of the article page shown
  bool operator==(const ScreenText&) const = default;
};

ScreenText MakeScreenText(const ScreenReading& reading);
ScreenText MakeScreenText(const Machine& machine);

// One UTF-8 line per cell row from the top, trailing spaces cut, decoration
// rows left blank, each ended by '\n'; the empty rows after the last line
// that holds text are left out (a screen with no text gives "").
std::string ScreenTextLines(const ScreenText& text);

// The JSON object for the browser page, `generation` included.
std::string ScreenTextJson(const ScreenText& text, uint64_t generation);

// Keeps the JSON of the screen's text for a front end that polls it: the
// generation changes whenever anything in the object changes.
class ScreenTextFeed {
 public:
  // Reads the machine's screen now; true when the object changed.
  bool Update(const Machine& machine);
  const std::string& json() const { return json_; }
  uint64_t generation() const { return generation_; }

 private:
  ScreenText text_;
  std::string json_;
  uint64_t generation_ = 0;
};

}  // namespace gp58::platform
