#pragma once
// The full-screen PCX picture viewer and the title pictures at startup. A
// picture member is never unpacked whole: each chunk the explode operation
// delivers is run-length decoded straight onto the screen, and the palette is
// taken from the member's last 768 bytes once the last chunk is in.
#include <array>
#include <cstdint>
#include <string>

#include "format/pcx.h"
#include "platform/machine/screen_text.h"

namespace gp58::viewer {

// AwaitPacket: the next byte is a literal or a run count; AwaitRunValue: the
// next byte is the value of a run.
using DecoderState = format::PcxDecoderState;

constexpr uint16_t kShortPictureRows = 350;

// The decoder's place, kept between chunks and reset for every picture.
struct PcxStreamDecoder {
  uint16_t ChunkLength = 0;
  uint16_t PreviousChunkLength = 0;
  bool HeaderPending = true;
  uint16_t WriteBank = 0;
  uint16_t WriteOffset = 0;
  // The run-length decoder's state (its DecoderState and PendingRunCount).
  format::PcxRunDecoder RunLength;
  uint16_t ShortPictureFlag = 0;  // 350 when the header's Ymax is 350
};
extern PcxStreamDecoder Decoder;

// The palette when it is split over the last two chunks.
extern std::array<uint8_t, format::kPcxPaletteSize> SplitPaletteBuffer;

// The explode write callback: copies the chunk to the chunk buffer (the start
// of the buffer block) and decodes it onto the screen. The context is unused.
void PcxChunk(const uint8_t* data, uint16_t count, void* context);

// Writes the palette of the picture just decoded (the last 768 bytes of the
// member, 8-bit components) to the display as 6-bit values. The working
// palette is left alone.
void LoadPicturePalette();

// Shows a picture member until a mouse click, then brings the contents page
// back, faded in. The caller puts the mouse pointer back. `kind` and `title`
// (CP437) say what the picture is in the screen's description.
void ShowPicture(uint32_t offset, screen_text::Kind kind = screen_text::Kind::Picture, std::string title = {});
// Shows a picture member for 207 retraces, ignoring input; returns with the
// screen black and the 640 x 480 mode set.
void ShowTitlePicture(uint32_t offset);

// Back to the state at program start (tests).
void ResetViewerState();

}  // namespace gp58::viewer
