#pragma once
// The save mode of the fourth button: while it lasts the pointer is a
// diskette, page turns still work, and a click on an article or picture row
// writes that row's unpacked member to a numbered file.
#include <array>

namespace gp58::shell {

// The names of the last file of each kind, 12 characters and a 0 byte. The
// three digits are the row number (page * 40 + row, 000 to 319): the
// extension of the article name, characters 5 to 7 of the picture name.
extern std::array<char, 13> ArticleSaveName;  // "GP58TEXT.000"
extern std::array<char, 13> PictureSaveName;  // "GP58G000.PCX"

// Runs the mode until the fourth button is clicked again; leaves a contents
// page on the screen and the arrow pointer.
void SaveMode();

// The names as a fresh program has them (tests).
void ResetSaveModeState();

}  // namespace gp58::shell
