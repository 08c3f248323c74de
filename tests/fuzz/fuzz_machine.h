#pragma once
// A machine for the fuzz targets that drive program logic: built once per
// process and made active, with the subsystems put back to their start state
// before every input.
#include "archive/archive.h"
#include "contents/contents.h"
#include "display/screen.h"
#include "input/cursor.h"
#include "platform/machine/machine.h"
#include "reader/article_reader.h"
#include "viewer/picture_viewer.h"

namespace gp58::fuzz {

inline platform::Machine& FreshMachine() {
  static platform::Machine machine;
  static platform::ActiveMachine active(machine);
  // The bank the window shows is bank 0, as the reset CurrentBank says.
  machine.mode = platform::DisplayMode::Graphics640x480;
  machine.bank = 0;
  std::fill(machine.videoMemory.begin(), machine.videoMemory.end(), 0);
  archive::ResetArchiveState();
  contents::ResetContentsState();
  display::ResetScreenState();
  input::ResetCursorState();
  reader::ResetReaderState();
  viewer::ResetViewerState();
  return machine;
}

}  // namespace gp58::fuzz
