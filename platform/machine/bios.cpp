#include "platform/machine/bios.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/machine/console.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine_state.h"

namespace gp58::platform {

namespace {

void SetEntry(std::array<uint8_t, 768>& palette, int entry, int r, int g, int b) {
  palette[static_cast<size_t>(entry) * 3 + 0] = static_cast<uint8_t>(r);
  palette[static_cast<size_t>(entry) * 3 + 1] = static_cast<uint8_t>(g);
  palette[static_cast<size_t>(entry) * 3 + 2] = static_cast<uint8_t>(b);
}

// The 16 colours of the CGA/EGA set: bit 0 blue, bit 1 green, bit 2 red at
// two thirds, bit 3 adds a third to each; colour 6 is brown, not dark yellow.
void Colour16(int c, int& r, int& g, int& b) {
  const int bright = (c & 8) ? 21 : 0;
  b = ((c & 1) ? 42 : 0) + bright;
  g = ((c & 2) ? 42 : 0) + bright;
  r = ((c & 4) ? 42 : 0) + bright;
  if (c == 6) g = 21;
}

// One 24-entry hue circle of the default palette, from blue over magenta,
// red, yellow, green and cyan back towards blue. Every component moves
// between `low` and `high` in four steps, rounded half down.
void HueCircle(std::array<uint8_t, 768>& palette, int first, int low, int high) {
  int levels[5];
  for (int k = 0; k <= 4; ++k) levels[k] = (4 * low + (high - low) * k + 1) / 4;
  // The circle runs in six legs of four entries; in each leg one component
  // rises or falls while the other two stay put.
  int rgb[3] = {0, 0, 4};  // indexes into levels: start at blue
  struct Leg {
    int component;
    int step;
  };
  constexpr Leg kLegs[6] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
  int entry = first;
  for (const Leg& leg : kLegs) {
    for (int i = 0; i < 4; ++i) {
      SetEntry(palette, entry++, levels[rgb[0]], levels[rgb[1]], levels[rgb[2]]);
      rgb[leg.component] += leg.step;
    }
  }
}

}  // namespace

const std::array<uint8_t, 768>& DefaultPalette256() {
  static const std::array<uint8_t, 768> palette = [] {
    std::array<uint8_t, 768> p{};
    for (int c = 0; c < 16; ++c) {
      int r, g, b;
      Colour16(c, r, g, b);
      SetEntry(p, c, r, g, b);
    }
    // Entries 16-31: a grey ramp from black to white, finer at the dark end.
    constexpr int kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) SetEntry(p, 16 + i, kGreys[i], kGreys[i], kGreys[i]);
    // Entries 32-247: three brightnesses, each in three saturations.
    constexpr int kHigh[3] = {63, 28, 16};
    constexpr int kLowFraction[3][3] = {{0, 31, 45}, {0, 14, 20}, {0, 8, 11}};
    int entry = 32;
    for (int brightness = 0; brightness < 3; ++brightness) {
      for (int saturation = 0; saturation < 3; ++saturation) {
        HueCircle(p, entry, kLowFraction[brightness][saturation], kHigh[brightness]);
        entry += 24;
      }
    }
    // Entries 248-255 stay black.
    return p;
  }();
  return palette;
}

const std::array<uint8_t, 768>& DefaultPaletteEga() {
  static const std::array<uint8_t, 768> palette = [] {
    std::array<uint8_t, 768> p{};
    // Entry bits: 0 blue, 1 green, 2 red at two thirds; 3, 4, 5 the same at a third.
    for (int i = 0; i < 64; ++i) {
      const int b = ((i & 1) ? 42 : 0) + ((i & 8) ? 21 : 0);
      const int g = ((i & 2) ? 42 : 0) + ((i & 16) ? 21 : 0);
      const int r = ((i & 4) ? 42 : 0) + ((i & 32) ? 21 : 0);
      SetEntry(p, i, r, g, b);
    }
    return p;
  }();
  return palette;
}

