#include "platform/speech/narrator.h"

#include <utility>

namespace gp58::speech {

namespace {

bool Blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// The lines that hold text, one line end after each: a speech service
// takes line ends as spaces, and blank rows would only be silence.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (Blank(line)) continue;
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

Narrator::Narrator(Connect connect, bool on) : connect_(std::move(connect)), on_(on) {
  // Asked for from the start: connect now, so a missing service is said at
  // once rather than at the first screen.
  if (on_) Sink();
}

SpeechSink& Narrator::Sink() {
  if (!sink_) sink_ = connect_();
  return *sink_;
}

void Narrator::ScreenChanged(const std::string& sentence) {
  if (!on_ || sentence.empty() || sentence == lastSaid_) return;
  lastSaid_ = sentence;
  Sink().Say(sentence, Utterance::Announcement);
}

bool Narrator::Toggle(const std::string& sentence) {
  on_ = !on_;
  if (on_) {
    SpeechSink& sink = Sink();
    lastSaid_ = sentence;
    if (!sentence.empty()) sink.Say(sentence, Utterance::Announcement);
  } else if (sink_) {
    sink_->Stop();
  }
  return on_;
}

void Narrator::ReadPage(const ScreenWords& words) {
  std::string text = Joined(words.pageText);
  if (text.empty()) text = Joined(words.lines);
  if (text.empty()) text = words.sentence;
  if (text.empty()) return;
  Sink().Say(text, Utterance::Reading);
}

void Narrator::Stop() {
  if (sink_) sink_->Stop();
}

std::optional<std::string> Narrator::Problem() const {
  if (!sink_) return std::nullopt;
  return sink_->Problem();
}

}  // namespace gp58::speech
