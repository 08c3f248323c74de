// The speech-dispatcher client against a stand-in service that records what
// it is asked to say, and where no service can be reached.
#include <gtest/gtest.h>

#include <stdlib.h>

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

TEST(SpeechDispatcher, WithNoServiceOneLineSaysWhyAndEverythingSaidIsDropped) {
  testing::TempDir dir;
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
  ASSERT_TRUE(problem);
  sink->Say("Contents, page 1 of 8", Utterance::Announcement);
  sink->Stop();
  sink.reset();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("no speech: speech-dispatcher is not running and could not be started (", 0), 0u)
      << reports[0];
  EXPECT_NE(reports[0].find("nobody.sock"), std::string::npos) << reports[0];
  EXPECT_EQ(reports[0].find('\n'), std::string::npos) << reports[0];
  EXPECT_EQ(*problem, reports[0]);
}

}  // namespace
}  // namespace gp58
