// What the window hands to speech, and when: a recording sink stands in for
// speech-dispatcher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/speech/narrator.h"

namespace gp58 {
namespace {

using speech::Narrator;
using speech::ScreenWords;
using speech::Utterance;

// Everything said, in order: "say:" or "read:" and the text, or "stop".
struct Recording {
  std::vector<std::string> heard;
  int connections = 0;
};

class RecordingSink : public speech::SpeechSink {
 public:
  explicit RecordingSink(Recording* recording) : recording_(recording) {}
  void Say(const std::string& text, Utterance kind) override {
    recording_->heard.push_back((kind == Utterance::Announcement ? "say:" : "read:") + text);
  }
  void Stop() override { recording_->heard.push_back("stop"); }
  std::optional<std::string> Problem() const override { return std::nullopt; }

 private:
  Recording* recording_;
};

Narrator::Connect Connector(Recording* recording) {
  return [recording] {
    ++recording->connections;
    return std::make_unique<RecordingSink>(recording);
  };
}

using Heard = std::vector<std::string>;

TEST(SpeechNarrator, EachNewScreenIsSaidOnceWhileSpeechIsOn) {
  const struct {
    const char* what;
    std::vector<std::string> screens;
    Heard heard;
  } cases[] = {
      {"each new sentence", {"Contents, page 1 of 8", "Editorial, page 1 of 3", "Editorial, page 2 of 3"},
       {"say:Contents, page 1 of 8", "say:Editorial, page 1 of 3", "say:Editorial, page 2 of 3"}},
      {"a sentence just said is skipped", {"Music menu", "Music menu", "Music menu"}, {"say:Music menu"}},
      {"a title padded to its column is said as words",
       {"Editorial             /Pixelfog, page 1 of 3"},
       {"say:Editorial /Pixelfog, page 1 of 3"}},
      {"a screen without a sentence says nothing and does not reset the last one",
       {"Contents, page 1 of 8", "", "Contents, page 1 of 8"},
       {"say:Contents, page 1 of 8"}},
      {"back to a screen after another is said again",
       {"Contents, page 1 of 8", "Picture: The machine itself", "Contents, page 1 of 8"},
       {"say:Contents, page 1 of 8", "say:Picture: The machine itself", "say:Contents, page 1 of 8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording;
    Narrator narrator(Connector(&recording), true);
    for (const std::string& sentence : c.screens) narrator.ScreenChanged(sentence);
    EXPECT_EQ(recording.heard, c.heard);
    EXPECT_EQ(recording.connections, 1);
  }
}

// Opt-in: with speech off nothing is connected and nothing said, until the
// user turns it on, which says where the reader is even if said before.
TEST(SpeechNarrator, TurningSpeechOnSaysWhereTheReaderIsAndOffSilencesIt) {
  Recording recording;
  Narrator narrator(Connector(&recording), false);
  narrator.ScreenChanged("Contents, page 1 of 8");
  narrator.Stop();
  EXPECT_EQ(recording.connections, 0);
  EXPECT_TRUE(recording.heard.empty());

  EXPECT_TRUE(narrator.Toggle("Contents, page 1 of 8"));
  narrator.ScreenChanged("Contents, page 1 of 8");  // just said
  narrator.ScreenChanged("Contents, page 2 of 8");
  EXPECT_FALSE(narrator.Toggle(""));
  narrator.ScreenChanged("Contents, page 3 of 8");  // off: not said
  EXPECT_TRUE(narrator.Toggle("Contents, page 3 of 8"));
  EXPECT_TRUE(narrator.on());
  EXPECT_EQ(recording.heard, (Heard{"say:Contents, page 1 of 8", "say:Contents, page 2 of 8", "stop",
                                    "say:Contents, page 3 of 8"}));
  EXPECT_EQ(recording.connections, 1);
}

TEST(SpeechNarrator, TheReadKeyReadsThePageTextOrTheScreenAndStopStops) {
  const struct {
    const char* what;
    ScreenWords words;
    Heard heard;
  } cases[] = {
      {"an article page: its reflowed text, not the screen's rows",
       {"Editorial, page 1 of 3",
        {"Editorial                       01/03", "Welcome to the issue,"},
        {"Welcome to the issue, which", "", "holds eight articles."}},
       {"read:Welcome to the issue, which\nholds eight articles.\n"}},
      {"another screen: its rows of text, blank rows left out",
       {"Contents, page 1 of 8", {"  CONTENTS", "   ", "  Editorial", ""}, {}},
       {"read:CONTENTS\nEditorial\n"}},
      {"frames, block letters and rules are not words",
       {"Contents, page 1 of 8",
        {"\xE2\x94\x82   GLIMMERPOST   \xE2\x94\x82", "\xE2\x96\x88\xE2\x96\x80\xE2\x96\x80 \xE2\x96\x88   ------",
         "  ----  BEVEZETO * EDITORIAL ===", "Tipp: jobb klikk = vissza -- a-b"},
        {}},
       {"read:GLIMMERPOST\nBEVEZETO * EDITORIAL\nTipp: jobb klikk = vissza -- a-b\n"}},
      {"a screen without text: its sentence", {"Picture: The machine itself", {"", " "}, {}},
       {"read:Picture: The machine itself"}},
      {"nothing at all: nothing said", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording;
    // Reading on request works with the announcements off.
    Narrator narrator(Connector(&recording), false);
    narrator.ReadPage(c.words);
    EXPECT_EQ(recording.heard, c.heard);
  }
  Recording recording;
  Narrator narrator(Connector(&recording), false);
  narrator.ReadPage({"Editorial, page 1 of 3", {}, {"Welcome."}});
  narrator.Stop();
  EXPECT_EQ(recording.heard, (Heard{"read:Welcome.\n", "stop"}));
  EXPECT_FALSE(narrator.on());
}

}  // namespace
}  // namespace gp58
