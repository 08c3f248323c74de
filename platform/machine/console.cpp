/*
 * Keeps the machine's text console as a row-major vector of cells, textColumns by textRows.
 * ConsolePut and ConsoleFill clamp the cursor before writing. PutGlyph writes a cell and advances
 * the cursor, wrapping through LineFeed, which scrolls at the bottom row. ConsoleReset resizes and
 * blanks the screen, and first ends a half-written line in the terminal mirror. ConsoleRowText and
 * ConsoleText read the cells back as UTF-8.
 */
#include "platform/machine/console.h"

#include <algorithm>
#include <cstdio>

#include "format/cp437.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine_state.h"

namespace gp58::platform {

namespace {

constexpr uint8_t kBlankAttribute = 0x07;
constexpr int kTabWidth = 8;

// Cells are row-major: with 80 columns, column 5 of row 2 is cell 165. The caller keeps both
// coordinates in range.
TextCell& Cell(Machine& m, int column, int row) {
  return m.text[static_cast<size_t>(row) * static_cast<size_t>(m.textColumns) + static_cast<size_t>(column)];
}

// Moves each row up by one and blanks the last row; text must hold at least one row.
void ScrollUp(Machine& m) {
  const size_t columns = static_cast<size_t>(m.textColumns);
  std::move(m.text.begin() + static_cast<std::ptrdiff_t>(columns), m.text.end(), m.text.begin());
  std::fill(m.text.end() - static_cast<std::ptrdiff_t>(columns), m.text.end(), TextCell{' ', kBlankAttribute});
}

void LineFeed(Machine& m) {
  // At the bottom row the screen scrolls instead of the cursor moving; the column is left as it
  // is.
  if (m.cursorRow + 1 >= m.textRows) {
    ScrollUp(m);
    m.cursorRow = m.textRows - 1;
  } else {
    ++m.cursorRow;
  }
}

// Keeps the cursor inside the console even if a caller moved it outside.
void ClampCursor(Machine& m) {
  m.cursorColumn = std::clamp(m.cursorColumn, 0, m.textColumns - 1);
  m.cursorRow = std::clamp(m.cursorRow, 0, m.textRows - 1);
}

void PutGlyph(Machine& m, uint8_t ch, std::optional<uint8_t> attribute) {
  TextCell& cell = Cell(m, m.cursorColumn, m.cursorRow);
  cell.ch = ch;
  if (attribute) cell.attribute = *attribute;
  // Writing column 79 of 80 sends the cursor to column 0 of the next row, scrolling if that was
  // the last row.
  if (++m.cursorColumn >= m.textColumns) {
    m.cursorColumn = 0;
    LineFeed(m);
  }
}

}  // namespace

void ConsoleReset(Machine& m, int columns, int rows) {
  // The cleared screen starts at its first row: the terminal mirroring DOS
  // output starts a line of its own too, so what comes next (a failure's
  // line after a progress text) does not run on from the line before.
  if (m.state().mirrorMidLine) {
    // The newline always goes to the log, but goes to stdout only when the console is mirrored.
    MachineAccess::TerminalLog(m) += '\n';
    if (m.config().mirrorConsole) {
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    m.state().mirrorMidLine = false;
  }
  m.textColumns = columns;
  m.textRows = rows;
  m.text.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), TextCell{' ', kBlankAttribute});
  m.cursorColumn = 0;
  m.cursorRow = 0;
}

void ConsolePut(Machine& m, uint8_t ch, std::optional<uint8_t> attribute) {
  ClampCursor(m);
  switch (ch) {
    case '\r':
      m.cursorColumn = 0;
      return;
    case '\n':
      LineFeed(m);
      return;
    case '\b':
      if (m.cursorColumn > 0) --m.cursorColumn;
      return;
    case 0x07:  // the bell moves nothing
      return;
    case '\t': {
      // The next multiple of 8 is capped at the width. From column 76 of 80, four blanks are
      // written and the wrap stops the loop at column 0 of the next row.
      const int stop = std::min((m.cursorColumn / kTabWidth + 1) * kTabWidth, m.textColumns);
      while (m.cursorColumn < stop) {
        const int row = m.cursorRow;
        PutGlyph(m, ' ', attribute);
        if (m.cursorRow != row) break;  // wrapped onto the next line
      }
      return;
    }
    default:
      PutGlyph(m, ch, attribute);
  }
}

void ConsoleFill(Machine& m, uint8_t ch, uint8_t attribute, uint16_t count) {
  ClampCursor(m);
  // The fill runs on past the row's end into the following rows and stops at the last cell.
  size_t at = static_cast<size_t>(m.cursorRow) * static_cast<size_t>(m.textColumns) + static_cast<size_t>(m.cursorColumn);
  for (uint16_t i = 0; i < count && at < m.text.size(); ++i, ++at) m.text[at] = TextCell{ch, attribute};
}

std::string ConsoleRowText(const Machine& m, int row) {
  if (row < 0 || row >= m.textRows) return {};
  std::string bytes;
  for (int column = 0; column < m.textColumns; ++column) {
    bytes.push_back(static_cast<char>(m.text[static_cast<size_t>(row) * static_cast<size_t>(m.textColumns) +
                                             static_cast<size_t>(column)].ch));
  }
  // On an all-blank row this gives npos, so the row becomes empty.
  const size_t end = bytes.find_last_not_of(' ');
  bytes.resize(end == std::string::npos ? 0 : end + 1);
  return Cp437ToUtf8(bytes, cp437::Controls::Glyphs);
}

std::string ConsoleText(const Machine& m) {
  std::string text;
  size_t keep = 0;
  for (int row = 0; row < m.textRows; ++row) {
    text += ConsoleRowText(m, row);
    text += '\n';
    // Records the length after each row that has text, so trailing blank rows are cut while blank
    // rows between text rows stay.
    if (text.size() > 1 && text[text.size() - 2] != '\n') keep = text.size();
  }
  text.resize(keep);
  return text;
}

}  // namespace gp58::platform
