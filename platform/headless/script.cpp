/*
 * Turns headless script text into faults and a list of commands. Parse splits the text into lines
 * and hands each one to Parser::Line. Line splits the line into words and skips blank and '#'
 * lines. Otherwise it records a fault, appends one or more commands, or returns a message, and the
 * first message stops the whole parse. Fault lines are taken only before the first other command,
 * because Parser remembers whether one has been seen. ApplyFaults later copies the collected
 * faults onto a machine configuration.
 */
#include "platform/headless/script.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "format/cp437.h"
#include "format/dos_memory.h"
#include "platform/machine/dos.h"

namespace gp58::headless {

namespace {

// Move coordinates are checked against this screen size, so x must be 0 to 639 and y 0 to 479.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// Each half of a click lasts this many frames: press, wait, release, wait.
constexpr uint32_t kClickFrames = 2;

// Words are split on runs of spaces and tabs only, so other whitespace stays inside a word. A
// blank line or one made only of spaces gives no words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    if (pos > start) words.push_back(line.substr(start, pos - start));
  }
  return words;
}

// Parses a decimal word, or a hexadecimal one after a 0x or 0X prefix that has at least one digit
// after it. The whole word must parse and lie within 0 to max. For example, "0x1F" gives 31, "-5"
// fails the value < T{} test, and "0x" alone is read as decimal and fails because characters are
// left over.
template <class T>
std::optional<T> Number(std::string_view word, T max) {
  T value{};
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (ec != std::errc{} || end != word.data() + word.size() || value < T{} || value > max) return std::nullopt;
  return value;
}

// The scan code of the key that types a character on a US keyboard (0 when
// no key of the main block types it).
uint8_t ScanCodeOf(uint8_t ch) {
  constexpr std::string_view kRows[] = {
      "\x1B" "1234567890-=\b\tqwertyuiop[]\r",  // scan codes 01h to 1Ch
      "asdfghjkl;'`",                           // 1Eh to 29h
      "\\zxcvbnm,./",                           // 2Bh to 35h
  };
  constexpr std::string_view kShiftedRows[] = {
      "\x1B" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r",
      "ASDFGHJKL:\"~",
      "|ZXCVBNM<>?",
  };
  constexpr uint8_t kFirstScan[] = {0x01, 0x1E, 0x2B};
  // Space lies outside the three rows, so it is handled here.
  if (ch == ' ') return 0x39;
  // The scan code is the row's first code plus the character's position in the row, and a shifted
  // character shares the position of its unshifted key. For example, 'q' sits at index 15 of the
  // first row, which gives 01h + 15 = 10h, and 'Q' found in the shifted row gives the same code.
  for (int row = 0; row < 3; ++row) {
    size_t at = kRows[row].find(static_cast<char>(ch));
    if (at == std::string_view::npos) at = kShiftedRows[row].find(static_cast<char>(ch));
    if (at != std::string_view::npos) return static_cast<uint8_t>(kFirstScan[row] + at);
  }
  return 0;
}

// Returns (scan << 8) | character. Names are tried first, then a raw 16-bit key written as 0x and
// four hex digits, then one character that converts to a single CP437 byte. For example, "q" gives
// 0x1071.
std::optional<uint16_t> KeyOf(std::string_view word) {
  struct Named {
    std::string_view name;
    uint16_t key;
  };
  constexpr Named kNamed[] = {
      {"esc", 0x011B}, {"enter", 0x1C0D}, {"space", 0x3920}, {"tab", 0x0F09}, {"backspace", 0x0E08},
  };
  for (const Named& named : kNamed) {
    if (word == named.name) return named.key;
  }
  // Only exactly four hex digits make a raw key. A shorter word such as "0x1" falls through and
  // fails as more than one character.
  if (word.size() == 6 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) return Number<uint16_t>(word, 0xFFFF);
  const Utf8ToCp437Result cp437 = Utf8ToCp437(word);
  if (!cp437.ok() || cp437.bytes.size() != 1) return std::nullopt;
  const uint8_t ch = static_cast<uint8_t>(cp437.bytes[0]);
  // A character that no main-block key types still gives a key, with scan code 0.
  return static_cast<uint16_t>((ScanCodeOf(ch) << 8) | ch);
}

// The values are the bits that Press and Release set and clear in the held-buttons mask.
std::optional<uint16_t> ButtonOf(std::string_view word) {
  if (word == "left") return 1;
  if (word == "right") return 2;
  return std::nullopt;
}

