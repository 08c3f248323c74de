#pragma once
// VGA registers: the DAC palette, the vertical retrace and the video window.
#include <cstdint>

namespace gp58::vga {

constexpr uint32_t kWindowSize = 65536;

// Port 3C8h: select an entry for writing; port 3C7h: for reading.
void DacSetWriteIndex(uint8_t entry);
void DacSetReadIndex(uint8_t entry);
// Port 3C9h: one 6-bit component; the DAC moves to the next entry after blue.
void DacWrite(uint8_t value);
uint8_t DacRead();

// Returns at the start of the next vertical retrace (the machine's 60 Hz frame
// clock): two calls in a row are one frame apart.
void WaitForRetraceStart();

// The 64 KB video window at A000:0000, showing the selected bank. Reads and
// writes both go to video memory; a bank past the end of video memory shows
// a window whose writes are dropped.
uint8_t* Window();

}  // namespace gp58::vga
