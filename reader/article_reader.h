#pragma once
// The article reader: one article in pages of twenty lines.
#include <cstdint>

namespace gp58::reader {

// The text row the next article line is drawn on (6 to 26 during a page).
extern uint8_t ReaderRow;
// Bytes of the current line scanned so far, its terminator included.
extern uint8_t LineByteCount;

}  // namespace gp58::reader