// Refuses an empty name and one that starts with '.', which covers "." and "..". Only the listed
// characters are allowed, so a name cannot hold a path separator.
bool ValidSnapshotName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A file name in a fault line, as the DOS services will see it.
std::optional<std::string> DosNameOf(std::string_view word) {
  const Utf8ToCp437Result cp437 = Utf8ToCp437(word);
  if (!cp437.ok()) return std::nullopt;
  return dos::NormaliseName(cp437.bytes);
}

// One flag lives across lines: whether any line other than a fault, blank or comment line has been
// seen.
class Parser {
 public:
  // Returns nothing when the line is good and a message when it is not. A good line may add to the
  // faults, push commands, or change nothing (a blank or comment line).
  std::optional<std::string> Line(std::string_view line, int number, Faults& faults, std::vector<Command>& commands) {
    const std::vector<std::string_view> w = Words(line);
    // A first word that starts with '#' makes the whole line a comment, even one such as "#note".
    if (w.empty() || w[0].front() == '#') return std::nullopt;
    const std::string_view verb = w[0];
    const size_t args = w.size() - 1;
    // Gives a message unless exactly n words follow the verb. For example, a bare "wait" gives
    // "wait takes 1 argument".
    const auto wantArgs = [&](size_t n) -> std::optional<std::string> {
      if (args == n) return std::nullopt;
      return std::string(verb) + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments");
    };
    Command command;
    command.line = number;

    if (verb == "fault") {
      if (sawCommand_) return std::string("fault lines must come before the first other command");
      if (args == 0) return std::string("fault needs a kind");
      const std::string_view kind = w[1];
      if (kind == "no-vga" || kind == "no-vesa" || kind == "no-mouse" || kind == "no-xms") {
        if (args != 1) return std::string("fault ") + std::string(kind) + " takes no arguments";
        if (kind == "no-vga") faults.noVga = true;
        if (kind == "no-vesa") faults.noVesa = true;
        if (kind == "no-mouse") faults.noMouse = true;
        if (kind == "no-xms") faults.noXms = true;
        return std::nullopt;
      }
      // "xms" takes exactly one size and "xms-blocks" takes one or more; both become a list of
      // block sizes. A later line of either kind replaces the list an earlier one set.
      if (kind == "xms" || kind == "xms-blocks") {
        if (kind == "xms" && args != 2) return std::string("fault xms takes the free memory in KB");
        if (kind == "xms-blocks" && args < 2) return std::string("fault xms-blocks takes one or more sizes in KB");
        std::vector<uint16_t> blocks;
        for (size_t i = 2; i < w.size(); ++i) {
          const std::optional<uint16_t> kb = Number<uint16_t>(w[i], 0xFFFF);
          if (!kb) return "not a size in KB (0 to 65535): " + std::string(w[i]);
          blocks.push_back(*kb);
        }
        faults.xmsFreeBlocksKb = blocks;
        return std::nullopt;
      }
      if (kind == "dos-memory") {
        if (args != 2) return std::string("fault dos-memory takes the program's memory in KB");
        // Sizes outside kSmallestProgramBlockKb to kLargestProgramBlockKb are refused with the
        // range in the message.
        const std::optional<uint32_t> kb = Number<uint32_t>(w[2], format::kLargestProgramBlockKb);
        if (!kb || *kb < format::kSmallestProgramBlockKb) {
          return "not a program memory size in KB (" + std::to_string(format::kSmallestProgramBlockKb) + " to " +
                 std::to_string(format::kLargestProgramBlockKb) + "): " + std::string(w[2]);
        }
        faults.dosMemoryKb = *kb;
        return std::nullopt;
      }
      if (kind == "create" || kind == "write") {
        if (args != 2) return "fault " + std::string(kind) + " takes one file name";
        const std::optional<std::string> name = DosNameOf(w[2]);
        if (!name) return "not a DOS file name: " + std::string(w[2]);
        (kind == "create" ? faults.failCreate : faults.failWrite).insert(*name);
        return std::nullopt;
      }
      return "unknown fault: " + std::string(kind);
    }

    // Set before the verb is checked, so any fault line after this one is refused.
    sawCommand_ = true;
    if (verb == "move") {
      if (auto e = wantArgs(2)) return e;
      // Coordinates are display pixels; the front end doubles them for the mouse driver.
      const std::optional<int> x = Number<int>(w[1], kScreenWidth - 1);
      const std::optional<int> y = Number<int>(w[2], kScreenHeight - 1);
      if (!x || !y) return std::string("move takes a screen pixel: x 0 to 639, y 0 to 479");
      command.kind = Command::Kind::Move;
      command.x = *x;
      command.y = *y;
      commands.push_back(command);
      return std::nullopt;
    }
    if (verb == "press" || verb == "release" || verb == "click") {
      if (auto e = wantArgs(1)) return e;
      const std::optional<uint16_t> button = ButtonOf(w[1]);
      if (!button) return "not a mouse button (left or right): " + std::string(w[1]);
      command.value = *button;
      // push reuses the same command, so every command a click adds carries its line number and
      // button.
      const auto push = [&](Command::Kind kind, uint32_t frames = 0) {
        command.kind = kind;
        command.frames = frames;
        commands.push_back(command);
      };
      if (verb == "press") {
        push(Command::Kind::Press);
      } else if (verb == "release") {
        push(Command::Kind::Release);
      } else {
        push(Command::Kind::Press);
        push(Command::Kind::Wait, kClickFrames);
        push(Command::Kind::Release);
        push(Command::Kind::Wait, kClickFrames);
      }
      return std::nullopt;
    }
    if (verb == "key") {
      if (auto e = wantArgs(1)) return e;
      const std::optional<uint16_t> key = KeyOf(w[1]);
      if (!key) return "not a key (one character, esc, enter, space, tab, backspace or 0xSSCC): " + std::string(w[1]);
      command.kind = Command::Kind::Key;
      command.value = *key;
      commands.push_back(command);
      return std::nullopt;
    }
    if (verb == "wait") {
      if (auto e = wantArgs(1)) return e;
      // Frame counts are capped at one billion.
      const std::optional<uint32_t> frames = Number<uint32_t>(w[1], 1'000'000'000);
      if (!frames) return "not a frame count: " + std::string(w[1]);
      command.kind = Command::Kind::Wait;
      command.frames = *frames;
      commands.push_back(command);
      return std::nullopt;
    }
    if (verb == "snapshot") {
      if (auto e = wantArgs(1)) return e;
      if (!ValidSnapshotName(w[1])) {
        return "a snapshot name is letters, digits, '-', '_' and '.', not starting with '.': " + std::string(w[1]);
      }
      command.kind = Command::Kind::Snapshot;
      // The name is copied because the words are views into the script text.
      command.name = std::string(w[1]);
      commands.push_back(command);
      return std::nullopt;
    }
    return "unknown command: " + std::string(verb);
  }

 private:
  bool sawCommand_ = false;
};

}  // namespace

