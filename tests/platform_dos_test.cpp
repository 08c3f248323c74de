// DOS files in the machine's folder: names, handles, reads, seeks, and
// created files that appear whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "format/fixed_names.h"
#include "platform/machine/dos.h"
#include "platform/machine/exit.h"
#include "platform/machine/machine.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using platform::Machine;
using platform::MachineConfig;

// Each Folder is a new directory under the system's temporary directory; mkdtemp fills in the
// XXXXXX in place, which is why it gets the writable buffer of a local string. The destructor
// removes the directory with everything left in it.
class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "gp58-dos-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  // The temporary stream writes the bytes unchanged, replacing any file of that name, and is
  // closed at the end of the statement, so the file is complete before the next line runs.
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  // A missing file reads as an empty string.
  std::string Get(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Sorted so tests can compare against a fixed list whatever order the directory gives; dot files
  // are listed too, which is how the tests see staged writes.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

class DosFileTest : public ::testing::Test {
 protected:
  // Points the machine's DOS folder at this test's own directory.
  MachineConfig Config() const {
    MachineConfig config;
    config.directory = folder_.path();
    return config;
  }
  // The 7-byte buffer makes most reads stop in the middle of the file, so the handle's position
  // must carry across calls; a read of 0 bytes is the end of the file, and a failed read is
  // recorded and ends the loop.
  std::string ReadAll(dos::Handle handle) {
    std::string content;
    char buffer[7];
    for (;;) {
      const dos::Result read = dos::Read(handle, buffer, sizeof buffer);
      EXPECT_TRUE(read.ok);
      if (!read.ok || read.value == 0) return content;
      content.append(buffer, read.value);
    }
  }

  Folder folder_;
};

TEST(DosNames, NormalisedAsDosKeepsThem) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Names are upper-cased with trailing blanks dropped; a long name is cut to 8 characters and its
  // extension to 3; a dot with nothing after it goes; bytes above 0x7F are not upper-cased; a
  // space inside a name is allowed.
  const Case cases[] = {
      {"gp#58.cfg", "GP#58.CFG"},
      {"README.TXT  ", "README.TXT"},
      {"GP58TEXT.001", "GP58TEXT.001"},
      {"averylongname.text", "AVERYLON.TEX"},
      {"name.", "NAME"},
      {"$$$.tmp", "$$$.TMP"},
      {"\x82t\x82l.txt", "\x82T\x82L.TXT"},  // accented letters stay as they are
      {"a b.c", "A B.C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::NormaliseName(c.in), std::optional<std::string>(c.out)) << c.in;
  }
}

TEST(DosNames, RefusedNames) {
  // Refused: empty or blank names, dot names and a leading dot, path separators and a drive,
  // wildcards and reserved punctuation, control characters, a second dot, and an embedded NUL,
  // which the length-5 constructor keeps along with the 'x' after it.
  const std::string refused[] = {
      "",        "   ",      ".",        "..",      ".hidden", "dir/file", "dir\\file", "c:file",
      "a*.txt",  "what?",    "a+b",      "a,b",     "a;b",     "a<b",      "a>b",       "a=b",
      "[x]",     "a|b",      "\"q\"",    "tab\there", "nl\n",  "a.b.c",    std::string("nul\0x", 5),
  };
  for (const std::string& name : refused) EXPECT_FALSE(dos::NormaliseName(name)) << name;
}

TEST(DosNames, DevicesLeadingSpacesAndDelAreNoFileNames) {
  // Device names are refused with an extension and in any case, as are a leading space and DEL.
  const std::string refused[] = {
      " A.TXT", "A\x7F.TXT", "CON", "con.txt", "NUL", "AUX.DAT", "PRN", "COM1", "com9.x", "LPT1", "LPT9.DOC",
  };
  for (const std::string& name : refused) EXPECT_FALSE(dos::NormaliseName(name)) << name;
  MachineConfig config;
  config.trace = true;
  Machine machine(config);
  platform::ActiveMachine active(machine);
  // Create answers each of these names with path not found instead of making a file.
  for (const std::string& name : refused) EXPECT_EQ(dos::Create(name, 0x20).value, dos::kPathNotFound) << name;
}

TEST_F(DosFileTest, OpenFindsAFileWhateverTheCaseOfItsHostName) {
  folder_.Put("ReadMe.txt", "hello");
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  // Each spelling normalises to README.TXT, which matches the host name ReadMe.txt compared
  // without regard to case.
  for (const char* name : {"README.TXT", "readme.txt", "ReadMe.Txt  "}) {
    const dos::Result opened = dos::Open(name);
    ASSERT_TRUE(opened.ok) << name;
    EXPECT_EQ(ReadAll(opened.value), "hello");
    EXPECT_TRUE(dos::Close(opened.value));
  }
}

TEST_F(DosFileTest, OpenErrors) {
  fs::create_directory(folder_.path() / "SUBDIR");
  // The file "outside" exists in the folder, so the refusals of "../outside" and "C:OUTSIDE" below
  // cannot come from a file being absent.
  folder_.Put("outside", "x");
  // Not regular files: refused without waiting for a writer or reading on.
  ASSERT_EQ(::mkfifo((folder_.path() / "FIFO").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder_.path() / "ZERO");
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  struct Case {
    const char* name;
    uint16_t error;
  };
  const Case cases[] = {
      {"MISSING.TXT", dos::kFileNotFound},
      {"SUBDIR", dos::kAccessDenied},
      {"FIFO", dos::kAccessDenied},
      {"ZERO", dos::kAccessDenied},
      {"../outside", dos::kPathNotFound},
      {"C:OUTSIDE", dos::kPathNotFound},
      {"", dos::kPathNotFound},
  };
  // Directories, FIFOs and links to devices give access denied; names that leave the folder, carry
  // a drive or are empty give path not found.
  for (const Case& c : cases) {
    const dos::Result opened = dos::Open(c.name);
    EXPECT_FALSE(opened.ok) << c.name;
    EXPECT_EQ(opened.value, c.error) << c.name;
  }
}

TEST_F(DosFileTest, HandlesStartAtFiveReuseTheLowestAndRunOut) {
  folder_.Put("A.TXT", "a");
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  std::vector<dos::Handle> handles;
  // Opens the same file until the handle table is full; the ASSERT_LT stops the loop if no limit
  // is ever reported.
  for (;;) {
    const dos::Result opened = dos::Open("A.TXT");
    if (!opened.ok) {
      EXPECT_EQ(opened.value, dos::kTooManyOpenFiles);
      break;
    }
    handles.push_back(opened.value);
    ASSERT_LT(handles.size(), 100u);
  }
  // Handles 5 to 19 make 15, the numbers below 5 being those DOS keeps for its standard devices;
  // closing 7 and opening again gives 7, the lowest free number.
  ASSERT_EQ(handles.size(), 15u);
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  EXPECT_TRUE(dos::Close(7));
  EXPECT_EQ(dos::Open("A.TXT").value, 7);
  // Handles that are not open are refused everywhere.
  for (dos::Handle bad : {dos::Handle{0}, dos::Handle{4}, dos::Handle{20}, dos::Handle{0xFFFF}}) {
    char byte;
    EXPECT_FALSE(dos::Close(bad));
    EXPECT_EQ(dos::Read(bad, &byte, 1).value, dos::kInvalidHandle);
    EXPECT_EQ(dos::Write(bad, &byte, 1).value, dos::kInvalidHandle);
    EXPECT_EQ(dos::Seek(bad, dos::SeekOrigin::Start, 0).error, dos::kInvalidHandle);
  }
  // handles still holds the reopened 7, so this closes every handle and 5 is then no longer open.
  for (dos::Handle h : handles) dos::Close(h);
  EXPECT_FALSE(dos::Close(5));  // already closed
}

TEST_F(DosFileTest, ReadOnlyFilesRefuseWrites) {
  folder_.Put("A.TXT", "abc");
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  // Open gives a handle for reading only: the write is refused and the host file keeps its bytes.
  const dos::Handle h = dos::Open("A.TXT").value;
  const dos::Result written = dos::Write(h, "zz", 2);
  EXPECT_FALSE(written.ok);
  EXPECT_EQ(written.value, dos::kAccessDenied);
  dos::Close(h);
  EXPECT_EQ(folder_.Get("A.TXT"), "abc");
}

TEST_F(DosFileTest, SeekFromEachOriginAndRefusePositionsBeforeTheStart) {
  folder_.Put("DATA.BIN", "0123456789");
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  const dos::Handle h = dos::Open("DATA.BIN").value;
  struct Case {
    dos::SeekOrigin origin;
    int32_t distance;
    bool ok;
    uint32_t position;  // where the file stands afterwards
    char next;          // the byte read there (0: end of file)
  };
  // Each case starts where the previous one left off (after its read).
  const Case cases[] = {
      {dos::SeekOrigin::Start, 3, true, 3, '3'},    {dos::SeekOrigin::Current, 2, true, 6, '6'},
      {dos::SeekOrigin::Current, -7, true, 0, '0'}, {dos::SeekOrigin::End, -1, true, 9, '9'},
      {dos::SeekOrigin::End, 5, true, 15, 0},       {dos::SeekOrigin::Current, -17, false, 0, 0},
      {dos::SeekOrigin::Start, -1, false, 0, 0},    {dos::SeekOrigin::End, -11, false, 0, 0},
      {dos::SeekOrigin::End, -10, true, 0, '0'},
  };
  // Traced: start 3 reads '3' and leaves 4; +2 gives 6, leaving 7; -7 gives 0; end -1 gives 9,
  // leaving 10; end +5 gives 15, past the end, where a read returns nothing; -17 from 15, start -1
  // and end -11 all fall below 0 and fail; end -10 comes back to 0.
  for (const Case& c : cases) {
    const dos::SeekResult seek = dos::Seek(h, c.origin, c.distance);
    EXPECT_EQ(seek.ok, c.ok) << int(c.origin) << " " << c.distance;
    if (!c.ok) {
      // A seek to before the start is refused with invalid function.
      EXPECT_EQ(seek.error, dos::kInvalidFunction);
      continue;
    }
    EXPECT_EQ(seek.position, c.position);
    char byte = 0;
    const dos::Result read = dos::Read(h, &byte, 1);
    EXPECT_EQ(read.value, c.next ? 1 : 0);
    if (c.next) {
      EXPECT_EQ(byte, c.next);
    }
  }
  dos::Close(h);
}

TEST_F(DosFileTest, ReadsUpTo65535BytesAtOnce) {
  // 70000 bytes is more than one read can take: 65535 is the largest 16-bit count, so the second
  // read returns the remaining 4465 and the third returns 0. i * 7 makes neighbouring bytes
  // differ, so a shifted read would not match.
  std::string big(70000, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  folder_.Put("BIG.BIN", big);
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  const dos::Handle h = dos::Open("BIG.BIN").value;
  std::vector<char> buffer(65535);
  EXPECT_EQ(dos::Read(h, buffer.data(), 65535).value, 65535);
  EXPECT_EQ(std::string(buffer.data(), 65535), big.substr(0, 65535));
  EXPECT_EQ(dos::Read(h, buffer.data(), 65535).value, 70000 - 65535);
  EXPECT_EQ(dos::Read(h, buffer.data(), 65535).value, 0);
  dos::Close(h);
}

TEST_F(DosFileTest, CreateAppearsOnlyAtCloseAndReplacesTheFileWhateverItsCase) {
  folder_.Put("gp#58.cfg", "old content");
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  // Create stages the bytes in a hidden file; the old file is only replaced at the close.
  const dos::Result created = dos::Create(format::kConfigFile, 0x20);
  ASSERT_TRUE(created.ok);
  EXPECT_EQ(dos::Write(created.value, "new", 3).value, 3);
  EXPECT_EQ(dos::Write(created.value, "!", 1).value, 1);
  // Until the close the old file stands and the new bytes are in a hidden file.
  EXPECT_EQ(folder_.Get("gp#58.cfg"), "old content");
  // The second name is the hidden staging file.
  EXPECT_EQ(folder_.Names().size(), 2u);
  EXPECT_EQ(machine.filesWritten, 0u);
  // The close replaces the host file found without regard to case, and the result keeps that
  // file's lower-case name rather than the normalised one.
  EXPECT_TRUE(dos::Close(created.value));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"gp#58.cfg"});
  EXPECT_EQ(folder_.Get("gp#58.cfg"), "new!");
  // A front end that keeps the folder elsewhere learns of the file by this count.
  EXPECT_EQ(machine.filesWritten, 1u);
  // Opening and closing for reading must not change the count.
  const dos::Result reopened = dos::Open(format::kConfigFile);
  ASSERT_TRUE(reopened.ok);
  EXPECT_TRUE(dos::Close(reopened.value));
  EXPECT_EQ(machine.filesWritten, 1u) << "a file only read is no file written";
}

TEST_F(DosFileTest, NewFilesGetTheNormalisedNameAndCanBeReadBack) {
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  // With no host file of that name, the new file takes the normalised, upper-case name.
  const dos::Handle h = dos::Create("gp58text.001", 0x20).value;
  // CR LF and 0x1A are written as raw bytes, with no text translation on the way.
  const std::string text = "line\r\n\x1A";
  EXPECT_EQ(dos::Write(h, text.data(), static_cast<uint16_t>(text.size())).value, text.size());
  // A created file is open for reading too.
  EXPECT_EQ(dos::Seek(h, dos::SeekOrigin::Start, 0).position, 0u);
  EXPECT_EQ(ReadAll(h), text);
  EXPECT_TRUE(dos::Close(h));
  // The CP437 byte 0x82 reaches the host name as its UTF-8 form, é, and is not upper-cased, as in
  // NormaliseName.
  const dos::Handle accented = dos::Create("\x82t\x82l.txt", 0x20).value;
  EXPECT_TRUE(dos::Close(accented));
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"GP58TEXT.001", "éTéL.TXT"}));
  EXPECT_EQ(folder_.Get("GP58TEXT.001"), text);
}

