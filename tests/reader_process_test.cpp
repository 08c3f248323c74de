// The gp58 program run as a separate process: quit signals, script files
// that cannot be read, and the example session of docs/headless-script.md.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "format/fixed_names.h"
#include "format/png.h"
#include "issue/issue_data.h"
#include "reader/article_reader.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Starts gp58 with the arguments and environment additions; its standard
// output and error go to files in `logs`.
pid_t StartReader(const std::vector<std::string>& args, const fs::path& logs,
                  const std::vector<std::string>& environment = {}) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  // As a program started from a terminal: quit signals not ignored, whatever
  // the test runner does with them.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  const int out = ::open((logs / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open((logs / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(out, 1);
  ::dup2(err, 2);
  for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv = {const_cast<char*>(GP58_READER)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(GP58_READER, argv.data());
  ::_exit(127);
}

int WaitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// The wait status, or nothing when the process has not ended within a minute
// (it is then killed).
std::optional<int> WaitAtMostAMinute(pid_t child) {
  for (int i = 0; i < 1200; ++i) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  WaitFor(child);
  return std::nullopt;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReaderProcess, QuitSignalsEndTheRunThroughTheShutdownLikeClosingTheWindow) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    testing::WriteTestIssue(dir.path(), testing::DefaultTestIssueContent());
    fs::create_directory(dir / "out");
    // On the contents page, waiting for input far longer than the test waits.
    std::ofstream(dir / "script.txt") << "wait 420\nclick left\nwait 140\nsnapshot ready\nwait 9000000\n";
    const pid_t reader = StartReader({"--headless", "--script", (dir / "script.txt").string(), "--out",
                                      (dir / "out").string(), dir.path().string()},
                                     dir.path());
    bool ready = false;
    for (int i = 0; i < 1200 && !ready; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ready = fs::exists(dir / "out" / "ready.png");
    }
    if (!ready) {
      ::kill(reader, SIGKILL);
      WaitFor(reader);
    }
    ASSERT_TRUE(ready) << ReadText(dir / "stderr");
    ::kill(reader, signal);
    const std::optional<int> ended = WaitAtMostAMinute(reader);
    ASSERT_TRUE(ended) << "the reader went on after the signal";
    const int status = *ended;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(dir / "stderr");
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().filename().string().rfind(".gp58-", 0), 0u) << entry.path();
    }
  }
}

TEST(ReaderProcess, AScriptThatCannotBeReadIsAUsageError) {
  TempDir dir;
  testing::WriteTestIssue(dir.path(), testing::DefaultTestIssueContent());
  fs::create_directory(dir / "folder");
  for (const fs::path& script : {dir / "folder", dir / "missing.txt"}) {
    SCOPED_TRACE(script);
    const int status = WaitFor(StartReader({"--headless", "--script", script.string(), dir.path().string()}, dir.path()));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(ReadText(dir / "stderr"), "gp58: " + script.string() + ": cannot be read\n");
  }
}

