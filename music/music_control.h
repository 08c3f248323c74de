#pragma once
// The background music: which module plays and the two operations that start
// and stop it through the music kit.
namespace gp58::music {

struct MusicStateRecord {
  bool enabled = false;  // from the configuration file; off means nothing ever loads
  bool playing = false;  // a module is loaded and the kit plays it
};

extern MusicStateRecord MusicState;

// Puts MusicState back to its value at program start (tests run the program
// more than once in one process).
void ResetMusicState();

}  // namespace gp58::music
