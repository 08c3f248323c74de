#pragma once
// The two background-music modules of our demo issue. Both are composed and
// their instruments synthesized right here in code, so the pack command can
// build the issue from nothing but this repository:
//
// - module 1, an upbeat chiptune-flavoured piece in A minor at 140 BPM:
//   pulse-width-modulated and detuned-saw leads with pattern vibrato, chip
//   arpeggios, an FM bell, a plucked bass and a noise/sine drum kit;
// - module 2, a calm piece in D major at 88 BPM: a slow detuned-saw pad, an
//   FM electric piano, a soft flute lead with an echo channel, glass bells,
//   a sine sub bass and brushed drums.
//
// Each is a Scream Tracker 3 module with 8-bit samples and only ST3 effects,
// global volume 64, well over a minute long before it loops back (module 1
// to its first main section, module 2 to its second pattern), and well under
// 250,000 bytes. The output is the same bytes on every run.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/codec/s3m.h"

namespace gp58::tools {

// What the music menu shows for a module: at most 20 and 23 ASCII characters
// (the title's field holds 21, but a title that fills it runs into the word
// "from" after it).
struct DemoModuleCredit {
  std::string_view title;
  std::string_view composer;
};

inline constexpr std::array<DemoModuleCredit, 2> kDemoModuleCredits = {{
    {"Sunrise, Tramline 9", "Oktal of Lumen Crew"},
    {"Quiet Harbour Lights", "Mira 'Drift' Kallio"},
}};

// The modules as models (for inspection) and as files.
S3mModule DemoSong1();
S3mModule DemoSong2();
std::vector<uint8_t> DemoModule1();
std::vector<uint8_t> DemoModule2();

}  // namespace gp58::tools
