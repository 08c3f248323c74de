// The reader's window run on a virtual X display (Xvfb): keys pressed with
// xdotool, the clipboard read back with xclip, and speech-dispatcher played
// by a fake that answers its protocol and records what it is asked to say.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fake_speech_dispatcher.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The sentence of the test issue's first contents page.
constexpr char kContentsSentence[] = "Contents, page 1 of 8";

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell script on a virtual X display of its own; its exit status.
int OnVirtualDisplay(const fs::path& script, const fs::path& logs) {
  const std::string command = "timeout -k 5 240 xvfb-run -a -s '-screen 0 1024x768x24' sh '" + script.string() +
                              "' >'" + (logs / "driver.out").string() + "' 2>&1";
  return std::system(command.c_str());
}

bool HaveTools() {
  return std::system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && "
                     "command -v xclip >/dev/null") == 0;
}

// The shell functions the driver scripts share: start the reader, find its
// window, press keys, copy and read the clipboard until it shows a text.
constexpr char kDriverFunctions[] = R"(
start() {
  "$READER" --no-sound "$@" "$FOLDER" >"$LOGS/stdout" 2>"$LOGS/stderr" &
  pid=$!
  window=""
  for i in $(seq 300); do
    window=$(xdotool search --name '^GLIMMERPOST' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "no window"; exit 1; }
  xdotool mousemove --window "$window" 20 20
  xdotool windowfocus --sync "$window" 2>/dev/null || true
}
# copy TEXT FILE: Ctrl+C until the clipboard holds TEXT (30 seconds at most).
copy() {
  for i in $(seq 100); do
    xdotool key --clearmodifiers ctrl+c
    sleep 0.3
    if xclip -o -selection clipboard >"$2" 2>/dev/null && grep -qF "$1" "$2"; then return 0; fi
  done
  echo "the clipboard never showed: $1"; exit 1
}
finish() {
  kill -TERM "$pid"
  wait "$pid"
  echo "reader exit $?"
}
)";

class WindowProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(HaveTools()) << "xvfb-run, xdotool and xclip are needed (scripts/install-deps.sh installs them)";
  }

  // Writes the driver script around `steps` and runs it; the reader's
  // exit status must be 0.
  void Drive(const std::string& steps, const std::vector<std::string>& environment = {}) {
    std::ofstream script(dir_ / "driver.sh");
    // The X11 driver loads GL libraries that leave allocations behind at
    // exit, which a sanitizer build would count against the reader.
    script << "set -u\nexport ASAN_OPTIONS=detect_leaks=0\nREADER='" << GP58_READER << "'\nFOLDER='" << (dir_ / "magazine").string() << "'\nLOGS='"
           << dir_.path().string() << "'\n";
    for (const std::string& setting : environment) script << "export " << setting << "\n";
    script << kDriverFunctions << steps << "finish\n";
    script.close();
    const int status = OnVirtualDisplay(dir_ / "driver.sh", dir_.path());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(dir_ / "driver.out") << ReadText(dir_ / "stderr");
    EXPECT_NE(ReadText(dir_ / "driver.out").find("reader exit 0"), std::string::npos)
        << ReadText(dir_ / "driver.out") << ReadText(dir_ / "stderr");
  }

  TempDir dir_;
};


// Ctrl+C copies what the screen shows: the setup question of a first run
// (the text mode), then a contents page (drawn in the graphics mode), its
// CP437 letters as UTF-8.
TEST_F(WindowProcess, CtrlCCopiesTheScreensTextToTheClipboard) {
  testing::WriteTestIssue(dir_ / "magazine", testing::DefaultTestIssueContent(), testing::FolderState::Fresh);
  Drive(R"(
start
copy 'AKARSZ ZEN' "$LOGS/setup.txt"
xdotool key n
sleep 1
xdotool key 1
# The title picture stands a few seconds; a click on the cover opens the contents.
for i in $(seq 60); do
  xdotool click 1
  xdotool key --clearmodifiers ctrl+c
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null | grep -qF 'THE TEST ISSUE' && break
done
copy 'THE TEST ISSUE' "$LOGS/contents.txt"
)");
  const std::string setup = ReadText(dir_ / "setup.txt");
  EXPECT_NE(setup.find("AKARSZ ZEN\xC3\x89T? (I/N)"), std::string::npos) << setup;
  const std::string contents = ReadText(dir_ / "contents.txt");
  EXPECT_NE(contents.find("Welcome"), std::string::npos) << contents;
  EXPECT_NE(contents.find("A long r\xC3\xA9sz"), std::string::npos) << contents;
  EXPECT_EQ(contents.find("AKARSZ"), std::string::npos) << contents;
}

