#include "viewer/picture_viewer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "archive/archive.h"
#include "archive/explode.h"
#include "contents/contents.h"
#include "display/palette.h"
#include "display/screen.h"
#include "display/text.h"
#include "input/cursor.h"
#include "input/events.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/svga_kit.h"
#include "platform/machine/screen_text.h"
#include "platform/machine/vga.h"
#include "shell/lifecycle.h"
#include "store/background_store.h"

namespace gp58::viewer {

PcxStreamDecoder Decoder;
std::array<uint8_t, format::kPcxPaletteSize> SplitPaletteBuffer{};

namespace {

constexpr uint16_t kPcxHeaderSize = format::kPcxHeaderSize;
constexpr uint16_t kPcxPaletteSize = format::kPcxPaletteSize;
constexpr uint32_t kWindowBytes = 0x10000;
constexpr int kClearedBanks = 5;
constexpr int kTitleHoldDelays = 9;
constexpr uint16_t kLowResYmax = 199;
constexpr uint16_t kLowResVDpi = 200;
constexpr uint32_t kShortPictureClearStart = 349u * display::kScreenWidth;

// The chunk buffer: the start of the buffer block, which no open article
// needs while a picture is shown.
uint8_t* ChunkBuffer() { return archive::BufferBlock.data(); }

// The window bytes of WriteBank, or none once the bank lies beyond what a
// bank number can select (its bytes are dropped, as past the end of video
// memory).
uint8_t* SelectWriteBank() {
  if (Decoder.WriteBank > 0xFF) return nullptr;
  display::SelectBank(static_cast<uint8_t>(Decoder.WriteBank));
  return vga::Window();
}

void Decode(const uint8_t* chunk, uint16_t length) {
  uint16_t at = 0;
  if (Decoder.HeaderPending) {
    // A header cut short by a short first chunk reads its missing fields as 0.
    const format::PcxHeader header = format::ParsePcxHeader({chunk, length});
    if (header.vDpi == kLowResVDpi || header.yMax == kLowResYmax) {
      bios::SetVideoMode(bios::kVga320x200);
      display::DisplayOff();
      display::CurrentBank = display::UnknownBank;
    }
    if (header.yMax == kShortPictureRows) Decoder.ShortPictureFlag = kShortPictureRows;
    at = std::min(length, kPcxHeaderSize);
    Decoder.HeaderPending = false;
  }
  uint8_t* window = SelectWriteBank();
  uint32_t offset = Decoder.WriteOffset;
  // Each run is written in one piece, or in two where it passes the end of
  // the bank; the next bank is selected once the window is full.
  Decoder.RunLength.Feed({chunk + at, chunk + length}, [&window, &offset](uint8_t value, size_t count) {
    while (count > 0) {
      const uint32_t room = kWindowBytes - offset;
      if (count < room) {
        if (window != nullptr) {
          if (count == 1) {
            window[offset] = value;  // most packets are single pixels
          } else {
            std::memset(window + offset, value, count);
          }
        }
        offset += static_cast<uint32_t>(count);
        return;
      }
      if (window != nullptr) std::memset(window + offset, value, room);
      count -= room;
      offset = 0;
      ++Decoder.WriteBank;
      window = SelectWriteBank();
    }
  });
  Decoder.WriteOffset = static_cast<uint16_t>(offset);
}

void ClearScreenFrom(uint32_t linear) {
  display::BankedPosition position(linear);
  uint32_t left = static_cast<uint32_t>(kClearedBanks) * 0x10000u - linear;
  while (left > 0) {
    position.Select();
    const uint32_t run = std::min(left, position.RoomInBank());
    std::memset(&position.Byte(), 0, run);
    position.Skip(run);
    left -= run;
  }
}

void DecodeMember(uint32_t offset) {
  archive::SeekToMember(offset);
  const uint16_t result = archive::explode(archive::ArchiveRead, PcxChunk, nullptr, archive::ExplodeWork());
  dos::Close(archive::ArchiveHandle);
  if (result != archive::kExplodeOk) {
    shell::Shutdown("picture at archive offset " + std::to_string(offset) + " is damaged (explode result " +
                    std::to_string(result) + ")");
  }
}

// Steps shared by both callers: the screen faded out and blanked, the picture
// decoded onto it with its palette, and shown at once.
void DrawPicture(uint32_t offset) {
  display::CopyContentsPalette();
  display::FadeOut();
  display::DisplayOff();
  Decoder = PcxStreamDecoder{};
  ClearScreenFrom(0);
  DecodeMember(offset);
  LoadPicturePalette();
  if (Decoder.ShortPictureFlag == kShortPictureRows) ClearScreenFrom(kShortPictureClearStart);
  display::DisplayOn();
  input::SaveUnderStale = true;
}

}  // namespace

void PcxChunk(const uint8_t* data, uint16_t count, void* /*context*/) {
  const uint16_t length = std::min(count, archive::kExplodeChunkSize);
  if (length > 0) std::memcpy(ChunkBuffer(), data, length);
  Decoder.PreviousChunkLength = Decoder.ChunkLength;
  Decoder.ChunkLength = length;
  if (length > 0) Decode(ChunkBuffer(), length);
}

void LoadPicturePalette() {
  const uint8_t* chunk = ChunkBuffer();
  const uint16_t n = Decoder.ChunkLength;
  const uint8_t* palette = nullptr;
  if (n >= kPcxPaletteSize) {
    palette = chunk + (n - kPcxPaletteSize);
  } else {
    // The head of the palette is the tail of the previous chunk, still in the
    // buffer beyond the last chunk's bytes. A member too short to hold a
    // palette at all gets black for the part it does not have.
    SplitPaletteBuffer.fill(0);
    const uint16_t fromPrevious = static_cast<uint16_t>(kPcxPaletteSize - n);
    const uint16_t previous = std::max(Decoder.PreviousChunkLength, n);
    const uint16_t available = std::min<uint16_t>(fromPrevious, static_cast<uint16_t>(previous - n));
    std::memcpy(SplitPaletteBuffer.data() + (fromPrevious - available), chunk + (previous - available), available);
    std::memcpy(SplitPaletteBuffer.data() + fromPrevious, chunk, n);
    palette = SplitPaletteBuffer.data();
  }
  vga::DacSetWriteIndex(0);
  for (uint16_t i = 0; i < kPcxPaletteSize; ++i) vga::DacWrite(static_cast<uint8_t>(palette[i] >> 2));
}

void ShowPicture(uint32_t offset, screen_text::Kind kind, std::string title) {
  DrawPicture(offset);
  screen_text::Screen shown;
  shown.kind = kind;
  shown.title = std::move(title);
  // Any press ends the picture: the whole screen is the one target.
  shown.targets.push_back({screen_text::TargetKind::Button,
                           kind == screen_text::Kind::Cover ? "Open the contents" : "Back to the contents",
                           {}});
  screen_text::Describe(std::move(shown));
  input::WaitEvent();  // any press ends the picture, whatever it hit
  display::ReadPalette();
  display::FadeOut();
  kit::SetVideoMode(2);
  display::CurrentBank = display::UnknownBank;
  display::DisplayOff();
  input::InitMouse();
  store::RestoreBackground();
  contents::SetTitlePageDigits();
  display::DrawString(contents::ContentsTitleText, contents::kContentsTitleColumn, contents::kTitleBarRow,
                      contents::kTitleColour);
  contents::DrawContentsRows();
  input::DrawButtonBar();
  contents::DescribeContentsPage(screen_text::Kind::Contents);
  display::CopyContentsPalette();
  display::DisplayOn();
  display::FadeIn();
}

void ShowTitlePicture(uint32_t offset) {
  DrawPicture(offset);
  screen_text::Describe({screen_text::Kind::Title, contents::IssueTitle(), 0, 0, {}, {}});
  for (int i = 0; i < kTitleHoldDelays; ++i) display::RetraceDelay();
  display::ReadPalette();
  display::FadeOut();
  kit::SetVideoMode(2);
  display::CurrentBank = display::UnknownBank;
}

void ResetViewerState() {
  Decoder = PcxStreamDecoder{};
  SplitPaletteBuffer.fill(0);
}

}  // namespace gp58::viewer
