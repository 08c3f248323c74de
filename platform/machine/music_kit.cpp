/*
 * Carries the program's music-kit calls to the machine's MusicPlayer, which power-on creates and
 * power-off stops. Play and CanPlay locate the module image in an allocated DOS block by its
 * segment. Play gives the player both the image and a pointer to the image's global-volume byte in
 * conventional memory. FadeOut lowers that byte while the player reads it as it renders. Play,
 * FadeOut's caller and Deinit dereference the player, so MusicKitPowerOn must have run first.
 */
#include "platform/machine/music_kit.h"

#include <span>
#include <string>

#include "format/dos_memory.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/machine/music_player.h"
#include "platform/machine/shared_byte.h"
#include "platform/machine/vga.h"

namespace gp58::platform {

void MusicKitPowerOn(Machine& machine) {
  machine.state().musicPlayer = std::make_shared<MusicPlayer>();
}

void MusicKitPowerOff(Machine& machine) {
  if (machine.state().musicPlayer) machine.state().musicPlayer->Stop();
}

}  // namespace gp58::platform

namespace gp58::musickit {

using platform::Current;
using platform::Machine;

namespace {

// The bytes of the allocated DOS block at `segment`; empty for no block.
std::span<uint8_t> Block(Machine& m, uint16_t segment) {
  for (const platform::DosMemoryBlock& block : m.state().dosBlocks) {
    // A block at that segment with owner 0 is free and is skipped, so only allocated blocks yield
    // bytes.
    if (block.segment != segment || block.owner == 0) continue;
    std::vector<uint8_t>& memory = m.state().conventionalMemory;
    // The segment times the paragraph size gives the block's byte offset, as in real-mode
    // addressing.
    const size_t start = size_t{segment} * format::kParagraphSize;
    const size_t size = size_t{block.paragraphs} * format::kParagraphSize;
    // A block reaching past the end of memory yields an empty span instead of bytes out of range.
    if (start + size > memory.size()) return {};
    return std::span<uint8_t>(memory.data() + start, size);
  }
  return {};
}

}  // namespace

uint16_t Init() {
  Machine& m = Current();
  // 0 when the configuration has a sound device, 0xFFFF otherwise.
  const uint16_t result = m.config().soundDevice ? 0 : 0xFFFF;
  m.Trace("kit.init " + platform::Hex4(result));
  return result;
}

void Play(uint16_t segment) {
  Machine& m = Current();
  m.Trace("kit.play " + platform::Hex4(segment));
  const std::span<uint8_t> image = Block(m, segment);
  // The image must reach the global-volume byte; a missing block gives size 0 and the call does
  // nothing.
  if (image.size() <= kGlobalVolumeOffset) return;
  m.state().musicPlayer->Play(image, &image[kGlobalVolumeOffset]);
}

void FadeOut(uint16_t segment) {
  Machine& m = Current();
  m.Trace("kit.fadeout " + platform::Hex4(segment));
  const std::span<uint8_t> image = Block(m, segment);
  if (image.size() <= kGlobalVolumeOffset) return;
  // The player reads this byte as it renders; the fade only writes it.
  uint8_t& volume = image[kGlobalVolumeOffset];
  // The count is taken from the byte once and then written down one step per retrace, so a byte at
  // 64 fades over 64 retraces.
  for (uint8_t v = platform::LoadSharedByte(volume); v > 0;) {
    platform::StoreSharedByte(volume, --v);
    vga::WaitForRetraceStart();
  }
}

void Deinit() {
  Machine& m = Current();
  m.Trace("kit.deinit");
  m.state().musicPlayer->Stop();
}

bool CanPlay(uint16_t segment) {
  Machine& m = Current();
  const std::span<uint8_t> image = Block(m, segment);
  // The size check comes first, so an empty or too-short block is refused without parsing.
  return image.size() > kGlobalVolumeOffset && platform::MusicPlayer::CanPlay(image);
}

}  // namespace gp58::musickit
