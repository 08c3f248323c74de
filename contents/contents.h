#pragma once
// The table of contents as the user pages through it.
#include <cstdint>
#include <string>

#include "issue/issue_data.h"
#include "platform/machine/screen_text.h"

namespace gp58::contents {

// The contents page shown, 0 to 7.
extern uint16_t ContentsPageIndex;
// The row of the article being opened or shown; none before the first article.
extern const issue::ContentsRow* SelectedRow;

}  // namespace gp58::contents

namespace gp58::contents {

// "GLIMMERPOST #58            page 01/08": the page digits are characters 32
// and 33, written before every draw.
extern uint8_t ContentsTitleText[38];

// The TitleBar is text row 4; rows are drawn from text row 6, the left column
// from text column 4 and the right column from 44.
constexpr int kTitleBarRow = 4;
constexpr int kContentsTitleColumn = 32;
constexpr int kFirstRowRow = 6;
constexpr int kLeftRowColumn = 4;
constexpr int kRightRowColumn = 44;
constexpr uint8_t kTitleColour = 3;
constexpr uint8_t kRowColour = 4;

// The row of the table a contents-area event on the current page stands for.
const issue::ContentsRow& RowOnPage(int index);

// The 40 row texts of page ContentsPageIndex.
void DrawContentsRows();
// The whole page: background, title, rows, buttons, and the contents palette
// loaded at once.
void DrawContentsPage();
// The background and the buttons, with no text.
void DrawBackdrop();
// Writes the page number into ContentsTitleText.
void SetTitlePageDigits();

// A row's text as the contents page shows it (CP437, up to its terminating 0).
std::string RowLabel(const issue::ContentsRow& row);
// The issue's name as the title bar shows it ("GLIMMERPOST #58"), CP437.
std::string IssueTitle();
// Says what page ContentsPageIndex shows and what a click acts on there: as
// the contents (kind Contents) or in the save mode (kind Save).
void DescribeContentsPage(screen_text::Kind kind);

// The state a fresh program starts with (tests).
void ResetContentsState();

}  // namespace gp58::contents
