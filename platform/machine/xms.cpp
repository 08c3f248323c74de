/*
 * Emulates an XMS driver over the machine's state: a start-ordered list of free kilobyte runs,
 * allocated blocks that own their host bytes, and mappings that give program buffers real-mode
 * addresses. XmsPowerOn seeds the free runs from the configuration. Allocate carves from the first
 * run large enough, and Free gives the range back, joining runs that touch. Move resolves each
 * side to host bytes (a block by handle, the video window through the current bank, or a mapped
 * buffer) and copies only when both ranges are whole.
 */
#include "platform/machine/xms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/machine/internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/vga.h"

namespace gp58::platform {

void XmsPowerOn(Machine& machine) {
  Machine::State& s = machine.state();
  s.xmsFree.clear();
  s.xmsBlocks.clear();
  s.xmsNextHandle = 1;
  // The free blocks lie one after another with 1 KB in use between them, so
  // that giving memory back never joins two of them into one.
  uint32_t start = 0;
  // Sizes 64, 0, 128 give runs {0,64} and {66,128}: a 0 adds no run but still moves start on by
  // one.
  for (uint16_t kb : machine.config().xmsFreeBlocksKb) {
    if (kb > 0) s.xmsFree.push_back(XmsFreeRun{start, kb});
    start += uint32_t{kb} + 1;
  }
}

}  // namespace gp58::platform

