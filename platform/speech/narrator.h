#pragma once
// What the window says aloud, and when. Speech is opt-in: nothing is
// connected until the user turns it on or asks for a page to be read. While
// it is on, each new screen is announced by its one short sentence (the
// same one a screen reader's live region gets), a sentence just said is not
// said again, and the page's text is read only on request.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/speech/speech_sink.h"

namespace gp58::speech {

// The words of the screen now shown.
struct ScreenWords {
  std::string sentence;            // what the screen is, e.g. "Editorial, page 1 of 3"
  std::vector<std::string> lines;  // the screen's text, one UTF-8 line per text row
  // The current article page's text, reflowed; empty on other screens.
  std::vector<std::string> pageText;
};

class Narrator {
 public:
  // `connect` makes the sink the first time speech is needed.
  using Connect = std::function<std::unique_ptr<SpeechSink>()>;
  Narrator(Connect connect, bool on);

  // Whether new screens are announced.
  bool on() const { return on_; }

  // The screen now shows `sentence`: said when speech is on, unless it is
  // empty or the sentence said last.
  void ScreenChanged(const std::string& sentence);

  // Turns the announcements on (saying where the reader is, `sentence`,
  // even if said before) or off (silencing what is being said). Returns
  // whether they are now on.
  bool Toggle(const std::string& sentence);

  // Reads the screen's page aloud: the article page's text where there is
  // one, otherwise the screen's text; the sentence where the screen has no
  // text. Frames, block letters and rules are left out, and blank lines.
  // Works whether announcements are on or off.
  void ReadPage(const ScreenWords& words);

  // Stops speaking.
  void Stop();

  // Why speech does not work, once known.
  std::optional<std::string> Problem() const;

 private:
  SpeechSink& Sink();

  Connect connect_;
  std::unique_ptr<SpeechSink> sink_;
  bool on_;
  std::string lastSaid_;
};

}  // namespace gp58::speech
