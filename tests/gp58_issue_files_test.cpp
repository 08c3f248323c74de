// What gp58-issue writes and reads on disk: outputs through temporary files
// of its own, outputs that are not regular files, oversized inputs and the
// folders a failed export made.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "tests/support/test_issue.h"
#include "tests/support/tool_run.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::RunTool;
using testing::ShellQuoted;
using testing::TempDir;
using testing::ToolRun;
using testing::WriteFileBytes;

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names in a folder, hidden ones included, without the tool's captured output.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "stdout" && name != "stderr") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(Gp58IssueFiles, ALinkPlantedUnderAnyTemporaryNameIsNeverWrittenThrough) {
  TempDir dir;
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  testing::WriteTestIssue(dir.path(), content);
  std::ofstream(dir / "victim") << "precious";
  // The shell plants a link under the name a tool of its process id would
  // once have used, then becomes the tool (exec keeps the process id).
  const std::string command = "cd " + ShellQuoted(dir.path().string()) +
                              " && ln -s victim \"out.bin.gp58-issue-$$.tmp\"" +
                              " && exec " + ShellQuoted(GP58_ISSUE_TOOL) + " extract GP#58.EXE 0 out.bin 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Text(ReadFileBytes(dir / "victim")), "precious");
  EXPECT_EQ(ReadFileBytes(dir / "out.bin"), content.articles[0].text);
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "out.bin")));
}

TEST(Gp58IssueFiles, StaleTemporaryFilesOfEndedRunsAreRemovedAndNoneAreLeft) {
  TempDir dir;
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  testing::WriteTestIssue(dir.path(), content, testing::FolderState::Fresh);  // the issue alone
  const std::string stale = ".gp58-issue-" + std::to_string(EndedProcess()) + "-abcdef";
  std::ofstream(dir / stale) << "what a killed pack left";
  const ToolRun run = RunTool(dir, {"extract", (dir / format::kProgramFile).string(), "0", (dir / "out.bin").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{format::kProgramFile, "out.bin"}));
}

TEST(Gp58IssueFiles, AnOutputThatIsNotARegularFileIsRefusedAndLeftAsItIs) {
  TempDir dir;
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  testing::WriteTestIssue(dir.path(), content);
  const std::string issue = (dir / format::kProgramFile).string();
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::ofstream(dir / "target") << "linked to";
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_directory(dir / "folder");
  for (const char* out : {"fifo", "link", "dangling", "folder"}) {
    SCOPED_TRACE(out);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"extract", issue, "0", (dir / out).string()},
          std::vector<std::string>{"pack", (dir / "no-source").string(), (dir / out).string()}}) {
      const ToolRun run = RunTool(dir, args);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.err.find("exists and is not a regular file; give a new name, or - for standard output"),
                std::string::npos)
          << run.err;
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_EQ(Text(ReadFileBytes(dir / "target")), "linked to");

  // "-" is standard output.
  const ToolRun toStdout = RunTool(dir, {"extract", issue, "0", "-"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, content.articles[0].text);
  ASSERT_EQ(RunTool(dir, {"export", issue, (dir / "source").string()}).exitCode, 0);
  const ToolRun packed = RunTool(dir, {"pack", (dir / "source").string(), "-"});
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_EQ(packed.out, ReadFileBytes(dir / format::kProgramFile));
}

TEST(Gp58IssueFiles, AFileLargerThanAnyIssueIsRefusedBeforeItIsRead) {
  TempDir dir;
  const fs::path huge = dir / "huge.exe";
  {
    std::ofstream(huge) << "MZ";
  }
  // Sparse: it takes no room on the disk.
  fs::resize_file(huge, uint64_t{issue::kLargestIssueFile} + 1);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", huge.string()}, std::vector<std::string>{"export", huge.string(),
                                                                                  (dir / "out").string()},
        std::vector<std::string>{"extract", huge.string(), "0", (dir / "out.bin").string()}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("huge.exe: the file is too large to be an issue file (67108865 bytes"), std::string::npos)
        << run.err;
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"huge.exe"});
}

TEST(Gp58IssueFiles, AFailedExportLeavesNoFolderItMadeAndASuccessfulOneNothingHidden) {
  TempDir dir;
  testing::WriteTestIssue(dir.path(), testing::DefaultTestIssueContent());
  std::ofstream(dir / "not-an-issue.exe") << "MZ but nothing else of an issue file";
  fs::create_directory(dir / "existing");

  const ToolRun failed =
      RunTool(dir, {"export", (dir / "not-an-issue.exe").string(), (dir / "existing" / "a" / "b" / "c").string()});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(fs::is_empty(dir / "existing")) << Names(dir / "existing").front();

  const ToolRun done = RunTool(dir, {"export", (dir / format::kProgramFile).string(), (dir / "existing" / "a" / "b" / "c").string()});
  ASSERT_EQ(done.exitCode, 0) << done.err;
  EXPECT_EQ(Names(dir / "existing" / "a" / "b"), std::vector<std::string>{"c"});
  EXPECT_TRUE(fs::exists(dir / "existing" / "a" / "b" / "c" / "issue.txt"));
  // A new folder, with the permissions a new folder gets.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "existing" / "a" / "b" / "c").permissions()) & 0777, 0777 & ~mask);
}

