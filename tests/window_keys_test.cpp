// The window's own keys, with the real window front end on SDL's dummy video
// driver: Ctrl+C copies the screen's text and reaches the program as no
// key, F2 to F4 go to speech, other keys go to the BIOS queue as before.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/sdl/sdl_frontend.h"
#include "platform/speech/narrator.h"

namespace gp58 {
namespace {

using speech::ScreenWords;
using speech::Utterance;

struct Recording {
  std::vector<std::string> heard;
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

class WindowKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    sdl::WindowOptions options;
    options.scale = 1;
    options.sound = false;
    std::string error;
    window_ = sdl::SdlFrontEnd::Open(options, &error);
    ASSERT_TRUE(window_) << error;
    window_->SetScreenWords([this](const platform::Machine&) { return words_; });
  }
  void TearDown() override {
    window_.reset();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }

  void Speech(bool on) {
    window_->SetNarrator(std::make_unique<speech::Narrator>(
        [this] { return std::make_unique<RecordingSink>(&recording_); }, on));
  }

  // A key pressed and released, then one frame.
  void Press(SDL_Keycode key, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.sym = key;
      event.key.keysym.scancode = scancode;
      event.key.keysym.mod = mod;
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    window_->Frame(machine_);
  }

  std::string Clipboard() {
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    SDL_free(text);
    return copy;
  }

  std::vector<uint16_t> Keys() const {
    return std::vector<uint16_t>(machine_.state().keys.begin(), machine_.state().keys.end());
  }

  ScreenWords words_{"Contents, page 1 of 8", {"      01 CONTENTS", "", "  Editorial \xC3\xA9s m\xC3\xA1s"}, {}};
  Recording recording_;
  platform::Machine machine_;
  std::unique_ptr<sdl::SdlFrontEnd> window_;
};

TEST_F(WindowKeys, CtrlCCopiesTheScreensTextAndIsNoKeyForTheProgram) {
  for (const int mod : {int{KMOD_LCTRL}, int{KMOD_RCTRL}, KMOD_LCTRL | KMOD_LSHIFT}) {
    SCOPED_TRACE(mod);
    ASSERT_EQ(SDL_SetClipboardText("before"), 0);
    Press(SDLK_c, SDL_SCANCODE_C, static_cast<Uint16>(mod));
    EXPECT_EQ(Clipboard(), "      01 CONTENTS\n\n  Editorial \xC3\xA9s m\xC3\xA1s\n");
    EXPECT_TRUE(Keys().empty());
  }
  // Without Ctrl the key is the program's, as before.
  Press(SDLK_c, SDL_SCANCODE_C);
  Press(SDLK_c, SDL_SCANCODE_C, KMOD_LSHIFT);
  EXPECT_EQ(Keys(), (std::vector<uint16_t>{0x2E63, 0x2E43}));

  // A screen without text leaves the clipboard as it was.
  words_ = {"Picture: The machine itself", {"", "   "}, {}};
  ASSERT_EQ(SDL_SetClipboardText("before"), 0);
  Press(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);
  EXPECT_EQ(Clipboard(), "before");
}

TEST_F(WindowKeys, SpeechKeysGoToSpeechAndNeverToTheProgram) {
  Speech(false);
  Press(SDLK_F3, SDL_SCANCODE_F3);  // reads even with the announcements off
  Press(SDLK_F4, SDL_SCANCODE_F4);
  Press(SDLK_F2, SDL_SCANCODE_F2);  // on: says where the reader is
  Press(SDLK_F2, SDL_SCANCODE_F2);  // off
  EXPECT_EQ(recording_.heard, (std::vector<std::string>{"read:01 CONTENTS\nEditorial \xC3\xA9s m\xC3\xA1s\n", "stop",
                                                       "say:Contents, page 1 of 8", "stop"}));
  EXPECT_TRUE(Keys().empty());
}

// With speech on, the screen is announced once it has stood still for a few
// frames, and not again while it stays.
TEST_F(WindowKeys, ASettledScreenIsAnnouncedOnce) {
  Speech(true);
  window_->Frame(machine_);  // the first frame always counts as a change
  EXPECT_TRUE(recording_.heard.empty()) << "announced before the screen settled";
  for (int i = 0; i < 30; ++i) window_->Frame(machine_);
  EXPECT_EQ(recording_.heard, (std::vector<std::string>{"say:Contents, page 1 of 8"}));
}

}  // namespace
}  // namespace gp58