namespace gp58::xms {

using platform::Current;
using platform::Machine;
using platform::XmsBlock;
using platform::XmsFreeRun;

namespace {

constexpr uint8_t kNotImplemented = 0x80;
constexpr uint8_t kNoFreeMemory = 0xA0;
constexpr uint8_t kNoFreeHandles = 0xA1;
constexpr size_t kMaxHandles = 32;

// Conventional memory the program's buffers are given addresses in: from
// segment 2000h up to the start of video memory.
constexpr uint32_t kConventionalStart = 0x20000;
constexpr uint32_t kConventionalEnd = 0xA0000;
constexpr uint32_t kVideoWindowLinear = 0xA0000;

// Segment times 16 plus offset: 2000:0010 (0x20000010) gives 0x20010.
uint32_t Linear(uint32_t realModeAddress) { return (realModeAddress >> 16) * 16 + (realModeAddress & 0xFFFF); }
// Keeps the offset below 16: linear 0x20010 gives 2001:0000 (0x20010000).
uint32_t RealMode(uint32_t linear) { return ((linear >> 4) << 16) | (linear & 0xF); }

// The host bytes behind `length` bytes at a move record's handle and offset,
// or nullptr when they are not all there.
uint8_t* Resolve(Machine& m, uint16_t handle, uint32_t offset, uint32_t length) {
  if (handle != 0) {
    for (auto& [h, block] : m.state().xmsBlocks) {
      if (h != handle) continue;
      // The sum is taken in 64 bits so a huge offset cannot wrap past the check.
      if (uint64_t{offset} + length > block.bytes.size()) return nullptr;
      return block.bytes.data() + offset;
    }
    return nullptr;
  }
  const uint32_t linear = Linear(offset);
  // The window reaches video memory through the bank selected at the time of the move; a range may
  // not run past the window's end or video memory's end.
  if (linear >= kVideoWindowLinear && linear < kVideoWindowLinear + vga::kWindowSize) {
    const uint64_t inWindow = linear - kVideoWindowLinear;
    const uint64_t start = uint64_t{m.bank} * vga::kWindowSize + inWindow;
    if (inWindow + length > vga::kWindowSize || start + length > m.videoMemory.size()) return nullptr;
    return m.videoMemory.data() + start;
  }
  auto& mappings = m.state().conventionalMappings;
  // upper_bound finds the first mapping that starts after the address, so the one before it is the
  // only one that can hold it; the whole length must then fit inside that mapping.
  auto it = mappings.upper_bound(linear);
  if (it == mappings.begin()) return nullptr;
  --it;
  const uint64_t into = linear - it->first;
  if (into + length > it->second.size) return nullptr;
  return it->second.base + into;
}

}  // namespace

bool InstallationCheck() {
  Machine& m = Current();
  m.Trace("xms.check");
  return m.config().xmsDriver;
}

uint16_t Version() { return 0x0300; }

FreeMemory QueryFree() {
  Machine& m = Current();
  m.Trace("xms.query");
  if (!m.config().xmsDriver) return FreeMemory{0, 0};
  uint32_t total = 0;
  uint32_t largest = 0;
  for (const XmsFreeRun& run : m.state().xmsFree) {
    total += run.sizeKb;
    largest = std::max(largest, run.sizeKb);
  }
  // Sizes over 65535 KB are reported as 65535, the most a 16-bit answer holds.
  const auto cap = [](uint32_t kb) { return static_cast<uint16_t>(std::min<uint32_t>(kb, 0xFFFF)); };
  return FreeMemory{cap(largest), cap(total)};
}

AllocateResult Allocate(uint16_t kb) {
  Machine& m = Current();
  m.Trace("xms.alloc " + std::to_string(kb));
  if (!m.config().xmsDriver) return AllocateResult{false, 0, kNotImplemented};
  Machine::State& s = m.state();
  // The handle limit is checked before memory, so a full table reports no handles even when memory
  // is left.
  if (s.xmsBlocks.size() >= kMaxHandles) return AllocateResult{false, 0, kNoFreeHandles};
  // First fit in list order, which stays ordered by start. A request of 0 KB matches any run and
  // takes nothing from it.
  const auto run = std::find_if(s.xmsFree.begin(), s.xmsFree.end(), [kb](const XmsFreeRun& r) { return r.sizeKb >= kb; });
  if (run == s.xmsFree.end()) return AllocateResult{false, 0, kNoFreeMemory};
  XmsBlock block;
  block.startKb = run->startKb;
  block.sizeKb = kb;
  block.bytes.assign(size_t{kb} * 1024, 0);
  // The block takes the low end of the run: allocating 16 from {66,128} leaves {82,112}, and a run
  // that is used up is removed.
  run->startKb += kb;
  run->sizeKb -= kb;
  if (run->sizeKb == 0) s.xmsFree.erase(run);
  // Handles are never 0 (that is conventional memory in a move).
  uint16_t handle = s.xmsNextHandle;
  const auto inUse = [&s](uint16_t h) {
    return std::any_of(s.xmsBlocks.begin(), s.xmsBlocks.end(), [h](const auto& b) { return b.first == h; });
  };
  while (handle == 0 || inUse(handle)) ++handle;
  s.xmsNextHandle = static_cast<uint16_t>(handle + 1);
  s.xmsBlocks.emplace_back(handle, std::move(block));
  return AllocateResult{true, handle, 0};
}

bool Free(uint16_t handle) {
  Machine& m = Current();
  m.Trace("xms.free " + std::to_string(handle));
  Machine::State& s = m.state();
  const auto it =
      std::find_if(s.xmsBlocks.begin(), s.xmsBlocks.end(), [handle](const auto& b) { return b.first == handle; });
  if (it == s.xmsBlocks.end()) return false;
  const XmsBlock& block = it->second;
  // A 0 KB block has no range to give back.
  if (block.sizeKb > 0) {
    XmsFreeRun run{block.startKb, block.sizeKb};
    auto at = std::lower_bound(s.xmsFree.begin(), s.xmsFree.end(), run,
                               [](const XmsFreeRun& a, const XmsFreeRun& b) { return a.startKb < b.startKb; });
    at = s.xmsFree.insert(at, run);
    // Join with the free neighbours it touches.
    if (at + 1 != s.xmsFree.end() && at->startKb + at->sizeKb == (at + 1)->startKb) {
      at->sizeKb += (at + 1)->sizeKb;
      s.xmsFree.erase(at + 1);
    }
    // The run before is checked after the run after, so a block between two free runs joins both
    // into one.
    if (at != s.xmsFree.begin() && (at - 1)->startKb + (at - 1)->sizeKb == at->startKb) {
      (at - 1)->sizeKb += at->sizeKb;
      s.xmsFree.erase(at);
    }
  }
  // The block is erased last, because `block` refers into it.
  s.xmsBlocks.erase(it);
  return true;
}

bool Move(const MoveRecord& record) {
  Machine& m = Current();
  m.Trace("xms.move " + std::to_string(record.Length));
  if (!m.config().xmsDriver) return false;
  if (record.Length % 2 != 0) return false;
  // A length of 0 succeeds without resolving either side, so even an unknown handle passes.
  if (record.Length == 0) return true;
  uint8_t* source = Resolve(m, record.SourceHandle, record.SourceOffset, record.Length);
  uint8_t* dest = Resolve(m, record.DestHandle, record.DestOffset, record.Length);
  if (source == nullptr || dest == nullptr) return false;
  // memmove, because both sides may lie in the same block and overlap.
  std::memmove(dest, source, record.Length);
  return true;
}

uint32_t MapConventional(void* base, uint32_t size) {
  auto& mappings = Current().state().conventionalMappings;
  uint8_t* bytes = static_cast<uint8_t*>(base);
  // The same buffer (or a part of one) mapped again keeps its address.
  for (const auto& [linear, mapping] : mappings) {
    if (bytes >= mapping.base && bytes + size <= mapping.base + mapping.size) {
      return RealMode(linear + static_cast<uint32_t>(bytes - mapping.base));
    }
  }
  // First fit between the mappings, each starting on a paragraph.
  const uint64_t need = (std::max<uint64_t>(size, 1) + 15) / 16 * 16;
  uint64_t candidate = kConventionalStart;
  // Mappings are visited in address order. A gap wide enough before the next one ends the search;
  // otherwise the candidate moves past that mapping, rounded up to a paragraph. With 20 bytes
  // mapped at 0x20000, the next buffer goes to 0x20020.
  for (const auto& [linear, mapping] : mappings) {
    if (candidate + need <= linear) break;
    candidate = std::max<uint64_t>(candidate, (uint64_t{linear} + mapping.size + 15) / 16 * 16);
  }
  // A buffer that does not fit below segment A000h ends the process after one line on stderr.
  if (candidate + need > kConventionalEnd) {
    std::fprintf(stderr, "gp58: no conventional memory left to map a buffer of %u bytes\n", size);
    std::abort();
  }
  mappings.emplace(static_cast<uint32_t>(candidate), platform::ConventionalMapping{bytes, size});
  return RealMode(static_cast<uint32_t>(candidate));
}

void UnmapConventional(uint32_t address) {
  // Only an address at which a mapping starts removes anything.
  Current().state().conventionalMappings.erase(Linear(address));
}

}  // namespace gp58::xms