// Runs gp58-issue with the arguments in the folder `cwd` (relative names
// are taken from there), optionally as another user.
ToolRun RunToolIn(const TempDir& dir, const fs::path& cwd, const std::vector<std::string>& args,
                  const std::string& asUser = {}, const fs::path& tool = GP58_ISSUE_TOOL) {
  std::string command = "cd " + ShellQuoted(cwd.string()) + " && " + asUser + ShellQuoted(tool.string());
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " </dev/null >" + ShellQuoted((dir / "stdout").string()) + " 2>" + ShellQuoted((dir / "stderr").string());
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(dir / "stdout");
  run.err = Text(ReadFileBytes(dir / "stderr"));
  return run;
}

// DIR is resolved once, as the system resolves it, and that is where the
// check looks and the export goes: "missing/../notes.txt" cannot be opened
// (the folder is missing), "link/../x" is beside the link's target, and a
// file that was not looked at is never removed.
TEST(Gp58IssueFiles, ExportGoesWhereItsFolderNameLeadsAndRemovesNothing) {
  TempDir dir;
  testing::WriteTestIssue(dir.path(), testing::DefaultTestIssueContent());
  const std::string issue = (dir / format::kProgramFile).string();
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "elsewhere" / "inner");
  fs::create_symlink(dir / "elsewhere" / "inner", dir / "work" / "link");
  std::ofstream(dir / "work" / "notes.txt") << "my notes";
  std::ofstream(dir / "elsewhere" / "kept.txt") << "kept";

  struct Case {
    std::vector<std::string> how;  // the command's words before ISSUE
    std::string folder;            // as typed, from work/
    int exitCode;
    std::string said;              // part of the message, or nothing
    fs::path madeAt;               // where the export went, or nothing
  };
  const Case cases[] = {
      {{"export"}, "missing/../notes.txt", 1, "missing/../notes.txt: No such file or directory", {}},
      {{"export", "--html"}, "missing/../notes.txt", 1, "missing/../notes.txt: No such file or directory", {}},
      {{"export"}, "link/../kept.txt", 1, "link/../kept.txt: exists and is not an empty folder", {}},
      {{"export"}, "link/../notes.txt", 0, "", dir / "elsewhere" / "notes.txt"},
      {{"export"}, "link/../notes.txt", 1, "link/../notes.txt: exists and is not an empty folder", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::vector<std::string> args = c.how;
    args.push_back(issue);
    args.push_back(c.folder);
    const ToolRun run = RunToolIn(dir, dir / "work", args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (!c.said.empty()) {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // Refused before any work: no screens taken, nothing made.
    EXPECT_EQ(run.err.find("screens"), std::string::npos) << run.err;
    if (!c.madeAt.empty()) {
      EXPECT_TRUE(fs::exists(c.madeAt / "issue.txt"));
    }
    EXPECT_EQ(Text(ReadFileBytes(dir / "work" / "notes.txt")), "my notes");
    EXPECT_EQ(Text(ReadFileBytes(dir / "elsewhere" / "kept.txt")), "kept");
    EXPECT_FALSE(fs::exists(dir / "work" / "missing"));
    EXPECT_EQ(Names(dir / "work"), (std::vector<std::string>{"link", "notes.txt"}));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere" / "inner"));
  }
  EXPECT_EQ(Names(dir / "elsewhere"), (std::vector<std::string>{"inner", "kept.txt", "notes.txt"}));

  // An empty name is a usage error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", issue, ""}, std::vector<std::string>{"export", "--html", issue, ""}}) {
    const ToolRun run = RunToolIn(dir, dir / "work", args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("usage: gp58-issue"), std::string::npos) << run.err;
  }
}

// An empty folder the user prepared is filled where it stands: its mode
// (set-group-id included) and group stay, and its parent need not be
// writable.
TEST(Gp58IssueFiles, ExportFillsAnEmptyFolderInPlaceKeepingItsModeAndGroup) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  testing::WriteTestIssue(dir.path(), testing::DefaultTestIssueContent());
  const std::string issue = (dir / format::kProgramFile).string();
  // The parent may not be written by whoever runs the export: as a
  // superuser the test runs it as nobody, in a parent that nobody may not
  // write; otherwise in a parent the test makes read-only.
  const bool root = ::geteuid() == 0;
  const std::string asUser = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // nobody may not be able to reach the build folder: it runs a copy.
  const fs::path tool = root ? testing::ProgramCopyForOtherUsers(dir, GP58_ISSUE_TOOL) : fs::path(GP58_ISSUE_TOOL);
  const fs::path parent = dir / "parent";
  fs::create_directory(parent);
  for (const char* name : {"source", "site"}) {
    const fs::path folder = parent / name;
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    if (root) {
      ASSERT_EQ(::chown(folder.c_str(), 65534, 4242), 0);
    }
  }
  ASSERT_EQ(::chmod(parent.c_str(), 0555), 0);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", issue, (parent / "source").string()},
        std::vector<std::string>{"export", "--html", issue, (parent / "site").string()}}) {
    const fs::path folder = args.back();
    SCOPED_TRACE(folder.filename().string());
    struct stat before {};
    ASSERT_EQ(::stat(folder.c_str(), &before), 0);
    const ToolRun run = RunToolIn(dir, dir.path(), args, asUser, tool);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(folder.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 02775u);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_TRUE(fs::exists(folder / (args[1] == "--html" ? "index.html" : "issue.txt")));
    // Nothing hidden is left in the folder.
    for (const std::string& name : Names(folder)) EXPECT_NE(name.front(), '.') << name;
  }
  EXPECT_EQ(Names(parent), (std::vector<std::string>{"site", "source"}));
  ::chmod(parent.c_str(), 0755);
}

}  // namespace
}  // namespace gp58
