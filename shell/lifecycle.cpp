#include "shell/lifecycle.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "contents/contents.h"
#include "display/palette.h"
#include "display/screen.h"
#include "display/text.h"
#include "format/dos_memory.h"
#include "format/fixed_names.h"
#include "format/issue_data.h"
#include "input/cursor.h"
#include "input/events.h"
#include "issue/issue_data.h"
#include "music/music_control.h"
#include "platform/machine/bios.h"
#include "platform/machine/cpu.h"
#include "platform/machine/dos.h"
#include "platform/machine/mouse.h"
#include "platform/machine/screen_text.h"
#include "platform/machine/svga_kit.h"
#include "reader/article_reader.h"
#include "shell/config_step.h"
#include "shell/contents_loop.h"
#include "shell/save_mode.h"
#include "store/background_store.h"
#include "viewer/picture_viewer.h"

namespace gp58::shell {

namespace {

// The messages are CP437 text. Literals are split where a hex escape would
// otherwise swallow the letter after it.
constexpr char kNoVgaMessage[] =
    "\r\n"
    "Hov\xA0 rejtetted el a VGA k\xA0rty\xA0"
    "d? Nem tal\xA0lom!!!\r\n"
    "Haszn\xA0ld a karakteres olvas\xA2t:  DIRURODE.EXE\r\n$";

using format::kProgramFile;

// Prints bytes that may contain '$' by going through the character output.
void PrintLine(std::string_view text) {
  for (char c : text) dos::PrintChar(static_cast<uint8_t>(c));
  dos::PrintChar('\r');
  dos::PrintChar('\n');
}

// The steps every way out through Shutdown takes, in their order.
void RestoreMachine() {
  mouse::HidePointer();
  display::CopyContentsPalette();
  display::FadeOut();
  music::StopModule();
  store::FreeBackgroundStore();
  bios::SetVideoMode(bios::kText80x25);
}

// A failure before anything is on the screen: the message and exit code 1.
[[noreturn]] void FailAtEntry(std::string_view what) {
  PrintLine(what);
  dos::Exit(1);
}

// Reads the whole issue file through DOS; an unreadable file ends the program.
const std::string kUnreadableIssueLine = std::string("gp58: ") + kProgramFile + " cannot be read as an issue file.";

std::string UnusableIssueLine(std::string_view error) {
  return std::string("gp58: ") + kProgramFile + " is not a usable issue file: " + std::string(error);
}

std::vector<uint8_t> ReadIssueFile() {
  const dos::Result opened = dos::Open(kProgramFile);
  if (!opened.ok && opened.value == dos::kAccessDenied) {
    // There, but not a file that can be read (a folder, a FIFO, a device).
    FailAtEntry(std::string("gp58: ") + kProgramFile + " cannot be read as an issue file.");
  }
  if (!opened.ok) {
    FailAtEntry(std::string("gp58: ") + kProgramFile +
                " is not in this folder. Run the reader in the folder that holds the issue.");
  }
  const dos::Handle handle = opened.value;
  const dos::SeekResult end = dos::Seek(handle, dos::SeekOrigin::End, 0);
  if (!end.ok || end.position > issue::kLargestIssueFile) {
    dos::Close(handle);
    FailAtEntry(kUnreadableIssueLine);
  }
  std::vector<uint8_t> file(end.position);
  dos::Seek(handle, dos::SeekOrigin::Start, 0);
  size_t have = 0;
  while (have < file.size()) {
    const uint16_t want = static_cast<uint16_t>(std::min<size_t>(32768, file.size() - have));
    const dos::Result read = dos::Read(handle, file.data() + have, want);
    if (!read.ok || read.value == 0) break;
    have += read.value;
  }
  dos::Close(handle);
  if (have != file.size()) FailAtEntry(std::string("gp58: ") + kProgramFile + " could not be read to its end.");
  return file;
}

}  // namespace

void Shutdown() {
  RestoreMachine();
  dos::Exit(0);
}

void Shutdown(std::string_view failure) {
  RestoreMachine();
  // Printed last, on the text screen, so it is what the user sees.
  PrintLine(std::string("gp58 stopped: ") + std::string(failure));
  dos::Exit(1);
}

void ExitWithMessage(const char* message) {
  dos::PrintString(message);
  dos::Exit(1);
}

void PrintAndPause(const char* message) {
  dos::PrintString(message);
  // A fixed busy loop that only lets the message be read; nothing depends on
  // its length.
  cpu::BusyLoop(0xFA00);
}

void CheckVga() {
  if (bios::ReadDisplayCombination() == 0x1A) return;
  dos::PrintString(kNoVgaMessage);
  dos::Exit(1);
}

void ResetProgramState() {
  archive::ResetArchiveState();
  display::ResetScreenState();
  display::SavedColour = 0;
  display::WorkingPalette.fill(0);
  display::ScratchPalette.fill(0);
  input::ResetCursorState();
  input::LastButton = 0;
  store::ResetStoreState();
  contents::ResetContentsState();
  reader::ResetReaderState();
  viewer::ResetViewerState();
  music::ResetMusicState();
  kit::AdapterSettings = {};
  ResetSaveModeState();
}

std::string IssueFileProblem(std::span<const uint8_t> file) {
  if (file.size() > issue::kLargestIssueFile) return kUnreadableIssueLine;
  const issue::IssueDataResult result = issue::ParseIssueData(file);
  return result.data ? std::string() : UnusableIssueLine(result.error);
}

void RunReader() {
  ResetProgramState();
  // Give back the memory beyond the program's own so that a music module can
  // be allocated later. The result is not looked at.
  dos::ResizeMemory(dos::ProgramSegmentPrefix(), static_cast<uint16_t>(format::kProgramParagraphs));
  const std::vector<uint8_t> file = ReadIssueFile();
  if (const std::string error = issue::LoadIssueData(file); !error.empty()) FailAtEntry(UnusableIssueLine(error));
  ConfigStep();
  store::FillBackgroundStore();
  kit::SetVideoMode(2);
  input::InitMouse();
  viewer::ShowTitlePicture(issue::ResourceOffsetTable[issue::kFirstTitlePicture]);
  input::InitMouse();
  viewer::ShowPicture(issue::ResourceOffsetTable[issue::kSecondTitlePicture], screen_text::Kind::Cover,
                      contents::IssueTitle());
  music::StartModule(format::kModuleFile1);
  ContentsLoop();
}

}  // namespace gp58::shell
