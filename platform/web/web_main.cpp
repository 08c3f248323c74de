// gp58 in the browser: runs the reader in the magazine folder the page
// prepared (an IndexedDB-backed folder per issue, platform/web/page/storage.js) and
// starts it again in another folder when the page opens another issue. The
// page calls main once, with the folder, after its storage is loaded.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "format/cp437.h"
#include "platform/host/issue_language.h"
#include "platform/host/run_program.h"
#include "platform/host/user_folder.h"
#include "platform/machine/machine.h"
#include "platform/web/web_frontend.h"

// clang-format off
EM_JS(char*, gp58_switch_folder, (), {
  return allocateUTF8(Module.gp58Page.switchFolder());
});
EM_JS(void, gp58_ended, (int code, const char* message), {
  Module.gp58Page.ended(code, UTF8ToString(message));
});
// clang-format on

namespace {

std::string text;
// The last line the program printed: the end of its console output, as far
// as the text screen shows it (a cleared screen starts a new line there, so a
// failure printed after a progress text stands alone).
std::string LastPrintedLine(const gp58::platform::Machine& machine) {
  const std::string& console = machine.consoleLog();
  const size_t end = console.find_last_not_of(" \r\n");
  if (end == std::string::npos) return "";
  const size_t start = console.find_last_of('\n', end);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  const std::string line = console.substr(from, end + 1 - from);
  for (int row = machine.textRows - 1; row >= 0; --row) {
    std::string bytes;
    for (int column = 0; column < machine.textColumns; ++column) {
      bytes.push_back(static_cast<char>(machine.text[static_cast<size_t>(row * machine.textColumns + column)].ch));
    }
    const size_t last = bytes.find_last_not_of(' ');
    if (last == std::string::npos) continue;
    const std::string shown = gp58::Cp437ToUtf8(bytes.substr(0, last + 1), gp58::cp437::Controls::Keep);
    const bool ends = shown.size() <= line.size() && line.compare(line.size() - shown.size(), shown.size(), shown) == 0;
    return ends ? shown : line;
  }
  return line;
}

// The line the page shows when the run has ended: why, where the run did not
// end through the program; where the program stopped with an error, the last
// line it printed (its own words on what failed, e.g. a file it could not
// write); nothing for a plain quit.
std::string EndLine(const gp58::host::RunResult& result, const gp58::platform::Machine& machine) {
  if (!result.message.empty()) return "gp58: " + result.message;
  if (result.exitCode == 0) return "";
  return LastPrintedLine(machine);
}

}  // namespace

extern "C" {

// The line the reader would end with on this issue file, or "" when it can
// be read. The page checks a file the user opens with it before it switches.
EMSCRIPTEN_KEEPALIVE const char* gp58_issue_problem(const uint8_t* data, size_t size) {
  text = gp58::host::IssueFileProblem(std::span<const uint8_t>(data, size));
  return text.c_str();
}

// The language tag of the issue file ("en", "hu", ...), or "" when it does
// not load: the page marks the reader's text with it for screen readers.
EMSCRIPTEN_KEEPALIVE const char* gp58_issue_language(const uint8_t* data, size_t size) {
  text = gp58::host::IssueLanguage(std::span<const uint8_t>(data, size));
  return text.c_str();
}

// The name of the issue's folder in the browser's storage, made as the
// native reader names its per-user folders: NAME-HASH of the issue file.
EMSCRIPTEN_KEEPALIVE const char* gp58_folder_name(const char* name, const uint8_t* data, size_t size) {
  text = gp58::platform::UserIssueFolder("/", name, std::span<const uint8_t>(data, size)).filename().string();
  return text.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string folder = argv[1];
  for (;;) {
    gp58::platform::MachineConfig config;
    config.directory = folder;
    gp58::platform::Machine machine(config);
    gp58::web::WebFrontEnd frontEnd(machine.musicPlayer());
    machine.AttachFrontEnd(&frontEnd);
    try {
      const gp58::host::RunResult result = gp58::host::RunProgram(machine);
      frontEnd.ShowLast(machine);
      gp58_ended(result.exitCode, EndLine(result, machine).c_str());
      return result.exitCode;
    } catch (const gp58::web::IssueSwitch&) {
      char* next = gp58_switch_folder();
      folder = next;
      std::free(next);
    }
  }
}
