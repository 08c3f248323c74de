// Magazine folders the user cannot write: the per-user folder the reader's
// files go to instead, the DOS layer writing there and looking there first,
// and a whole run that saves into it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "platform/machine/dos.h"
#include "platform/machine/machine.h"
#include "platform/host/user_folder.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"
#include "tests/support/tool_run.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

platform::EnvironmentLookup Environment(const std::map<std::string, std::string>& values) {
  return [values](const char* name) -> const char* {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  };
}

std::set<std::string> Listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(UserFolder, NamedByTheFolderAndTheIssueFile) {
  const Bytes one = {1, 2, 3};
  const Bytes two = {1, 2, 4};
  const auto a = platform::UserIssueFolder("/data", "/mnt/archive/GP58", one);
  EXPECT_EQ(a.parent_path(), "/data/gp58");
  EXPECT_EQ(a.filename().string().substr(0, 5), "GP58-");
  EXPECT_EQ(a.filename().string().size(), 5u + 8u);
  EXPECT_NE(platform::UserIssueFolder("/data", "/mnt/archive/GP58", two), a);  // another issue, another folder
  EXPECT_EQ(platform::UserIssueFolder("/data", "/mnt/archive/GP58/", one), a);
  EXPECT_EQ(platform::IssueHash({}), "811c9dc5");  // FNV-1a of nothing
  // The root has no name of its own; a hidden name does not stay hidden.
  EXPECT_EQ(platform::UserIssueFolder("/data", "/", one).filename().string().substr(0, 9), "magazine-");
  EXPECT_EQ(platform::UserIssueFolder("/data", "/srv/.mags", one).filename().string().substr(0, 6), "_mags-");
}

