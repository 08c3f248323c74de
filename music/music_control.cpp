#include "music/music_control.h"

namespace gp58::music {

MusicStateRecord MusicState;

void ResetMusicState() { MusicState = {}; }

}  // namespace gp58::music
