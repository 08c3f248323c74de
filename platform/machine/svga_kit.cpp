#include "platform/machine/svga_kit.h"

#include "platform/machine/bios.h"
#include "platform/machine/dos.h"
#include "platform/machine/screen_text.h"

namespace gp58::kit {

const std::array<AdapterEntry, kAdapterCount> AdapterTable = {{
    {'0', {"PARADISE P1024", "PARADISE VGA PRO", "PARADISE WD90C1x", "PARADISE WD90C3x"}, 0x005F, 0x005E, 0x005C},
    {'1', {"VESA STANDARD"}, 0x4F02, 0x4F02, 0x4F02},
    {'2', {"TRIDENT 8900"}, 0x005D, 0x005C, 0x005E},
    {'3', {"TSENG ET-4000", "DEFINICON", "ORCHID PRO DESIGNER II", "GENOA 7900"}, 0x002E, 0x002F, 0x0030},
    {'4', {"VIDEO 7"}, 0x0067, 0x0066, 0x0069},
    {'5', {"ATI VGA WONDER XL", "ATI VGA WONDER +", "ATI VGA ULTRA", "ATI GRAPHICS VANTAGE"}, 0x0062, 0x0061, 0x0063},
    {'6', {"AHEAD A"}, 0x0061, 0x0060, 0x0062},
    {'7', {"AHEAD B"}, 0x0061, 0x0060, 0x0062},
    {'8', {"DIAMOND SPEEDSTAR"}, 0x002E, 0x002F, 0x0030},
    {'9', {"STB"}, 0x002E, 0x002F, 0x0030},
    {'A', {"NCR"}, 0x005F, 0x005E, 0x005C},
    {'B', {"TSENG ET-3000", "GENOA 5x00"}, 0x002E, 0x002E, 0x0030},
    {'C', {"EVEREX"}, 0x0000, 0x0000, 0x0001},
    {'D', {"OAK"}, 0x0053, 0x0053, 0x0054},
    {'E', {"CHIPS & TECH"}, 0x0079, 0x0078, 0x007B},
    {'F', {"REALTEK"}, 0x0026, 0x0025, 0x0027},
    {'G', {"S3", "STEALTH VRAM"}, 0x0101, 0x0101, 0x0103},
    {'H', {"CIRRUS GD-54xx", "AVGA-2, AVGA-3"}, 0x005F, 0x005F, 0x005C},
    {'I', {"MX-68010"}, 0x0059, 0x0058, 0x005A},
    {'J', {"PRIMUS P-2000"}, 0x002D, 0x002D, 0x002B},
    {'K', {"AVANCE AL-2101"}, 0x002A, 0x0029, 0x002C},
    {'L', {"COMPAQ"}, 0x002E, 0x002E, 0x002F},
}};

Settings AdapterSettings;

namespace {

constexpr uint8_t kMenuColour = 7;     // the menu's default text colour
constexpr uint8_t kHeadingColour = 3;  // cyan
constexpr uint8_t kWarningColour = 4;  // red
constexpr int kLeftColumn = 19;
constexpr int kRightColumn = 52;

// Text goes out through the BIOS teletype, which in mode 12h draws in a colour.
void Print(std::string_view text, uint8_t colour) {
  for (char c : text) bios::Teletype(static_cast<uint8_t>(c), colour);
}

void PrintSpaces(int count) {
  for (int i = 0; i < count; ++i) bios::Teletype(' ', kMenuColour);
}

// The menu's 19 lines: each entry is its key, ". " and its label, the entries
// of one adapter on consecutive lines; the right column holds indexes 10 to 21.
struct MenuLine {
  std::string_view left;
  std::string_view right;
};
constexpr std::array<MenuLine, 19> kMenu = {{
    {"0. PARADISE P1024", "A. NCR"},
    {"0. PARADISE VGA PRO", "B. TSENG ET-3000"},
    {"0. PARADISE WD90C1x", "B. GENOA 5x00"},
    {"0. PARADISE WD90C3x", "C. EVEREX"},
    {"1. VESA STANDARD", "D. OAK"},
    {"2. TRIDENT 8900", "E. CHIPS & TECH"},
    {"3. TSENG ET-4000", "F. REALTEK"},
    {"3. DEFINICON", "G. S3"},
    {"3. ORCHID PRO DESIGNER II", "G. STEALTH VRAM"},
    {"3. GENOA 7900", "H. CIRRUS GD-54xx"},
    {"4. VIDEO 7", "H. AVGA-2, AVGA-3"},
    {"5. ATI VGA WONDER XL", "I. MX-68010"},
    {"5. ATI VGA WONDER +", "J. PRIMUS P-2000"},
    {"5. ATI VGA ULTRA", "K. AVANCE AL-2101"},
    {"5. ATI GRAPHICS VANTAGE", "L. COMPAQ"},
    {"6. AHEAD A", ""},
    {"7. AHEAD B", ""},
    {"8. DIAMOND SPEEDSTAR", ""},
    {"9. STB", "ESC. QUIT NOW"},
}};

constexpr uint8_t kEscape = 0x1B;

// The menu's question as the screen's description names it.
constexpr char kAdapterQuestion[] = "Choose a VGA card: 1 for VESA STANDARD, Esc to quit";

}  // namespace

int AdapterIndexForKey(uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'L') return 10 + (ch - 'A');
  if (ch >= 'a' && ch <= 'l') return 10 + (ch - 'a');
  return -1;
}

