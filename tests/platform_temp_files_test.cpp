// Temporary files and folders: exclusive, recognisable, and gone when a
// signal ends the process that staged them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/host/temp_files.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Twenty files are made under one prefix. Each must land in the given folder, parse back with this
// process's id as its owner, be refused under another prefix, and differ from the rest; the set
// holding 20 names catches any repeat.
TEST(TempFiles, NamesAreUniqueRecognisableAndNewFilesOnly) {
  TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    platform::TempFile file = platform::CreateTempFile(dir.path(), "issue");
    ASSERT_GE(file.fd, 0) << std::strerror(errno);
    ::close(file.fd);
    EXPECT_EQ(file.path.parent_path(), dir.path());
    long owner = 0;
    // The optional third argument of IsTempName receives the owner number read from the name,
    // which the next line compares with getpid().
    EXPECT_TRUE(platform::IsTempName(file.path.filename().string(), "issue", &owner)) << file.path;
    EXPECT_EQ(owner, ::getpid());
    EXPECT_FALSE(platform::IsTempName(file.path.filename().string(), "write"));
    names.insert(file.path.filename().string());
  }
  EXPECT_EQ(names.size(), 20u);
  // The permissions a new file gets, not a private 0600.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  // umask can only be read by setting it, so the two lines above set 022 and then restore the old
  // mask. With a mask of 022 the check below expects 0666 & ~022, which is 0644.
  struct stat status {};
  ASSERT_EQ(::stat((dir.path() / *names.begin()).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

  // CreateTempFolder reports its result as an optional path; an empty optional is failure, as the
  // next test shows.
  const std::optional<fs::path> folder = platform::CreateTempFolder(dir.path(), "export");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fs::is_directory(*folder));
  EXPECT_TRUE(platform::IsTempName(folder->filename().string(), "export"));

  // A number after the prefix followed by a six-character tail passes, even a tail holding
  // hyphens. A missing or empty number, a five-character tail, text before the dot, an underscore
  // after the number or another prefix all fail.
  for (const char* name : {".gp58-issue-12-abcdef", ".gp58-issue-1-a-b-cd"}) {
    EXPECT_TRUE(platform::IsTempName(name, "issue")) << name;
  }
  for (const char* name : {".gp58-issue-abcdef", ".gp58-issue-12-abcde", ".gp58-issue--abcdef", "x.gp58-issue-1-abcdef",
                           ".gp58-issue-12_abcdef", ".gp58-write-12-abcdef"}) {
    EXPECT_FALSE(platform::IsTempName(name, "issue")) << name;
  }
}

// In a folder that does not exist, file creation gives fd -1 with errno left at ENOENT, and folder
// creation gives an empty optional.
TEST(TempFiles, FailsWhereNoFileCanBeMade) {
  TempDir dir;
  const platform::TempFile file = platform::CreateTempFile(dir / "missing", "issue");
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(platform::CreateTempFolder(dir / "missing", "export"));
}