// With --speak, each new screen is said once in its sentence; F3 reads the
// page and F4 stops.
TEST_F(WindowProcess, SpeechSaysEachScreenReadsThePageAndStops) {
  testing::WriteTestIssue(dir_ / "magazine", testing::DefaultTestIssueContent());
  testing::FakeSpeechDispatcher speech(dir_ / "speech.sock");
  ASSERT_TRUE(speech.bound());
  Drive(R"(
start --speak
for i in $(seq 60); do
  xdotool click 1
  xdotool key --clearmodifiers ctrl+c
  sleep 0.5
  xclip -o -selection clipboard 2>/dev/null | grep -qF 'THE TEST ISSUE' && break
done
sleep 1
xdotool key F3
sleep 1
xdotool key F4
sleep 1
)",
        {"SPEECHD_ADDRESS=unix_socket:" + (dir_ / "speech.sock").string()});
  const std::vector<std::string> heard = speech.Heard();
  std::string all;
  for (const std::string& item : heard) all += "[" + item + "]\n";
  ASSERT_FALSE(heard.empty()) << ReadText(dir_ / "stderr");
  EXPECT_EQ(heard.front(), "language:en") << all;
  // Each screen once: no sentence twice in a row.
  std::vector<std::string> sentences;
  for (const std::string& item : heard) {
    if (item.rfind("MESSAGE:", 0) == 0) sentences.push_back(item.substr(8));
  }
  for (size_t i = 1; i < sentences.size(); ++i) EXPECT_NE(sentences[i], sentences[i - 1]) << all;
  ASSERT_FALSE(sentences.empty()) << all;
  EXPECT_EQ(sentences.back(), kContentsSentence) << all;
  // F3: the contents page's text, read at the priority other programs may
  // interrupt; F4: cancelled after it.
  size_t read = heard.size();
  for (size_t i = 0; i < heard.size(); ++i) {
    if (heard[i].rfind("TEXT:", 0) == 0) read = i;
  }
  ASSERT_LT(read, heard.size()) << all;
  EXPECT_NE(heard[read].find("THE TEST ISSUE"), std::string::npos) << all;
  EXPECT_NE(heard[read].find("A long r\xC3\xA9sz"), std::string::npos) << all;
  ASSERT_LT(read + 1, heard.size()) << all;
  EXPECT_EQ(heard.back(), "cancel") << all;
  EXPECT_EQ(ReadText(dir_ / "stderr"), "");
}

// Where speech-dispatcher is neither running nor can be started, one line
// says so, however often speech is asked for, and the reader goes on.
TEST_F(WindowProcess, WithoutSpeechDispatcherOneLineSaysSoAndTheReaderGoesOn) {
  testing::WriteTestIssue(dir_ / "magazine", testing::DefaultTestIssueContent(), testing::FolderState::Fresh);
  Drive(R"(
start --speak
for i in $(seq 100); do grep -q 'no speech' "$LOGS/stderr" && break; sleep 0.1; done
xdotool key F2 F2 F3
copy 'AKARSZ ZEN' "$LOGS/setup.txt"
)",
        {"SPEECHD_ADDRESS=unix_socket:" + (dir_ / "nobody.sock").string(), "SPEECHD_CMD=/bin/false"});
  const std::string said = ReadText(dir_ / "stderr");
  EXPECT_EQ(said.rfind("gp58: no speech: speech-dispatcher is not running and could not be started", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
}  // namespace gp58
