// The one rule for plain DOS file names, and what it adds for file rows.
#include <gtest/gtest.h>

#include <string>

#include "format/dos_name.h"

namespace gp58 {
namespace {

using format::CheckDosName;
using format::CheckFileRowName;
using format::LongParts;

TEST(DosNameRule, GoodNamesComeBackAsDosKeepsThem) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"readme.txt", "README.TXT"},
      {"README.TXT  ", "README.TXT"},  // a row's padding
      {"A", "A"},
      {"name.", "NAME"},
      {"12345678.123", "12345678.123"},
      {"!#$%&'()", "!#$%&'()"},
      {"-@^_`{}~.X", "-@^_`{}~.X"},
      {"a b.c", "A B.C"},                   // a space inside is a character like any other
      {"\x82t\x82l.txt", "\x82T\x82L.TXT"},  // letters of the code page stay as they are
      {"\xFF", "\xFF"},
      {"COM10", "COM10"},  // not a device
      {"CONSOLE.TXT", "CONSOLE.TXT"},
      {"LPT0", "LPT0"},
  };
  for (const Case& c : cases) {
    const format::DosName checked = CheckDosName(c.in);
    EXPECT_TRUE(checked.ok()) << c.in << ": " << checked.problem;
    EXPECT_EQ(checked.name, c.out) << c.in;
  }
}

TEST(DosNameRule, EveryWayANameIsWrongIsRefusedWithItsReason) {
  struct Case {
    std::string in, reason;
  };
  const Case cases[] = {
      {"", "empty"},
      {"            ", "empty"},
      {".", "starts with a dot"},
      {"..", "starts with a dot"},
      {".HIDDEN", "starts with a dot"},
      {" A.TXT", "starts with a space"},
      {"A\x7F.TXT", "control byte 0x7F"},
      {"TAB\tX", "control byte 0x09"},
      {std::string("NUL\0X", 5), "control byte 0x00"},
      {"\x1B", "control byte 0x1B"},
      {"DIR/FILE", "path or drive ('/')"},
      {"DIR\\FILE", "path or drive ('\\')"},
      {"C:FILE", "path or drive (':')"},
      {"../UP.TXT", "starts with a dot"},
      {"A*.TXT", "character '*'"},
      {"WHAT?", "character '?'"},
      {"A|B", "character '|'"},
      {"A<B", "character '<'"},
      {"A>B", "character '>'"},
      {"\"Q\"", "character '\"'"},
      {"A+B", "character '+'"},
      {"A;B", "character ';'"},
      {"A=B", "character '='"},
      {"[X]", "character '['"},
      {"A,B", "character ','"},
      {"A..B", "more than one dot"},
      {"A.B.C", "more than one dot"},
      {"ABCDEFGHI", "longer than 8"},
      {"ABCDEFGHI.TXT", "longer than 8"},
      {"A.TEXT", "extension is longer than 3"},
      {"CON", "CON is a DOS device"},
      {"con.txt", "CON is a DOS device"},
      {"Nul", "NUL is a DOS device"},
      {"AUX.DAT", "AUX is a DOS device"},
      {"PRN", "PRN is a DOS device"},
      {"CLOCK$", "CLOCK$ is a DOS device"},
      {"COM1", "COM1 is a DOS device"},
      {"com9.x", "COM9 is a DOS device"},
      {"LPT1", "LPT1 is a DOS device"},
      {"lpt9.doc", "LPT9 is a DOS device"},
      {"CON .TXT", "CON is a DOS device"},
  };
  for (const Case& c : cases) {
    const format::DosName checked = CheckDosName(c.in);
    EXPECT_FALSE(checked.ok()) << c.in;
    EXPECT_TRUE(checked.name.empty()) << c.in;
    EXPECT_NE(checked.problem.find(c.reason), std::string::npos) << c.in << ": " << checked.problem;
  }
}

TEST(DosNameRule, LongPartsAreCutOnlyWhenAskedAndDevicesStayRefused) {
  EXPECT_EQ(CheckDosName("averylongname.text", LongParts::Cut).name, "AVERYLON.TEX");
  EXPECT_FALSE(CheckDosName("averylongname.text", LongParts::Refuse).ok());
  // Cutting cannot turn a refused name into a good one, nor hide a device.
  EXPECT_FALSE(CheckDosName("CON.TEXT", LongParts::Cut).ok());
  EXPECT_FALSE(CheckDosName("abcdefghi*.txt", LongParts::Cut).ok());
  EXPECT_FALSE(CheckDosName("a.b.c", LongParts::Cut).ok());
}

TEST(DosNameRule, FileRowsNeverNameTheFilesTheReaderRunsOn) {
  // Spelled out rather than taken from format/fixed_names.h: these are the
  // names on the magazine's disk, so the test also holds the names there to them.
  for (const char* name : {"GP#58.EXE", "gp#58.exe", "Gp#58.Cfg", "GP_58_1.S3M", "gp_58_2.s3m", "GP#58.EXE   "}) {
    EXPECT_TRUE(CheckDosName(name).ok()) << name;  // a good DOS name...
    const format::DosName row = CheckFileRowName(name);
    EXPECT_FALSE(row.ok()) << name;  // ...that a file row may not write
    EXPECT_NE(row.problem.find("one of the files the reader runs on"), std::string::npos) << row.problem;
  }
  EXPECT_EQ(CheckFileRowName("GP#58.TXT").name, "GP#58.TXT");
  EXPECT_EQ(CheckFileRowName("GP_58_3.S3M").name, "GP_58_3.S3M");
  // The rule for rows refuses what the general rule refuses, and long parts.
  EXPECT_FALSE(CheckFileRowName("CON").ok());
  EXPECT_FALSE(CheckFileRowName("ABCDEFGHIJKL").ok());
}

TEST(DosNameRule, ARowNamesItsFileWithItsFirstTwelveBytesUpToAZero) {
  const auto field = [](std::string text) {
    return std::string(format::FileRowNameField(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  };
  EXPECT_EQ(field("README.TXT  Read me first"), "README.TXT  ");
  EXPECT_EQ(field("ABCDEFGH.TXTX"), "ABCDEFGH.TXT");
  EXPECT_EQ(field(std::string("A.TXT\0junk   more", 17)), "A.TXT");
  EXPECT_EQ(field("SHORT"), "SHORT");
}

}  // namespace
}  // namespace gp58
