#pragma once
// DOS services (int 21h) as the program uses them. File names are CP437 bytes
// naming a file in the machine's current directory; an existing file is found
// whatever the case of its host name, as DOS would.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gp58::dos {

using Handle = uint16_t;

// DOS error codes the services return.
enum Error : uint16_t {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidFunction = 1,
  kMemoryBlocksDestroyed = 7,
  kInsufficientMemory = 8,
  kInvalidBlockAddress = 9,
  kWriteFault = 29,
};

// Carry clear: value is the handle, count or position; carry set: value is the error.
struct Result {
  bool ok;
  uint16_t value;
};

// Function 09h: writes bytes up to (not including) the first '$' onto the text
// console. CR, LF, BS and BEL act as on a DOS console.
void PrintString(const char* dollarTerminated);
// Function 02h: one character.
void PrintChar(uint8_t ch);

// Function 3Dh with read-only access.
Result Open(std::string_view name);
// Function 3Ch: creates or empties the file. The file appears under its name
// only when it is closed after every write went through whole; until then it
// is written under a temporary name of its own (".gp58-write-PID-XXXXXX",
// made exclusively, never through a link), so a failed save leaves no torn
// file. The machine removes such files that a killed run left behind. An
// existing file that may not be written (DOS's read-only attribute) or a
// folder of that name is refused with kAccessDenied and left as it is.
Result Create(std::string_view name, uint8_t attribute);
// Function 3Fh. Returns the count read (0 at the end of the file).
Result Read(Handle handle, void* buffer, uint16_t count);
// Function 40h. Returns the count written; fewer than asked means the disk is full.
Result Write(Handle handle, const void* buffer, uint16_t count);

enum class SeekOrigin : uint8_t { Start = 0, Current = 1, End = 2 };
struct SeekResult {
  bool ok;
  uint32_t position;  // the new position from the start of the file
  uint16_t error;
};
// Function 42h. A position before the start of the file is an error.
SeekResult Seek(Handle handle, SeekOrigin origin, int32_t distance);
// Function 3Eh. For a created file this is where it is put in place; false
// when any write to it came up short or the file could not be put in place.
bool Close(Handle handle);

// The name as DOS keeps it: trailing spaces dropped, ASCII letters in upper
// case, the base cut to 8 and the extension to 3 characters. Nothing for a
// name DOS refuses (format::CheckDosName): empty, a path or drive, a leading
// dot or space, more than one dot, control characters or DEL, any of
// "*+,/:;<=>?[\]| and the quote, or a device name such as CON or LPT1.
std::optional<std::string> NormaliseName(std::string_view name);

// Conventional memory, in 16-byte paragraphs. DOS gives the program one block
// from its prefix to the end of conventional memory when it loads it; the
// program shrinks it and allocates from what it gave back, first fit.
struct MemoryResult {
  bool ok;
  uint16_t value;    // the block's segment, or the error
  uint16_t largest;  // with kInsufficientMemory: the most paragraphs there are
};
// Function 48h: a block of that many paragraphs.
MemoryResult AllocateMemory(uint16_t paragraphs);
// Function 49h: gives back the block at that segment.
Result FreeMemory(uint16_t segment);
// Function 4Ah: makes the block at that segment that many paragraphs long;
// growing takes from free memory right after it. On failure the block stays
// as it was.
MemoryResult ResizeMemory(uint16_t segment, uint16_t paragraphs);
// Function 62h: the program's own segment (its prefix, where its block starts).
uint16_t ProgramSegmentPrefix();

// Function 3Fh into conventional memory at segment:offset. Fails (reading
// nothing) when the bytes asked for would run past the end of conventional
// memory.
Result ReadToMemory(Handle handle, uint16_t segment, uint16_t offset, uint16_t count);

// Function 4Ch: ends the program with the exit code. Never returns.
[[noreturn]] void Exit(uint8_t code);

}  // namespace gp58::dos
