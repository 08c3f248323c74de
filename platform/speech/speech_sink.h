#pragma once
// Where the window's spoken words go: a speech service (speech-dispatcher),
// or a recording stand-in in the tests. Calls return at once; a sink that
// talks to a service does so on a thread of its own.
#include <optional>
#include <string>

namespace gp58::speech {

// How a text is spoken: a short announcement of what the screen now is, or
// a longer text read on request. A service may let other programs' messages
// interrupt a reading but not an announcement.
enum class Utterance { Announcement, Reading };

class SpeechSink {
 public:
  virtual ~SpeechSink() = default;
  // Stops what is being said and says `text` (UTF-8) instead.
  virtual void Say(const std::string& text, Utterance kind) = 0;
  // Stops speaking and drops anything not yet said.
  virtual void Stop() = 0;
  // Why nothing can be spoken (one line), once that is known; nothing while
  // the sink works or is still connecting.
  virtual std::optional<std::string> Problem() const = 0;
};

}  // namespace gp58::speech
