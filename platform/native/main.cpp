// gp58: the reader. Runs the program in a window, or headless with a script.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <unistd.h>

#include "format/fixed_names.h"
#include "platform/headless/frontend.h"
#include "platform/headless/script.h"
#include "platform/headless/wav.h"
#include "platform/native/demo_issue.h"
#include "platform/host/run_program.h"
#include "platform/machine/machine.h"
#include "platform/host/quit_signal.h"
#include "platform/sdl/sdl_frontend.h"
#include "platform/speech/narrator.h"
#include "platform/speech/speech_dispatcher.h"
#include "platform/host/issue_language.h"
#include "platform/host/temp_files.h"
#include "platform/host/user_folder.h"

namespace {

constexpr int kUsageError = 2;

// The usage text, around the issue file's name.
constexpr char kUsageHead[] =
    "usage: gp58 [options] [FOLDER]\n"
    "\n"
    "Reads the issue of GLIMMERPOST #58 in FOLDER (default: the current folder),\n"
    "which must hold ";
constexpr char kUsageTail[] =
    ", in a window.\n"
    "\n"
    "options:\n"
    "  --demo             read the demo issue built into gp58 (kept in ~/.local/share/gp58/demo)\n"
    "  --scale N          show the 640 x 480 screen N times as large (default: 2 where it fits)\n"
    "  --fullscreen       start in full screen (Alt+Enter switches)\n"
    "  --no-sound         play no music (no sound device is opened)\n"
    "  --speak            say each new screen aloud through speech-dispatcher (F2 switches)\n"
    "  --headless         run without a window, on a virtual clock, driven by a script\n"
    "  --script FILE      the headless run's input (see docs/headless-script.md)\n"
    "  --out DIR          where the headless run writes its snapshots (default: .)\n"
    "  --wav FILE         write the headless run's sound to FILE (16-bit stereo, 48,000 Hz)\n"
    "  --help             show this text\n"
    "  --version          show the version\n"
    "\n"
    "In the window, Alt+Enter switches full screen and F12 saves a screenshot (PNG)\n"
    "into the pictures folder. Ctrl+C copies the screen's text to the clipboard.\n"
    "F2 turns speech on and off (each new screen is said in one sentence), F3 reads\n"
    "the page aloud and F4 stops speaking. In the terminal, Ctrl+C or SIGTERM quits\n"
    "the way closing the window does (exit code 0).\n";

constexpr char kVersion[] =
    "gp58 " GP58_VERSION "\n"
    "Copyright (c) 2026 the gp58 developers\n"
    "Released under the MIT licence: free software with no warranty.\n";

std::string Usage() { return kUsageHead + std::string(gp58::format::kProgramFile) + kUsageTail; }

struct Options {
  std::filesystem::path folder = ".";
  bool demo = false;
  bool headless = false;
  bool speak = false;
  std::filesystem::path script;
  std::filesystem::path out = ".";
  std::filesystem::path wav;
  gp58::sdl::WindowOptions window;
};

[[noreturn]] void UsageError(const std::string& what) {
  std::fprintf(stderr, "gp58: %s\n\n%s", what.c_str(), Usage().c_str());
  std::exit(kUsageError);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage().c_str(), stdout);
      std::exit(0);
    } else if (arg == "--version") {
      std::fputs(kVersion, stdout);
      std::exit(0);
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--script") {
      options.script = value();
    } else if (arg == "--out") {
      options.out = value();
    } else if (arg == "--wav") {
      options.wav = value();
    } else if (arg == "--speak") {
      options.speak = true;
    } else if (arg == "--no-sound") {
      options.window.sound = false;
    } else if (arg == "--fullscreen") {
      options.window.fullscreen = true;
    } else if (arg == "--scale") {
      const std::string text = value();
      char* end = nullptr;
      const long scale = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || scale < 1 || scale > 8) UsageError("--scale takes a whole number from 1 to 8");
      options.window.scale = static_cast<int>(scale);
    } else if (!arg.empty() && arg[0] == '-') {
      UsageError("unknown option " + arg);
    } else if (haveFolder) {
      UsageError("only one folder can be read");
    } else {
      options.folder = arg;
      haveFolder = true;
    }
  }
  if (options.headless && options.script.empty()) UsageError("--headless needs --script FILE");
  if (!options.headless && !options.script.empty()) UsageError("--script goes with --headless");
  if (!options.headless && !options.wav.empty()) UsageError("--wav goes with --headless");
  if (options.headless && options.speak) UsageError("--speak is for the window: give no --headless");
  if (options.demo && haveFolder) UsageError("--demo reads the built-in issue: give no folder");
  if (!options.wav.empty()) {
    // As gp58-issue treats its output: a link, FIFO, device or folder at the
    // name is left alone, and said at once in one line.
    if (const std::optional<std::string> problem = gp58::platform::NotARegularFile(options.wav)) {
      std::fprintf(stderr, "gp58: %s %s\n", options.wav.c_str(), problem->c_str());
      std::exit(kUsageError);
    }
  }
  if (!options.demo && !std::filesystem::is_directory(options.folder)) {
    UsageError(options.folder.string() + " is not a folder");
  }
  return options;
}

