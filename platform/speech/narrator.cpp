#include "platform/speech/narrator.h"

#include <utility>

namespace gp58::speech {

namespace {

// Runs of spaces as one, none at either end: a title padded to its column
// on the screen is said as words.
std::string Collapsed(const std::string& text) {
  std::string collapsed;
  for (const char c : text) {
    if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += c;
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

// A line as it is read aloud: box-drawing and block characters (U+2500 to
// U+259F: frames, the block letters of a logo) and rules of three or more
// dashes, equals signs, stars or underscores are drawing, not words, and a
// voice would spell them out one by one; runs of spaces become one.
std::string Spoken(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const auto byte = static_cast<uint8_t>(line[i]);
    // U+2500 to U+259F are E2 94 80 to E2 96 9F in UTF-8.
    if (byte == 0xE2 && i + 2 < line.size()) {
      const auto second = static_cast<uint8_t>(line[i + 1]);
      if (second >= 0x94 && second <= 0x96) {
        out += ' ';
        i += 3;
        continue;
      }
    }
    const char c = line[i];
    if (c == '-' || c == '=' || c == '*' || c == '_') {
      size_t run = i;
      while (run < line.size() && line[run] == c) ++run;
      if (run - i >= 3) {
        out += ' ';
        i = run;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return Collapsed(out);
}

// The lines that hold words, one line end after each: a speech service
// takes line ends as spaces, and blank rows would only be silence.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    const std::string spoken = Spoken(line);
    if (spoken.empty()) continue;
    text += spoken;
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
  Sink().Say(Collapsed(sentence), Utterance::Announcement);
}

bool Narrator::Toggle(const std::string& sentence) {
  on_ = !on_;
  if (on_) {
    SpeechSink& sink = Sink();
    lastSaid_ = sentence;
    if (!sentence.empty()) sink.Say(Collapsed(sentence), Utterance::Announcement);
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
