/*
 * Emulates the int 33h mouse driver on the current machine, keeping all driver state in one
 * MouseDriver inside the machine state. MousePowerOn resets that state to its defaults, and Reset
 * then sets the default ranges and centres the pointer. The range and position calls keep the
 * position inside the ranges. Read hands back the buttons and position, remembering them so that a
 * poll which finds nothing new idles for a frame. Every move the program causes (Reset,
 * SetPosition, or a range change that clamps the pointer) increments programMoves.
 */
#include "platform/machine/mouse.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/machine/internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"

namespace gp58::platform {

void MousePowerOn(Machine& machine) { machine.state().mouse = MouseDriver{}; }

}  // namespace gp58::platform

namespace gp58::mouse {

using platform::Current;
using platform::Machine;
using platform::MouseDriver;

namespace {

constexpr int kDefaultMaxX = 639;
constexpr int kDefaultMaxY = 199;

// Keeps the position inside the ranges; a move made so counts as the program's.
void Clamp(MouseDriver& d) {
  const int x = std::clamp(d.x, d.minX, d.maxX);
  const int y = std::clamp(d.y, d.minY, d.maxY);
  if (x != d.x || y != d.y) ++d.programMoves;
  d.x = x;
  d.y = y;
}

}  // namespace

uint16_t Reset() {
  Machine& m = Current();
  m.Trace("mouse.reset");
  // With no mouse configured, the driver state is left as it is and 0 tells the program no driver
  // answered.
  if (!m.config().mouse) return 0;
  MouseDriver& d = m.state().mouse;
  d.minX = 0;
  d.maxX = kDefaultMaxX;
  d.minY = 0;
  d.maxY = kDefaultMaxY;
  // The pointer starts at the centre of the default ranges: (639 + 1) / 2 = 320 and (199 + 1) / 2
  // = 100.
  d.x = (kDefaultMaxX + 1) / 2;
  d.y = (kDefaultMaxY + 1) / 2;
  // ShowPointer raises the counter only while it is negative, so after Reset one show brings it to
  // 0. Each hide lowers it without bound and needs its own show.
  d.pointerCounter = -1;
  ++d.programMoves;
  return 0xFFFF;
}

void ShowPointer() {
  Machine& m = Current();
  m.Trace("mouse.show");
  MouseDriver& d = m.state().mouse;
  if (d.pointerCounter < 0) ++d.pointerCounter;
}

void HidePointer() {
  Machine& m = Current();
  m.Trace("mouse.hide");
  --m.state().mouse.pointerCounter;
}

State Read() {
  Machine& m = Current();
  MouseDriver& d = m.state().mouse;
  // The first read never idles, because haveLastRead is false until a read completes.
  const bool unchanged = d.haveLastRead && d.buttons == d.lastButtons && d.x == d.lastX &&
                         d.y == d.lastY;
  // A poll that finds nothing new waits for the next frame, in which the host
  // may move the mouse.
  if (unchanged) m.Idle();
  // The state is looked up again after Idle, so the snapshot records what this read actually
  // returns.
  MouseDriver& now = m.state().mouse;
  now.haveLastRead = true;
  now.lastButtons = now.buttons;
  now.lastX = now.x;
  now.lastY = now.y;
  return State{now.buttons, static_cast<uint16_t>(now.x), static_cast<uint16_t>(now.y)};
}

void SetPosition(uint16_t x, uint16_t y) {
  Machine& m = Current();
  m.Trace("mouse.setpos " + std::to_string(x) + " " + std::to_string(y));
  MouseDriver& d = m.state().mouse;
  // The driver takes the coordinates as signed words.
  d.x = std::clamp(int{static_cast<int16_t>(x)}, d.minX, d.maxX);
  // For example, y = 0xFFFF becomes -1 and is clamped up to minY.
  d.y = std::clamp(int{static_cast<int16_t>(y)}, d.minY, d.maxY);
  ++d.programMoves;
}

void SetHorizontalRange(uint16_t min, uint16_t max) {
  Machine& m = Current();
  m.Trace("mouse.hrange " + std::to_string(min) + " " + std::to_string(max));
  MouseDriver& d = m.state().mouse;
  // Reversed bounds are accepted: (600, 100) gives the range 100 to 600. Unlike SetPosition, the
  // bounds are taken as unsigned words.
  d.minX = std::min(min, max);
  d.maxX = std::max(min, max);
  // If the new range excludes the pointer, Clamp moves it inside and counts that as a program
  // move.
  Clamp(d);
}

void SetVerticalRange(uint16_t min, uint16_t max) {
  Machine& m = Current();
  m.Trace("mouse.vrange " + std::to_string(min) + " " + std::to_string(max));
  MouseDriver& d = m.state().mouse;
  d.minY = std::min(min, max);
  d.maxY = std::max(min, max);
  Clamp(d);
}

void SetSensitivity(uint16_t horizontal, uint16_t vertical, uint16_t doubleSpeedThreshold) {
  Machine& m = Current();
  m.Trace("mouse.sensitivity " + std::to_string(horizontal) + " " + std::to_string(vertical) + " " +
          std::to_string(doubleSpeedThreshold));
  MouseDriver& d = m.state().mouse;
  d.sensitivityX = horizontal;
  d.sensitivityY = vertical;
  d.doubleSpeed = doubleSpeedThreshold;
}

}  // namespace gp58::mouse
