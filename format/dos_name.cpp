/*
 * Checks a name against DOS's rules and turns it into the form DOS stores. Trailing spaces are
 * dropped, the name is split at its one dot, long parts are cut or refused, and ASCII letters are
 * upper-cased before the device list is searched. Every failure returns a DosName with an empty
 * name and a reason. CheckFileRowName runs the same check with long parts refused, then turns away
 * the reader's own files; it compares the normalised name, so case makes no difference.
 */
#include "format/dos_name.h"

#include <algorithm>
#include <array>

#include "format/fixed_names.h"

namespace gp58::format {

namespace {

constexpr std::string_view kPathCharacters = "/\\:";
constexpr std::string_view kRefusedCharacters = "\"*+,;<=>?[]|";
constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;

// The names DOS gives its character devices; a file of one of these names,
// with any extension, cannot be made: the device is opened instead.
constexpr std::array<std::string_view, 23> kDeviceNames = {
    "CON",  "NUL",  "AUX",  "PRN",  "CLOCK$", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3",   "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
};

constexpr std::array<std::string_view, 4> kFilesTheReaderRunsOn = {kProgramFile, kConfigFile, kModuleFile1,
                                                                    kModuleFile2};

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view TrimTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A character as a message shows it: printable ASCII as itself, anything else
// as a hex byte.
std::string Shown(char c) {
  const uint8_t byte = static_cast<uint8_t>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

DosName Refused(std::string problem) { return DosName{{}, std::move(problem)}; }

}  // namespace

DosName CheckDosName(std::string_view name, LongParts longParts) {
  // Trimming comes first, so "A.TXT  " is accepted, while a leading space is refused below.
  name = TrimTrailingSpaces(name);
  if (name.empty()) return Refused("the name is empty");
  if (name.front() == '.') return Refused("the name starts with a dot");
  if (name.front() == ' ') return Refused("the name starts with a space");
  for (char c : name) {
    const uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) return Refused("the name holds the control " + Shown(c));
    if (kPathCharacters.find(c) != std::string_view::npos) {
      return Refused("the name holds a path or drive (" + Shown(c) + ")");
    }
    if (kRefusedCharacters.find(c) != std::string_view::npos) {
      return Refused("DOS refuses the character " + Shown(c) + " in file names");
    }
  }
  const size_t dot = name.find('.');
  // With no dot, substr(0, npos) takes the whole name and the extension is empty; "A." gives the
  // base A and an empty extension too.
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  // find stopped at the first dot, so any further dot lies in the extension: "A.B.C" has the
  // extension "B.C".
  if (extension.find('.') != std::string_view::npos) return Refused("the name has more than one dot");
  if (longParts == LongParts::Cut) {
    // Cutting comes before trimming, so LONGFILENAME.TEXT becomes LONGFILE.TEX.
    base = base.substr(0, kBaseLength);
    extension = extension.substr(0, kExtensionLength);
  }
  base = TrimTrailingSpaces(base);
  extension = TrimTrailingSpaces(extension);
  // These checks can fail only with Refuse, since Cut has already shortened both parts.
  if (base.size() > kBaseLength) return Refused("the name before the dot is longer than 8 characters");
  if (extension.size() > kExtensionLength) return Refused("the extension is longer than 3 characters");
  const std::string upperBase = UpperAscii(base);
  // The device check is made on the upper-cased base alone, so con, Con.txt and CON.DAT are all
  // refused.
  if (std::find(kDeviceNames.begin(), kDeviceNames.end(), upperBase) != kDeviceNames.end()) {
    return Refused(upperBase + " is a DOS device, not a file");
  }
  std::string result = upperBase;
  // Appended piece by piece: GCC 12 at -O3 warns (wrongly) about an overlap in
  // "." + string.
  if (!extension.empty()) {
    result += '.';
    result += UpperAscii(extension);
  }
  return DosName{std::move(result), {}};
}

std::string_view FileRowNameField(std::span<const uint8_t> rowText) {
  // The field is a view into rowText, so it lives only as long as the row's bytes do; a row
  // shorter than 12 bytes gives a shorter field.
  std::string_view field(reinterpret_cast<const char*>(rowText.data()), std::min(rowText.size(), kFileRowNameLength));
  if (const size_t end = field.find('\0'); end != std::string_view::npos) field = field.substr(0, end);
  return field;
}

DosName CheckFileRowName(std::string_view name) {
  DosName checked = CheckDosName(name, LongParts::Refuse);
  if (!checked.ok()) return checked;
  if (std::find(kFilesTheReaderRunsOn.begin(), kFilesTheReaderRunsOn.end(), checked.name) !=
      kFilesTheReaderRunsOn.end()) {
    // Because the normalised name is compared, gp#58.cfg is refused as well.
    return Refused(checked.name + " is one of the files the reader runs on");
  }
  return checked;
}

}  // namespace gp58::format