// Runs the program on the machine until it ends; returns its exit code.
int Run(gp58::platform::Machine& machine) {
  const gp58::host::RunResult result = gp58::host::RunProgram(machine);
  if (!result.message.empty()) std::fprintf(stderr, "gp58: %s\n", result.message.c_str());
  return result.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  // Ctrl+C or a TERM signal quits as closing the window does.
  gp58::platform::CatchQuitSignals();
  if (options.demo) {
    std::string error;
    const std::optional<std::filesystem::path> folder = gp58::host::DemoFolder(&error);
    if (!folder || !gp58::host::InstallIssue(*folder, gp58::host::EmbeddedDemoIssue(), &error)) {
      std::fprintf(stderr, "gp58: %s\n", error.c_str());
      return 1;
    }
    options.folder = *folder;
  }

  gp58::platform::MachineConfig config;
  config.directory = options.folder;
  config.mirrorConsole = true;
  const bool writable = ::access(config.directory.c_str(), W_OK) == 0;
  if (const auto note = gp58::platform::UseUserFolderIfReadOnly(
          config, writable, [](const char* name) -> const char* { return std::getenv(name); })) {
    if (config.writeDirectory.empty()) {
      // No folder to write in at all: said before anything is shown, rather
      // than after the setup questions.
      std::fprintf(stderr, "%s\n", note->c_str());
      return 1;
    }
    std::printf("%s\n", note->c_str());
    std::fflush(stdout);
  }

  if (options.headless) {
    std::string error;
    std::optional<gp58::headless::Script> script = gp58::headless::Script::Load(options.script, &error);
    if (!script) {
      std::fprintf(stderr, "gp58: %s: %s\n", options.script.string().c_str(), error.c_str());
      return kUsageError;
    }
    script->ApplyFaults(config);
    std::unique_ptr<gp58::headless::WavWriter> wav;
    if (!options.wav.empty()) {
      // The sound may go beside the snapshots, whose folder is made when the
      // first one is written; make the sound file's folder the same way.
      std::error_code ignored;
      if (options.wav.has_parent_path()) std::filesystem::create_directories(options.wav.parent_path(), ignored);
      wav = gp58::headless::WavWriter::Create(options.wav, &error);
      if (!wav) {
        std::fprintf(stderr, "gp58: cannot write the sound: %s\n", error.c_str());
        return 1;
      }
    }
    gp58::headless::HeadlessFrontEnd frontEnd(*script, options.out);
    if (wav) frontEnd.SetSoundSink([&wav](std::span<const int16_t> sound) { wav->Append(sound); });
    gp58::platform::Machine machine(config);
    machine.AttachFrontEnd(&frontEnd);
    int code = Run(machine);
    if (wav && !wav->Finish(&error)) {
      std::fprintf(stderr, "gp58: %s\n", error.c_str());
      if (code == 0) code = 1;
    }
    return code;
  }

  std::string error;
  std::unique_ptr<gp58::sdl::SdlFrontEnd> frontEnd = gp58::sdl::SdlFrontEnd::Open(options.window, &error);
  if (!frontEnd) {
    std::fprintf(stderr, "gp58: %s\n", error.c_str());
    return 1;
  }
  // Without a sound device the music kit finds no card and the reader goes
  // on in silence, as it did on a machine without one.
  config.soundDevice = frontEnd->soundOpen();
  // Nothing connects to speech-dispatcher until speech is asked for (--speak,
  // F2 or F3); where it cannot run, one line says so and the reader goes on.
  // The voice speaks the issue's language (the original issue is Hungarian).
  frontEnd->SetNarrator(std::make_unique<gp58::speech::Narrator>(
      [folder = config.directory] {
        return gp58::speech::OpenSpeechDispatcher(
            [folder] {
              const std::string language = gp58::host::IssueLanguageInFolder(folder);
              return language.empty() ? std::string("en") : language;
            },
            [](const std::string& line) { std::fprintf(stderr, "gp58: %s\n", line.c_str()); });
      },
      options.speak));
  gp58::platform::Machine machine(config);
  machine.AttachFrontEnd(frontEnd.get());
  frontEnd->StartSound(machine.musicPlayer());
  return Run(machine);
}
