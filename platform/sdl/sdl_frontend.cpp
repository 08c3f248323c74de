#include "platform/sdl/sdl_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/host/quit_signal.h"
#include "platform/host/screen_text_format.h"
#include "platform/host/screenshot.h"

namespace gp58::sdl {

namespace {

constexpr int kLogicalWidth = 640;
constexpr int kLogicalHeight = 480;
constexpr int kFramesPerSecond = 60;
// A front end that fell this many frames behind starts counting afresh
// instead of rushing to catch up.
constexpr int kMaxFramesBehind = 5;
constexpr char kWindowTitle[] = "GLIMMERPOST #58";
// How long the title says where a screenshot went: four seconds.
constexpr int kTitleNoteFrames = 4 * kFramesPerSecond;
// How long the display must stay as it is before its sentence is looked at:
// a tenth of a second, so a page drawn or faded in over several frames is
// announced once, and the sentence is not worked out on every frame.
constexpr int kSettleFrames = kFramesPerSecond / 10;

// Ctrl+C (with or without Shift, as terminals copy) copies; Ctrl+Alt+C is
// left to the program like any other key.
bool CopyKey(const SDL_Keysym& key) {
  return key.sym == SDLK_c && (key.mod & KMOD_CTRL) != 0 && (key.mod & KMOD_ALT) == 0;
}

// PC keyboard scan codes of the keys a reader may press.
uint8_t ScanCode(SDL_Scancode code) {
  static constexpr struct {
    SDL_Scancode sdl;
    uint8_t pc;
  } kTable[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_2, 0x03},
      {SDL_SCANCODE_3, 0x04},      {SDL_SCANCODE_4, 0x05},      {SDL_SCANCODE_5, 0x06},
      {SDL_SCANCODE_6, 0x07},      {SDL_SCANCODE_7, 0x08},      {SDL_SCANCODE_8, 0x09},
      {SDL_SCANCODE_9, 0x0A},      {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_MINUS, 0x0C},
      {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_W, 0x11},      {SDL_SCANCODE_E, 0x12},
      {SDL_SCANCODE_R, 0x13},      {SDL_SCANCODE_T, 0x14},      {SDL_SCANCODE_Y, 0x15},
      {SDL_SCANCODE_U, 0x16},      {SDL_SCANCODE_I, 0x17},      {SDL_SCANCODE_O, 0x18},
      {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_S, 0x1F},      {SDL_SCANCODE_D, 0x20},      {SDL_SCANCODE_F, 0x21},
      {SDL_SCANCODE_G, 0x22},      {SDL_SCANCODE_H, 0x23},      {SDL_SCANCODE_J, 0x24},
      {SDL_SCANCODE_K, 0x25},      {SDL_SCANCODE_L, 0x26},      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_X, 0x2D},      {SDL_SCANCODE_C, 0x2E},      {SDL_SCANCODE_V, 0x2F},
      {SDL_SCANCODE_B, 0x30},      {SDL_SCANCODE_N, 0x31},      {SDL_SCANCODE_M, 0x32},
      {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_KP_ENTER, 0x1C},
  };
  for (const auto& entry : kTable) {
    if (entry.sdl == code) return entry.pc;
  }
  return 0;
}

// The character a key gives: ASCII keys as typed (shift and caps lock make
// capitals), Esc 1Bh, Enter 0Dh; 0 for keys without one.
uint8_t KeyCharacter(const SDL_Keysym& key) {
  const SDL_Keycode sym = key.sym;
  if (sym == SDLK_ESCAPE) return 0x1B;
  if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) return 0x0D;
  if (sym == SDLK_BACKSPACE) return 0x08;
  if (sym == SDLK_TAB) return 0x09;
  if (sym < 0x20 || sym > 0x7E) return 0;
  uint8_t ch = static_cast<uint8_t>(sym);
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool caps = (key.mod & KMOD_CAPS) != 0;
  if (ch >= 'a' && ch <= 'z' && (shift != caps)) ch = static_cast<uint8_t>(ch - 'a' + 'A');
  return ch;
}

int DefaultScale() {
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return 1;
  // Room for the window at twice the size, with its frame and the desktop's panels.
  return desktop.w >= 2 * kLogicalWidth + 64 && desktop.h >= 2 * kLogicalHeight + 96 ? 2 : 1;
}

