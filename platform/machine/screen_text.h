#pragma once
// The screen's text, for people who do not read the pixels. The program's
// text drawing tells the machine which character it drew in which cell of the
// 640 x 480 screen, the software pointer tells where it stands, and the
// program says which screen it shows and what a click acts on there. None of
// it changes a pixel: the machine only keeps it, and a cell counts as text
// only while its pixels still show the glyph (platform/machine/screen_reading.h
// is how a front end reads it).
#include <cstdint>
#include <string>
#include <vector>

namespace gp58::screen_text {

// Which screen is shown.
enum class Kind : uint8_t {
  None,      // nothing described (a message, progress, a screen in between)
  Setup,     // the first run's music question
  Adapter,   // the video card menu
  Title,     // the title picture shown before the cover
  Cover,     // the cover picture, waiting for a click
  Contents,  // a page of the table of contents
  Article,   // a page of an article
  Picture,   // a full-screen picture of the contents
  Music,     // the music menu
  Save,      // the save mode over a contents page
};

// A rectangle in screen pixels. An empty one (w or h 0) stands for the
// whole screen, whatever its size in the mode shown.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Box&) const = default;
};

enum class TargetKind : uint8_t { Row, Button };

// Something a left click at the middle of `box` acts on.
struct Target {
  TargetKind kind = TargetKind::Row;
  std::string label;  // CP437: a row's text as shown, or what a button does
  Box box;
  bool operator==(const Target&) const = default;
};

struct Screen {
  Kind kind = Kind::None;
  std::string title;  // CP437: the article's or picture's row text, the setup question...
  int page = 0;       // 1-based; 0 on a screen without pages
  int pages = 0;
  std::vector<Target> targets;
  // The article page shown, line by line in CP437 without the control
  // bytes (highlights, illustration markers); empty on other screens.
  std::vector<std::string> pageText;
  bool operator==(const Screen&) const = default;
};

// The glyph `glyph16` (16 rows of 8 pixels, the high bit leftmost) drawn
// with its top-left pixel at (x, y) of the 640 x 480 screen as the character
// `ch`: its set pixels in `colour`, the others left as they were.
void Glyph(uint8_t ch, uint8_t colour, uint16_t x, uint16_t y, const uint8_t* glyph16);

// The software pointer drawn with its top-left pixel at (x, y): the non-zero
// bytes of the 16 x 16 `image` cover the screen there.
void Pointer(uint16_t x, uint16_t y, const uint8_t* image);

// What the screen shown now is. Holds until the next call or mode change.
void Describe(Screen screen);

}  // namespace gp58::screen_text
