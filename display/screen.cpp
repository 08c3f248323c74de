/*
 * Caches the selected bank so that SelectBank calls kit::SwitchBank only when the bank changes,
 * and wraps retrace waits and display blanking.
 */
#include "display/screen.h"

#include "platform/machine/bios.h"
#include "platform/machine/svga_kit.h"

namespace gp58::display {

uint8_t CurrentBank = 0;

void SelectBank(uint8_t bank) {
  if (bank == CurrentBank) return;
  CurrentBank = bank;
  kit::SwitchBank(bank);
}

void WaitRetrace() { vga::WaitForRetraceStart(); }

void RetraceDelay() {
  for (int i = 0; i < 23; ++i) WaitRetrace();
}

void DisplayOff() { bios::SetDisplayRefresh(false); }
void DisplayOn() { bios::SetDisplayRefresh(true); }

void ResetScreenState() { CurrentBank = 0; }

}  // namespace gp58::display
