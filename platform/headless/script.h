#pragma once
// The input of a headless run: a script of mouse moves, button presses, keys,
// waits and snapshots, plus the machine faults the run is started with. The
// format is described in docs/headless-script.md.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine.h"

namespace gp58::headless {

// Faults the machine is built with (the "fault" lines).
struct Faults {
  bool noVga = false;
  bool noVesa = false;
  bool noMouse = false;
  bool noXms = false;
  std::optional<std::vector<uint16_t>> xmsFreeBlocksKb;
  std::optional<uint32_t> dosMemoryKb;  // conventional memory DOS gives the program
  std::set<std::string> failCreate;  // normalised DOS names
  std::set<std::string> failWrite;
};

struct Command {
  enum class Kind : uint8_t { Move, Press, Release, Key, Wait, Snapshot };
  Kind kind = Kind::Wait;
  int line = 0;          // where it stands in the script
  int x = 0, y = 0;      // Move: screen pixels
  uint16_t value = 0;    // Press, Release: the button bit (1 left, 2 right); Key: (scan << 8) | character
  uint32_t frames = 0;   // Wait
  std::string name;      // Snapshot: file name without ".png"
};

class Script {
 public:
  // Reads a script. On a mistake returns nothing and puts "line N: what is
  // wrong" (or "cannot be read" for a file) in `error`; the caller names the
  // file.
  static std::optional<Script> Parse(std::string_view text, std::string* error = nullptr);
  static std::optional<Script> Load(const std::filesystem::path& file, std::string* error = nullptr);

  const Faults& faults() const { return faults_; }
  // The commands in order; "click" is already spelled out as press, wait 2,
  // release, wait 2.
  const std::vector<Command>& commands() const { return commands_; }

  // Puts the script's faults into the configuration the machine is built from.
  void ApplyFaults(platform::MachineConfig& config) const;

 private:
  Faults faults_;
  std::vector<Command> commands_;
};

}  // namespace gp58::headless