void DetectAdapter() {
  Print("\r\nDetected:          ", kHeadingColour);
  // The emulated adapter belongs to none of the chip families the kit probes
  // for, so only the VESA question decides what is printed.
  const vesa::Info vesaInfo = vesa::GetInfo();
  if (!vesaInfo.present) {
    Print("Unknown SVGA", kMenuColour);
    return;
  }
  Print("\r\n", kMenuColour);
  PrintSpaces(kLeftColumn);
  Print("VESA compatible SVGA\r\n", kMenuColour);
  if (!vesaInfo.windowAReadable || !vesaInfo.windowAWritable) {
    Print("\r\nDon't select VESA now, because unable to read from the WINDOW A.\r\n"
          "Please load a better VESA driver, if you wanna select VESA !",
          kWarningColour);
  }
}

void ChooseAdapter() {
  bios::SetVideoMode(bios::kPlanar640x480);
  DetectAdapter();
  Print("\r\n\r\nChoose a VGA card:", kHeadingColour);
  Print(" ", kMenuColour);
  bool firstLine = true;
  for (const MenuLine& line : kMenu) {
    if (!firstLine) PrintSpaces(kLeftColumn);
    firstLine = false;
    Print(line.left, kMenuColour);
    if (!line.right.empty()) {
      PrintSpaces(kRightColumn - kLeftColumn - static_cast<int>(line.left.size()));
      Print(line.right, kMenuColour);
    }
    Print("\r\n", kMenuColour);
  }

  screen_text::Describe({screen_text::Kind::Adapter, kAdapterQuestion, 0, 0, {}, {}});
  int index = -1;
  while (index < 0) {
    const uint8_t ch = static_cast<uint8_t>(bios::ReadKey() & 0xFF);
    if (ch == kEscape) {
      bios::SetVideoMode(bios::kText80x25);
      dos::Exit(0);
    }
    index = AdapterIndexForKey(ch);
  }
  const AdapterEntry& entry = AdapterTable[index];
  AdapterSettings = {static_cast<uint8_t>(index), entry.mode640x480, entry.mode640x400, entry.mode800x600};
}

void SetVideoMode(uint8_t resolution) {
  // The emulated adapter answers every adapter's mode numbers with the same
  // VESA modes, so whichever adapter was chosen the screen comes up right.
  uint16_t vesaMode = 0x101;
  if (resolution == 1) vesaMode = 0x100;
  if (resolution == 3) vesaMode = 0x103;
  vesa::SetMode(vesaMode);
}

void SwitchBank(uint16_t bank) { vesa::SetWindow(bank); }

}  // namespace gp58::kit
