#pragma once
// The background music: which module plays and the two operations that start
// and stop it through the music kit.
#include <cstdint>

namespace gp58::music {

struct MusicStateRecord {
  bool enabled = false;  // from the configuration file; off means nothing ever loads
  bool playing = false;  // a module is loaded and the kit plays it
  // The DOS memory block (its segment) that holds the whole module file while
  // it plays; the kit reads the module from there.
  uint16_t moduleBlock = 0;
};

extern MusicStateRecord MusicState;

// Puts MusicState back to its value at program start (tests run the program
// more than once in one process).
void ResetMusicState();

// Loads the module file into a DOS memory block and starts the kit playing
// it. Does nothing while music is disabled or a module plays (callers stop
// first). A module file that does not load is unpacked again from the issue
// (once a run for each module) and loaded again; a module that still cannot
// be loaded ends the program through Shutdown.
void StartModule(const char* fileName);
// Fades the playing module out, stops the kit and frees the module's block.
// Does nothing while music is disabled or nothing plays.
void StopModule();

// The loader's results.
enum LoadResult : uint16_t { kLoaded = 0, kFileError = 1, kNoMemory = 2 };
// Reads the whole module file into a new DOS memory block, 32,768 bytes at a
// time; on success `block` is the block's segment. On failure the file is
// closed and the block, if one was taken, given back.
LoadResult LoadModule(const char* fileName, uint16_t& block);

}  // namespace gp58::music
