#pragma once
// A whole run of the reader in this process: a test issue written to a fresh
// folder, the program started on a headless machine driven by a script, and
// what the run left behind (exit code, snapshots, files, the machine).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/frontend.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "tests/support/test_issue.h"

namespace gp58::testing {

struct Session {
  std::unique_ptr<TempDir> folder;  // the magazine folder; snapshots go to its "out" subfolder
  TestIssue issue;
  std::unique_ptr<platform::Machine> machine;
  std::unique_ptr<headless::HeadlessFrontEnd> frontEnd;
  int exitCode = -1;           // -1 when the run did not end
  std::string inputEnded;      // why, when the script ran out while the program waited
  // Whether the run records its sound, and what the sound card played:
  // 48,000 Hz stereo, interleaved, exactly 800 sample frames per display
  // frame.
  bool recordSound = false;
  std::vector<int16_t> sound;

  // A snapshot the script took.
  platform::RgbImage Snapshot(std::string_view name) const;
  // How many trace lines begin with the prefix (config.trace is on).
  int TraceCount(std::string_view prefix) const;
};

using ConfigureMachine = std::function<void(platform::MachineConfig&)>;

// Runs the reader on the issue with the script, in a new folder set up as
// `state` says (by default a configured one, so no setup questions come).
// `configure` may change the machine's configuration (faults) before it is
// built.
Session RunSession(const TestIssueContent& content, std::string_view script, const ConfigureMachine& configure = {},
                   FolderState state = FolderState::Configured);
// The same in a fresh folder: the reader starts with its setup questions.
Session RunFirstSession(const TestIssueContent& content, std::string_view script,
                        const ConfigureMachine& configure = {});
// Starts the reader again in the folder an earlier session ran in, with what
// that run (and the test) left there.
Session RunAgain(Session&& earlier, std::string_view script, const ConfigureMachine& configure = {});

// Runs the reader in a configured folder whose "GP#58.CFG" has music on (or
// the `musicEnabled` word given), recording its sound.
Session RunMusicSession(const TestIssueContent& content, std::string_view script,
                        const ConfigureMachine& configure = {}, uint16_t musicEnabled = 1);
// Runs the reader in a session whose folder the caller has filled (the
// issue file and whatever else), with a new machine and front end.
void RunPrepared(Session& session, std::string_view script, const ConfigureMachine& configure = {});

// The RGB a 6-bit palette entry shows as.
std::array<uint8_t, 3> ShownColour(const std::array<uint8_t, issue::kPaletteSize>& palette6, uint8_t index);

// Whether the cell (column, row) of a snapshot shows exactly the glyph in
// `ink`: its ink pixels have that colour and no other pixel of the cell has
// it (the background must not use the ink colour there).
bool CellShowsGlyph(const platform::RgbImage& image, const std::array<uint8_t, issue::kFontSize>& font,
                    int column, int row, uint8_t glyph, std::array<uint8_t, 3> ink);

}  // namespace gp58::testing
