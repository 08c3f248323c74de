/*
 * Runs the program headlessly for tests. RunSession and its variants fill a temporary folder with
 * a test issue. RunPrepared then parses the script and builds a traced machine, applying the
 * script's faults before the caller's hook so the hook has the last word. It attaches a headless
 * front end that writes snapshots to out/, runs the program, and stores the outcome in the
 * Session. RunAgain takes over the folder of an earlier session, so a second run sees the files
 * the first one left. The remaining helpers read snapshots back, count trace lines, and check
 * colours and glyph cells in an image.
 */
#include "tests/support/session.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "format/fixed_names.h"
#include "format/png.h"
#include "platform/headless/script.h"
#include "platform/host/run_program.h"

namespace gp58::testing {

platform::RgbImage Session::Snapshot(std::string_view name) const {
  const std::filesystem::path file = folder->path() / "out" / (std::string(name) + ".png");
  std::string error;
  std::optional<platform::RgbImage> image = format::ReadPng(file, &error);
  if (!image) {
    ADD_FAILURE() << "no snapshot " << file << ": " << error;
    // A missing snapshot yields an empty image after the failure, so the caller continues and its
    // later checks fail too.
    return {};
  }
  return *image;
}

int Session::TraceCount(std::string_view prefix) const {
  int count = 0;
  for (const std::string& line : machine->trace()) {
    if (line.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

namespace {

}  // namespace

void RunPrepared(Session& session, std::string_view script, const ConfigureMachine& configure) {
  // out/ must exist before the front end writes snapshots into it.
  std::filesystem::create_directories(session.folder->path() / "out");
  std::string error;
  std::optional<headless::Script> parsed = headless::Script::Parse(script, &error);
  if (!parsed) {
    ADD_FAILURE() << "bad script: " << error;
    return;
  }
  platform::MachineConfig config;
  config.directory = session.folder->path();
  config.trace = true;
  parsed->ApplyFaults(config);
  // The hook runs after ApplyFaults, so it can override any fault the script set.
  if (configure) configure(config);
  session.machine = std::make_unique<platform::Machine>(config);
  session.frontEnd = std::make_unique<headless::HeadlessFrontEnd>(*parsed, session.folder->path() / "out");
  if (session.recordSound) {
    // Each frame's samples are appended in the order the front end delivers them.
    session.frontEnd->SetSoundSink([&sound = session.sound](std::span<const int16_t> frame) {
      sound.insert(sound.end(), frame.begin(), frame.end());
    });
  }
  session.machine->AttachFrontEnd(session.frontEnd.get());

  const host::RunResult result = host::RunProgram(*session.machine);
  // Running out of input is kept as inputEnded with its message; exitCode is not set in this case.
  if (result.exitCode == host::kExitInputEnded) {
    session.inputEnded = result.message;
  } else {
    session.exitCode = result.exitCode;
    // Any other ending that carries a message counts as a failed run.
    if (!result.message.empty()) ADD_FAILURE() << "the run failed: " << result.message;
  }
}

Session RunSession(const TestIssueContent& content, std::string_view script, const ConfigureMachine& configure,
                   FolderState state) {
  Session session;
  session.folder = std::make_unique<TempDir>();
  session.issue = WriteTestIssue(session.folder->path(), content, state);
  RunPrepared(session, script, configure);
  return session;
}

Session RunFirstSession(const TestIssueContent& content, std::string_view script, const ConfigureMachine& configure) {
  return RunSession(content, script, configure, FolderState::Fresh);
}

Session RunAgain(Session&& earlier, std::string_view script, const ConfigureMachine& configure) {
  Session session;
  // The earlier session gives up the folder, so this run works on the files the earlier run left.
  session.folder = std::move(earlier.folder);
  session.issue = std::move(earlier.issue);
  // The recording setting carries over, but the collected sound starts empty.
  session.recordSound = earlier.recordSound;
  RunPrepared(session, script, configure);
  return session;
}

Session RunMusicSession(const TestIssueContent& content, std::string_view script, const ConfigureMachine& configure,
                        uint16_t musicEnabled) {
  Session session;
  session.folder = std::make_unique<TempDir>();
  session.issue = WriteTestIssue(session.folder->path(), content, FolderState::Configured);
  // The configured folder's record with the music word given.
  Bytes config(kTestConfig.begin(), kTestConfig.end());
  // The music word is stored low byte first: for example, 0x0102 gives config[0] = 0x02 and
  // config[1] = 0x01.
  config[0] = static_cast<uint8_t>(musicEnabled & 0xFF);
  config[1] = static_cast<uint8_t>(musicEnabled >> 8);
  WriteFileBytes(session.folder->path() / format::kConfigFile, config);
  session.recordSound = true;
  RunPrepared(session, script, configure);
  return session;
}

std::array<uint8_t, 3> ShownColour(const std::array<uint8_t, issue::kPaletteSize>& palette6, uint8_t index) {
  std::array<uint8_t, 3> rgb{};
  // Entry index has its three components at index*3, index*3 + 1 and index*3 + 2. Each is passed
  // through ExpandDac.
  for (int c = 0; c < 3; ++c) rgb[c] = platform::ExpandDac(palette6[index * 3 + c]);
  return rgb;
}

bool CellShowsGlyph(const platform::RgbImage& image, const std::array<uint8_t, issue::kFontSize>& font,
                    int column, int row, uint8_t glyph, std::array<uint8_t, 3> ink) {
  // Cells are 8 × 16 pixels, so column 79 needs a width of at least 640 and row 29 a height of at
  // least 480.
  if (image.width < (column + 1) * 8 || image.height < (row + 1) * 16) return false;
  for (int y = 0; y < 16; ++y) {
    const uint8_t bits = font[glyph * 16 + y];
    for (int x = 0; x < 8; ++x) {
      const uint8_t* pixel = image.At(column * 8 + x, row * 16 + y);
      const bool inked = pixel[0] == ink[0] && pixel[1] == ink[1] && pixel[2] == ink[2];
      // Bit 7 is the leftmost pixel: x = 0 tests 0x80. Every pixel must match in both directions,
      // so a set bit needs the ink colour and a clear bit must not show it.
      if (inked != ((bits & (0x80 >> x)) != 0)) return false;
    }
  }
  return true;
}

}  // namespace gp58::testing
