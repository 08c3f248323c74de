/*
 * Builds the emulated machine and points service calls at it. The constructor powers on the
 * display, mouse, XMS, DOS files, DOS memory and music kit in that order; the destructor silences
 * the music kit and closes files still open. ActiveMachine sets the per-thread pointer that
 * Current reads and restores the previous one when destroyed, so activations nest.
 */
#include "platform/machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/machine/bios_font.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine_state.h"

namespace gp58::platform {

namespace {
// Thread-local, so each thread has its own active machine.
thread_local Machine* active = nullptr;
}

Machine::Machine(MachineConfig config)
    : textFont(BiosFont8x16.begin(), BiosFont8x16.end()), config_(std::move(config)), state_(std::make_unique<State>()) {
  EnterDisplayMode(*this, DisplayMode::Text80x25);
  MousePowerOn(*this);
  XmsPowerOn(*this);
  DosPowerOn(*this);
  DosMemoryPowerOn(*this);
  MusicKitPowerOn(*this);
}

Machine::~Machine() {
  MusicKitPowerOff(*this);
  DosPowerOff(*this);
}

std::shared_ptr<MusicPlayer> Machine::musicPlayer() const { return state_->musicPlayer; }

void Machine::AdvanceFrame() {
  ++frame_;
  if (frontEnd_ != nullptr) frontEnd_->Frame(*this);
}

void Machine::Idle() {
  ++frame_;
  // Without a front end no input can arrive, so a poll that found nothing ends the run instead of
  // waiting forever.
  if (frontEnd_ == nullptr) throw InputExhausted{"no input source"};
  frontEnd_->Idle(*this);
}

void Machine::PushKey(uint16_t key) { state_->keys.push_back(key); }

void Machine::HostMouseMove(int x, int y) {
  MouseDriver& mouse = state_->mouse;
  mouse.x = std::clamp(x, mouse.minX, mouse.maxX);
  mouse.y = std::clamp(y, mouse.minY, mouse.maxY);
}

void Machine::HostMouseButtons(uint16_t buttons) { state_->mouse.buttons = buttons & 0x3; }

void Machine::Trace(std::string line) {
  if (config_.trace) trace_.push_back(std::move(line));
}

ActiveMachine::ActiveMachine(Machine& machine) : previous_(active) { active = &machine; }

ActiveMachine::~ActiveMachine() { active = previous_; }

Machine& Current() {
  if (active == nullptr) {
    std::fputs("gp58: a machine service was called with no machine active\n", stderr);
    std::abort();
  }
  return *active;
}

}  // namespace gp58::platform
