#include "archive/archive.h"

#include <cstring>
#include <string>

#include "issue/issue_data.h"
#include "shell/lifecycle.h"

namespace gp58::archive {

std::array<uint8_t, kBufferBlockSize> BufferBlock{};
const std::span<uint8_t, kBufferCapacity> ArticleBuffer{BufferBlock.data(), kBufferCapacity};
const std::span<uint8_t, kBufferCapacity> ImageBuffer{BufferBlock.data() + kBufferCapacity, kBufferCapacity};
uint16_t ArticleLength = 0;
uint16_t ImageLength = 0;
dos::Handle ArchiveHandle = 0;
dos::Handle OutputHandle = 0;

namespace {

constexpr uint8_t kArchiveAttribute = 0x20;

std::string DamagedMember(uint32_t offset, uint16_t result) {
  return "member at archive offset " + std::to_string(offset) + " is damaged (explode result " +
         std::to_string(result) + ")";
}

// Where a buffer extraction puts its chunks.
struct BufferTarget {
  std::span<uint8_t, kBufferCapacity> buffer;
  uint16_t& length;
  bool overflow = false;
};

// Copies a chunk at the running length and puts the terminator after it. A
// chunk that would leave no room for the terminator is not copied at all; the
// extraction then refuses the member.
void BufferChunk(const uint8_t* data, uint16_t count, void* context) {
  BufferTarget& target = *static_cast<BufferTarget*>(context);
  if (target.overflow) return;
  const uint32_t end = uint32_t{target.length} + count;
  if (end >= kBufferCapacity) {
    target.overflow = true;
    return;
  }
  if (count > 0) std::memcpy(target.buffer.data() + target.length, data, count);
  target.buffer[end] = kBufferTerminator;
  target.length = static_cast<uint16_t>(end);
}

void ExtractToBuffer(uint32_t offset, BufferTarget target, const char* bufferName) {
  target.length = 0;
  SeekToMember(offset);
  const uint16_t result = explode(ArchiveRead, BufferChunk, &target, ExplodeWork());
  dos::Close(ArchiveHandle);
  if (target.overflow) {
    shell::Shutdown("member at archive offset " + std::to_string(offset) + " does not fit the " + bufferName +
                    " (" + std::to_string(kBufferCapacity - 1) + " bytes at most)");
  }
  if (result != kExplodeOk) shell::Shutdown(DamagedMember(offset, result));
}

// A file extraction's state: whether every chunk went to the file whole.
struct FileTarget {
  bool shortWrite = false;
};

void FileChunk(const uint8_t* data, uint16_t count, void* context) {
  FileTarget& target = *static_cast<FileTarget*>(context);
  if (target.shortWrite || count == 0) return;
  const dos::Result written = dos::Write(OutputHandle, data, count);
  if (!written.ok || written.value != count) target.shortWrite = true;
}

}  // namespace

ExplodeWorkArea& ExplodeWork() {
  static const ExplodeWorkAreaPtr work = NewExplodeWorkArea();
  return *work;
}

void SeekToMember(uint32_t offset) {
  const dos::Result opened = dos::Open(kProgramFile);
  if (!opened.ok) shell::Shutdown(std::string("cannot open ") + kProgramFile);
  ArchiveHandle = opened.value;
  // Entry 0 is the archive's size, negated: from the end of the file back to
  // the archive's first byte. The loader has made sure every member offset
  // lies inside the archive, so it fits a signed distance.
  const int32_t toArchive = static_cast<int32_t>(issue::ResourceOffsetTable[issue::kArchiveDistance]);
  const dos::SeekResult atArchive = dos::Seek(ArchiveHandle, dos::SeekOrigin::End, toArchive);
  const dos::SeekResult atMember =
      atArchive.ok && offset <= static_cast<uint32_t>(INT32_MAX)
          ? dos::Seek(ArchiveHandle, dos::SeekOrigin::Current, static_cast<int32_t>(offset))
          : dos::SeekResult{false, 0, dos::kInvalidFunction};
  if (!atMember.ok) {
    dos::Close(ArchiveHandle);
    shell::Shutdown("cannot reach archive offset " + std::to_string(offset) + " in " + kProgramFile);
  }
}

uint16_t ArchiveRead(uint8_t* buffer, uint16_t wanted, void* /*context*/) {
  const dos::Result read = dos::Read(ArchiveHandle, buffer, wanted);
  return read.ok ? read.value : 0;
}

void ExtractMemberToFile(uint32_t offset, const char* fileName) {
  SeekToMember(offset);
  const dos::Result created = dos::Create(fileName, kArchiveAttribute);
  if (!created.ok) {
    dos::Close(ArchiveHandle);
    shell::Shutdown(std::string("cannot create ") + fileName);
  }
  OutputHandle = created.value;
  FileTarget target;
  const uint16_t result = explode(ArchiveRead, FileChunk, &target, ExplodeWork());
  dos::Close(ArchiveHandle);
  // A damaged member leaves the output unclosed: a created file appears under
  // its name only when it is closed, so nothing torn is left behind.
  if (result != kExplodeOk) shell::Shutdown(DamagedMember(offset, result));
  const bool closed = dos::Close(OutputHandle);
  if (target.shortWrite) shell::Shutdown(std::string("short write to ") + fileName + " (is the disk full?)");
  if (!closed) shell::Shutdown(std::string("cannot close ") + fileName);
}

void ExtractArticle(uint32_t offset) { ExtractToBuffer(offset, {ArticleBuffer, ArticleLength}, "article buffer"); }

void ExtractIllustration(uint32_t offset) { ExtractToBuffer(offset, {ImageBuffer, ImageLength}, "image buffer"); }

void ResetArchiveState() {
  BufferBlock.fill(0);
  ArticleLength = 0;
  ImageLength = 0;
  ArchiveHandle = 0;
  OutputHandle = 0;
}

}  // namespace gp58::archive
