/*
 * The main loop takes one event at a time and acts on it. Row events go to the clicked row's
 * action by its kind: article rows unpack into the article buffer and open the reader, picture
 * rows open the viewer, and file rows unpack to a DOS file named by the row's text. Codes 1 and 2
 * turn the contents page, 4 opens the music menu, 5 enters save mode and 6 ends the program. After
 * the reader or viewer has drawn, or a file row has reset the video, the display bank is marked
 * unknown.
 */
#include "shell/contents_loop.h"

#include <string>

#include "archive/archive.h"
#include "contents/contents.h"
#include "display/screen.h"
#include "format/dos_name.h"
#include "input/cursor.h"
#include "input/events.h"
#include "issue/issue_data.h"
#include "music/music_menu.h"
#include "platform/machine/mouse.h"
#include "platform/machine/screen_text.h"
#include "platform/machine/svga_kit.h"
#include "reader/article_reader.h"
#include "shell/lifecycle.h"
#include "shell/save_mode.h"
#include "viewer/picture_viewer.h"

namespace gp58::shell {

namespace {

constexpr int kLastPage = issue::kContentsPages - 1;
constexpr size_t kFileNameLength = format::kFileRowNameLength;

// The pointer position kept across a screen that resets the mouse driver.
struct RememberedPointer {
  // Captured when the object is constructed, before the screen that resets the mouse driver runs.
  uint16_t x = input::CursorX;
  uint16_t y = input::CursorY;
  // The driver's coordinates are twice the cursor's, so a cursor at (100, 50) goes back as (200,
  // 100).
  void PutBack() const { mouse::SetPosition(static_cast<uint16_t>(x * 2), static_cast<uint16_t>(y * 2)); }
};

void TurnTo(int page) {
  contents::ContentsPageIndex = static_cast<uint16_t>(page);
  contents::DrawContentsPage();
}

void PreviousPage() {
  if (contents::ContentsPageIndex == 0) return;
  // The second mouse button jumps to the first page and any other button steps back one; on page 0
  // nothing happens.
  TurnTo(input::LastButton == 2 ? 0 : contents::ContentsPageIndex - 1);
}

void NextPage() {
  if (contents::ContentsPageIndex >= kLastPage) return;
  // The second button jumps to the last page and any other button steps forward one; on the last
  // page nothing happens.
  TurnTo(input::LastButton == 2 ? kLastPage : contents::ContentsPageIndex + 1);
}

void UnpackFileRow(const issue::ContentsRow& row) {
  const std::string name = FileRowName(row.RowText.data());
  // An empty name means the row's text was rejected as a file name, so nothing is unpacked.
  if (name.empty()) return;
  const RememberedPointer pointer;
  archive::ExtractMemberToFile(row.MemberOffset, name.c_str());
  // The mode is set again, the mouse is reinitialised and the page is redrawn before the pointer
  // goes back to where it was.
  kit::SetVideoMode(2);
  input::InitMouse();
  contents::DrawContentsPage();
  pointer.PutBack();
  display::CurrentBank = display::UnknownBank;
}

void RowAction(int index) {
  const issue::ContentsRow& row = contents::RowOnPage(index);
  switch (row.RowKind) {
    case issue::kRowArticle:
      // Recorded before the article is unpacked and the reader runs.
      contents::SelectedRow = &row;
      archive::ExtractArticle(row.MemberOffset);
      display::CurrentBank = display::UnknownBank;
      reader::ReadArticle();
      display::CurrentBank = display::UnknownBank;
      break;
    case issue::kRowPicture: {
      const RememberedPointer pointer;
      viewer::ShowPicture(row.MemberOffset, screen_text::Kind::Picture, contents::RowLabel(row));
      pointer.PutBack();
      display::CurrentBank = display::UnknownBank;
      break;
    }
    case issue::kRowFile:
      UnpackFileRow(row);
      break;
    default:
      // Labels and unknown kinds do nothing.
      break;
  }
}

}  // namespace

std::string FileRowName(const uint8_t* rowText) {
  // Only the first kFileRowNameLength bytes of the row text are examined.
  const format::DosName checked =
      format::CheckFileRowName(format::FileRowNameField(std::span<const uint8_t>(rowText, kFileNameLength)));
  return checked.ok() ? checked.name : std::string();
}

void HandleContentsEvent(uint16_t eventCode) {
  if (input::IsRowEvent(eventCode)) {
    RowAction(input::RowIndexOf(eventCode));
    return;
  }
  switch (eventCode) {
    case 1:
      PreviousPage();
      break;
    case 2:
      NextPage();
      break;
    case 4:
      music::MusicMenu();
      contents::DrawContentsPage();
      break;
    case 5:
      // The fourth button. The mode leaves a contents page on the screen.
      SaveMode();
      break;
    case 6:
      Shutdown();
    default:
      // 3 and nothing do nothing.
      break;
  }
}

void ContentsLoop() {
  for (;;) HandleContentsEvent(input::WaitEvent());
}

}  // namespace gp58::shell
