/*
 * Builds the music menu as eleven lines of CP437 box text and draws them over the contents
 * backdrop. It describes the three choices and the closing button to screen_text, then loops on
 * WaitEvent. A row event for a choice stops or switches the module through music_control. Event
 * code 4 leaves the menu. BuildMusicMenuText must run before DescribeMusicMenu, which cuts the
 * labels out of the built lines.
 */
#include "music/music_menu.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "contents/contents.h"
#include "display/text.h"
#include "format/fixed_names.h"
#include "input/events.h"
#include "issue/issue_data.h"
#include "music/music_control.h"
#include "platform/machine/screen_text.h"

namespace gp58::music {

std::array<MenuLine, kMenuLines> MusicMenuText{};

namespace {

// CP437 bytes of the box.
constexpr uint8_t kDoubleTopLeft = 0xC9, kDoubleTopRight = 0xBB, kDoubleBottomLeft = 0xC8,
                  kDoubleBottomRight = 0xBC, kDoubleHorizontal = 0xCD, kDoubleVertical = 0xBA;
constexpr uint8_t kSingleTopLeft = 0xDA, kSingleTopRight = 0xBF, kSingleBottomLeft = 0xC0,
                  kSingleBottomRight = 0xD9, kSingleHorizontal = 0xC4, kSingleVertical = 0xB3;
constexpr uint8_t kSquare = 0xFE;

// This is the event code of the fifth bar button, the one DescribeMusicMenu names as closing the
// menu.
constexpr uint16_t kCloseButton = 4;

// Writes line pieces one after the other.
class LineWriter {
 public:
  // The whole line is cleared first, so bytes after the last piece stay 0.
  explicit LineWriter(MenuLine& line) : line_(line) { line_.fill(0); }
  LineWriter& Byte(uint8_t b, int count = 1) {
    // Each piece goes at the next position; callers must keep the total within the line.
    for (int i = 0; i < count; ++i) line_[at_++] = b;
    return *this;
  }
  LineWriter& Text(std::string_view text) {
    for (char c : text) Byte(static_cast<uint8_t>(c));
    return *this;
  }
  template <size_t N>
  LineWriter& Bytes(const std::array<uint8_t, N>& bytes) {
    for (uint8_t b : bytes) Byte(b);
    return *this;
  }