TEST(UserFolder, DataHomeFollowsXdg) {
  EXPECT_EQ(platform::DataHome(Environment({{"HOME", "/home/u"}})), "/home/u/.local/share");
  EXPECT_EQ(platform::DataHome(Environment({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/x/data"}})), "/x/data");
  EXPECT_EQ(platform::DataHome(Environment({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}})), "/home/u/.local/share");
  EXPECT_EQ(platform::DataHome(Environment({})), std::nullopt);
}

TEST(UserFolder, OnlyAFolderThatCannotBeWrittenGetsOne) {
  TempDir magazine;
  TempDir data;
  WriteFileBytes(magazine / "gp#58.exe", Bytes{9, 9, 9});
  const auto env = Environment({{"HOME", "/nonexistent"}, {"XDG_DATA_HOME", data.path().string()}});

  platform::MachineConfig writable;
  writable.directory = magazine.path();
  EXPECT_EQ(platform::UseUserFolderIfReadOnly(writable, true, env), std::nullopt);
  EXPECT_TRUE(writable.writeDirectory.empty());
  EXPECT_TRUE(Listing(data.path()).empty());

  platform::MachineConfig readOnly;
  readOnly.directory = magazine.path();
  const auto note = platform::UseUserFolderIfReadOnly(readOnly, false, env);
  ASSERT_TRUE(note);
  const auto expected = platform::UserIssueFolder(data.path(), magazine.path(), Bytes{9, 9, 9});
  EXPECT_EQ(readOnly.writeDirectory, expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_NE(note->find(expected.string()), std::string::npos) << *note;

  platform::MachineConfig homeless;
  homeless.directory = magazine.path();
  const auto said = platform::UseUserFolderIfReadOnly(homeless, false, Environment({}));
  ASSERT_TRUE(said);
  EXPECT_TRUE(homeless.writeDirectory.empty());
  EXPECT_NE(said->find("HOME"), std::string::npos) << *said;
}

// The name of a magazine folder may be as long as a folder entry allows; the
// per-user folder's name adds "-" and the hash, so the name part is cut (never
// inside a UTF-8 character) and the folder can be made.
TEST(UserFolder, ALongFolderNameIsCutToFit) {
  TempDir outer;
  TempDir data;
  const auto env = Environment({{"XDG_DATA_HOME", data.path().string()}});
  const std::string accented = "\xC3\xA9";  // é, two bytes
  const struct {
    std::string name;
    std::string kept;  // the name part of the per-user folder
  } cases[] = {
      {std::string(250, 'm'), std::string(246, 'm')},
      {std::string(245, 'm') + accented + accented, std::string(245, 'm')},  // é would be split at 246
      {std::string(244, 'm') + accented + accented, std::string(244, 'm') + accented},
  };
  for (const auto& c : cases) {
    const std::string& name = c.name;
    SCOPED_TRACE(name.size());
    const std::filesystem::path magazine = outer / name;
    std::filesystem::create_directory(magazine);
    WriteFileBytes(magazine / format::kProgramFile, Bytes{9, 9, 9});
    platform::MachineConfig config;
    config.directory = magazine;
    const auto note = platform::UseUserFolderIfReadOnly(config, false, env);
    ASSERT_TRUE(note);
    ASSERT_FALSE(config.writeDirectory.empty()) << *note;
    EXPECT_TRUE(std::filesystem::is_directory(config.writeDirectory));
    const std::string made = config.writeDirectory.filename().string();
    EXPECT_LE(made.size(), 255u);
    EXPECT_EQ(made, c.kept + "-" + platform::IssueHash(Bytes{9, 9, 9}));
  }
}

// Without an absolute HOME there is no folder to write in, and the line says
// which: unset, or not an absolute path.
TEST(UserFolder, NoFolderOfTheUsersSaysWhy) {
  TempDir magazine;
  WriteFileBytes(magazine / format::kProgramFile, Bytes{9, 9, 9});
  const struct {
    std::map<std::string, std::string> env;
    std::string said;
  } cases[] = {
      {{}, "HOME is not set"},
      {{{"HOME", ""}}, "HOME is not set"},
      {{{"HOME", "home/u"}}, "HOME (home/u) is not an absolute path"},
      {{{"HOME", "home/u"}, {"XDG_DATA_HOME", "data"}}, "HOME (home/u) is not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    platform::MachineConfig config;
    config.directory = magazine.path();
    const auto said = platform::UseUserFolderIfReadOnly(config, false, Environment(c.env));
    ASSERT_TRUE(said);
    EXPECT_TRUE(config.writeDirectory.empty());
    EXPECT_NE(said->find(c.said), std::string::npos) << *said;
  }
}

// The issue file names the per-user folder, so it is read to hash it: only a
// regular file no larger than any issue file is read, never waited on and
// never held whole; anything else is left for the reader to refuse.
TEST(UserFolder, AnIssueFileThatIsNoRegularFileOrTooLargeIsNotRead) {
  TempDir data;
  const auto env = Environment({{"XDG_DATA_HOME", data.path().string()}});
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
      {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"a link to /dev/zero",
       [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); }},
      {"a file past the limit",
       [](const std::filesystem::path& at) {
         WriteFileBytes(at, Bytes{'M', 'Z'});
         std::filesystem::resize_file(at, uint64_t{issue::kLargestIssueFile} + 1);  // sparse
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir magazine;
    c.make(magazine / format::kProgramFile);
    platform::MachineConfig config;
    config.directory = magazine.path();
    EXPECT_EQ(platform::UseUserFolderIfReadOnly(config, false, env), std::nullopt);
    EXPECT_TRUE(config.writeDirectory.empty());
  }
  EXPECT_TRUE(Listing(data.path()).empty());
  // A regular file is hashed whole, in pieces.
  TempDir magazine;
  Bytes issueFile(200000);
  for (size_t i = 0; i < issueFile.size(); ++i) issueFile[i] = static_cast<uint8_t>(i * 7);
  WriteFileBytes(magazine / format::kProgramFile, issueFile);
  platform::MachineConfig config;
  config.directory = magazine.path();
  ASSERT_TRUE(platform::UseUserFolderIfReadOnly(config, false, env));
  EXPECT_EQ(config.writeDirectory, platform::UserIssueFolder(data.path(), magazine.path(), issueFile));
}

// The reader itself in a magazine folder it cannot write (run as another
// user when the test runs as a superuser): a bad issue file is refused at
// once, and without a folder of the user's the one line comes before
// anything is shown.
TEST(UserFolder, TheReaderInAFolderItCannotWriteRefusesAtOnce) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const bool root = ::geteuid() == 0;
  const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // nobody may not be able to reach the build folder: it runs a copy.
  const std::string reader = root ? testing::ProgramCopyForOtherUsers(dir, GP58_READER).string() : GP58_READER;
  std::ofstream(dir / "script.txt") << "wait 2\n";
  fs::create_directory(dir / "home");
  if (root) {
    ASSERT_EQ(::chown((dir / "home").c_str(), 65534, 65534), 0);
  }

  const auto writeIssue = [](const fs::path& at) {
    testing::WriteTestIssue(at, testing::DefaultTestIssueContent(), testing::FolderState::Fresh);
  };
  const struct {
    const char* what;
    std::function<void(const fs::path&)> issue;  // puts the issue file into the magazine folder
    std::string env;                             // HOME and XDG_DATA_HOME for the run
    std::string said;                            // the one line on standard error
  } cases[] = {
      {"an issue file that is a folder", [](const fs::path& at) { fs::create_directory(at / format::kProgramFile); },
       "HOME=" + (dir / "home").string(), "GP#58.EXE cannot be read as an issue file"},
      {"an issue file that is a FIFO",
       [](const fs::path& at) { ASSERT_EQ(::mkfifo((at / format::kProgramFile).c_str(), 0644), 0); },
       "HOME=" + (dir / "home").string(), "GP#58.EXE cannot be read as an issue file"},
      {"an issue file that links to /dev/zero",
       [](const fs::path& at) { fs::create_symlink("/dev/zero", at / format::kProgramFile); },
       "HOME=" + (dir / "home").string(), "GP#58.EXE cannot be read as an issue file"},
      {"no HOME", writeIssue, "", "HOME is not set"},
      {"a relative HOME", writeIssue, "HOME=home", "HOME (home) is not an absolute path"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path magazine = dir / ("magazine" + std::to_string(++n));
    fs::create_directory(magazine);
    c.issue(magazine);
    fs::permissions(magazine, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    if (!root) {
      fs::permissions(magazine, fs::perms::owner_write, fs::perm_options::remove);
    }
    const std::string command =
        "cd " + testing::ShellQuoted(dir.path().string()) + " && timeout -k 5 20 " + asUser +
        "env -u HOME -u XDG_DATA_HOME " + c.env + " " + testing::ShellQuoted(reader) +
        " --headless --script script.txt --out " + testing::ShellQuoted((dir / "home" / "out").string()) + " " + testing::ShellQuoted(magazine.string()) +
        " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // One line (the reader's own refusal comes through its console, on
    // standard output) and nothing of the setup screen.
    const Bytes out = ReadFileBytes(dir / "out.txt");
    const Bytes err = ReadFileBytes(dir / "err.txt");
    const std::string said = std::string(out.begin(), out.end()) + std::string(err.begin(), err.end());
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.find("AKARSZ"), std::string::npos) << said;
    fs::permissions(magazine, fs::perms::owner_write, fs::perm_options::add);
  }
}

Bytes ReadAll(dos::Handle handle) {
  Bytes bytes(64);
  const dos::Result got = dos::Read(handle, bytes.data(), static_cast<uint16_t>(bytes.size()));
  bytes.resize(got.ok ? got.value : 0);
  return bytes;
}

TEST(UserFolder, DosLayerWritesThereAndLooksThereFirst) {
  TempDir magazine;
  TempDir own;
  WriteFileBytes(magazine / format::kConfigFile, Bytes{1, 1});
  WriteFileBytes(magazine / format::kModuleFile1, Bytes{7});
  const std::set<std::string> before = Listing(magazine.path());
  platform::MachineConfig config;
  config.directory = magazine.path();
  config.writeDirectory = own.path();
  platform::Machine machine(config);
  platform::ActiveMachine active(machine);

  // Not in the user's folder yet: the magazine folder's file is read.
  dos::Result opened = dos::Open(format::kConfigFile);
  ASSERT_TRUE(opened.ok);
  EXPECT_EQ(ReadAll(opened.value), (Bytes{1, 1}));
  dos::Close(opened.value);

  // Written: it goes to the user's folder, and is what opens from then on.
  const uint8_t record[] = {0, 0, 2};
  const dos::Result created = dos::Create(format::kConfigFile, 0x20);
  ASSERT_TRUE(created.ok);
  dos::Write(created.value, record, sizeof record);
  ASSERT_TRUE(dos::Close(created.value));
  EXPECT_EQ(ReadFileBytes(own / format::kConfigFile), (Bytes{0, 0, 2}));
  opened = dos::Open("gp#58.cfg");
  ASSERT_TRUE(opened.ok);
  EXPECT_EQ(ReadAll(opened.value), (Bytes{0, 0, 2}));
  dos::Close(opened.value);

  // Files only the magazine folder has still open from there.
  opened = dos::Open(format::kModuleFile1);
  ASSERT_TRUE(opened.ok);
  EXPECT_EQ(ReadAll(opened.value), (Bytes{7}));
  dos::Close(opened.value);
  EXPECT_FALSE(dos::Open(format::kModuleFile2).ok);

  // The magazine folder was never touched.
  EXPECT_EQ(Listing(magazine.path()), before);
  EXPECT_EQ(ReadFileBytes(magazine / format::kConfigFile), (Bytes{1, 1}));
  EXPECT_EQ(Listing(own.path()), std::set<std::string>({format::kConfigFile}));
}

TEST(UserFolder, ARunSavesIntoTheUserFolderAndLeavesTheMagazineAlone) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  int fileRow = -1;
  for (size_t i = 0; i < content.rows.size(); ++i) {
    if (content.rows[i].kind == issue::kRowFile && fileRow < 0) fileRow = static_cast<int>(i);
  }
  ASSERT_GE(fileRow, 0);
  TempDir own;
  const std::string script = "wait 420\nclick left\nwait 140\nwait 2\nmove 40 " +
                             std::to_string(96 + 16 * fileRow + 6) + "\nclick left\nwait 3\nmove 580 440\nclick left\n";
  const testing::Session session =
      testing::RunSession(content, script, [&](platform::MachineConfig& config) { config.writeDirectory = own.path(); });
  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  const std::string name = content.rows[static_cast<size_t>(fileRow)].text.substr(0, 12);
  ASSERT_TRUE(std::filesystem::exists(own / name)) << name;
  EXPECT_EQ(ReadFileBytes(own / name), content.files[static_cast<size_t>(content.rows[static_cast<size_t>(fileRow)].member)]);
  // The magazine folder holds only what the session put there before the
  // run (the issue, its configuration and modules) and the snapshots' folder.
  EXPECT_FALSE(std::filesystem::exists(session.folder->path() / name));
  for (const std::string& entry : Listing(session.folder->path())) {
    EXPECT_TRUE(entry == format::kProgramFile || entry == format::kConfigFile || entry == format::kModuleFile1 ||
                entry == format::kModuleFile2 || entry == "out")
        << entry;
  }
}

}  // namespace
}  // namespace gp58
