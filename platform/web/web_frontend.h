#pragma once
// The browser front end: shows the emulated display on the page's canvas,
// takes the page's pointer, touch and key input, feeds the music kit's sound
// to WebAudio and waits for the page's next display frame, paced to 60 a
// second, by handing control back to the browser (nothing spins while the
// reader waits). Every file the program writes is kept in the browser's
// storage as it is closed; after every frame whose screen text changed, the
// page gets it (a JSON object, platform/host/screen_text_format.h).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/host/screen_text_format.h"
#include "platform/machine/music_player.h"
#include "platform/machine/present.h"

namespace gp58::web {

// Thrown by the front end when the page asked to open another issue: the run
// stops where it is and the entry starts a new one.
struct IssueSwitch {};

class WebFrontEnd : public platform::FrontEnd {
 public:
  explicit WebFrontEnd(std::shared_ptr<platform::MusicPlayer> player);

  void Frame(platform::Machine& machine) override;
  void Idle(platform::Machine& machine) override;
  bool KeepFile(platform::Machine& machine, const std::string& written, const std::string& path) override;
  // Shows the display as the run left it (the program's last words).
  void ShowLast(const platform::Machine& machine);

 private:
  void NextFrame(platform::Machine& machine, bool idle);
  void Show(const platform::Machine& machine);
  void ShowText(const platform::Machine& machine, bool displayChanged);
  void FeedSound();
  void TakeInput(platform::Machine& machine);

  std::shared_ptr<platform::MusicPlayer> player_;
  platform::DisplayChangeTracker displayChanges_;
  std::vector<uint8_t> rgba_;
  std::vector<int16_t> sound_;
  // The screen's text the page has, and the machine's record it was read at.
  platform::ScreenTextFeed screenText_;
  uint64_t textRevision_ = ~uint64_t{0};
  bool soundPlaying_ = false;
  bool closing_ = false;
  // Button changes not yet shown to the machine: one is handed over per
  // frame, so a click shorter than a frame is still seen down, then up.
  std::deque<uint16_t> pendingButtons_;
};

}  // namespace gp58::web
