#include "platform/web/web_frontend.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/machine/machine.h"
#include "platform/machine/screen_reading.h"

// The page's side (platform/web/page/, joined into page.js) is reached through Module.gp58Page.
// clang-format off
EM_ASYNC_JS(void, gp58_wait_frame, (int idle), {
  await Module.gp58Page.waitFrame(idle !== 0);
});
EM_JS(void, gp58_show, (const uint8_t* rgba, int width, int height), {
  Module.gp58Page.show(rgba, width, height);
});
EM_JS(void, gp58_sound_playing, (int playing), {
  Module.gp58Page.soundPlaying(playing !== 0);
});
EM_JS(int, gp58_sound_wanted, (), {
  return Module.gp58Page.soundWanted();
});
EM_JS(void, gp58_sound_push, (const int16_t* samples, int frames), {
  Module.gp58Page.soundPush(samples, frames);
});
EM_JS(int, gp58_next_input, (), {
  return Module.gp58Page.nextInput();
});
// Keeps a file the reader closed in the browser's storage and answers 1 once
// it is written there, 0 when the storage refused it (full, or gone).
EM_ASYNC_JS(int, gp58_keep_file, (const char* written, const char* path), {
  return (await Module.gp58Page.keepFile(UTF8ToString(written), UTF8ToString(path))) ? 1 : 0;
});
EM_JS(void, gp58_page_screen_text, (const char* json), {
  Module.gp58Page.screenText(UTF8ToString(json));
});
// clang-format on

namespace gp58::web {

namespace {

// What gp58_next_input answers: the kind in the top bits, its value below.
constexpr int kInputNone = -1;
constexpr int kInputMove = 1;     // x (driver units) << 12 | y
constexpr int kInputButtons = 2;  // the buttons now down: bit 0 left, bit 1 right
constexpr int kInputKey = 3;      // scan code << 8 | character
constexpr int kInputQuit = 4;     // the page is closing
constexpr int kInputSwitch = 5;   // the page opens another issue

}  // namespace

WebFrontEnd::WebFrontEnd(std::shared_ptr<platform::MusicPlayer> player) : player_(std::move(player)) {}

void WebFrontEnd::Frame(platform::Machine& machine) { NextFrame(machine, false); }

// A poll that found nothing new: the page may let a few frames' time pass
// (ending early when input comes), since nothing the reader shows changes
// while it waits. The browser has the thread meanwhile.
void WebFrontEnd::Idle(platform::Machine& machine) { NextFrame(machine, true); }

void WebFrontEnd::NextFrame(platform::Machine& machine, bool idle) {
  const bool displayChanged = displayChanges_.Changed(machine);
  if (displayChanged) Show(machine);
  ShowText(machine, displayChanged);
  gp58_wait_frame(idle ? 1 : 0);
  FeedSound();
  TakeInput(machine);
}

// Each file is written through to the browser's storage as it is closed, the
// reader waiting meanwhile (the browser has the thread): a file the storage
// refuses fails its close, and the reader ends through its own error path.
bool WebFrontEnd::KeepFile(platform::Machine& /*machine*/, const std::string& written, const std::string& path) {
  return gp58_keep_file(written.c_str(), path.c_str()) != 0;
}

void WebFrontEnd::ShowLast(const platform::Machine& machine) {
  if (displayChanges_.Changed(machine)) Show(machine);
}

void WebFrontEnd::Show(const platform::Machine& machine) {
  const platform::RgbImage image = platform::Present(machine);
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  rgba_.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba_[i * 4 + 0] = image.pixels[i * 3 + 0];
    rgba_[i * 4 + 1] = image.pixels[i * 3 + 1];
    rgba_[i * 4 + 2] = image.pixels[i * 3 + 2];
    rgba_[i * 4 + 3] = 255;
  }
  gp58_show(rgba_.data(), image.width, image.height);
}

// The screen's text goes to the page when it changed. It is read again only
// when the pixels or the machine's record of the text changed: a waiting
// reader costs nothing here.
void WebFrontEnd::ShowText(const platform::Machine& machine, bool displayChanged) {
  const uint64_t revision = platform::ScreenTextOf(machine).revision;
  if (!displayChanged && revision == textRevision_) return;
  textRevision_ = revision;
  if (screenText_.Update(machine)) gp58_page_screen_text(screenText_.json().c_str());
}

// The page keeps WebAudio's queue a little ahead of what it plays; it says how
// many frames of sound it wants now (none while the sound is locked or the
// tab is hidden, so the music waits instead of running on unheard).
void WebFrontEnd::FeedSound() {
  // Without a module there is nothing to play: the page lets its sound rest.
  const bool playing = player_->playing();
  if (playing != soundPlaying_) {
    soundPlaying_ = playing;
    gp58_sound_playing(playing ? 1 : 0);
  }
  if (!playing) return;
  const int wanted = gp58_sound_wanted();
  if (wanted <= 0) return;
  sound_.resize(static_cast<size_t>(wanted) * platform::kSoundChannels);
  player_->Render(sound_.data(), static_cast<size_t>(wanted));
  gp58_sound_push(sound_.data(), wanted);
}

void WebFrontEnd::TakeInput(platform::Machine& machine) {
  bool quit = false;
  for (int input = gp58_next_input(); input != kInputNone; input = gp58_next_input()) {
    const int kind = input >> 24;
    const int value = input & 0xFFFFFF;
    switch (kind) {
      case kInputMove:
        machine.HostMouseMove(value >> 12, value & 0xFFF);
        break;
      case kInputButtons:
        pendingButtons_.push_back(static_cast<uint16_t>(value & 3));
        break;
      case kInputKey:
        machine.PushKey(static_cast<uint16_t>(value));
        break;
      case kInputQuit:
        quit = true;
        break;
      case kInputSwitch:
        throw IssueSwitch{};
      default:
        break;
    }
  }
  if (!pendingButtons_.empty()) {
    machine.HostMouseButtons(pendingButtons_.front());
    pendingButtons_.pop_front();
  }
  if (quit && !closing_) {
    // The program leaves through its shutdown, whose frames are still shown.
    closing_ = true;
    throw platform::QuitRequested{};
  }
}

}  // namespace gp58::web
