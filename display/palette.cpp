#include "display/palette.h"

#include "display/screen.h"
#include "issue/issue_data.h"
#include "platform/machine/cpu.h"
#include "platform/machine/vga.h"

namespace gp58::display {

Palette WorkingPalette{};
Palette ScratchPalette{};

namespace {

constexpr int kFadePasses = 64;

// The original's fixed pause after each entry of a pass; the fade's pacing on
// this machine comes from showing each pass for one frame.
void EntryPause() { cpu::BusyLoop(5); }

// Writes the ScratchPalette entry by entry, stepping each component with
// `step` first, then shows the pass for one frame.
template <class Step>
void FadePass(Step step) {
  for (int entry = 0; entry < 256; ++entry) {
    vga::DacSetWriteIndex(static_cast<uint8_t>(entry));
    for (int c = 0; c < 3; ++c) {
      uint8_t& component = ScratchPalette[entry * 3 + c];
      step(component, WorkingPalette[entry * 3 + c]);
      vga::DacWrite(component);
    }
    EntryPause();
  }
  WaitRetrace();
}

}  // namespace

void CopyContentsPalette() { WorkingPalette = issue::ContentsPalette; }

void LoadPalette() {
  vga::DacSetWriteIndex(0);
  for (uint8_t component : WorkingPalette) vga::DacWrite(component);
}

void ReadPalette() {
  vga::DacSetReadIndex(0);
  for (uint8_t& component : WorkingPalette) component = vga::DacRead();
}

void FadeIn() {
  ScratchPalette.fill(0);
  for (int pass = 0; pass < kFadePasses; ++pass) {
    FadePass([](uint8_t& shown, uint8_t target) {
      if (shown < target) ++shown;
    });
  }
}

void FadeOut() {
  ScratchPalette = WorkingPalette;
  for (int pass = 0; pass < kFadePasses; ++pass) {
    FadePass([](uint8_t& shown, uint8_t) {
      if (shown != 0) --shown;
    });
  }
}

}  // namespace gp58::display
