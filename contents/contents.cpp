/*
 * Draws the table-of-contents page and describes it for the screen-text layer. ContentsPageIndex
 * picks the slice of issue::ContentsTable that the rows come from. DrawContentsPage draws, in
 * order, the restored background, the title with fresh page digits, the rows and the buttons, then
 * loads the palette and lists what can be clicked.
 */
#include "contents/contents.h"

#include <cstring>
#include <span>
#include <utility>

#include "display/palette.h"
#include "format/dos_name.h"
#include "display/text.h"
#include "input/events.h"
#include "store/background_store.h"

namespace gp58::contents {

uint16_t ContentsPageIndex = 0;
const issue::ContentsRow* SelectedRow = nullptr;
// Only the two page digits at kTitleDigits change; the text before "page" doubles as the issue
// title.
uint8_t ContentsTitleText[38] = "GLIMMERPOST #58            page 01/08";

namespace {

constexpr int kTitleDigits = 32;
constexpr int kRowsPerColumn = 20;

// The press area of row `index` of the page: its text row, columns 1 to 39
// on the left, 40 to 78 on the right.
screen_text::Box RowBox(int index) {
  // Example: index 25 gives 25 % 20 = 5 and y = (6 + 5) * 16 = 176, so the box sits in the right
  // column at x 320.
  const int y = (kFirstRowRow + index % kRowsPerColumn) * 16;
  return index < kRowsPerColumn ? screen_text::Box{8, y, 312, 16} : screen_text::Box{320, y, 312, 16};
}

// Whether a click on the row does something: articles and pictures open (or
// are saved), file rows with a usable name are unpacked.
bool RowActs(const issue::ContentsRow& row, screen_text::Kind kind) {
  if (row.RowKind == issue::kRowArticle || row.RowKind == issue::kRowPicture) return true;
  // A file row never acts in save mode, and otherwise acts only when its name field passes
  // CheckFileRowName.
  if (row.RowKind != issue::kRowFile || kind == screen_text::Kind::Save) return false;
  const std::span<const uint8_t> name(row.RowText.data(), format::kFileRowNameLength);
  return format::CheckFileRowName(format::FileRowNameField(name)).ok();
}

}  // namespace

const issue::ContentsRow& RowOnPage(int index) {
  // Example: index 5 on page 1 is table row kRowsPerPage + 5.
  return issue::ContentsTable[ContentsPageIndex * issue::kRowsPerPage + index];
}

void DrawContentsRows() {
  for (int i = 0; i < issue::kRowsPerPage; ++i) {
    // Rows 0 to 19 fill the left column and rows 20 to 39 the right, each column starting at text
    // row kFirstRowRow.
    const int column = i < 20 ? kLeftRowColumn : kRightRowColumn;
    display::DrawString(RowOnPage(i).RowText.data(), column, kFirstRowRow + i % 20, kRowColour);
  }
}

void SetTitlePageDigits() {
  // The page is 1-based and split into tens and units, so index 7 writes "08".
  const int page = ContentsPageIndex + 1;
  ContentsTitleText[kTitleDigits] = static_cast<uint8_t>('0' + page / 10);
  ContentsTitleText[kTitleDigits + 1] = static_cast<uint8_t>('0' + page % 10);
}

void DrawContentsPage() {
  // The background goes first so that everything after it is drawn on top.
  store::RestoreBackground();
  SetTitlePageDigits();
  display::DrawString(ContentsTitleText, kContentsTitleColumn, kTitleBarRow, kTitleColour);
  DrawContentsRows();
  input::DrawButtonBar();
  // The palette is loaded only after drawing, so the finished page appears in its colours at once.
  display::CopyContentsPalette();
  display::LoadPalette();
  DescribeContentsPage(screen_text::Kind::Contents);
}

void DrawBackdrop() {
  store::RestoreBackground();
  input::DrawButtonBar();
}

std::string RowLabel(const issue::ContentsRow& row) {
  const auto* text = reinterpret_cast<const char*>(row.RowText.data());
  return std::string(text, strnlen(text, issue::kRowTextLength));
}

std::string IssueTitle() {
  const std::string bar(reinterpret_cast<const char*>(ContentsTitleText), kTitleDigits);
  // If "page" is missing, find returns npos and all 32 characters are kept.
  return bar.substr(0, bar.find("page"));
}

void DescribeContentsPage(screen_text::Kind kind) {
  screen_text::Screen screen;
  screen.kind = kind;
  screen.title = IssueTitle();
  screen.page = ContentsPageIndex + 1;
  screen.pages = issue::kContentsPages;
  for (int i = 0; i < issue::kRowsPerPage; ++i) {
    const issue::ContentsRow& row = RowOnPage(i);
    if (RowActs(row, kind)) screen.targets.push_back({screen_text::TargetKind::Row, RowLabel(row), RowBox(i)});
  }
  // "Previous" appears only after page 0 and "Next" only before the last page.
  if (ContentsPageIndex > 0) screen.targets.push_back(input::ButtonTarget(1, "Previous page"));
  if (ContentsPageIndex + 1 < issue::kContentsPages) screen.targets.push_back(input::ButtonTarget(2, "Next page"));
  if (kind == screen_text::Kind::Save) {
    screen.targets.push_back(input::ButtonTarget(4, "Leave save mode"));
  } else {
    screen.targets.push_back(input::ButtonTarget(4, "Save articles and pictures"));
    screen.targets.push_back(input::ButtonTarget(5, "Music menu"));
    screen.targets.push_back(input::ButtonTarget(6, "Quit"));
  }
  screen_text::Describe(std::move(screen));
}

void ResetContentsState() {
  ContentsPageIndex = 0;
  SelectedRow = nullptr;
  SetTitlePageDigits();
}

}  // namespace gp58::contents