TEST_F(DosFileTest, AShortWriteLeavesTheOldFileAndCloseReportsTheFailure) {
  folder_.Put(format::kModuleFile1, "complete old module");
  MachineConfig config = Config();
  // failWrite makes writes to this file come up short; the lower-case name given to Create below
  // still hits the entry.
  config.failWrite = {format::kModuleFile1};
  Machine machine(config);
  platform::ActiveMachine active(machine);
  const dos::Handle h = dos::Create("gp_58_1.s3m", 0x20).value;
  const dos::Result written = dos::Write(h, "0123456789", 10);
  // A short write is no error: ok is true and only the count shows bytes were lost; the close then
  // reports the failure, drops the staged bytes and leaves the old module.
  EXPECT_TRUE(written.ok);
  EXPECT_LT(written.value, 10);
  EXPECT_FALSE(dos::Close(h));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{format::kModuleFile1});
  EXPECT_EQ(folder_.Get(format::kModuleFile1), "complete old module");
  EXPECT_EQ(machine.filesWritten, 0u);
}

TEST_F(DosFileTest, ACreateThatFailsLeavesNothing) {
  MachineConfig config = Config();
  // failCreate makes Create of this file fail, and no staging file may be left behind.
  config.failCreate = {format::kConfigFile};
  Machine machine(config);
  platform::ActiveMachine active(machine);
  const dos::Result created = dos::Create("gp#58.cfg", 0x20);
  EXPECT_FALSE(created.ok);
  EXPECT_EQ(created.value, dos::kAccessDenied);
  EXPECT_TRUE(folder_.Names().empty());
  // A colon makes the name a path, refused before anything is made.
  EXPECT_EQ(dos::Create("a:b", 0x20).value, dos::kPathNotFound);
  fs::create_directory(folder_.path() / "dir");
  // "DIR" matches the directory "dir" without regard to case and is refused as access denied, not
  // replaced.
  EXPECT_EQ(dos::Create("DIR", 0x20).value, dos::kAccessDenied);
}

