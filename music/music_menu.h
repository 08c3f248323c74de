#pragma once
// The music menu: a framed box over the bare background where the user turns
// the music off or switches to either of the two modules.
#include <array>
#include <cstdint>

namespace gp58::music {

constexpr int kMenuLines = 11;
constexpr int kMenuLineLength = 60;
constexpr int kMenuColumn = 10;
constexpr int kMenuFirstRow = 9;
constexpr uint8_t kMenuColour = 3;
// The contents-area row indexes of the three choices (text rows 15 to 17,
// left half of the screen).
constexpr int kChoiceMusicOff = 9;
constexpr int kChoiceModule1 = 10;
constexpr int kChoiceModule2 = 11;

// The box, line by line: 60 CP437 characters and a 0 byte each. Lines 7 and
// 8 carry the module titles and composer credits.
using MenuLine = std::array<uint8_t, kMenuLineLength + 1>;
extern std::array<MenuLine, kMenuLines> MusicMenuText;

// Fills MusicMenuText from the module credits.
void BuildMusicMenuText();

// Shows the menu and acts on the user's choices until the fifth button closes
// it. The box stays on the screen; the caller redraws its own screen.
void MusicMenu();

}  // namespace gp58::music
