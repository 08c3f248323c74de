/*
 * Creates uniquely named temporary files and folders beside their targets, named from a kind, the
 * process id and six random characters. It also recognises such names and sweeps away those left
 * by processes that have ended. Paths that must not outlive an interrupt are staged into a fixed
 * table of 16 slots. A SIGINT/SIGTERM handler removes every staged path, recursing into trees
 * using only async-signal-safe calls, then lets the signal end the process. WriteFileWhole
 * combines these steps: sweep, create, stage, write and fsync, check the target, rename into
 * place, unstage.
 */
#include "platform/host/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace gp58::platform {

namespace {

// Number of random names tried before giving up with EEXIST.
constexpr int kAttempts = 100;
constexpr size_t kRandomLength = 6;

std::string Prefix(std::string_view kind) { return ".gp58-" + std::string(kind) + "-"; }

// For kind "wav" and pid 1234 this gives ".gp58-wav-1234-" plus six letters or digits; the
// generator is seeded once per thread.
std::string UniqueName(std::string_view kind) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  // sizeof kLetters counts the terminating zero, so minus 2 is the last letter's index, 61.
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string name = Prefix(kind) + std::to_string(::getpid()) + "-";
  for (size_t i = 0; i < kRandomLength; ++i) name += kLetters[pick(random)];
  return name;
}

// A pid that is zero, negative or beyond pid_t counts as alive, so its files are kept. Only ESRCH
// proves the process is gone; EPERM means it exists under another user.
bool ProcessHasEnded(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// ---- Removal when a signal ends the process ------------------------------
//
// The handler runs on the interrupted thread, so what it removes does not
// change under it; it uses only async-signal-safe calls.

struct StagedSlot {
  // The handler reads this flag. Stage sets it only after kind and path are written, and Unstage
  // only clears it, with the signals blocked on the calling thread.
  volatile sig_atomic_t used = 0;
  StagedKind kind = StagedKind::File;
  char path[PATH_MAX] = {};
};

constexpr int kStagedSlots = 16;
// Static storage, so the handler can read the table without allocating.
std::array<StagedSlot, kStagedSlots> staged;

// Folders reached at this depth below a staged tree are not entered, so they and the folders
// holding them stay.
constexpr int kDeepestTree = 8;

// Removes the entry `name` of the folder open as `parent`, and everything in
// it when it is a folder (never following a link).
void RemoveEntryAt(int parent, const char* name, int depth) {
  // A plain unlinkat removes anything but a folder. A folder gives EISDIR on Linux, and POSIX also
  // allows EPERM, so either leads into the folder branch; any other error, such as ENOENT, ends
  // here.
  if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  // O_NOFOLLOW: a link put in place under that name is not entered.
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  alignas(8) char buffer[2048];
  // Entries removed while the folder is read may hide others: read it again
  // until a pass finds nothing.
  for (int pass = 0; pass < 64; ++pass) {
    // Rewinds the folder to read it again from the start after removals.
    if (::lseek(folder, 0, SEEK_SET) != 0) break;
    bool found = false;
    for (;;) {
      // getdents64 rather than readdir: it allocates nothing, so it may run
      // in a signal handler.
      const long got = ::getdents64(folder, reinterpret_cast<struct dirent64*>(buffer), sizeof buffer);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        unsigned short length;
        // memcpy reads each record's d_reclen without assuming the record is aligned; that length
        // steps to the next record.
        std::memcpy(&length, buffer + at + offsetof(struct dirent64, d_reclen), sizeof length);
        const char* entry = buffer + at + offsetof(struct dirent64, d_name);
        at += length;
        if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) continue;
        found = true;
        if (depth < kDeepestTree) RemoveEntryAt(folder, entry, depth + 1);
      }
    }
    // A pass that met only "." and ".." means the folder is empty. There are at most 64 passes,
    // after which the final rmdir may fail.
    if (!found) break;
  }
  ::close(folder);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Slots are walked from the highest index down, so for paths staged in order, the later ones, such
// as a file inside a staged folder, go first.
void RemoveStagedAndDie(int signal) {
  // Kept and restored because the removal calls change errno under the interrupted code.
  const int saved = errno;
  for (int i = kStagedSlots - 1; i >= 0; --i) {
    StagedSlot& slot = staged[static_cast<size_t>(i)];
    if (!slot.used) continue;
    switch (slot.kind) {
      case StagedKind::File:
        ::unlink(slot.path);
        break;
      case StagedKind::Tree:
        RemoveEntryAt(AT_FDCWD, slot.path, 0);
        break;
      case StagedKind::EmptyFolder:
        ::rmdir(slot.path);
        break;
    }
  }
  errno = saved;
  // The handler was reset to the default action: once this returns, the
  // signal ends the process as it would have without it.
  ::raise(signal);
}

// Puts the handler in place for SIGINT and SIGTERM, unless the process was
// started to ignore one or it is already there.
void InstallRemovalHandler() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    // Repeat calls from Stage find their own handler already in place and change nothing.
    if (current.sa_handler == SIG_IGN || current.sa_handler == RemoveStagedAndDie) continue;
    struct sigaction action {};
    action.sa_handler = RemoveStagedAndDie;
    // Every signal is blocked while the handler runs, so no other handler interrupts a removal.
    // SA_RESETHAND restores the default action first, which is what makes the final raise fatal.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

// Blocks both signals for the calling thread and keeps the old mask, which the destructor
// restores.
QuitSignalsBlocked::QuitSignalsBlocked() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

QuitSignalsBlocked::~QuitSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