TEST_F(DosFileTest, CreatingOverAFileThatMayNotBeWrittenFailsAndLeavesIt) {
  // Whatever the case of the host name, and whoever runs the test (the mode
  // bits count for a superuser too).
  for (const std::string name : {"GP58TEXT.004", "gp58text.004"}) {
    SCOPED_TRACE(name);
    folder_.Put(name, "kept as it was");
    fs::permissions(folder_.path() / name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Machine machine(Config());
    platform::ActiveMachine active(machine);
    const dos::Result created = dos::Create("GP58TEXT.004", 0x20);
    EXPECT_FALSE(created.ok);
    EXPECT_EQ(created.value, dos::kAccessDenied);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{name});
    EXPECT_EQ(folder_.Get(name), "kept as it was");
    // The mode bits, read-only for everyone, must be as they were before the failed Create, along
    // with the bytes.
    EXPECT_EQ(static_cast<int>(fs::status(folder_.path() / name).permissions()) & 0777, 0444);
    // Removed so the next round of the loop starts with an empty folder.
    fs::remove(folder_.path() / name);
  }
  // A file only its owner may write is still replaced.
  folder_.Put("GP58TEXT.005", "old");
  fs::permissions(folder_.path() / "GP58TEXT.005", fs::perms::owner_read | fs::perms::owner_write);
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  const dos::Result created = dos::Create("GP58TEXT.005", 0x20);
  ASSERT_TRUE(created.ok);
  EXPECT_TRUE(dos::Close(created.value));
  // Created and closed with no write, the replacement is empty.
  EXPECT_EQ(folder_.Get("GP58TEXT.005"), "");
}

