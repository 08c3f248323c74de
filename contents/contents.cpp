#include "contents/contents.h"

#include "display/palette.h"
#include "display/text.h"
#include "input/events.h"
#include "store/background_store.h"

namespace gp58::contents {

uint16_t ContentsPageIndex = 0;
const issue::ContentsRow* SelectedRow = nullptr;
uint8_t ContentsTitleText[38] = "GLIMMERPOST #58            page 01/08";

namespace {
constexpr int kTitleDigits = 32;
}

const issue::ContentsRow& RowOnPage(int index) {
  return issue::ContentsTable[ContentsPageIndex * issue::kRowsPerPage + index];
}

void DrawContentsRows() {
  for (int i = 0; i < issue::kRowsPerPage; ++i) {
    const int column = i < 20 ? kLeftRowColumn : kRightRowColumn;
    display::DrawString(RowOnPage(i).RowText.data(), column, kFirstRowRow + i % 20, kRowColour);
  }
}

void SetTitlePageDigits() {
  const int page = ContentsPageIndex + 1;
  ContentsTitleText[kTitleDigits] = static_cast<uint8_t>('0' + page / 10);
  ContentsTitleText[kTitleDigits + 1] = static_cast<uint8_t>('0' + page % 10);
}

void DrawContentsPage() {
  store::RestoreBackground();
  SetTitlePageDigits();
  display::DrawString(ContentsTitleText, kContentsTitleColumn, kTitleBarRow, kTitleColour);
  DrawContentsRows();
  input::DrawButtonBar();
  display::CopyContentsPalette();
  display::LoadPalette();
}

void DrawBackdrop() {
  store::RestoreBackground();
  input::DrawButtonBar();
}

void ResetContentsState() {
  ContentsPageIndex = 0;
  SelectedRow = nullptr;
  SetTitlePageDigits();
}

}  // namespace gp58::contents
