#pragma once
// Plain DOS file names in the current directory: the one rule the DOS layer,
// the reader's file rows and the issue packer share.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gp58::format {

// What a name check found: the name as DOS keeps it (ASCII letters in upper
// case, trailing spaces dropped) or, when the name is refused, why.
struct DosName {
  std::string name;     // the normalised name; empty when refused
  std::string problem;  // empty when the name is good

  bool ok() const { return problem.empty(); }
};

// How a base longer than 8 or an extension longer than 3 characters is taken:
// refused, or cut to length as DOS's create and open functions cut it.
enum class LongParts : uint8_t { Refuse, Cut };

// A name DOS would make in the current directory: not empty, no path
// separator or drive, no leading dot or space, no control byte or DEL, none of
// the characters "*+,/:;<=>?[\]| and the quote, at most one dot, a base of 1
// to 8 and an extension of 0 to 3 characters once trailing spaces are
// dropped, and not a device (CON, NUL, AUX, PRN, CLOCK$, COM1-9, LPT1-9, with
// or without an extension). Bytes 0x80 and up are letters of the code page.
DosName CheckDosName(std::string_view name, LongParts longParts = LongParts::Refuse);

// The bytes of a file row's text that name its file: the first 12, up to a
// 0 byte if there is one.
inline constexpr size_t kFileRowNameLength = 12;
std::string_view FileRowNameField(std::span<const uint8_t> rowText);

// The file a file row may write: a plain DOS name (long parts refused) that is
// none of the files the reader runs on (the program, its configuration and
// its two modules).
DosName CheckFileRowName(std::string_view name);

}  // namespace gp58::format
