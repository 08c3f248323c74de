#include "platform/machine/screen_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/machine/machine_state.h"
#include "platform/machine/present.h"
#include "platform/machine/screen_reading.h"

namespace gp58::screen_text {

using platform::Current;
using platform::ScreenTextRecord;

void Glyph(uint8_t ch, uint8_t colour, uint16_t x, uint16_t y, const uint8_t* glyph16) {
  // Only glyphs on the cell grid are text; one drawn between cells still
  // spoils the cells under it, which the pixel check finds.
  if ((x & 7) != 0 || (y & 15) != 0) return;
  const unsigned column = x >> 3;
  const unsigned row = y >> 4;
  if (column >= ScreenTextRecord::kColumns || row >= ScreenTextRecord::kRows) return;
  ScreenTextRecord& record = Current().state().screenText;
  const unsigned index = row * ScreenTextRecord::kColumns + column;
  platform::RecordedGlyph& cell = record.cells[index];
  record.before[index] = cell;
  std::memcpy(cell.rows.data(), glyph16, cell.rows.size());
  cell.ch = ch;
  cell.colour = colour;
  cell.drawn = true;
  ++record.revision;
}

void Pointer(uint16_t x, uint16_t y, const uint8_t* image) {
  ScreenTextRecord& record = Current().state().screenText;
  record.pointerDrawn = true;
  record.pointerX = x;
  record.pointerY = y;
  std::memcpy(record.pointerImage.data(), image, record.pointerImage.size());
  ++record.revision;
}

void Describe(Screen screen) {
  ScreenTextRecord& record = Current().state().screenText;
  if (record.screen == screen) return;
  record.screen = std::move(screen);
  ++record.revision;
}

}  // namespace gp58::screen_text

namespace gp58::platform {

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// Marks the screen pixels the pointer covers now. The pointer counts only
// while every pixel of its image is on the screen: a redraw that went over
// it (the program draws the pointer again only when it moves) leaves text
// there that must be checked like any other.
void MarkPointer(const Machine& m, const ScreenTextRecord& record, std::vector<uint8_t>& covered) {
  if (!record.pointerDrawn) return;
  const size_t visible = size_t{kScreenWidth} * kScreenHeight;
  std::vector<size_t> at;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      const uint8_t ink = record.pointerImage[static_cast<size_t>(row * 16 + column)];
      if (ink == 0) continue;
      // The pointer is drawn through the linear screen: past the right edge
      // it runs on into the next row, as its drawing does.
      const size_t linear = static_cast<size_t>(record.pointerY + row) * kScreenWidth + record.pointerX + column;
      if (linear >= visible) continue;
      if (m.videoMemory[linear] != ink) return;
      at.push_back(linear);
    }
  }
  for (size_t linear : at) covered[linear] = 1;
}

bool SameColour(const Machine& m, uint8_t a, uint8_t b) {
  return a == b || std::memcmp(&m.dac[size_t{a} * 3], &m.dac[size_t{b} * 3], 3) == 0;
}

// Whether every set pixel of `glyph` in the cell shows its colour now.
bool InkShows(const Machine& m, const RecordedGlyph& glyph, int column, int row, const std::vector<uint8_t>& covered) {
  for (int y = 0; y < kCellHeight; ++y) {
    const size_t rowStart = static_cast<size_t>(row * kCellHeight + y) * kScreenWidth + static_cast<size_t>(column) * kCellWidth;
    const uint8_t bits = glyph.rows[static_cast<size_t>(y)];
    for (int x = 0; x < kCellWidth; ++x) {
      const size_t linear = rowStart + static_cast<size_t>(x);
      if ((bits & (0x80 >> x)) != 0 && covered[linear] == 0 && m.videoMemory[linear] != glyph.colour) return false;
    }
  }
  return true;
}

// Whether the set pixels of `inner` are set in `outer` too, in its colour.
bool InkWithin(const RecordedGlyph& inner, const RecordedGlyph& outer) {
  for (size_t y = 0; y < inner.rows.size(); ++y) {
    if ((inner.rows[y] & ~outer.rows[y]) != 0) return false;
  }
  return inner.colour == outer.colour || std::all_of(inner.rows.begin(), inner.rows.end(), [](uint8_t b) { return b == 0; });
}

