// Fuzz target for explode and implode (scripts/fuzz.sh explode SECONDS).
//
// Each input is decoded as a stream (whole reads, then reads of a size taken
// from the input itself; both must agree and keep the chunk contract), and is
// also packed and unpacked again, which must give it back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "archive/explode.h"
#include "tools/issue/implode.h"

namespace {

using gp58::archive::kExplodeChunkSize;
using gp58::archive::kExplodeReadSize;

// State for one explode run: the read position in the stream, the size cap for reads after the
// first, the count of reads so far, and every chunk written with its size.
struct Call {
  std::span<const uint8_t> stream;
  size_t offset = 0;
  size_t readSize = kExplodeReadSize;
  size_t reads = 0;
  std::vector<uint8_t> output;
  std::vector<uint16_t> chunks;
};

uint16_t Read(uint8_t* buffer, uint16_t wanted, void* context) {
  Call& call = *static_cast<Call*>(context);
  if (wanted != kExplodeReadSize) std::abort();
  // The first read always gets up to the full amount wanted; later reads are capped at readSize,
  // so a small readSize feeds the decoder in short pieces.
  const size_t limit = call.reads++ == 0 ? wanted : std::min<size_t>(wanted, call.readSize);
  // At the end of the stream count is 0, which is the end-of-input signal returned to explode.
  const size_t count = std::min(limit, call.stream.size() - call.offset);
  if (count > 0) std::memcpy(buffer, call.stream.data() + call.offset, count);
  call.offset += count;
  return static_cast<uint16_t>(count);
}

void Write(const uint8_t* data, uint16_t count, void* context) {
  Call& call = *static_cast<Call*>(context);
  call.chunks.push_back(count);
  call.output.insert(call.output.end(), data, data + count);
}

// The work area is static, so it is allocated once and reused for every input.
uint16_t Explode(Call& call) {
  static const gp58::archive::ExplodeWorkAreaPtr work = gp58::archive::NewExplodeWorkArea();
  const uint16_t result = gp58::archive::explode(Read, Write, &call, *work);
  // Every chunk but the last must be exactly kExplodeChunkSize.
  for (size_t i = 0; i + 1 < call.chunks.size(); ++i) {
    if (call.chunks[i] != kExplodeChunkSize) std::abort();
  }
  // A successful run must end with a short chunk, even a zero-length one, so at least one chunk is
  // always written.
  if (result == 0 && (call.chunks.empty() || call.chunks.back() >= kExplodeChunkSize)) std::abort();
  // A failed run may have written nothing, but any chunk it did write must be full.
  if (result != 0 && !call.chunks.empty() && call.chunks.back() != kExplodeChunkSize) std::abort();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);

  Call whole;
  whole.stream = input;
  const uint16_t result = Explode(whole);
  Call pieces;
  pieces.stream = input;
  // Derives a cap of 1 to 64 bytes from the last input byte; the decoded result, output and chunk
  // sizes must not depend on it.
  pieces.readSize = size > 0 ? 1 + data[size - 1] % 64 : 1;
  if (Explode(pieces) != result || pieces.output != whole.output || pieces.chunks != whole.chunks) std::abort();

  // Bit 0 of the first byte chooses the literal coding, and the second byte modulo 3 chooses 1024,
  // 2048 or 4096 for the second option.
  const gp58::tools::ImplodeOptions options{
      size > 0 && (data[0] & 1) ? gp58::tools::LiteralCoding::Ascii : gp58::tools::LiteralCoding::Plain,
      static_cast<uint16_t>(1024u << (size > 1 ? data[1] % 3 : 0))};
  const std::vector<uint8_t> packed = gp58::tools::Implode(input, options);
  Call back;
  back.stream = packed;
  // The packed stream must explode without error to exactly the input bytes, with the same length.
  if (Explode(back) != 0 || back.output.size() != size || !std::equal(input.begin(), input.end(), back.output.begin())) {
    std::abort();
  }
  return 0;
}
