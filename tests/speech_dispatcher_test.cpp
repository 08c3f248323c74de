// The speech-dispatcher client against a stand-in service that records what
// it is asked to say, and where no service can be reached.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech/speech_dispatcher.h"
#include "tests/support/fake_speech_dispatcher.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using speech::Utterance;
using Heard = std::vector<std::string>;

// SPEECHD_ADDRESS (and SPEECHD_CMD, what is started when nothing listens)
// for the length of a test.
class SpeechEnvironment {
 public:
  SpeechEnvironment(const std::string& address, const char* command) {
    ::setenv("SPEECHD_ADDRESS", address.c_str(), 1);
    if (command != nullptr) ::setenv("SPEECHD_CMD", command, 1);
  }
  ~SpeechEnvironment() {
    ::unsetenv("SPEECHD_ADDRESS");
    ::unsetenv("SPEECHD_CMD");
  }
};

TEST(SpeechDispatcher, SpeaksAnnouncementsAndReadingsInTheIssuesLanguageAndStops) {
  testing::TempDir dir;
  testing::FakeSpeechDispatcher service(dir / "speech.sock");
  ASSERT_TRUE(service.bound());
  SpeechEnvironment environment("unix_socket:" + (dir / "speech.sock").string(), nullptr);
  std::vector<std::string> reports;
  {
    std::unique_ptr<speech::SpeechSink> sink = speech::OpenSpeechDispatcher(
        [] { return std::string("hu"); }, [&reports](const std::string& line) { reports.push_back(line); });
    sink->Say("Tartalom, 1. oldal", Utterance::Announcement);
    ASSERT_TRUE(service.WaitFor([](const Heard& heard) { return heard.size() >= 3; }));
    sink->Say("First line\n.starts with a dot\nlast line", Utterance::Reading);
    ASSERT_TRUE(service.WaitFor([](const Heard& heard) { return heard.size() >= 5; }));
    sink->Stop();
    ASSERT_TRUE(service.WaitFor([](const Heard& heard) { return heard.size() >= 6; }));
    EXPECT_EQ(sink->Problem(), std::nullopt);
  }
  // Each new text first cancels what is spoken.
  EXPECT_EQ(service.Heard(), (Heard{"language:hu", "cancel", "MESSAGE:Tartalom, 1. oldal", "cancel",
                                    "TEXT:First line\n.starts with a dot\nlast line", "cancel"}));
  EXPECT_TRUE(reports.empty());
}

// libspeechd keeps a message it formats when a connection fails, which the
// sanitizer build's leak check would count: the attempt is made in a child
// process, which reports what it saw through a pipe and ends without that
// check.
TEST(SpeechDispatcher, WithNoServiceOneLineSaysWhyAndEverythingSaidIsDropped) {
  testing::TempDir dir;
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(channel[0]);
    std::string seen;
    {
      SpeechEnvironment environment("unix_socket:" + (dir / "nobody.sock").string(), "/bin/false");
      std::mutex mutex;
      std::vector<std::string> reports;
      std::unique_ptr<speech::SpeechSink> sink = speech::OpenSpeechDispatcher(
          [] { return std::string("en"); },
          [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            reports.push_back(line);
          });
      for (int i = 0; i < 500 && !sink->Problem(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::optional<std::string> problem = sink->Problem();
      sink->Say("Contents, page 1 of 8", Utterance::Announcement);
      sink->Stop();
      sink.reset();
      // The problem, then each report, a line each.
      seen = problem.value_or("(none)") + "\n";
      for (const std::string& line : reports) seen += line + "\n";
    }
    const bool written = ::write(channel[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  std::string seen;
  char chunk[1024];
  for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;) seen.append(chunk, static_cast<size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;

  const size_t firstEnd = seen.find('\n');
  ASSERT_NE(firstEnd, std::string::npos) << seen;
  const std::string problem = seen.substr(0, firstEnd);
  const std::string reports = seen.substr(firstEnd + 1);
  EXPECT_EQ(problem.rfind("no speech: speech-dispatcher is not running and could not be started (", 0), 0u) << seen;
  EXPECT_NE(problem.find("nobody.sock"), std::string::npos) << seen;
  // Reported once, in one line, the same as the problem.
  EXPECT_EQ(reports, problem + "\n");
}

}  // namespace
}  // namespace gp58
