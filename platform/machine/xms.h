#pragma once
// The XMS driver: extended memory reached by handle through block moves.
#include <cstdint>

namespace gp58::xms {

// Int 2Fh AX=4300h answers 80h.
bool InstallationCheck();
// Function 00h (through the entry point of int 2Fh AX=4310h): the version.
uint16_t Version();

struct FreeMemory {
  uint16_t largestKb;
  uint16_t totalKb;
};
// Function 08h.
FreeMemory QueryFree();

struct AllocateResult {
  bool ok;
  uint16_t handle;
  uint8_t error;  // 0xA0 when no free block is large enough
};
// Function 09h: one block of at least this many KB, in one piece.
AllocateResult Allocate(uint16_t kb);
// Function 0Ah.
bool Free(uint16_t handle);

// The extended-memory move structure, field for field. With handle 0 an
// offset is a real-mode address: segment in the high 16 bits, offset in the
// low 16 bits.
struct MoveRecord {
  uint32_t Length;
  uint16_t SourceHandle;
  uint32_t SourceOffset;
  uint16_t DestHandle;
  uint32_t DestOffset;
};
// Function 0Bh. Fails (and moves nothing) for an odd length, an unknown
// handle, a range outside its block or an unmapped real-mode address.
bool Move(const MoveRecord& record);

// Real-mode addresses of conventional memory. The video window is at
// A000:0000; the program maps its own buffers that XMS moves reach.
constexpr uint32_t kVideoWindowAddress = 0xA0000000;
// Gives a program buffer a real-mode address (paragraph-aligned, from
// segment 2000h up, never overlapping another buffer). Mapping a buffer, or a
// part of one, that already has an address returns that address. The
// addresses belong to the active machine.
uint32_t MapConventional(void* base, uint32_t size);
// Forgets the buffer mapped at that address (a buffer that goes away).
void UnmapConventional(uint32_t address);

}  // namespace gp58::xms
