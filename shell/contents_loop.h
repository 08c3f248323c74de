#pragma once
// The main loop: waits for one event at a time and acts on it.
#include <cstdint>
#include <string>

namespace gp58::shell {

// Never returns; the program ends inside it through Shutdown.
[[noreturn]] void ContentsLoop();

// One turn of the loop for an event already read (tests drive it this way).
void HandleContentsEvent(uint16_t eventCode);

// The file a file row writes: its first 12 characters (up to a 0 byte) as DOS
// keeps the name, or an empty string when they are not a plain DOS file name
// in the current folder, or name one of the files the reader runs on
// (format::CheckFileRowName). Such a row does nothing.
std::string FileRowName(const uint8_t* rowText);

}  // namespace gp58::shell