// Runs `stage` in a child process, then ends the child with the signal.
// Returns the child's wait status.
template <typename Stage>
int StageAndSignal(int signal, Stage stage) {
  // Forking lets the signal end only the child, while the test process stays alive to inspect the
  // file system afterwards.
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGINT, SIG_DFL);  // whatever the test runner does with them
    ::signal(SIGTERM, SIG_DFL);
    // The staged entries are meant to be cleared when the raised signal arrives, and the signal
    // must still end the child, so reaching _exit(99) means the process survived it.
    stage();
    ::raise(signal);
    ::_exit(99);  // the signal did not end the process
  }
  // waitpid blocks until the child has ended; callers decode the status with WIFSIGNALED and
  // WTERMSIG.
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(TempFiles, ASignalRemovesWhatWasStagedAndStillEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const fs::path made = dir / "made";
    const fs::path deeper = made / "deeper";
    const fs::path staging = deeper / ".gp58-export-1-abcdef";
    const fs::path file = dir / ".gp58-issue-1-abcdef";
    const fs::path unstaged = dir / "kept.txt";
    // The lambda captures by reference but runs in the child's copy of memory, so only its file
    // system effects reach the parent.
    const int status = StageAndSignal(signal, [&] {
      fs::create_directories(staging / "pictures" / "deep");
      std::ofstream(staging / "issue.txt") << "manifest";
      std::ofstream(staging / "pictures" / "a.png") << "png";
      std::ofstream(staging / "pictures" / "deep" / "b.png") << "png";
      // The link inside the tree points at kept.txt outside it; removing the tree must take the
      // link and leave its target.
      fs::create_symlink(dir / "kept.txt", staging / "link");
      std::ofstream(file) << "half an issue";
      std::ofstream(unstaged) << "kept";
      // made and deeper are staged as empty folders before the tree inside them, yet made is
      // expected gone. Removal therefore has to clear the tree and deeper before made is found
      // empty.
      platform::Stage(made, platform::StagedKind::EmptyFolder);
      platform::Stage(deeper, platform::StagedKind::EmptyFolder);
      platform::Stage(staging, platform::StagedKind::Tree);
      platform::Stage(file, platform::StagedKind::File);
      // Stage returns an int ticket, and Unstage with that ticket withdraws the entry so kept.txt
      // survives the signal.
      const int ticket = platform::Stage(unstaged, platform::StagedKind::File);
      platform::Unstage(ticket);
    });
    // A signalled status with the same signal number shows the cleanup still let the signal end
    // the child.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(fs::exists(file));
    // What was unstaged, and what a link inside pointed at, stay.
    EXPECT_TRUE(fs::exists(unstaged));
    // Only kept.txt is left in dir.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
  }
}

// A folder staged as empty that holds a file when the signal comes is kept, together with the
// file.
TEST(TempFiles, AFolderStagedOnlyWhileEmptyIsKeptWhenItHoldsSomethingElse) {
  TempDir dir;
  const fs::path shared = dir / "shared";
  const int status = StageAndSignal(SIGTERM, [&] {
    fs::create_directory(shared);
    std::ofstream(shared / "someone-elses.txt") << "x";
    platform::Stage(shared, platform::StagedKind::EmptyFolder);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(shared / "someone-elses.txt"));
}

TEST(TempFiles, StaleRemovalTakesOnlyWhatEndedProcessesLeft) {
  TempDir dir;
  // The child exits at once, so after waitpid its id belongs to an ended process.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = ".gp58-export-" + std::to_string(child) + "-";
  const std::string alive = ".gp58-export-" + std::to_string(::getpid()) + "-";
  fs::create_directories(dir / (dead + "abcdef") / "pictures");
  std::ofstream(dir / (dead + "abcdef") / "pictures" / "a.png") << "png";
  fs::create_directory(dir / (alive + "abcdef"));
  std::ofstream(dir / (dead + "issue1")) << "a file of the same kind";
  std::ofstream(dir / (".gp58-issue-" + std::to_string(child) + "-abcdef")) << "another kind";
  // Two entries go: the dead process's folder with its contents, and its file, whose tail "issue1"
  // also has six characters. The live process's folder and the other prefix stay. A missing folder
  // yields 0.
  EXPECT_EQ(platform::RemoveStaleTemps(dir.path(), "export"), 2);
  EXPECT_FALSE(fs::exists(dir / (dead + "abcdef")));
  EXPECT_FALSE(fs::exists(dir / (dead + "issue1")));
  EXPECT_TRUE(fs::exists(dir / (alive + "abcdef")));
  EXPECT_TRUE(fs::exists(dir / (".gp58-issue-" + std::to_string(child) + "-abcdef")));
  EXPECT_EQ(platform::RemoveStaleTemps(dir / "missing", "export"), 0);
}

}  // namespace
}  // namespace gp58
