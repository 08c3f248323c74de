#include "shell/save_mode.h"

#include "archive/archive.h"
#include "contents/contents.h"
#include "display/screen.h"
#include "input/cursor.h"
#include "input/events.h"
#include "issue/issue_data.h"
#include "platform/machine/mouse.h"
#include "platform/machine/screen_text.h"

namespace gp58::shell {

namespace {

constexpr std::array<char, 13> kArticleName = {'G', 'P', '5', '8', 'T', 'E', 'X', 'T', '.', '0', '0', '0', '\0'};
constexpr std::array<char, 13> kPictureName = {'G', 'P', '5', '8', 'G', '0', '0', '0', '.', 'P', 'C', 'X', '\0'};

}  // namespace

std::array<char, 13> ArticleSaveName = kArticleName;
std::array<char, 13> PictureSaveName = kPictureName;

namespace {

constexpr int kArticleDigits = 9;
constexpr int kPictureDigits = 5;
constexpr int kLastPage = issue::kContentsPages - 1;

// The fourth button's event code (the fourth and fifth buttons report 5 and 4).
constexpr uint16_t kSaveButton = 5;
constexpr uint16_t kPreviousButton = 1;
constexpr uint16_t kNextButton = 2;

void PutDigits(std::array<char, 13>& name, int at, int number) {
  name[at] = static_cast<char>('0' + number / 100);
  name[at + 1] = static_cast<char>('0' + number / 10 % 10);
  name[at + 2] = static_cast<char>('0' + number % 10);
}

// Moves the driver's pointer one screen pixel to the left (at x 0 the driver
// keeps it where it is), so that UpdateCursor puts back the old image and
// draws the current shape; then the short pause.
void RedrawPointerShape() {
  mouse::SetPosition(static_cast<uint16_t>(2 * input::CursorX - 1), static_cast<uint16_t>(2 * input::CursorY));
  input::UpdateCursor();
  display::RetraceDelay();
}

void SaveRow(int index) {
  const issue::ContentsRow& row = contents::RowOnPage(index);
  const int number = contents::ContentsPageIndex * issue::kRowsPerPage + index;
  switch (row.RowKind) {
    case issue::kRowArticle:
      PutDigits(ArticleSaveName, kArticleDigits, number);
      archive::ExtractMemberToFile(row.MemberOffset, ArticleSaveName.data());
      break;
    case issue::kRowPicture:
      PutDigits(PictureSaveName, kPictureDigits, number);
      archive::ExtractMemberToFile(row.MemberOffset, PictureSaveName.data());
      break;
    default:
      // Labels, file rows and unknown kinds save nothing.
      break;
  }
}

}  // namespace

void SaveMode() {
  input::CursorShape = input::CursorImage::Save;
  contents::DescribeContentsPage(screen_text::Kind::Save);
  RedrawPointerShape();
  for (;;) {
    const uint16_t event = input::WaitEvent();
    if (input::IsRowEvent(event)) {
      SaveRow(input::RowIndexOf(event));
    } else if (event == kSaveButton) {
      break;
    } else if (event == kPreviousButton && contents::ContentsPageIndex > 0) {
      // Whichever mouse button: one page at a time.
      --contents::ContentsPageIndex;
      contents::DrawContentsPage();
      contents::DescribeContentsPage(screen_text::Kind::Save);
    } else if (event == kNextButton && contents::ContentsPageIndex < kLastPage) {
      ++contents::ContentsPageIndex;
      contents::DrawContentsPage();
      contents::DescribeContentsPage(screen_text::Kind::Save);
    }
    // The music and quit buttons, the third button and clicks elsewhere do
    // nothing here.
  }
  input::CursorShape = input::CursorImage::Arrow;
  contents::DescribeContentsPage(screen_text::Kind::Contents);
  RedrawPointerShape();
}

void ResetSaveModeState() {
  ArticleSaveName = kArticleName;
  PictureSaveName = kPictureName;
}

}  // namespace gp58::shell