// With no display (as over SSH) the window would be drawn nowhere and the
// reader would wait for keys no one can give: it says so and ends at once.
// A video driver the user names is taken as asked for.
TEST(ReaderProcess, WithNoDisplayTheWindowedReaderSaysSoAndEnds) {
  TempDir dir;
  testing::WriteTestIssue(dir.path(), testing::DefaultTestIssueContent(), testing::FolderState::Fresh);
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
  const std::string reader = std::string(GP58_READER) + " --no-sound '" + dir.path().string() + "' >'" +
                             (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
  // A display named but not there: SDL settles for a driver that draws nowhere.
  for (const std::string& display : {std::string(), std::string("DISPLAY=:4242 ")}) {
    SCOPED_TRACE(display);
    const int status = std::system(("timeout -k 5 20 " + noDisplay + display + reader).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = ReadText(dir / "stderr");
    EXPECT_NE(said.find("gp58: no display to open a window on; use --headless\n"), std::string::npos) << said;
    EXPECT_EQ(ReadText(dir / "stdout"), "");  // no setup question
    EXPECT_FALSE(fs::exists(dir / format::kConfigFile));
  }

  // Named: the run goes on to the setup question; a TERM signal then quits
  // (sent once the question is out, however slow a loaded machine is; INT
  // would be ignored by a job a shell script starts in the background). The
  // offscreen driver loads GL libraries that leave allocations behind at
  // exit, which a sanitizer build would count against the reader.
  const std::string out = "'" + (dir / "stdout").string() + "'";
  const int status = std::system(("timeout -k 5 60 sh -c '" + noDisplay + "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen " +
                                  std::string(GP58_READER) + " --no-sound \"$0\" >\"$1\" 2>\"$2\" & pid=$!; " +
                                  "for i in $(seq 400); do [ -s \"$1\" ] && break; sleep 0.1; done; " +
                                  "kill -TERM $pid; wait $pid' '" + dir.path().string() + "' " + out + " '" +
                                  (dir / "stderr").string() + "'")
                                     .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(dir / "stderr");
  EXPECT_EQ(ReadText(dir / "stderr").find("no display"), std::string::npos);
}

// The stop line of a failure starts a line of its own on the terminal, after
// a progress text that has no line end: the module unpacking's dots, the
// extended-memory fill's blocks.
TEST(ReaderProcess, TheStopLineStartsALineOfItsOwnOnTheTerminal) {
  const struct {
    const char* what;
    std::string script;
    std::string before;  // what the line before the stop line ends with
  } cases[] = {
      {"a module file that cannot be written", "fault write GP_58_1.S3M\nwait 2\nkey n\nwait 5\n", "......."},
      {"a module that does not fit DOS memory",
       "fault dos-memory 289\nwait 2\nkey i\nwait 2\nkey g\nwait 420\nclick left\nwait 100\n",
       "\xCE\x98\xCE\x98"},  // ΘΘ
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "magazine");
    fs::copy_file(GP58_DEMO_ISSUE, dir / "magazine" / format::kProgramFile);
    std::ofstream(dir / "script.txt") << c.script;
    const int status = WaitFor(StartReader({"--headless", "--script", (dir / "script.txt").string(), "--out",
                                            (dir / "out").string(), (dir / "magazine").string()},
                                           dir.path()));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << ReadText(dir / "stderr");
    const std::string shown = ReadText(dir / "stdout");
    const size_t stop = shown.find("gp58 stopped: ");
    ASSERT_NE(stop, std::string::npos) << shown;
    ASSERT_GE(stop, c.before.size() + 1);
    EXPECT_EQ(shown.substr(stop - c.before.size() - 1, c.before.size() + 1), c.before + "\n") << shown;
  }
}

// Both programs say their version, who holds the copyright and the licence.
TEST(ReaderProcess, BothProgramsNameTheirLicenceWithTheVersion) {
  TempDir dir;
  for (const std::string program : {GP58_READER, GP58_ISSUE_TOOL}) {
    SCOPED_TRACE(program);
    const std::string name = fs::path(program).filename().string();
    const int status = std::system(("'" + program + "' --version >'" + (dir / "version").string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(dir / "version"), name + " " GP58_VERSION "\n"
                                                "Copyright (c) 2026 the gp58 developers\n"
                                                "Released under the MIT licence: free software with no warranty.\n");
  }
}

// The first fenced block after the "## Example" heading.
std::string DocumentedExample() {
  const std::string doc = ReadText(fs::path(GP58_SOURCE_DIR) / "docs" / "headless-script.md");
  const size_t heading = doc.find("\n## Example\n");
  if (heading == std::string::npos) return {};
  const size_t open = doc.find("```\n", heading);
  if (open == std::string::npos) return {};
  const size_t close = doc.find("```\n", open + 4);
  if (close == std::string::npos) return {};
  return doc.substr(open + 4, close - open - 4);
}

TEST(ReaderProcess, TheDocumentedExampleIsARealSession) {
  const std::string example = DocumentedExample();
  ASSERT_NE(example.find("snapshot article"), std::string::npos) << example;
  TempDir dir;
  std::ofstream(dir / "example.txt") << example;
  // --demo keeps its folder under XDG_DATA_HOME: a fresh one here.
  const pid_t reader = StartReader(
      {"--demo", "--headless", "--script", (dir / "example.txt").string(), "--out", (dir / "shots").string()},
      dir.path(), {"XDG_DATA_HOME=" + (dir / "data").string()});
  const int status = WaitFor(reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(dir / "stderr");

  // The shown glyphs are those of the demo issue, in its contents palette.
  const testing::Bytes issueFile = testing::ReadFileBytes(dir / "data" / "gp58" / "demo" / format::kProgramFile);
  ASSERT_EQ(issue::LoadIssueData(issueFile), "");
  const auto ink = testing::ShownColour(issue::ContentsPalette, reader::kTextColour);
  std::optional<platform::RgbImage> shots[3];
  const char* names[3] = {"title", "contents", "article"};
  for (int i = 0; i < 3; ++i) {
    std::string error;
    shots[i] = format::ReadPng(dir / "shots" / (std::string(names[i]) + ".png"), &error);
    ASSERT_TRUE(shots[i]) << names[i] << ": " << error;
  }
  const auto shows = [&](const platform::RgbImage& image, int column, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (!testing::CellShowsGlyph(image, issue::Font8x16, column + static_cast<int>(i), reader::kTitleRow,
                                   static_cast<uint8_t>(text[i]), ink)) {
        return false;
      }
    }
    return true;
  };
  // The contents page's title bar shows page "01"; the article's title line
  // shows the row's title and its page counter "01/..".
  EXPECT_FALSE(shows(*shots[0], 64, "01"));
  EXPECT_TRUE(shows(*shots[1], 64, "01"));
  EXPECT_FALSE(shows(*shots[1], reader::kTitleColumn, "Editorial"));
  EXPECT_TRUE(shows(*shots[2], reader::kTitleColumn, "Editorial"));
  EXPECT_TRUE(shows(*shots[2], reader::kTitleColumn + reader::kPageDigitsAt, "01/"));
}

}  // namespace
}  // namespace gp58
