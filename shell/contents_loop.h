#pragma once
// The main loop: waits for one event at a time and acts on it.
#include <cstdint>
#include <string>

namespace gp58::shell {

// Never returns; the program ends inside it through Shutdown.
[[noreturn]] void ContentsLoop();

// One turn of the loop for an event already read (tests drive it this way).
void HandleContentsEvent(uint16_t eventCode);

// The file name a file row names: its first 12 characters with trailing
// spaces dropped, or an empty string when they are not a plain file name in
// the current folder (a path, a drive, a leading dot, control characters).
std::string FileRowName(const uint8_t* rowText);

}  // namespace gp58::shell