// Each attempt uses a fresh random name with O_EXCL. Any error other than a name clash returns an
// empty TempFile at once, with errno left from open.
TempFile CreateTempFile(const fs::path& directory, std::string_view kind) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path path = directory / UniqueName(kind);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return TempFile{fd, std::move(path)};
    if (errno != EEXIST) return TempFile{};
  }
  errno = EEXIST;
  return TempFile{};
}

std::optional<fs::path> CreateTempFolder(const fs::path& directory, std::string_view kind) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    fs::path path = directory / UniqueName(kind);
    // Mode 0777 is narrowed by the umask; EEXIST means another random name is tried.
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

// Accepts the prefix, 1 to 10 digits, '-', then exactly six more characters, which are not
// checked. ".gp58-wav-4321-abcDEF" gives owner 4321; with 11 digits the eleventh is not '-', so
// the name is refused.
bool IsTempName(std::string_view name, std::string_view kind, long* owner) {
  const std::string prefix = Prefix(kind);
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  long pid = 0;
  size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 10) {
    pid = pid * 10 + (name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits >= name.size() || name[digits] != '-' || name.size() - digits - 1 != kRandomLength) {
    return false;
  }
  if (owner != nullptr) *owner = pid;
  return true;
}

int RemoveStaleTemps(const fs::path& directory, std::string_view kind) {
  int removed = 0;
  std::error_code error;
  // Iteration stops at the first error, including a folder that cannot be opened; the count is
  // then what was removed so far.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    long owner = 0;
    // Entries of live processes, including this one, are kept.
    if (!IsTempName(it->path().filename().string(), kind, &owner) || !ProcessHasEnded(owner)) continue;
    std::error_code ignored;
    // symlink_status, so a link named like a temporary is neither followed nor removed.
    const fs::file_status status = it->symlink_status(ignored);
    if (fs::is_regular_file(status)) {
      removed += fs::remove(it->path(), ignored) ? 1 : 0;
    } else if (fs::is_directory(status)) {
      removed += fs::remove_all(it->path(), ignored) > 0 ? 1 : 0;
    }
  }
  return removed;
}

// Returns the slot index as the ticket, or -1 when the path cannot be made absolute, is too long
// for a slot, or all 16 slots are taken. The path is stored absolute so removal does not depend on
// the working folder at signal time.
int Stage(const fs::path& path, StagedKind kind) {
  InstallRemovalHandler();
  std::error_code error;
  const std::string absolute = fs::absolute(path, error).string();
  if (error || absolute.size() >= PATH_MAX) return -1;
  const QuitSignalsBlocked blocked;
  for (int i = 0; i < kStagedSlots; ++i) {
    StagedSlot& slot = staged[static_cast<size_t>(i)];
    if (slot.used) continue;
    slot.kind = kind;
    // The +1 copies the terminating zero; the length was checked to be below PATH_MAX.
    std::memcpy(slot.path, absolute.c_str(), absolute.size() + 1);
    slot.used = 1;
    return i;
  }
  return -1;
}

// Out-of-range tickets, including -1 from a failed Stage, are ignored.
void Unstage(int ticket) {
  if (ticket < 0 || ticket >= kStagedSlots) return;
  const QuitSignalsBlocked blocked;
  staged[static_cast<size_t>(ticket)].used = 0;
}

std::optional<std::string> NotARegularFile(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  // A link counts as not a regular file, even when it points at one; a missing name or a failed
  // lookup gives no problem.
  if (fs::exists(status) && !fs::is_regular_file(status)) return "exists and is not a regular file; give a new name";
  return std::nullopt;
}

std::optional<std::string> WriteFileWhole(const fs::path& target, std::string_view kind, std::span<const uint8_t> bytes,
                                          Replace replace) {
  const auto cannot = [&](const std::string& why) { return "cannot write " + target.string() + ": " + why; };
  // A bare file name puts the temporary in the working folder beside the target, so the rename
  // stays within one folder.
  const fs::path directory = target.has_parent_path() ? target.parent_path() : ".";
  RemoveStaleTemps(directory, kind);
  const TempFile temporary = CreateTempFile(directory, kind);
  if (temporary.fd < 0) return cannot(std::strerror(errno));
  // A ticket of -1 still lets the write go ahead, only without removal on a signal.
  const int ticket = Stage(temporary.path, StagedKind::File);
  const auto fail = [&](const std::string& line) {
    std::error_code ignored;
    fs::remove(temporary.path, ignored);
    Unstage(ticket);
    return line;
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::write(temporary.fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal before it wrote anything is retried.
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure instead of looping forever.
    if (put <= 0) {
      const std::string why = put < 0 ? std::strerror(errno) : "nothing written";
      ::close(temporary.fd);
      return fail(cannot(why));
    }
    done += static_cast<size_t>(put);
  }
  // fsync comes before close and rename so the renamed file's contents have reached the disk;
  // close is still called when fsync failed.
  const bool synced = ::fsync(temporary.fd) == 0;
  if (::close(temporary.fd) != 0 || !synced) return fail(cannot(std::strerror(errno)));
  // The name may have been taken by something else meanwhile.
  if (replace == Replace::RegularFileOnly) {
    if (const std::optional<std::string> problem = NotARegularFile(target)) return fail(target.string() + " " + *problem);
  }
  std::error_code error;
  fs::rename(temporary.path, target, error);
  if (error) return fail(cannot(error.message()));
  // Unstaged only after the rename, when the temporary name no longer exists and must not be
  // removed later.
  Unstage(ticket);
  return std::nullopt;
}

}  // namespace gp58::platform
