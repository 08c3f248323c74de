#include "music/music_control.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "format/dos_memory.h"
#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "platform/machine/dos.h"
#include "platform/machine/music_kit.h"
#include "shell/lifecycle.h"

namespace gp58::music {

MusicStateRecord MusicState;

namespace {

constexpr uint16_t kPieceSize = 0x8000;
constexpr uint16_t kPieceParagraphs = kPieceSize / format::kParagraphSize;

// Whether this run has already unpacked the module file of each module again
// because it did not load.
std::array<bool, 2> UnpackedAgain{};

// The entry of the ResourceOffsetTable the module file is unpacked from, or
// nothing for another name.
std::optional<size_t> ModuleMember(const char* fileName) {
  if (std::strcmp(fileName, format::kModuleFile1) == 0) return issue::kModule1;
  if (std::strcmp(fileName, format::kModuleFile2) == 0) return issue::kModule2;
  return std::nullopt;
}

LoadResult Failed(LoadResult result, dos::Handle handle, std::optional<uint16_t> block = std::nullopt) {
  dos::Close(handle);
  if (block) dos::FreeMemory(*block);
  return result;
}

}  // namespace

void ResetMusicState() {
  MusicState = {};
  UnpackedAgain = {};
}

LoadResult LoadModule(const char* fileName, uint16_t& block) {
  const dos::Result opened = dos::Open(fileName);
  if (!opened.ok) return kFileError;
  const dos::Handle handle = opened.value;
  const dos::SeekResult end = dos::Seek(handle, dos::SeekOrigin::End, 0);
  if (!end.ok) return Failed(kFileError, handle);
  // A count that does not fit in 16 bits would wrap to a tiny block: no DOS
  // machine has that much memory to give anyway.
  const uint32_t paragraphs = format::ModuleParagraphs(end.position);
  if (paragraphs > 0xFFFF) return Failed(kNoMemory, handle);
  const dos::MemoryResult allocated = dos::AllocateMemory(static_cast<uint16_t>(paragraphs));
  if (!allocated.ok) return Failed(kNoMemory, handle);
  if (!dos::Seek(handle, dos::SeekOrigin::Start, 0).ok) return Failed(kFileError, handle, allocated.value);
  // Each 32 KB piece goes to the next 32 KB stretch of the block, until a
  // read comes back short (0 bytes when the size is a multiple of 32 KB). A
  // piece never asks for more than the block has left, so a file that grew
  // since its size was taken cannot write past the block.
  const uint32_t blockBytes = paragraphs * format::kParagraphSize;
  uint32_t offset = 0;
  for (uint16_t segment = allocated.value;; segment = static_cast<uint16_t>(segment + kPieceParagraphs)) {
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(kPieceSize, blockBytes - offset));
    const dos::Result read = dos::ReadToMemory(handle, segment, 0, want);
    if (!read.ok) return Failed(kFileError, handle, allocated.value);
    offset += read.value;
    if (read.value < kPieceSize) break;
  }
  dos::Close(handle);
  // A module the kit cannot play fails here, as a damaged file would.
  if (!musickit::CanPlay(allocated.value)) {
    dos::FreeMemory(allocated.value);
    return kFileError;
  }
  block = allocated.value;
  return kLoaded;
}

void StartModule(const char* fileName) {
  if (!MusicState.enabled) return;
  if (MusicState.playing) return;
  musickit::Init();
  uint16_t block = 0;
  LoadResult result = LoadModule(fileName, block);
  // A module file that is there is never unpacked again at startup, so a
  // damaged or foreign one would stop every run with music: the issue's own
  // copy is unpacked over it, once a run, and loaded instead.
  const std::optional<size_t> member = ModuleMember(fileName);
  if (result != kLoaded && member && !UnpackedAgain[*member - issue::kModule1]) {
    UnpackedAgain[*member - issue::kModule1] = true;
    archive::ExtractMemberToFile(issue::ResourceOffsetTable[*member], fileName);
    result = LoadModule(fileName, block);
  }
  switch (result) {
    case kLoaded:
      break;
    case kNoMemory:
      shell::Shutdown(std::string("there is not enough DOS memory for the music module ") + fileName);
    case kFileError:
    default:
      shell::Shutdown(std::string("the music module ") + fileName + " cannot be read or played");
  }
  MusicState.moduleBlock = block;
  musickit::Play(block);
  MusicState.playing = true;
}

void StopModule() {
  if (!MusicState.enabled) return;
  if (!MusicState.playing) return;
  musickit::FadeOut(MusicState.moduleBlock);
  musickit::Deinit();
  dos::FreeMemory(MusicState.moduleBlock);
  MusicState.playing = false;
}

}  // namespace gp58::music
