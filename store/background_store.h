#pragma once
// The contents background held in one block of extended memory, copied back
// to the screen for every full redraw.
#include <cstdint>

#include "platform/machine/xms.h"

namespace gp58::store {

constexpr uint16_t kStoreSizeKb = 302;

// The store's XMS handle, held from a successful fill until Shutdown.
extern uint16_t StoreHandle;
extern bool StoreHeld;

// The one move record the store fills before every block move.
using StoreMoveRecord = xms::MoveRecord;
extern StoreMoveRecord StoreMove;

// The XMS access layer. XmsInit answers 0xFFFF when no driver is installed,
// otherwise the driver's version; XmsQueryFree the total free KB; XmsAllocate
// a handle or 0xFFFF.
uint16_t XmsInit();
uint16_t XmsQueryFree();
uint16_t XmsAllocate(uint16_t kb);
void XmsFree(uint16_t handle);
void XmsMove(const StoreMoveRecord& record);

// Checks the driver and the free memory, reserves the block and fills it with
// the background's pixels, printing one Θ per 32 KB moved. Ends the program
// on an extended-memory failure (exit code 1) or when the issue file does not
// open.
void FillBackgroundStore();
// Repaints the whole screen from the store; the cursor's saved pixels go stale.
void RestoreBackground();
// Ten block moves of at most 32 KB, straight into the video window.
void CopyBackgroundToScreen();
// Frees the block when one is held (the shutdown step).
void FreeBackgroundStore();

// The state a fresh program starts with (tests).
void ResetStoreState();

}  // namespace gp58::store
