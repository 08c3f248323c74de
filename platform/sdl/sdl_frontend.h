#pragma once
// The window front end: shows the emulated display 60 times a second, maps
// the host pointer onto the mouse driver and the keyboard onto the BIOS
// queue, plays the music kit's sound on an audio device, and sleeps between
// frames so a waiting reader costs almost nothing. The window's own keys
// (Alt+Enter, F12, Ctrl+C, F2 to F4) never reach the program: Ctrl+C copies
// the screen's text to the clipboard, F2 turns the spoken announcements of
// each new screen on and off, F3 reads the page aloud and F4 stops speech.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend.h"
#include "platform/machine/music_player.h"
#include "platform/machine/present.h"
#include "platform/speech/narrator.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
typedef int32_t SDL_Keycode;

namespace gp58::sdl {

struct WindowOptions {
  int scale = 0;  // integer scale of the 640 x 480 picture; 0 picks 2 when the desktop has room
  bool fullscreen = false;
  bool sound = true;  // open an audio device for the music
};

// The screen's words as the machine keeps them (platform/host/
// screen_text_format.h).
speech::ScreenWords MachineScreenWords(const platform::Machine& machine);

class SdlFrontEnd : public platform::FrontEnd {
 public:
  // Opens the window; on failure returns nothing and says why in `error`.
  static std::unique_ptr<SdlFrontEnd> Open(const WindowOptions& options, std::string* error);
  ~SdlFrontEnd() override;

  void Frame(platform::Machine& machine) override;
  void Idle(platform::Machine& machine) override;

  // Whether an audio device is open (48,000 Hz stereo).
  bool soundOpen() const { return audioDevice_ != 0; }
  // Starts the device playing what the player renders; the device's thread
  // calls the player from then on. Nothing without a device.
  void StartSound(std::shared_ptr<platform::MusicPlayer> player);

  // Where the screen's words come from, for Ctrl+C and speech (tests give
  // their own); by default the machine's screen text, MachineScreenWords.
  using ScreenWordsSource = std::function<speech::ScreenWords(const platform::Machine&)>;
  void SetScreenWords(ScreenWordsSource source) { screenWords_ = std::move(source); }
  // What speaks; without it F2 to F4 do nothing.
  void SetNarrator(std::unique_ptr<speech::Narrator> narrator) { narrator_ = std::move(narrator); }

 private:
  static void AudioCallback(void* self, uint8_t* stream, int bytes);
  void OpenAudio();

  SdlFrontEnd() = default;
  void NextFrame(platform::Machine& machine);
  void Show(const platform::Machine& machine);
  void SleepUntilNextFrame();
  void HandleEvents(platform::Machine& machine);
  void FollowProgramPointer(const platform::Machine& machine);
  void TakeScreenshot(const platform::Machine& machine);
  void ShowTitleNote(const std::string& note);
  speech::ScreenWords Words(const platform::Machine& machine) const;
  void CopyScreenText(const platform::Machine& machine);
  void SpeechKey(SDL_Keycode key, const platform::Machine& machine);
  void AnnounceSettledScreen(const platform::Machine& machine);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t audioDevice_ = 0;
  std::shared_ptr<platform::MusicPlayer> player_;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  uint64_t nextFrameTicks_ = 0;
  uint64_t ticksPerFrame_ = 0;
  bool closing_ = false;
  // Frames left before the window title drops a note (a screenshot taken).
  int titleNoteFrames_ = 0;
  bool mustRedraw_ = true;
  uint32_t programMovesSeen_ = 0;
  // Button changes not yet shown to the machine: one is handed over per
  // frame, so a click shorter than a frame is still seen down, then up.
  uint16_t hostButtons_ = 0;
  std::deque<uint16_t> pendingButtons_;

  // What was last shown, to skip frames where nothing changed.
  platform::DisplayChangeTracker displayChanges_;

  ScreenWordsSource screenWords_;
  std::unique_ptr<speech::Narrator> narrator_;
  // Frames until the screen counts as settled after a change, when its
  // sentence is looked at again (0: nothing waiting). A page drawn over
  // several frames is announced once, when it stands.
  int settleFrames_ = 0;
};

}  // namespace gp58::sdl
