// The page's test entry: runs a headless script (the format of
// docs/headless-script.md) on the virtual clock in a folder of the page's
// file system, keeping the snapshots (with the screen's text), the sound and
// what DOS printed in memory for the test that drives the page to compare
// with the native headless reader's.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/headless/frontend.h"
#include "platform/headless/script.h"
#include "platform/host/run_program.h"
#include "platform/host/screen_text_format.h"
#include "platform/machine/machine.h"
#include "platform/machine/music_player.h"
#include "platform/machine/present.h"

namespace {

struct Snapshot {
  std::string name;
  gp58::platform::RgbImage image;
  std::string text;  // what the native reader writes as NAME.txt
  std::string json;  // the screen's text as the page gets it
};

struct Results {
  std::string message;
  std::vector<Snapshot> snapshots;
  std::vector<int16_t> sound;
  std::string console;
};

Results results;

}  // namespace

extern "C" {

// Runs `script` on the reader in `folder`; returns the exit code (2 for a
// script that does not parse). The results stay until the next run.
EMSCRIPTEN_KEEPALIVE int gp58_test_run_script(const char* folder, const char* script) {
  results = {};
  std::string error;
  std::optional<gp58::headless::Script> parsed = gp58::headless::Script::Parse(script, &error);
  if (!parsed) {
    results.message = error;
    return 2;
  }
  gp58::platform::MachineConfig config;
  config.directory = folder;
  parsed->ApplyFaults(config);
  gp58::headless::HeadlessFrontEnd frontEnd(
      std::move(*parsed), [](const std::string& name, const gp58::platform::Machine& machine) {
        const gp58::platform::ScreenText text = gp58::platform::MakeScreenText(machine);
        results.snapshots.push_back({name, gp58::platform::Present(machine), gp58::platform::ScreenTextLines(text),
                                     gp58::platform::ScreenTextJson(text, results.snapshots.size() + 1)});
        return std::filesystem::path(name);
      });
  frontEnd.SetSoundSink([](std::span<const int16_t> sound) {
    results.sound.insert(results.sound.end(), sound.begin(), sound.end());
  });
  gp58::platform::Machine machine(config);
  machine.AttachFrontEnd(&frontEnd);
  const gp58::host::RunResult result = gp58::host::RunProgram(machine);
  results.message = result.message;
  results.console = machine.consoleLog();
  return result.exitCode;
}

EMSCRIPTEN_KEEPALIVE const char* gp58_test_message() { return results.message.c_str(); }
EMSCRIPTEN_KEEPALIVE int gp58_test_snapshot_count() { return static_cast<int>(results.snapshots.size()); }
EMSCRIPTEN_KEEPALIVE const char* gp58_test_snapshot_name(int i) { return results.snapshots.at(i).name.c_str(); }
EMSCRIPTEN_KEEPALIVE int gp58_test_snapshot_width(int i) { return results.snapshots.at(i).image.width; }
EMSCRIPTEN_KEEPALIVE int gp58_test_snapshot_height(int i) { return results.snapshots.at(i).image.height; }
// RGB, three bytes a pixel, rows top to bottom.
EMSCRIPTEN_KEEPALIVE const uint8_t* gp58_test_snapshot_pixels(int i) { return results.snapshots.at(i).image.pixels.data(); }
// 16-bit stereo at 48,000 Hz, interleaved: what the native --wav file holds.
// The screen's text at snapshot i: UTF-8 lines as NAME.txt holds them, and
// the JSON object the page's text layer reads.
EMSCRIPTEN_KEEPALIVE const char* gp58_test_snapshot_text(int i) { return results.snapshots.at(i).text.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* gp58_test_snapshot_screen(int i) { return results.snapshots.at(i).json.c_str(); }
// Everything DOS printed during the run, as UTF-8: what the native reader
// shows on standard output.
EMSCRIPTEN_KEEPALIVE const char* gp58_test_console() { return results.console.c_str(); }
EMSCRIPTEN_KEEPALIVE const int16_t* gp58_test_sound() { return results.sound.data(); }
EMSCRIPTEN_KEEPALIVE int gp58_test_sound_samples() { return static_cast<int>(results.sound.size()); }

}  // extern "C"