TEST_F(DosFileTest, AFileNeverClosedLeavesNoTornFileBehind) {
  folder_.Put("SAVE.PCX", "previous save");
  {
    Machine machine(Config());
    platform::ActiveMachine active(machine);
    const dos::Handle h = dos::Create("SAVE.PCX", 0x20).value;
    dos::Write(h, "half a pic", 10);
    // Exit leaves through the ProgramExit exception with the handle still open; when the machine
    // is destroyed at the end of the block the staged bytes are thrown away and the old save is
    // untouched.
    EXPECT_THROW(dos::Exit(0), platform::ProgramExit);
  }
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"SAVE.PCX"});
  EXPECT_EQ(folder_.Get("SAVE.PCX"), "previous save");
}

TEST_F(DosFileTest, BytesGoToATemporaryFileOfTheirOwnThatNamesItsProcess) {
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  const dos::Handle first = dos::Create("ONE.TXT", 0x20).value;
  const dos::Handle second = dos::Create("TWO.TXT", 0x20).value;
  dos::Write(first, "1", 1);
  // A staging file exists from Create on, one for each handle, even for TWO.TXT, which has no
  // bytes yet.
  const std::vector<std::string> staged = folder_.Names();
  ASSERT_EQ(staged.size(), 2u);
  const std::string prefix = ".gp58-write-" + std::to_string(::getpid()) + "-";
  for (const std::string& name : staged) {
    // Each name is ".gp58-write-", this process's id, '-' and six more characters; symlink_status
    // checks the name itself, so a link would not pass as a regular file.
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_EQ(name.size(), prefix.size() + 6) << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_.path() / name))) << name;
  }
  EXPECT_NE(staged[0], staged[1]);
  EXPECT_TRUE(dos::Close(first));
  EXPECT_TRUE(dos::Close(second));
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"ONE.TXT", "TWO.TXT"}));
}

