/*
 * Keeps the contents background in one 302 KB extended-memory block. FillBackgroundStore runs
 * first: it checks for the driver and enough free memory, takes the handle, seeks the issue file
 * to the background's pixels and moves them into the block in 32 KB reads staged at the start of
 * the article buffer. CopyBackgroundToScreen later moves the block straight into the video window,
 * bank by bank, and RestoreBackground does the same after marking the cursor's saved pixels stale.
 * Every move fills the shared StoreMove record, and StoreHeld keeps FreeBackgroundStore from
 * freeing a handle that was never taken.
 */
#include "store/background_store.h"

#include <algorithm>
#include <string>

#include "archive/archive.h"
#include "format/fixed_names.h"
#include "format/pbm.h"
#include "input/cursor.h"
#include "issue/issue_data.h"
#include "platform/machine/dos.h"
#include "platform/machine/svga_kit.h"
#include "shell/lifecycle.h"

namespace gp58::store {

uint16_t StoreHandle = 0;
bool StoreHeld = false;
StoreMoveRecord StoreMove{};

namespace {

constexpr uint16_t kNoDriver = 0xFFFF;
constexpr uint32_t kTransferWindowSize = 32768;
// 19,200 paragraphs of 16 bytes are 307,200 bytes, the whole screen; the 302 KB block (309,248
// bytes) holds it.
constexpr uint16_t kScreenParagraphs = 19200;
// 2,048 paragraphs are 32,768 bytes, half of a bank. 19,200 paragraphs make nine full pieces and a
// last piece of 768 paragraphs (12,288 bytes), spread over banks 0 to 4.
constexpr uint16_t kPieceParagraphs = 2048;
constexpr uint8_t kProgressMark = 0xE9;  // Θ

constexpr char kNoXmsDriver[] = "XMS init error!\r\n$";
constexpr char kXmsReady[] = "XMS init OK.\r\nXMS filling: $";
constexpr char kNotEnoughXms[] =
    "You have NO enough XMS!\r\n"
    "You must have at least 305 KByte free extended memory in one block!\r\n$";

// The real-mode address of the transfer window, the start of the article
// buffer (mapped on the machine's first call; the same address after).
uint32_t TransferWindowAddress() { return xms::MapConventional(&archive::ArticleBuffer[0], kTransferWindowSize); }

}  // namespace

uint16_t XmsInit() {
  if (!xms::InstallationCheck()) return kNoDriver;
  return xms::Version();
}

uint16_t XmsQueryFree() { return xms::QueryFree().totalKb; }

uint16_t XmsAllocate(uint16_t kb) {
  const xms::AllocateResult result = xms::Allocate(kb);
  return result.ok ? result.handle : 0xFFFF;
}

void XmsFree(uint16_t handle) { xms::Free(handle); }

void XmsMove(const StoreMoveRecord& record) { xms::Move(record); }

void FillBackgroundStore() {
  if (XmsInit() == kNoDriver) shell::ExitWithMessage(kNoXmsDriver);
  shell::PrintAndPause(kXmsReady);
  if (XmsQueryFree() < kStoreSizeKb) shell::ExitWithMessage(kNotEnoughXms);
  const uint16_t handle = XmsAllocate(kStoreSizeKb);
  // A failed allocation also answers 0xFFFF, so it is reported like too little free memory.
  if (handle == 0xFFFF) shell::ExitWithMessage(kNotEnoughXms);
  StoreHandle = handle;
  StoreHeld = true;

  const dos::Result opened = dos::Open(format::kProgramFile);
  if (!opened.ok) shell::Shutdown(std::string("cannot open ") + format::kProgramFile);
  const dos::Handle file = opened.value;
  // Three relative seeks in a row: the file end moved by the archive distance, then the background
  // member's offset, then kBackgroundPixelOffset.
  dos::Seek(file, dos::SeekOrigin::End, static_cast<int32_t>(issue::ResourceOffsetTable[issue::kArchiveDistance]));
  dos::Seek(file, dos::SeekOrigin::Current, static_cast<int32_t>(issue::ResourceOffsetTable[issue::kBackground]));
  // Past FORM, BMHD, CMAP and the BODY chunk's header, unread: the pixels.
  dos::Seek(file, dos::SeekOrigin::Current, static_cast<int32_t>(format::kBackgroundPixelOffset));

  uint32_t storeOffset = 0;
  for (;;) {
    const dos::Result read = dos::Read(file, &archive::ArticleBuffer[0], kTransferWindowSize);
    // The read loop ends on a DOS error or on a read of zero bytes, at the end of the file.
    if (!read.ok || read.value == 0) break;
    // Source handle 0 makes the source a real-mode address, the staging buffer; the destination is
    // the store at the running offset.
    StoreMove = {read.value, 0, TransferWindowAddress(), StoreHandle, storeOffset};
    XmsMove(StoreMove);
    storeOffset += read.value;
    dos::PrintChar(kProgressMark);
  }
  dos::Close(file);
}

void RestoreBackground() {
  input::SaveUnderStale = true;
  CopyBackgroundToScreen();
}

void CopyBackgroundToScreen() {
  uint32_t storeOffset = 0;
  uint16_t bank = 0;
  uint16_t remaining = kScreenParagraphs;
  // Each bank takes two pieces: one at window offset 0, one at 32,768.
  while (remaining != 0) {
    kit::SwitchBank(bank++);
    for (uint32_t windowOffset : {0u, 32768u}) {
      if (remaining == 0) break;
      const uint16_t piece = std::min(remaining, kPieceParagraphs);
      // Each piece's length in bytes is its paragraph count times 16.
      StoreMove = {piece * 16u, StoreHandle, storeOffset, 0, xms::kVideoWindowAddress + windowOffset};
      XmsMove(StoreMove);
      storeOffset += piece * 16u;
      remaining -= piece;
    }
  }
  // Bank 0 is switched back in after the copy.
  kit::SwitchBank(0);
}

void FreeBackgroundStore() {
  if (!StoreHeld) return;
  XmsFree(StoreHandle);
  StoreHeld = false;
}

void ResetStoreState() {
  StoreHandle = 0;
  StoreHeld = false;
  StoreMove = {};
}

}  // namespace gp58::store
