#include "shell/config_step.h"

#include <string>

#include "archive/archive.h"
#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "music/music_control.h"
#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/screen_text.h"
#include "platform/machine/svga_kit.h"
#include "shell/lifecycle.h"

namespace gp58::shell {

namespace {

using format::kConfigFile;
using format::kModuleFile1;
using format::kModuleFile2;

constexpr uint8_t kArchiveAttribute = 0x20;

// The setup screen, CP437: a single-line box (0xDA 0xC4 0xBF, 0xB3, 0xC0 0xD9)
// round the title, and the music question ("ZEN\x90T": 0x90 is the capital E
// with acute).
constexpr char kSetupScreen[] =
    "              \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xBF\r\n"
    "              \xB3                  GLIMMERPOST                    \xB3\r\n"
    "              \xB3                     SETUP                       \xB3\r\n"
    "              \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xD9\r\n"
    "\r\n"
    "\r\n"
    "                               AKARSZ ZEN\x90T? (I/N)\r\n$";

// The question of the setup screen, as the screen's description names it.
constexpr char kSetupQuestion[] = "AKARSZ ZEN\x90T? (I/N)";

// The progress of UnpackModules ("A zen\x82k kicsomagol\xA0sa:", CP437).
constexpr char kUnpackHeading[] = "\r\nA zen\x82k kicsomagol\xA0sa:\r\n1. modul  .......$";
constexpr char kUnpackSecond[] = " OK!\r\n2. modul  .......$";
constexpr char kUnpackDone[] = " OK!\r\n$";

// Opens the file for reading and closes it again: whether it is there.
bool FileOpens(const char* name) {
  const dos::Result opened = dos::Open(name);
  if (!opened.ok) return false;
  dos::Close(opened.value);
  return true;
}

void LoadRecord(const ConfigRecord& record) {
  music::MusicState.enabled = record.musicEnabled != 0;
  music::MusicState.playing = false;
  kit::AdapterSettings = {record.adapterIndex, record.mode640x480, record.mode640x400, record.mode800x600};
}

// The music question: waits for i, I, n or N; every other key is ignored.
void AskForMusic() {
  for (;;) {
    switch (static_cast<uint8_t>(bios::ReadKey() & 0xFF)) {
      case 'i':
      case 'I':
        music::MusicState.enabled = true;
        music::MusicState.playing = false;
        return;
      case 'n':
      case 'N':
        music::MusicState.enabled = false;
        return;
      default:
        break;
    }
  }
}

void FirstRun() {
  bios::SetVideoMode(bios::kText80x25);
  dos::PrintString(kSetupScreen);
  screen_text::Describe({screen_text::Kind::Setup, kSetupQuestion, 0, 0, {}, {}});
  AskForMusic();
  bios::SetVideoMode(bios::kText80x25);
  UnpackModules();
  CheckVga();
  kit::ChooseAdapter();
  SaveConfig();
}

}  // namespace

ConfigRecord CurrentConfigRecord() {
  const kit::Settings& kit = kit::AdapterSettings;
  return ConfigRecord{static_cast<uint16_t>(music::MusicState.enabled ? 1 : 0), kit.adapterIndex, kit.mode640x480,
                      kit.mode640x400, kit.mode800x600};
}

void ConfigStep() {
  const dos::Result opened = dos::Open(kConfigFile);
  if (!opened.ok) {
    FirstRun();
    return;
  }
  // The count read is not examined: the buffer starts zeroed, so a short
  // file leaves the fields it does not reach 0.
  format::ConfigBytes bytes{};
  dos::Read(opened.value, bytes.data(), static_cast<uint16_t>(bytes.size()));
  dos::Close(opened.value);
  LoadRecord(format::DecodeConfigRecord(bytes));
  CheckVga();
  const bool first = FileOpens(kModuleFile1);
  const bool second = FileOpens(kModuleFile2);
  if (!first || !second) UnpackModules();
}

void SaveConfig() {
  const format::ConfigBytes bytes = format::EncodeConfigRecord(CurrentConfigRecord());
  const dos::Result created = dos::Create(kConfigFile, kArchiveAttribute);
  if (!created.ok) Shutdown(std::string("cannot create ") + kConfigFile);
  // The file appears under its name only when it is closed with every byte
  // written, so a short write leaves no partial configuration behind.
  const dos::Result written = dos::Write(created.value, bytes.data(), static_cast<uint16_t>(bytes.size()));
  const bool closed = dos::Close(created.value);
  if (!written.ok || written.value != bytes.size() || !closed) {
    Shutdown(std::string("cannot write ") + kConfigFile);
  }
}

void UnpackModules() {
  bios::SetVideoMode(bios::kText80x25);
  dos::PrintString(kUnpackHeading);
  archive::ExtractMemberToFile(issue::ResourceOffsetTable[issue::kModule1], kModuleFile1);
  dos::PrintString(kUnpackSecond);
  archive::ExtractMemberToFile(issue::ResourceOffsetTable[issue::kModule2], kModuleFile2);
  dos::PrintString(kUnpackDone);
}

}  // namespace gp58::shell