void EnterDisplayMode(Machine& m, DisplayMode mode) {
  m.mode = mode;
  std::fill(m.videoMemory.begin(), m.videoMemory.end(), uint8_t{0});
  m.state().screenText.Clear();
  switch (mode) {
    case DisplayMode::Text80x25:
      ConsoleReset(m, 80, 25);
      m.dac = DefaultPaletteEga();
      break;
    case DisplayMode::Console640x480:
      ConsoleReset(m, 80, 30);
      m.dac = DefaultPaletteEga();
      break;
    case DisplayMode::Graphics320x200:
      ConsoleReset(m, 40, 25);
      m.dac = DefaultPalette256();
      break;
    case DisplayMode::Graphics640x480:
      ConsoleReset(m, 80, 30);
      m.dac = DefaultPalette256();
      break;
  }
  m.bank = 0;
  m.displayOn = true;
}

}  // namespace gp58::platform

namespace gp58::bios {

using platform::Current;
using platform::DisplayMode;
using platform::Machine;

namespace {

std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

}  // namespace

void SetVideoMode(uint8_t mode) {
  Machine& m = Current();
  m.Trace("bios.setmode " + Hex(mode, 2));
  switch (mode) {
    case kText80x25:
      platform::EnterDisplayMode(m, DisplayMode::Text80x25);
      break;
    case kPlanar640x480:
      platform::EnterDisplayMode(m, DisplayMode::Console640x480);
      break;
    case kVga320x200:
      platform::EnterDisplayMode(m, DisplayMode::Graphics320x200);
      break;
    default:
      break;
  }
}

uint8_t ReadDisplayCombination() {
  Machine& m = Current();
  m.Trace("bios.displaycombination");
  return m.config().vgaBios ? 0x1A : 0x00;
}

void SetDisplayRefresh(bool on) {
  Machine& m = Current();
  m.Trace(on ? "bios.display on" : "bios.display off");
  m.displayOn = on;
}

void WriteCharAttribute(uint8_t ch, uint8_t attribute, uint16_t count) {
  Machine& m = Current();
  // In the 16-colour mode the attribute is a colour.
  if (m.mode != DisplayMode::Text80x25) attribute &= 0x0F;
  platform::ConsoleFill(m, ch, attribute, count);
}

void Teletype(uint8_t ch, uint8_t colour) {
  Machine& m = Current();
  // In text mode the teletype keeps the cell's attribute; in the graphics
  // modes it draws in the colour.
  if (m.mode == DisplayMode::Text80x25) {
    platform::ConsolePut(m, ch, std::nullopt);
  } else {
    platform::ConsolePut(m, ch, static_cast<uint8_t>(colour & 0x0F));
  }
}

uint16_t ReadKey() {
  Machine& m = Current();
  auto& keys = m.state().keys;
  while (keys.empty()) m.Idle();
  const uint16_t key = keys.front();
  keys.pop_front();
  m.Trace("bios.readkey " + Hex(key, 4));
  return key;
}

bool KeyAvailable() { return !Current().state().keys.empty(); }

}  // namespace gp58::bios

namespace gp58::vesa {

using platform::Current;
using platform::Machine;

namespace {
constexpr uint16_t k640x480x256 = 0x101;
}

Info GetInfo() {
  Machine& m = Current();
  m.Trace("vesa.info");
  if (!m.config().vesaBios) return Info{false, false, false, 0, 0};
  return Info{true, true, true, 64, 64};
}

bool SetMode(uint16_t mode) {
  Machine& m = Current();
  char line[32];
  std::snprintf(line, sizeof line, "vesa.setmode %04X", mode);
  m.Trace(line);
  if (mode != k640x480x256) return false;
  platform::EnterDisplayMode(m, platform::DisplayMode::Graphics640x480);
  return true;
}

void SetWindow(uint16_t bank) {
  Machine& m = Current();
  m.Trace("vesa.window " + std::to_string(bank));
  m.bank = bank;
  ++m.bankSwitches;
}

}  // namespace gp58::vesa
