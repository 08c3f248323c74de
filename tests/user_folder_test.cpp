// Magazine folders the user cannot write: the per-user folder the reader's
// files go to instead, the DOS layer writing there and looking there first,
// and a whole run that saves into it.
#include <gtest/gtest.h>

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

namespace gp58 {
namespace {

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
