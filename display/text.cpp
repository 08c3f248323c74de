#include "display/text.h"

#include "archive/archive.h"
#include "contents/contents.h"
#include "display/illustration.h"
#include "display/screen.h"
#include "issue/issue_data.h"
#include "platform/machine/screen_text.h"
#include "reader/article_reader.h"

namespace gp58::display {

uint8_t SavedColour = 0;

namespace {

// Unpacks and draws the article's illustration named by `letter`, at the
// place the reader's line counters give. A marker that names no entry of the
// illustration table (an article without illustrations, a letter before 'A'
// or past the table) is skipped.
void DrawMarkedIllustration(uint8_t letter) {
  const issue::ContentsRow* row = contents::SelectedRow;
  if (row == nullptr || row->IllustrationIndex == 0) return;
  const long entry = static_cast<long>(row->IllustrationIndex) - 1 + (static_cast<long>(letter) - 'A');
  if (entry < 0 || entry >= static_cast<long>(issue::IllustrationTable.size())) return;
  archive::ExtractIllustration(issue::IllustrationTable[entry].Offset);
  DrawIllustration(static_cast<uint16_t>(kCellWidth * (reader::LineByteCount + 2)),
                   static_cast<uint16_t>(kCellHeight * (reader::ReaderRow - 1)));
}

}  // namespace

void DrawGlyph(uint8_t ch, uint8_t colour, uint16_t x, uint16_t y) {
  const uint8_t* glyph = &issue::Font8x16[ch * kCellHeight];
  screen_text::Glyph(ch, colour, x, y, glyph);
  BankedPosition at(static_cast<uint32_t>(kScreenWidth) * y + x);
  for (int row = 0; row < kCellHeight; ++row) {
    const uint8_t bits = glyph[row];
    if (bits != 0 && at.RoomInBank() >= kCellWidth) {
      // The whole glyph row lies in one bank: select it once.
      at.Select();
      uint8_t* pixel = &at.Byte();
      for (int bit = 0; bit < kCellWidth; ++bit) {
        if (bits & (0x80 >> bit)) pixel[bit] = colour;
      }
      at.Skip(kCellWidth);
    } else {
      for (int bit = 0; bit < kCellWidth; ++bit) {
        if (bits & (0x80 >> bit)) {
          at.Select();
          at.Byte() = colour;
        }
        at.Step();
      }
    }
    at.Skip(kScreenWidth - kCellWidth);
  }
}

void DrawString(const uint8_t* text, int column, int row, uint8_t colour) {
  for (const uint8_t* p = text;; ++p) {
    const uint8_t b = *p;
    if (b == 0x00) return;
    if (b == kIllustrationMarker) {
      const uint8_t letter = p[1];
      // A marker at the very end of the string has no letter to skip.
      if (letter == 0x00) return;
      DrawMarkedIllustration(letter);
      ++p;
      continue;
    }
    if (b == kHighlightOn) {
      SavedColour = colour;
      colour = kHighlightColour;
      continue;
    }
    if (b == kHighlightOff) {
      colour = SavedColour;
      continue;
    }
    DrawGlyph(b, colour, static_cast<uint16_t>(column * kCellWidth), static_cast<uint16_t>(row * kCellHeight));
    if (++column == kTextColumns) {
      column = 0;
      ++row;
    }
  }
}

}  // namespace gp58::display
