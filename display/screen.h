#pragma once
// The 640 x 480, 256-colour screen reached through a 64 KB window, and the
// cached bank selection every drawing routine goes through.
#include <cstdint>

#include "platform/machine/vga.h"

namespace gp58::display {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr uint32_t kScreenBytes = kScreenWidth * kScreenHeight;  // 307,200

// The bank last selected through SelectBank, or UnknownBank.
extern uint8_t CurrentBank;
// Matches no real bank, so the next SelectBank always reaches the adapter.
constexpr uint8_t UnknownBank = 10;

// Makes the window show bank n; a call for the bank already selected returns
// at once without touching the adapter.
void SelectBank(uint8_t bank);

// Returns at the start of the next vertical retrace.
void WaitRetrace();
// 23 retraces: the short pause after a cursor change and the title hold.
void RetraceDelay();
// Blank the picture (memory and palette untouched) and show it again.
void DisplayOff();
void DisplayOn();

// The banked walk: a position on the screen as bank and window offset. Each
// byte step wraps the offset into the next bank; a row step adds 640 - width
// with its carry into the bank. Callers select the bank before an access.
class BankedPosition {
 public:
  explicit BankedPosition(uint32_t linear)
      : bank_(static_cast<uint8_t>(linear >> 16)), offset_(static_cast<uint16_t>(linear)) {}
  BankedPosition(int x, int y) : BankedPosition(static_cast<uint32_t>(kScreenWidth * y + x)) {}

  uint8_t bank() const { return bank_; }
  uint16_t offset() const { return offset_; }
  void Select() const { SelectBank(bank_); }
  // The byte under the position in the window (its bank must be selected).
  uint8_t& Byte() const { return vga::Window()[offset_]; }
  // Bytes left in the current bank from this position on.
  uint32_t RoomInBank() const { return 0x10000u - offset_; }

  void Step() {
    if (++offset_ == 0) ++bank_;
  }
  void Skip(uint32_t bytes) {
    const uint32_t next = offset_ + bytes;
    offset_ = static_cast<uint16_t>(next);
    bank_ = static_cast<uint8_t>(bank_ + (next >> 16));
  }

 private:
  uint8_t bank_;
  uint16_t offset_;
};

// Resets the module state a fresh program starts with (tests).
void ResetScreenState();

}  // namespace gp58::display