TEST_F(DosFileTest, TemporaryFilesOfAKilledRunAreRemovedWhenTheMachineStarts) {
  // A process that has ended.
  const pid_t child = ::fork();
  // The child exits at once and is reaped, so its process id stands for a run that has ended.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = ".gp58-write-" + std::to_string(child) + "-";
  const std::string alive = ".gp58-write-" + std::to_string(::getpid()) + "-";
  folder_.Put(dead + "abcdef", "6 MB of a killed save");
  folder_.Put(alive + "abcdef", "a save still being written");
  folder_.Put(".gp58-write-abcdef", "not of this form");
  folder_.Put(dead + "abc", "not of this form either");
  folder_.Put("outside.txt", "keep");
  fs::create_symlink(folder_.path() / "outside.txt", folder_.path() / (dead + "linked"));
  fs::create_directory(folder_.path() / (dead + "folder"));

  // Constructing the machine sweeps the folder; no ActiveMachine is needed for that.
  Machine machine(Config());
  // The dead run's file and folder go; links, live runs' files and other names stay.
  const std::vector<std::string> expected = {dead + "abc", dead + "linked", alive + "abcdef",
                                             ".gp58-write-abcdef", "outside.txt"};
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(folder_.Names(), sorted);
  EXPECT_EQ(folder_.Get("outside.txt"), "keep");
}

