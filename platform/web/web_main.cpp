// gp58 in the browser: runs the reader in the magazine folder the page
// prepared (an IndexedDB-backed folder per issue, platform/web/page/storage.js) and
// starts it again in another folder when the page opens another issue. The
// page calls main once, with the folder, after its storage is loaded.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/host/run_program.h"
#include "platform/host/screen_text_format.h"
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
// The machine running now (none between runs) and the screen's text the
// page last asked for.
gp58::platform::Machine* running = nullptr;
gp58::platform::ScreenTextFeed screenText;

// Points `running` at a machine for its lifetime.
struct Running {
  explicit Running(gp58::platform::Machine& machine) { running = &machine; }
  ~Running() { running = nullptr; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

}  // namespace

extern "C" {

// The line the reader would end with on this issue file, or "" when it can
// be read. The page checks a file the user opens with it before it switches.
EMSCRIPTEN_KEEPALIVE const char* gp58_issue_problem(const uint8_t* data, size_t size) {
  text = gp58::host::IssueFileProblem(std::span<const uint8_t>(data, size));
  return text.c_str();
}

// The name of the issue's folder in the browser's storage, made as the
// native reader names its per-user folders: NAME-HASH of the issue file.
EMSCRIPTEN_KEEPALIVE const char* gp58_folder_name(const char* name, const uint8_t* data, size_t size) {
  text = gp58::platform::UserIssueFolder("/", name, std::span<const uint8_t>(data, size)).filename().string();
  return text.c_str();
}

// The screen's text now, as a JSON object (platform/host/screen_text_format.h:
// kind, title, page, pages, sentence, width, height, cellWidth, cellHeight,
// lines, targets, pageText, generation); its generation changes whenever
// anything in it changes. Between runs, the last object read.
EMSCRIPTEN_KEEPALIVE const char* gp58_screen_text() {
  if (running != nullptr) screenText.Update(*running);
  return screenText.json().c_str();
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
    const Running current(machine);
    try {
      const gp58::host::RunResult result = gp58::host::RunProgram(machine);
      gp58_ended(result.exitCode, result.message.empty() ? "" : ("gp58: " + result.message).c_str());
      return result.exitCode;
    } catch (const gp58::web::IssueSwitch&) {
      char* next = gp58_switch_folder();
      folder = next;
      std::free(next);
    }
  }
}
