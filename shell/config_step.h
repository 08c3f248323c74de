#pragma once
// The configuration step of the startup: the first run's setup screen and the
// questions it asks, the configuration file "GP#58.CFG" that keeps the
// answers, and the two music modules unpacked beside the program.
#include "format/config_record.h"

namespace gp58::shell {

using format::ConfigRecord;

// Reads "GP#58.CFG", or on a first run (no readable file) asks the music
// question and the adapter menu and writes it. Returns with MusicState and
// the kit's adapter settings loaded and both module files present; ends the
// program instead when there is no VGA, on Esc in the adapter menu, or when a
// file cannot be written.
void ConfigStep();
// Writes "GP#58.CFG" from the music answer and the kit's settings in force.
void SaveConfig();
// Unpacks both modules to "GP_58_1.S3M" and "GP_58_2.S3M" with a progress
// line for each on the text screen.
void UnpackModules();

// The record the values in force make (what SaveConfig writes).
ConfigRecord CurrentConfigRecord();

}  // namespace gp58::shell
