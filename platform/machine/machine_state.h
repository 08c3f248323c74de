#pragma once
// The parts of the emulated machine that only the service functions touch:
// DAC port positions, the keyboard queue, the mouse driver, XMS and the DOS
// file table. Private to platform/ (and its tests).
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/screen_reading.h"

namespace gp58::platform {

// One slot of the DOS file table.
struct OpenFile {
  int fd = -1;
  bool writable = false;         // created with function 3Ch
  bool failed = false;           // a write came up short
  std::string dosName;           // normalised CP437 name
  std::filesystem::path tempPath;  // created files: where the bytes go until Close
};

struct MouseDriver {
  int x = 320;
  int y = 100;
  uint16_t buttons = 0;
  int minX = 0, maxX = 639;
  int minY = 0, maxY = 199;
  int pointerCounter = -1;  // 0 = shown; below 0 = hidden
  uint16_t sensitivityX = 50, sensitivityY = 50, doubleSpeed = 64;
  // Counts the times the program moved the pointer itself (set position,
  // reset, a range that pulled it in): a window front end moves the host
  // pointer after it.
  uint32_t programMoves = 0;
  // What the previous read returned. A read that would return the same again
  // waits for the next frame first, whatever the program did in between
  // (setting the position where it already was included), so that no loop
  // of the program can poll the mouse without time passing.
  bool haveLastRead = false;
  uint16_t lastButtons = 0;
  int lastX = 0, lastY = 0;
};

struct XmsBlock {
  uint32_t startKb = 0;
  uint32_t sizeKb = 0;
  std::vector<uint8_t> bytes;
};

// A free run of extended memory, in KB. Runs that came from separate free
// blocks of the configuration never merge.
struct XmsFreeRun {
  uint32_t startKb;
  uint32_t sizeKb;
};

// A block of conventional memory as DOS keeps it: its memory control block
// stands in the paragraph before `segment`.
struct DosMemoryBlock {
  uint16_t segment = 0;     // the block's first paragraph
  uint16_t paragraphs = 0;  // its size
  uint16_t owner = 0;       // the owning program's prefix segment; 0 = free
};

// A program buffer given a real-mode address (xms::MapConventional).
struct ConventionalMapping {
  uint8_t* base;
  uint32_t size;
};

struct Machine::State {
  // DAC ports: the entry and component the next data access goes to.
  uint8_t dacWriteIndex = 0;
  uint8_t dacWriteComponent = 0;
  uint8_t dacReadIndex = 0;
  uint8_t dacReadComponent = 0;

  std::deque<uint16_t> keys;

  MouseDriver mouse;

  std::vector<XmsFreeRun> xmsFree;  // sorted by start
  std::vector<std::pair<uint16_t, XmsBlock>> xmsBlocks;
  uint16_t xmsNextHandle = 1;

  static constexpr uint16_t kFirstHandle = 5;
  static constexpr int kMaxOpenFiles = 15;
  std::array<OpenFile, kMaxOpenFiles> files{};

  // Conventional memory, 640 KB: the program's own block and what it
  // allocates. Below the program lie DOS and the drivers, which the program
  // never reaches.
  std::vector<uint8_t> conventionalMemory = std::vector<uint8_t>(size_t{format::kConventionalEndSegment} * 16, 0);
  std::vector<DosMemoryBlock> dosBlocks;  // in address order, up to A000h
  uint16_t programSegment = 0;            // the program segment prefix

  // The music kit's player (shared with a front end's sound output).
  std::shared_ptr<MusicPlayer> musicPlayer;

  // Linear start address -> the program buffer mapped there.
  std::map<uint32_t, ConventionalMapping> conventionalMappings;

  // Whether the terminal that mirrors DOS output (config.mirrorConsole) is
  // in the middle of a line.
  bool mirrorMidLine = false;

  // Iterations the processor's busy loops have spun.
  uint64_t busyLoopIterations = 0;

  // The text the program drew on the screen and what the screen is.
  ScreenTextRecord screenText;

  // What a window beyond video memory shows: zeros, and writes that vanish.
  std::vector<uint8_t> scratchWindow = std::vector<uint8_t>(kBankSize, 0);
};

}  // namespace gp58::platform
