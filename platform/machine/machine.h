#pragma once
// The emulated PC the program runs on: video memory and its bank window, the
// DAC, the video mode, the text console, the keyboard queue, the mouse driver,
// XMS and DOS files. Both front ends drive the same Machine; the service
// functions (dos::, bios::, vesa::, vga::, mouse::, xms::) act on the machine
// made active with ActiveMachine.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "format/dos_memory.h"
#include "platform/frontend.h"

namespace gp58::platform {

class MusicPlayer;

enum class DisplayMode : uint8_t {
  Text80x25,       // BIOS mode 3
  Console640x480,  // BIOS mode 12h, shown as an 80 x 30 text console
  Graphics320x200, // BIOS mode 13h, 256 colours
  Graphics640x480, // VESA mode 101h, 256 colours, banked
};

constexpr uint32_t kBankSize = 65536;
// Five banks hold the 640 x 480 screen; the rest is off-screen memory.
constexpr uint32_t kVideoBanks = 8;
constexpr uint32_t kVideoMemorySize = kBankSize * kVideoBanks;
// The character cell of the text modes, and of the text the program draws in
// the graphics modes: 8 x 16 pixels.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// How the machine is built: the host folder it runs in and the faults a test
// wants to see.
struct MachineConfig {
  std::filesystem::path directory = ".";
  // Where the files the program creates go, and where opening a file looks
  // first; empty: `directory` itself. Set when `directory` cannot be written.
  std::filesystem::path writeDirectory;
  bool vgaBios = true;
  bool vesaBios = true;
  bool mouse = true;
  bool xmsDriver = true;
  std::vector<uint16_t> xmsFreeBlocksKb = {15360};
  std::set<std::string> failCreate;  // DOS names (upper case) whose create fails
  std::set<std::string> failWrite;   // DOS names whose writes come up short
  // Conventional memory DOS gives the program when it loads it, in KB (see
  // format/dos_memory.h for the figure of a typical machine).
  uint32_t dosProgramBlockKb = format::kTypicalProgramBlockKb;
  // A sound card the music kit finds: the front end plays what the kit renders.
  bool soundDevice = true;
  bool mirrorConsole = false;        // echo DOS output to stdout as UTF-8
  bool trace = false;                // keep a log of service calls (tests)
};

struct TextCell {
  uint8_t ch = ' ';
  uint8_t attribute = 0x07;
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  void AttachFrontEnd(FrontEnd* frontEnd) { frontEnd_ = frontEnd; }
  FrontEnd* frontEnd() const { return frontEnd_; }

  // Time: frames since power-on. AdvanceFrame is the retrace clock; Idle is a
  // poll that found nothing new.
  uint64_t frame() const { return frame_; }
  void AdvanceFrame();
  void Idle();

  // Video state.
  DisplayMode mode = DisplayMode::Text80x25;
  bool displayOn = true;
  uint16_t bank = 0;  // bank shown in the video window
  std::vector<uint8_t> videoMemory = std::vector<uint8_t>(kVideoMemorySize, 0);
  std::array<uint8_t, 768> dac{};  // 6-bit components
  uint16_t bankSwitches = 0;       // how often the window's bank was set (tests)
  // Files the program has written and closed so far: a front end that keeps
  // the magazine folder elsewhere (the browser's storage) saves it when this
  // changes.
  uint32_t filesWritten = 0;

  // Text console of the text modes: 80 x 25 in mode 3, 80 x 30 in mode 12h.
  int textColumns = 80;
  int textRows = 25;
  std::vector<TextCell> text = std::vector<TextCell>(80 * 25);
  int cursorColumn = 0;
  int cursorRow = 0;
  // The 8 x 16 font the text modes are shown in: the VGA BIOS's ROM font
  // (platform/machine/bios_font.h) from power-on; 256 glyphs of 16 bytes.
  std::vector<uint8_t> textFont;

  // Keyboard queue: (scan << 8) | character.
  void PushKey(uint16_t key);

  // Mouse, as the host sees it: absolute position in driver units and the
  // button state. The driver keeps the position inside its ranges.
  void HostMouseMove(int x, int y);
  void HostMouseButtons(uint16_t buttons);

  // Everything DOS printed, as UTF-8 (for tests and the stdout mirror).
  const std::string& consoleLog() const { return consoleLog_; }
  // What a terminal mirroring DOS output shows (config.mirrorConsole prints
  // it on standard output): the console log, with a line ended wherever a
  // mode set cleared the screen in the middle of one.
  const std::string& terminalLog() const { return terminalLog_; }
  // Service calls, one line each ("bios.setmode 03", "xms.free 1"...), when
  // config.trace is set.
  const std::vector<std::string>& trace() const { return trace_; }
  void Trace(std::string line);

  // The music kit's player: what the sound output of a front end plays. It
  // may be rendered from another thread (a sound device's callback); it
  // stays valid, silent, after the machine is gone.
  std::shared_ptr<MusicPlayer> musicPlayer() const;

  struct State;  // the rest of the emulated hardware, private to platform/
  State& state() { return *state_; }
  // What a front end reads of it (the mouse pointer it follows).
  const State& state() const { return *state_; }

 private:
  MachineConfig config_;
  FrontEnd* frontEnd_ = nullptr;
  uint64_t frame_ = 0;
  std::string consoleLog_;
  std::string terminalLog_;
  std::vector<std::string> trace_;
  std::unique_ptr<State> state_;
  friend struct MachineAccess;
};

// Makes a machine the one the service functions act on, for its lifetime.
class ActiveMachine {
 public:
  explicit ActiveMachine(Machine& machine);
  ~ActiveMachine();
  ActiveMachine(const ActiveMachine&) = delete;
  ActiveMachine& operator=(const ActiveMachine&) = delete;

 private:
  Machine* previous_;
};

Machine& Current();

}  // namespace gp58::platform