// Whether a driver was named by the user (SDL_VIDEODRIVER); it is then taken
// as asked for, whatever it draws on.
bool DriverNamed() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return asked != nullptr && asked[0] != '\0';
}

bool Set(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// With no display (DISPLAY and WAYLAND_DISPLAY unset, as over SSH), or when
// SDL settles on its own for a driver that draws nowhere, the window would
// not be seen and the reader would wait for keys no one can give.
bool NoDisplayBeforeInit() { return !DriverNamed() && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY"); }
bool NoDisplayAfterInit() {
  if (DriverNamed()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

constexpr char kNoDisplay[] = "no display to open a window on; use --headless";

}  // namespace

std::unique_ptr<SdlFrontEnd> SdlFrontEnd::Open(const WindowOptions& options, std::string* error) {
  // SIGINT and SIGTERM are the program's own (platform/host/quit_signal.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (NoDisplayBeforeInit()) {
    if (error) *error = kNoDisplay;
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  if (NoDisplayAfterInit()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (error) *error = kNoDisplay;
    return nullptr;
  }
  std::unique_ptr<SdlFrontEnd> frontEnd(new SdlFrontEnd());
  const int scale = options.scale > 0 ? options.scale : DefaultScale();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  frontEnd->window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       kLogicalWidth * scale, kLogicalHeight * scale, flags);
  if (frontEnd->window_ != nullptr) {
    frontEnd->renderer_ = SDL_CreateRenderer(frontEnd->window_, -1, 0);
  }
  if (frontEnd->renderer_ == nullptr) {
    if (error) *error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_RenderSetLogicalSize(frontEnd->renderer_, kLogicalWidth, kLogicalHeight);
  SDL_RenderSetIntegerScale(frontEnd->renderer_, SDL_TRUE);
  SDL_ShowCursor(SDL_DISABLE);
  if (options.sound) frontEnd->OpenAudio();
  frontEnd->ticksPerFrame_ = SDL_GetPerformanceFrequency() / kFramesPerSecond;
  frontEnd->nextFrameTicks_ = SDL_GetPerformanceCounter() + frontEnd->ticksPerFrame_;
  return frontEnd;
}

void SdlFrontEnd::OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "gp58: no sound (%s); the music stays silent\n", SDL_GetError());
    return;
  }
  SDL_AudioSpec want{};
  want.freq = platform::kSoundRate;
  want.format = AUDIO_S16SYS;
  want.channels = platform::kSoundChannels;
  want.samples = 1024;  // about 21 ms a callback
  want.callback = &SdlFrontEnd::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts when the device wants another format or rate.
  audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (audioDevice_ == 0) {
    std::fprintf(stderr, "gp58: no sound device (%s); the music stays silent\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlFrontEnd::StartSound(std::shared_ptr<platform::MusicPlayer> player) {
  if (audioDevice_ == 0) return;
  SDL_LockAudioDevice(audioDevice_);
  player_ = std::move(player);
  SDL_UnlockAudioDevice(audioDevice_);
  SDL_PauseAudioDevice(audioDevice_, 0);
}

void SdlFrontEnd::AudioCallback(void* self, uint8_t* stream, int bytes) {
  SdlFrontEnd* frontEnd = static_cast<SdlFrontEnd*>(self);
  const size_t frames = static_cast<size_t>(bytes) / (sizeof(int16_t) * platform::kSoundChannels);
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  if (frontEnd->player_) {
    frontEnd->player_->Render(out, frames);
  } else {
    std::memset(stream, 0, static_cast<size_t>(bytes));
  }
}

SdlFrontEnd::~SdlFrontEnd() {
  if (audioDevice_ != 0) {
    // Closing waits for the device's thread: the player is not called after this.
    SDL_CloseAudioDevice(audioDevice_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlFrontEnd::Frame(platform::Machine& machine) { NextFrame(machine); }

// Waiting for input and waiting for the retrace cost the same here: a frame
// of sleep. The machine's mouse driver decides when a poll counts as idle.
void SdlFrontEnd::Idle(platform::Machine& machine) { NextFrame(machine); }

void SdlFrontEnd::NextFrame(platform::Machine& machine) {
  const bool changed = displayChanges_.Changed(machine);
  if (changed || mustRedraw_) Show(machine);
  if (changed) settleFrames_ = kSettleFrames;
  AnnounceSettledScreen(machine);
  FollowProgramPointer(machine);
  SleepUntilNextFrame();
  if (titleNoteFrames_ > 0 && --titleNoteFrames_ == 0) SDL_SetWindowTitle(window_, kWindowTitle);
  HandleEvents(machine);
}

void SdlFrontEnd::ShowTitleNote(const std::string& note) {
  SDL_SetWindowTitle(window_, (std::string(kWindowTitle) + " - " + note).c_str());
  titleNoteFrames_ = kTitleNoteFrames;
}

// F12: the emulated screen at its own size into the pictures folder.
void SdlFrontEnd::TakeScreenshot(const platform::Machine& machine) {
  const std::optional<std::filesystem::path> folder = platform::PicturesFolder(
      [](const char* name) -> const char* { return std::getenv(name); });
  std::string error = "HOME is not set";
  std::optional<std::filesystem::path> file;
  if (folder) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    file = platform::SaveScreenshot(machine, *folder, local, &error);
  }
  if (file) {
    ShowTitleNote("screenshot saved: " + file->string());
  } else {
    std::fprintf(stderr, "gp58: screenshot not saved: %s\n", error.c_str());
    ShowTitleNote("screenshot not saved: " + error);
  }
}

speech::ScreenWords SdlFrontEnd::Words(const platform::Machine& machine) const {
  return screenWords_ ? screenWords_(machine) : MachineScreenWords(machine);
}

// The machine's screen text: its sentence, its lines as the headless
// reader writes them beside a snapshot (decoration rows blank), and the
// article page's text.
speech::ScreenWords MachineScreenWords(const platform::Machine& machine) {
  const platform::ScreenText text = platform::MakeScreenText(machine);
  speech::ScreenWords words;
  words.sentence = text.sentence;
  words.pageText = text.pageText;
  const std::string lines = platform::ScreenTextLines(text);
  for (size_t start = 0; start < lines.size();) {
    const size_t end = lines.find('\n', start);
    if (end == std::string::npos) {
      words.lines.push_back(lines.substr(start));
      break;
    }
    words.lines.push_back(lines.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Speech-dispatcher takes the sentence only when it is new to the narrator;
// while speech is off nothing is worked out at all.
void SdlFrontEnd::AnnounceSettledScreen(const platform::Machine& machine) {
  if (settleFrames_ == 0 || --settleFrames_ > 0) return;
  if (narrator_ && narrator_->on()) narrator_->ScreenChanged(Words(machine).sentence);
}

// Ctrl+C: the screen's text, one line per text row, as a terminal copies.
void SdlFrontEnd::CopyScreenText(const platform::Machine& machine) {
  const speech::ScreenWords words = Words(machine);
  std::string text;
  size_t lines = 0;
  for (const std::string& line : words.lines) {
    text += line;
    text += '\n';
    if (line.find_first_not_of(' ') != std::string::npos) ++lines;
  }
  if (lines == 0) {
    // The clipboard keeps what it had rather than a page of blanks.
    ShowTitleNote("no text on this screen to copy");
    return;
  }
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    std::fprintf(stderr, "gp58: the screen's text was not copied: %s\n", SDL_GetError());
    ShowTitleNote(std::string("text not copied: ") + SDL_GetError());
    return;
  }
  ShowTitleNote("the screen's text copied (" + std::to_string(lines) + (lines == 1 ? " line)" : " lines)"));
}

// F2 turns the announcements on and off, F3 reads the page, F4 stops.
void SdlFrontEnd::SpeechKey(SDL_Keycode key, const platform::Machine& machine) {
  if (!narrator_) return;
  if (key == SDLK_F2) {
    const bool on = narrator_->Toggle(narrator_->on() ? std::string() : Words(machine).sentence);
    settleFrames_ = 0;
    ShowTitleNote(on ? "speech on" : "speech off");
  } else if (key == SDLK_F3) {
    narrator_->ReadPage(Words(machine));
  } else if (key == SDLK_F4) {
    narrator_->Stop();
  }
  if (const std::optional<std::string> problem = narrator_->Problem()) ShowTitleNote(*problem);
}

void SdlFrontEnd::Show(const platform::Machine& machine) {
  mustRedraw_ = false;
  const platform::RgbImage image = platform::Present(machine);
  if (texture_ == nullptr || textureWidth_ != image.width || textureHeight_ != image.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, image.width,
                                 image.height);
    textureWidth_ = image.width;
    textureHeight_ = image.height;
  }
  if (texture_ == nullptr) return;
  SDL_UpdateTexture(texture_, nullptr, image.pixels.data(), image.width * 3);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // Every mode fills the 4:3 picture, as on a VGA monitor.
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void SdlFrontEnd::SleepUntilNextFrame() {
  const uint64_t now = SDL_GetPerformanceCounter();
  if (now + ticksPerFrame_ * kMaxFramesBehind < nextFrameTicks_ || now > nextFrameTicks_ + ticksPerFrame_ * kMaxFramesBehind) {
    nextFrameTicks_ = now;
  }
  if (nextFrameTicks_ > now) {
    const uint64_t ms = (nextFrameTicks_ - now) * 1000 / SDL_GetPerformanceFrequency();
    if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
  }
  nextFrameTicks_ += ticksPerFrame_;
}

// The program set the driver's position (or reset the driver): the host
// pointer goes there too, so the two stay together.
void SdlFrontEnd::FollowProgramPointer(const platform::Machine& machine) {
  const platform::MouseDriver& mouse = machine.state().mouse;
  if (mouse.programMoves == programMovesSeen_) return;
  programMovesSeen_ = mouse.programMoves;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MOUSE_FOCUS) == 0) return;
  int x = 0;
  int y = 0;
  SDL_RenderLogicalToWindow(renderer_, mouse.x / 2.0f, mouse.y / 2.0f, &x, &y);
  SDL_WarpMouseInWindow(window_, x, y);
  // The warp comes back as a motion event; it lands where the driver already is.
}

void SdlFrontEnd::HandleEvents(platform::Machine& machine) {
  SDL_Event event;
  bool quit = false;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          mustRedraw_ = true;
        }
        break;
      case SDL_MOUSEMOTION:
        machine.HostMouseMove(2 * event.motion.x, 2 * event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        machine.HostMouseMove(2 * event.button.x, 2 * event.button.y);
        uint16_t bit = 0;
        if (event.button.button == SDL_BUTTON_LEFT) bit = 1;
        if (event.button.button == SDL_BUTTON_RIGHT) bit = 2;
        if (bit == 0) break;
        hostButtons_ = event.type == SDL_MOUSEBUTTONDOWN ? (hostButtons_ | bit) : (hostButtons_ & ~bit);
        pendingButtons_.push_back(hostButtons_);
        break;
      }
      case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
          const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          mustRedraw_ = true;
          break;
        }
        if (key.sym == SDLK_F12) {
          if (event.key.repeat == 0) TakeScreenshot(machine);
          break;
        }
        if (CopyKey(key)) {
          if (event.key.repeat == 0) CopyScreenText(machine);
          break;
        }
        if (key.sym == SDLK_F2 || key.sym == SDLK_F3 || key.sym == SDLK_F4) {
          if (event.key.repeat == 0) SpeechKey(key.sym, machine);
          break;
        }
        const uint8_t ch = KeyCharacter(key);
        const uint8_t scan = ScanCode(key.scancode);
        if (ch != 0 || scan != 0) machine.PushKey(static_cast<uint16_t>(scan << 8 | ch));
        break;
      }
      default:
        break;
    }
  }
  if (!pendingButtons_.empty()) {
    machine.HostMouseButtons(pendingButtons_.front());
    pendingButtons_.pop_front();
  }
  if (platform::QuitSignalled()) quit = true;
  if (quit && !closing_) {
    // The program leaves through its shutdown, which still waits for frames
    // (the fade); those frames are shown, and no second quit is raised.
    closing_ = true;
    throw platform::QuitRequested{};
  }
}

}  // namespace gp58::sdl
