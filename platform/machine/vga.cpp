/*
 * Emulates the VGA DAC's index-and-component protocol and the banked video window on the current
 * machine. Setting an index selects an entry and restarts at red; each data access then steps
 * through the three components and moves to the next entry. The window is the selected bank's
 * slice of video memory, or a zeroed scratch buffer past its end.
 */
#include "platform/machine/vga.h"

#include <algorithm>

#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"

namespace gp58::vga {

using platform::Current;
using platform::Machine;

void DacSetWriteIndex(uint8_t entry) {
  Machine::State& s = Current().state();
  s.dacWriteIndex = entry;
  s.dacWriteComponent = 0;
}

void DacSetReadIndex(uint8_t entry) {
  Machine::State& s = Current().state();
  s.dacReadIndex = entry;
  s.dacReadComponent = 0;
}

void DacWrite(uint8_t value) {
  Machine& m = Current();
  Machine::State& s = m.state();
  // Each entry takes three bytes, and only the low six bits are kept: writing 0xFF stores 0x3F.
  m.dac[size_t{s.dacWriteIndex} * 3 + s.dacWriteComponent] = value & 0x3F;
  if (++s.dacWriteComponent == 3) {
    s.dacWriteComponent = 0;
    ++s.dacWriteIndex;  // wraps from 255 to 0
  }
}

uint8_t DacRead() {
  Machine& m = Current();
  Machine::State& s = m.state();
  const uint8_t value = m.dac[size_t{s.dacReadIndex} * 3 + s.dacReadComponent];
  if (++s.dacReadComponent == 3) {
    s.dacReadComponent = 0;
    ++s.dacReadIndex;
  }
  return value;
}

void WaitForRetraceStart() { Current().AdvanceFrame(); }

uint8_t* Window() {
  Machine& m = Current();
  // Bank 2 starts at 131072; that bank is shown only if all 64 KB fit in video memory.
  const size_t start = size_t{m.bank} * kWindowSize;
  if (start + kWindowSize <= m.videoMemory.size()) return m.videoMemory.data() + start;
  // No memory answers there: reads give 0 and writes are lost.
  std::vector<uint8_t>& scratch = m.state().scratchWindow;
  std::fill(scratch.begin(), scratch.end(), uint8_t{0});
  return scratch.data();
}

}  // namespace gp58::vga
