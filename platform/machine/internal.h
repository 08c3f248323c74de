#pragma once
// Helpers shared by the service implementations inside platform/.
#include <array>
#include <cstdint>
#include <string>

#include "platform/machine/machine.h"

namespace gp58::platform {

// The machine's private members that the services write.
struct MachineAccess {
  static std::string& ConsoleLog(Machine& machine) { return machine.consoleLog_; }
  static std::string& TerminalLog(Machine& machine) { return machine.terminalLog_; }
};

// The palettes the video BIOS loads into the DAC at a mode set: the
// 256-colour default for modes 13h and 101h, and the 64-colour EGA set (the
// text attributes reach it through entries 0-5, 20, 7 and 56-63) for the
// 16-colour and text modes.
const std::array<uint8_t, 768>& DefaultPalette256();
const std::array<uint8_t, 768>& DefaultPaletteEga();

// A mode set's effect on the machine: video memory and console cleared, the
// cursor home, the mode's palette in the DAC, bank 0, the display on.
void EnterDisplayMode(Machine& machine, DisplayMode mode);

// Four hex digits, as trace lines show segments and results.
inline std::string Hex4(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 12], kDigits[(value >> 8) & 0xF], kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// Power-on state of the drivers.
void XmsPowerOn(Machine& machine);
void MousePowerOn(Machine& machine);
// DOS has loaded the program: one block from its prefix to the end of
// conventional memory.
void DosMemoryPowerOn(Machine& machine);
// The music kit's player, silent.
void MusicKitPowerOn(Machine& machine);
// The machine goes away: the player lets go of its memory and falls silent.
void MusicKitPowerOff(Machine& machine);
// Removes the temporary files of created files that a run which was killed
// left in the machine's folder.
void DosPowerOn(Machine& machine);
// Closes every file still open; created files that were never closed leave
// nothing behind.
void DosPowerOff(Machine& machine);

}  // namespace gp58::platform
