#pragma once
// Conventional (DOS) memory as the reader meets it: 640 KB counted in 16-byte
// paragraphs, the block DOS gives the program when it loads it, the size the
// program shrinks that block to at entry, and what is left for a music module.
#include <cstdint>

namespace gp58::format {

constexpr uint32_t kParagraphSize = 16;
// Conventional memory ends at segment A000h (640 KB).
constexpr uint32_t kConventionalEndSegment = 0xA000;

// The memory DOS gives the program at load (its block, from the program
// segment prefix to the end of conventional memory) on a typical DOS 6.22
// machine of the time with HIMEM, EMM386, DOS=HIGH,UMB and the mouse,
// CD-ROM and sound drivers loaded high: "Largest executable program size
// 619K (633,856 bytes)" in MEM's words.
constexpr uint32_t kTypicalProgramBlockKb = 619;
// The least memory the program can be loaded into: its own resident size.
constexpr uint32_t kSmallestProgramBlockKb = 289;
// The most a machine could give it: DOS itself lives below.
constexpr uint32_t kLargestProgramBlockKb = 630;

// At entry the program keeps 0x4804 paragraphs (294,976 bytes): its 256-byte
// prefix, its 294,368-byte load image and 352 bytes beyond it.
constexpr uint32_t kProgramParagraphs = 0x4804;

// The paragraphs a module of `size` bytes is given: the size divided by 16,
// rounded down, plus one, so that the whole file always fits.
constexpr uint32_t ModuleParagraphs(uint32_t size) { return size / kParagraphSize + 1; }

// Free paragraphs after the program has shrunk a block of `programBlockKb`
// to its own size (the freed part loses one paragraph to its DOS memory
// control block).
constexpr uint32_t FreeParagraphsAfterShrink(uint32_t programBlockKb) {
  const uint32_t block = programBlockKb * 1024 / kParagraphSize;
  return block > kProgramParagraphs ? block - kProgramParagraphs - 1 : 0;
}

// The largest module file the reader can load on the typical machine:
// 338,863 bytes.
constexpr uint32_t kLargestModuleSize =
    FreeParagraphsAfterShrink(kTypicalProgramBlockKb) * kParagraphSize - 1;
static_assert(ModuleParagraphs(kLargestModuleSize) == FreeParagraphsAfterShrink(kTypicalProgramBlockKb));

}  // namespace gp58::format
