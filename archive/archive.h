#pragma once
// Unpacking one member of the issue archive: positioning the program's own
// file at the member, and the three destinations (a new file, the article
// buffer, the image buffer). Every unpacking opens "GP#58.EXE" anew and
// closes it before it returns.
#include <array>
#include <cstdint>
#include <span>

#include "archive/explode.h"
#include "format/fixed_names.h"
#include "platform/machine/dos.h"

namespace gp58::archive {

using format::kProgramFile;

// One block of 130,000 bytes, split into the ArticleBuffer (first) and the
// ImageBuffer. Each holds its member followed by one 0xFF, so a member may
// unpack to at most kBufferCapacity - 1 bytes. The start of the block also
// serves as scratch space while no article is open (the background store's
// transfer window, the picture viewer's chunk buffer).
constexpr uint32_t kBufferCapacity = 65000;
constexpr uint32_t kBufferBlockSize = 2 * kBufferCapacity;
constexpr uint8_t kBufferTerminator = 0xFF;

extern std::array<uint8_t, kBufferBlockSize> BufferBlock;
extern const std::span<uint8_t, kBufferCapacity> ArticleBuffer;
extern const std::span<uint8_t, kBufferCapacity> ImageBuffer;
// Bytes stored so far in each buffer, the terminator not counted.
extern uint16_t ArticleLength;
extern uint16_t ImageLength;

// The program's file while an unpacking runs, and the file it writes.
extern dos::Handle ArchiveHandle;
extern dos::Handle OutputHandle;

// The decoder's memory, one for the whole run.
ExplodeWorkArea& ExplodeWork();

// Opens "GP#58.EXE" in the current directory into ArchiveHandle and positions
// it at the member's first byte: from the end of the file back by resource
// entry 0 (to the archive's first byte), then forward by `offset`.
void SeekToMember(uint32_t offset);

// The read callback of every unpacking: reads on from ArchiveHandle's position.
// A failed read counts as 0 bytes, which ends the input. The context is not used.
uint16_t ArchiveRead(uint8_t* buffer, uint16_t wanted, void* context);

// Unpacks the member to a new file of that name in the current directory,
// replacing a file of the same name. The file appears only when every byte was
// written.
void ExtractMemberToFile(uint32_t offset, const char* fileName);
// Unpacks the member into the ArticleBuffer, 0xFF after it; ArticleLength is its size.
void ExtractArticle(uint32_t offset);
// Unpacks the member into the ImageBuffer, 0xFF after it; ImageLength is its size.
void ExtractIllustration(uint32_t offset);

// Every failure above ends the program through shell::Shutdown, naming what
// failed: the program's file not opening or not reaching the member, the
// output file not being created or written whole, a damaged member, or a
// member too large for its buffer (refused before anything lands past the
// buffer's end).

// Back to the state at program start (empty buffers, lengths 0), for tests.
void ResetArchiveState();

}  // namespace gp58::archive
