// DOS memory management over the machine's 640 KB of conventional memory:
// a chain of blocks, each behind its one-paragraph control block, handed out
// first fit as DOS does.
#include <algorithm>
#include <string>

#include "format/dos_memory.h"
#include "platform/machine/dos.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"

namespace gp58::platform {

void DosMemoryPowerOn(Machine& machine) {
  Machine::State& s = machine.state();
  const uint32_t kb = std::clamp(machine.config().dosProgramBlockKb, format::kSmallestProgramBlockKb,
                                 format::kLargestProgramBlockKb);
  const uint32_t paragraphs = kb * 1024 / format::kParagraphSize;
  s.programSegment = static_cast<uint16_t>(format::kConventionalEndSegment - paragraphs);
  s.dosBlocks = {DosMemoryBlock{s.programSegment, static_cast<uint16_t>(paragraphs), s.programSegment}};
}

}  // namespace gp58::platform

namespace gp58::dos {

using platform::Current;
using platform::DosMemoryBlock;
using platform::Machine;

namespace {

using Blocks = std::vector<DosMemoryBlock>;

// Joins every run of free blocks into one; the control blocks between them
// become free paragraphs.
void MergeFree(Blocks& blocks) {
  for (size_t i = 0; i + 1 < blocks.size();) {
    if (blocks[i].owner == 0 && blocks[i + 1].owner == 0) {
      blocks[i].paragraphs = static_cast<uint16_t>(blocks[i].paragraphs + 1 + blocks[i + 1].paragraphs);
      blocks.erase(blocks.begin() + static_cast<long>(i) + 1);
    } else {
      ++i;
    }
  }
}

// Cuts block i to `paragraphs` and makes the rest a free block behind its own
// control block (a rest of exactly one paragraph is that control block alone,
// a free block of size 0, as DOS leaves it).
void Split(Blocks& blocks, size_t i, uint16_t paragraphs) {
  DosMemoryBlock& block = blocks[i];
  if (block.paragraphs <= paragraphs) return;
  const uint16_t rest = static_cast<uint16_t>(block.paragraphs - paragraphs - 1);
  const uint16_t restSegment = static_cast<uint16_t>(block.segment + paragraphs + 1);
  block.paragraphs = paragraphs;
  blocks.insert(blocks.begin() + static_cast<long>(i) + 1, DosMemoryBlock{restSegment, rest, 0});
}

Blocks::iterator FindBlock(Blocks& blocks, uint16_t segment) {
  return std::find_if(blocks.begin(), blocks.end(),
                      [segment](const DosMemoryBlock& b) { return b.segment == segment && b.owner != 0; });
}

}  // namespace

MemoryResult AllocateMemory(uint16_t paragraphs) {
  Machine& m = Current();
  m.Trace("dos.alloc " + std::to_string(paragraphs));
  Blocks& blocks = m.state().dosBlocks;
  MergeFree(blocks);
  uint16_t largest = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].owner != 0) continue;
    if (blocks[i].paragraphs >= paragraphs) {
      Split(blocks, i, paragraphs);
      blocks[i].owner = m.state().programSegment;
      return MemoryResult{true, blocks[i].segment, 0};
    }
    largest = std::max(largest, blocks[i].paragraphs);
  }
  return MemoryResult{false, kInsufficientMemory, largest};
}

Result FreeMemory(uint16_t segment) {
  Machine& m = Current();
  m.Trace("dos.free " + platform::Hex4(segment));
  Blocks& blocks = m.state().dosBlocks;
  const auto block = FindBlock(blocks, segment);
  if (block == blocks.end()) return Result{false, kInvalidBlockAddress};
  block->owner = 0;
  MergeFree(blocks);
  return Result{true, 0};
}

MemoryResult ResizeMemory(uint16_t segment, uint16_t paragraphs) {
  Machine& m = Current();
  m.Trace("dos.resize " + platform::Hex4(segment) + " " + std::to_string(paragraphs));
  Blocks& blocks = m.state().dosBlocks;
  MergeFree(blocks);
  const auto found = FindBlock(blocks, segment);
  if (found == blocks.end()) return MemoryResult{false, kInvalidBlockAddress, 0};
  const size_t i = static_cast<size_t>(found - blocks.begin());
  const bool nextFree = i + 1 < blocks.size() && blocks[i + 1].owner == 0;
  const uint32_t available = blocks[i].paragraphs + (nextFree ? 1u + blocks[i + 1].paragraphs : 0u);
  if (paragraphs > available) {
    return MemoryResult{false, kInsufficientMemory, static_cast<uint16_t>(std::min<uint32_t>(available, 0xFFFF))};
  }
  if (paragraphs > blocks[i].paragraphs) {
    // Take the free block behind in, then give back what is not needed.
    blocks[i].paragraphs = static_cast<uint16_t>(available);
    blocks.erase(blocks.begin() + static_cast<long>(i) + 1);
  }
  Split(blocks, i, paragraphs);
  MergeFree(blocks);
  return MemoryResult{true, segment, 0};
}

uint16_t ProgramSegmentPrefix() { return Current().state().programSegment; }

Result ReadToMemory(Handle handle, uint16_t segment, uint16_t offset, uint16_t count) {
  Machine& m = Current();
  std::vector<uint8_t>& memory = m.state().conventionalMemory;
  const size_t start = size_t{segment} * format::kParagraphSize + offset;
  if (start + count > memory.size()) return Result{false, kAccessDenied};
  return Read(handle, memory.data() + start, count);
}

}  // namespace gp58::dos