 private:
  MenuLine& line_;
  size_t at_ = 0;
};

void DoubleFrameLine(MenuLine& line, uint8_t left, uint8_t fill, uint8_t right) {
  LineWriter(line).Byte(left).Byte(fill, kMenuLineLength - 2).Byte(right);
}

// "║", the text centred as the menu has it, "║".
void FramedText(MenuLine& line, int before, std::string_view text, int after) {
  LineWriter(line).Byte(kDoubleVertical).Byte(' ', before).Text(text).Byte(' ', after).Byte(kDoubleVertical);
}

void InnerFrameLine(MenuLine& line, uint8_t left, uint8_t right) {
  // The line is outer side, space, inner corner, kMenuLineLength - 6 single lines, inner corner,
  // space, outer side; the six framing bytes plus the fill make the full length.
  LineWriter(line)
      .Byte(kDoubleVertical)
      .Byte(' ')
      .Byte(left)
      .Byte(kSingleHorizontal, kMenuLineLength - 6)
      .Byte(right)
      .Byte(' ')
      .Byte(kDoubleVertical);
}

void ModuleLine(MenuLine& line, const issue::ModuleCredit& credit) {
  LineWriter(line)
      .Byte(kDoubleVertical)
      .Byte(' ')
      .Byte(kSingleVertical)
      .Byte(' ')
      .Byte(kSquare)
      .Byte(' ')
      .Bytes(credit.Title)
      .Text("from")
      .Byte(' ', 3)
      .Bytes(credit.Composer)
      .Byte(kSingleVertical)
      .Byte(' ')
      .Byte(kDoubleVertical);
}

void SwitchTo(const char* fileName) {
  // StartModule does nothing while a module plays, so the playing one is stopped first.
  if (MusicState.playing) StopModule();
  StartModule(fileName);
  MusicState.playing = true;
}

void MusicOff() {
  if (MusicState.playing) StopModule();
  MusicState.playing = false;
}

const char* const kModule1 = format::kModuleFile1;
const char* const kModule2 = format::kModuleFile2;

// The menu as the screen's description: its three choices (the text between
// the inner frame's sides, the square left out) and the button that closes it.
void DescribeMusicMenu() {
  constexpr int kLabelStart = 5;  // after "║ │ ■"
  constexpr int kLabelEnd = kMenuLineLength - 3;  // the inner frame's right side
  screen_text::Screen screen;
  screen.kind = screen_text::Kind::Music;
  for (const int choice : {kChoiceMusicOff, kChoiceModule1, kChoiceModule2}) {
    // Choices are rows of the left half of the contents area: columns 1 to 39.
    const int row = 6 + choice;
    // A choice's line index is its row minus kMenuFirstRow, so MusicMenuText must already be
    // built.
    const MenuLine& line = MusicMenuText[static_cast<size_t>(row - kMenuFirstRow)];
    // The rectangle covers columns 1 to 39 in pixels (x 8, width 39 * 8 = 312) and one 16-pixel
    // text row; a choice on row 8 lies at y = 128.
    screen.targets.push_back({screen_text::TargetKind::Row,
                              std::string(line.begin() + kLabelStart, line.begin() + kLabelEnd),
                              {8, row * 16, 312, 16}});
  }
  screen.targets.push_back(input::ButtonTarget(5, "Close the music menu"));
  screen_text::Describe(std::move(screen));
}

}  // namespace

void BuildMusicMenuText() {
  auto& t = MusicMenuText;
  DoubleFrameLine(t[0], kDoubleTopLeft, kDoubleHorizontal, kDoubleTopRight);
  // 1 + 18 + 21 + 19 + 1 = 60 bytes; the blank lines below are 1 + 58 + 1.
  FramedText(t[1], 18, "== GLIMMERPOST #58 ==", 19);
  FramedText(t[2], 58, "", 0);
  FramedText(t[3], 24, "ZENE-MEN\x9A", 25);
  FramedText(t[4], 58, "", 0);
  InnerFrameLine(t[5], kSingleTopLeft, kSingleTopRight);
  // The off choice has a fixed label and 33 spaces of padding where the module lines have a
  // credit.
  LineWriter(t[6])
      .Byte(kDoubleVertical)
      .Byte(' ')
      .Byte(kSingleVertical)
      .Byte(' ')
      .Byte(kSquare)
      .Text(" Zene KI-kapcsol\xA0sa")
      .Byte(' ', 33)
      .Byte(kSingleVertical)
      .Byte(' ')
      .Byte(kDoubleVertical);
  // Credits come from the installed issue, so LoadIssueData must have run before the menu opens.
  ModuleLine(t[7], issue::ModuleCredits[0]);
  ModuleLine(t[8], issue::ModuleCredits[1]);
  InnerFrameLine(t[9], kSingleBottomLeft, kSingleBottomRight);
  DoubleFrameLine(t[10], kDoubleBottomLeft, kDoubleHorizontal, kDoubleBottomRight);
}

void MusicMenu() {
  BuildMusicMenuText();
  contents::DrawBackdrop();
  for (int k = 0; k < kMenuLines; ++k) {
    display::DrawString(MusicMenuText[k].data(), kMenuColumn, kMenuFirstRow + k, kMenuColour);
  }
  DescribeMusicMenu();
  for (;;) {
    const uint16_t event = input::WaitEvent();
    if (event == kCloseButton) return;
    // Button events other than 4, and kEventNothing (low byte 0xFF), are ignored, and the menu
    // stays open.
    if (!input::IsRowEvent(event)) continue;
    switch (input::RowIndexOf(event)) {
      case kChoiceMusicOff:
        MusicOff();
        break;
      case kChoiceModule1:
        SwitchTo(kModule1);
        break;
      case kChoiceModule2:
        SwitchTo(kModule2);
        break;
      // Rows that are not one of the three choices do nothing.
      default:
        break;
    }
  }
}

}  // namespace gp58::music