TEST_F(DosFileTest, AWriteOfNothingEndsTheFileThere) {
  Machine machine(Config());
  platform::ActiveMachine active(machine);
  const dos::Handle h = dos::Create("CUT.BIN", 0x20).value;
  dos::Write(h, "0123456789", 10);
  dos::Seek(h, dos::SeekOrigin::Start, 4);
  // A write of zero bytes cuts the file at the current position, 4, leaving "0123".
  EXPECT_EQ(dos::Write(h, "", 0).value, 0);
  EXPECT_TRUE(dos::Close(h));
  EXPECT_EQ(folder_.Get("CUT.BIN"), "0123");
}

// Exit throws ProgramExit carrying the code instead of ending the process, and with trace on the
// machine records it as its only trace entry.
TEST(DosExit, ThrowsTheExitCodeAndTracesIt) {
  MachineConfig config;
  config.trace = true;
  Machine machine(config);
  platform::ActiveMachine active(machine);
  try {
    dos::Exit(3);
    // Reached only if Exit returns.
    FAIL() << "Exit returned";
  } catch (const platform::ProgramExit& exit) {
    EXPECT_EQ(exit.code, 3);
  }
  EXPECT_EQ(machine.trace(), std::vector<std::string>{"dos.exit 3"});
}

// A front end that keeps the folder elsewhere too (the browser page's
// storage) is asked at each close; a refusal fails the close as a full disk
// does, and the old file stays.
class KeepingFrontEnd : public platform::FrontEnd {
 public:
  // KeepFile gets the path of the finished staging file and the destination path; this one records
  // the bytes and the destination's file name, then answers with keeps_, where false fails the
  // close.
  explicit KeepingFrontEnd(bool keeps) : keeps_(keeps) {}
  // Frame and Idle do nothing here.
  void Frame(Machine&) override {}
  void Idle(Machine&) override {}
  bool KeepFile(Machine&, const std::string& written, const std::string& path) override {
    std::ifstream in(written, std::ios::binary);
    kept.push_back({std::string(std::istreambuf_iterator<char>(in), {}), fs::path(path).filename().string()});
    return keeps_;
  }
  std::vector<std::pair<std::string, std::string>> kept;  // the bytes offered, and the name

 private:
  bool keeps_;
};

TEST_F(DosFileTest, TheFrontEndKeepsEachClosedFileAndMayFailTheClose) {
  for (const bool keeps : {true, false}) {
    SCOPED_TRACE(keeps ? "kept" : "refused");
    folder_.Put("gp#58.cfg", "old content");
    MachineConfig config = Config();
    config.failWrite = {format::kModuleFile1};
    Machine machine(config);
    KeepingFrontEnd frontEnd(keeps);
    machine.AttachFrontEnd(&frontEnd);
    platform::ActiveMachine active(machine);
    const dos::Handle h = dos::Create(format::kConfigFile, 0x20).value;
    EXPECT_EQ(dos::Write(h, "new", 3).value, 3);
    // Close returns what the front end answered.
    EXPECT_EQ(dos::Close(h), keeps);
    // Offered once, whole, under the name the file already has.
    EXPECT_EQ(frontEnd.kept, (std::vector<std::pair<std::string, std::string>>{{"new", "gp#58.cfg"}}));
    // Kept or refused, the staging file is removed.
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"gp#58.cfg"}) << "no hidden file is left";
    EXPECT_EQ(folder_.Get("gp#58.cfg"), keeps ? "new" : "old content");
    EXPECT_EQ(machine.filesWritten, keeps ? 1u : 0u);
    // A file only read, or one whose bytes did not all go out, is not offered.
    const dos::Handle read = dos::Open(format::kConfigFile).value;
    EXPECT_TRUE(dos::Close(read));
    const dos::Handle shortWrite = dos::Create(format::kModuleFile1, 0x20).value;
    EXPECT_LT(dos::Write(shortWrite, "0123456789", 10).value, 10);
    EXPECT_FALSE(dos::Close(shortWrite));
    // Neither the read-only open nor the short write reached KeepFile, so the one offer above is
    // still the only one.
    EXPECT_EQ(frontEnd.kept.size(), 1u);
  }
}

}  // namespace
}  // namespace gp58
