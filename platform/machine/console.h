#pragma once
// The text console of the machine: the character cells that DOS output, the
// BIOS teletype and the BIOS character write go to.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/machine/machine.h"

namespace gp58::platform {

// Sets the console's size and fills it with blanks in attribute 07; the
// cursor goes home.
void ConsoleReset(Machine& machine, int columns, int rows);

// Teletype output of one character at the cursor: CR, LF, BS, BEL and TAB act
// as on a DOS console, other bytes are written to the cell and the cursor
// moves on, wrapping at the end of the line and scrolling at the bottom. With
// an attribute the cell takes it; without, the cell keeps its attribute.
void ConsolePut(Machine& machine, uint8_t ch, std::optional<uint8_t> attribute);

// Writes the character and attribute `count` times from the cursor on, row
// by row, stopping at the end of the screen. The cursor does not move.
void ConsoleFill(Machine& machine, uint8_t ch, uint8_t attribute, uint16_t count);

// What one console row shows, as UTF-8 (control bytes as their glyphs),
// without trailing blanks. An empty string for a row outside the console.
std::string ConsoleRowText(const Machine& machine, int row);
// All rows, each ended by "\n", without trailing blank rows.
std::string ConsoleText(const Machine& machine);

}  // namespace gp58::platform