std::optional<Script> Script::Parse(std::string_view text, std::string* error) {
  Script script;
  Parser parser;
  int number = 0;
  // A byte-order mark is how some editors begin a UTF-8 file.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number;
    // The parser writes straight into the script's members; on a mistake the partly filled script
    // is thrown away.
    if (std::optional<std::string> mistake = parser.Line(line, number, script.faults_, script.commands_)) {
      if (error != nullptr) *error = "line " + std::to_string(number) + ": " + *mistake;
      return std::nullopt;
    }
    pos = end + 1;
  }
  return script;
}

std::optional<Script> Script::Load(const std::filesystem::path& file, std::string* error) {
  const auto unreadable = [error] {
    if (error != nullptr) *error = "cannot be read";
    return std::nullopt;
  };
  // A folder opens as a stream on some systems and reads as nothing.
  std::error_code ignored;
  if (std::filesystem::is_directory(file, ignored)) return unreadable();
  std::ifstream in(file, std::ios::binary);
  if (!in) return unreadable();
  std::ostringstream text;
  text << in.rdbuf();
  // Only bad() is checked here, which reports a failed read from the file.
  if (in.bad()) return unreadable();
  return Parse(text.str(), error);
}

// Only the faults the script set change the configuration. The create and write failure names are
// added to the configuration's sets, not put in place of them.
void Script::ApplyFaults(platform::MachineConfig& config) const {
  if (faults_.noVga) config.vgaBios = false;
  if (faults_.noVesa) config.vesaBios = false;
  if (faults_.noMouse) config.mouse = false;
  if (faults_.noXms) config.xmsDriver = false;
  if (faults_.xmsFreeBlocksKb) config.xmsFreeBlocksKb = *faults_.xmsFreeBlocksKb;
  if (faults_.dosMemoryKb) config.dosProgramBlockKb = *faults_.dosMemoryKb;
  config.failCreate.insert(faults_.failCreate.begin(), faults_.failCreate.end());
  config.failWrite.insert(faults_.failWrite.begin(), faults_.failWrite.end());
}

}  // namespace gp58::headless
