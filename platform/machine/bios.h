#pragma once
// Video BIOS (int 10h), the VESA BIOS extension and the BIOS keyboard (int 16h).
#include <cstdint>

namespace gp58::bios {

// Video modes the machine has.
enum VideoModeNumber : uint8_t {
  kText80x25 = 0x03,
  kPlanar640x480 = 0x12,  // 16 colours; the machine shows it as an 80 x 30 text console
  kVga320x200 = 0x13,
};

// Int 10h AH=00h. Clears the screen memory, homes the text cursor and loads
// the mode's default palette. An unknown mode changes nothing.
void SetVideoMode(uint8_t mode);
// Int 10h AX=1A00h: AL comes back as 1Ah when the VGA BIOS answers.
uint8_t ReadDisplayCombination();
// Int 10h AH=12h BL=36h: video refresh on (true) or off (false). Memory and
// palette are untouched; nothing drawn while off shows before it is on again.
void SetDisplayRefresh(bool on);
// Int 10h AH=09h: writes a character with an attribute (text) or colour
// (graphics) count times at the cursor, which does not move.
void WriteCharAttribute(uint8_t ch, uint8_t attribute, uint16_t count);
// Int 10h AH=0Eh: teletype output in the given colour (used in graphics modes).
void Teletype(uint8_t ch, uint8_t colour);

// Int 16h AH=00h: waits for a key; (scan code << 8) | character.
uint16_t ReadKey();
// Int 16h AH=01h: whether a key waits.
bool KeyAvailable();

}  // namespace gp58::bios

namespace gp58::vesa {

struct Info {
  bool present;
  bool windowAReadable;
  bool windowAWritable;
  uint16_t windowGranularityKb;
  uint16_t windowSizeKb;
};
// Functions 4F00h and 4F01h (for mode 101h).
Info GetInfo();
// Function 4F02h. The machine has mode 101h, 640 x 480 with 256 colours.
bool SetMode(uint16_t mode);
// Function 4F05h: window A shows the given 64 KB bank.
void SetWindow(uint16_t bank);

}  // namespace gp58::vesa