// Whether the pixels of the cell at (column, row) show `glyph` now.
bool ShowsGlyph(const Machine& m, const RecordedGlyph& glyph, int column, int row, const std::vector<uint8_t>& covered) {
  bool blankSeen = false;
  bool blankDiffers = false;
  for (int y = 0; y < kCellHeight; ++y) {
    const size_t rowStart = static_cast<size_t>(row * kCellHeight + y) * kScreenWidth + static_cast<size_t>(column) * kCellWidth;
    const uint8_t bits = glyph.rows[static_cast<size_t>(y)];
    for (int x = 0; x < kCellWidth; ++x) {
      const size_t linear = rowStart + static_cast<size_t>(x);
      if (covered[linear] != 0) continue;
      const uint8_t pixel = m.videoMemory[linear];
      if ((bits & (0x80 >> x)) != 0) {
        if (pixel != glyph.colour) return false;
      } else {
        blankSeen = true;
        if (!blankDiffers && !SameColour(m, pixel, glyph.colour)) blankDiffers = true;
      }
    }
  }
  // The unset pixels tell the glyph from a patch of its colour (and from
  // text the palette hides): one of them must look different.
  return !blankSeen || blankDiffers;
}

void ReadGraphics(const Machine& m, ScreenReading& reading) {
  const ScreenTextRecord& record = m.state().screenText;
  reading.columns = ScreenTextRecord::kColumns;
  reading.rows = ScreenTextRecord::kRows;
  reading.cells.assign(static_cast<size_t>(reading.columns * reading.rows), ScreenCell{});
  std::vector<uint8_t> covered(size_t{kScreenWidth} * kScreenHeight, 0);
  MarkPointer(m, record, covered);
  for (int row = 0; row < reading.rows; ++row) {
    for (int column = 0; column < reading.columns; ++column) {
      const size_t index = static_cast<size_t>(row * reading.columns + column);
      const RecordedGlyph* glyph = &record.cells[index];
      if (!glyph->drawn || !ShowsGlyph(m, *glyph, column, row, covered)) continue;
      const RecordedGlyph& before = record.before[index];
      if (before.drawn && !InkWithin(before, *glyph) && InkShows(m, before, column, row, covered)) {
        // Drawn over a glyph that still shows: the cell shows that one alone
        // only when the later glyph added no ink of its own.
        if (!InkWithin(*glyph, before) || !ShowsGlyph(m, before, column, row, covered)) continue;
        glyph = &before;
      }
      reading.cells[index] = {glyph->ch, glyph->colour, true};
    }
  }
}

void ReadTextBuffer(const Machine& m, ScreenReading& reading) {
  reading.columns = std::min(m.textColumns, reading.width / kCellWidth);
  reading.rows = std::min(m.textRows, reading.height / kCellHeight);
  reading.cells.assign(static_cast<size_t>(reading.columns * reading.rows), ScreenCell{});
  for (int row = 0; row < reading.rows; ++row) {
    for (int column = 0; column < reading.columns; ++column) {
      const TextCell& source = m.text[static_cast<size_t>(row * m.textColumns + column)];
      const uint8_t foreground = TextColourDacEntry(source.attribute & 0x0F);
      const uint8_t background = TextColourDacEntry((source.attribute >> 4) & 0x07);
      if (SameColour(m, foreground, background)) continue;
      reading.cells[static_cast<size_t>(row * reading.columns + column)] = {source.ch, source.attribute, true};
    }
  }
}

}  // namespace

void ScreenTextRecord::Clear() {
  for (RecordedGlyph& cell : cells) cell.drawn = false;
  for (RecordedGlyph& cell : before) cell.drawn = false;
  pointerDrawn = false;
  screen = {};
  ++revision;
}

const ScreenTextRecord& ScreenTextOf(const Machine& machine) { return machine.state().screenText; }

ScreenReading ReadScreen(const Machine& m) {
  ScreenReading reading;
  reading.screen = m.state().screenText.screen;
  reading.revision = m.state().screenText.revision;
  const PresentedSize size = PresentedSizeOf(m.mode);
  reading.width = size.width;
  reading.height = size.height;
  if (!m.displayOn) return reading;
  switch (m.mode) {
    case DisplayMode::Graphics640x480:
      ReadGraphics(m, reading);
      break;
    case DisplayMode::Text80x25:
    case DisplayMode::Console640x480:
      ReadTextBuffer(m, reading);
      break;
    case DisplayMode::Graphics320x200:
      break;
  }
  return reading;
}

}  // namespace gp58::platform
