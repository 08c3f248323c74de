#pragma once
// The SVGA display driver kit the reader carries: the interactive adapter
// menu, the 256-colour mode set and the bank switch, on top of the machine's
// video BIOS. Its adapter settings are the ones the configuration file keeps.
#include <array>
#include <cstdint>
#include <string_view>

namespace gp58::kit {

struct AdapterEntry {
  char key;
  std::array<std::string_view, 4> labels;  // menu entries carrying the key (empty when fewer)
  uint16_t mode640x480;
  uint16_t mode640x400;
  uint16_t mode800x600;
};
constexpr int kAdapterCount = 22;
extern const std::array<AdapterEntry, kAdapterCount> AdapterTable;

// The kit's settings: the chosen adapter and its three mode words.
struct Settings {
  uint8_t adapterIndex = 0;
  uint16_t mode640x480 = 0;
  uint16_t mode640x400 = 0;
  uint16_t mode800x600 = 0;
};
extern Settings AdapterSettings;

// The adapter index a key chooses in the menu, or -1 for a key the menu ignores.
int AdapterIndexForKey(uint8_t ch);

// Sets mode 12h, prints what it detects and the adapter list, and waits for a
// key. Esc sets text mode 3 and ends the program with exit code 0; a listed
// key stores that adapter and its mode words in AdapterSettings.
void ChooseAdapter();
// Prints "Detected:" and what the kit recognises of the adapter.
void DetectAdapter();
// 1 = 640 x 400, 2 = 640 x 480, 3 = 800 x 600; anything else counts as 2.
// The result is not reported.
void SetVideoMode(uint8_t resolution);
// Makes the video window show the given 64 KB bank.
void SwitchBank(uint16_t bank);

}  // namespace gp58::kit
