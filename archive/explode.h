#pragma once
// Decoder for the implode stream format of the archive members, with the
// calling contract of the compression library the reader was built on: input
// pulled through a read callback in requests of 2,048 bytes, output pushed
// through a write callback in chunks of exactly 4,096 bytes followed by one
// last chunk of 0 to 4,095 bytes.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace gp58::archive {

enum ExplodeResult : uint16_t {
  kExplodeOk = 0,
  kExplodeBadDictionarySize = 1,  // second byte not 4, 5 or 6
  kExplodeBadLiteralCoding = 2,   // first byte not 0 or 1
  kExplodeShortInput = 3,         // the first read gave 4 bytes or fewer
  kExplodeCorrupt = 4,            // bad code, distance before the start, or input ended before the end code
};

constexpr uint16_t kExplodeReadSize = 2048;
constexpr uint16_t kExplodeChunkSize = 4096;

// Fills buffer with up to `wanted` bytes (always kExplodeReadSize); returns how
// many it placed there, 0 for no more input.
using ExplodeRead = uint16_t (*)(uint8_t* buffer, uint16_t wanted, void* context);
// Takes `count` bytes of output; must take all of them.
using ExplodeWrite = void (*)(const uint8_t* data, uint16_t count, void* context);

// The decoder's memory for one call: input buffer and window (the code
// tables are fixed and built at compile time). Nothing in it survives
// between calls; one work area serves any number of calls.
struct ExplodeWorkArea;
struct ExplodeWorkAreaDeleter {
  void operator()(ExplodeWorkArea* work) const;
};
using ExplodeWorkAreaPtr = std::unique_ptr<ExplodeWorkArea, ExplodeWorkAreaDeleter>;
ExplodeWorkAreaPtr NewExplodeWorkArea();

// Unpacks one stream. The literal coding and dictionary size come from the
// stream's first two bytes. Bytes after the end code are never consumed as
// part of the stream (the read callback may deliver them; they are ignored).
//
// - The first read decides kExplodeShortInput (4 bytes or fewer), then the
//   header: when both header bytes are wrong the dictionary size is reported.
//   None of these three writes anything.
// - The read callback is called again only when the decoder needs a bit it
//   does not have, so no read follows the one that delivered the end code.
// - On success the last chunk (0 to 4,095 bytes) is always written, a
//   zero-byte one included.
// - On kExplodeCorrupt nothing more is written: the full 4,096-byte chunks
//   handed over before the fault stay with the caller, the partly filled
//   chunk is dropped, and no short or zero-byte last chunk follows.
uint16_t explode(ExplodeRead read, ExplodeWrite write, void* context, ExplodeWorkArea& work);

// Unpacks one stream held in memory (bytes after its end code are ignored)
// and appends what it unpacks to `output`. Returns the result code; on an
// error `output` holds what was unpacked up to there.
uint16_t ExplodeBytes(std::span<const uint8_t> input, std::vector<uint8_t>& output);

}  // namespace gp58::archive
