#include "platform/machine/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "format/cp437.h"
#include "format/dos_name.h"
#include "platform/frontend.h"
#include "platform/machine/console.h"
#include "platform/machine/exit.h"
#include "platform/machine/internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_state.h"
#include "platform/host/temp_files.h"

namespace fs = std::filesystem;

namespace gp58::platform {

namespace {

// Created files are written under ".gp58-write-PID-XXXXXX" beside their final name.
constexpr std::string_view kWriteTempKind = "write";

void CloseSlot(OpenFile& file, bool discard) {
  if (file.fd >= 0) ::close(file.fd);
  if (discard && !file.tempPath.empty()) {
    std::error_code ignored;
    fs::remove(file.tempPath, ignored);
  }
  file = OpenFile{};
}

}  // namespace

void DosPowerOn(Machine& machine) {
  // What a run that was killed while writing left behind, where it writes.
  const MachineConfig& config = machine.config();
  RemoveStaleTemps(config.writeDirectory.empty() ? config.directory : config.writeDirectory, kWriteTempKind);
}

void DosPowerOff(Machine& machine) {
  for (OpenFile& file : machine.state().files) {
    if (file.fd >= 0) CloseSlot(file, true);
  }
}

}  // namespace gp58::platform

namespace gp58::dos {

using platform::Current;
using platform::Machine;
using platform::OpenFile;

namespace {

void Output(Machine& m, uint8_t ch) {
  platform::ConsolePut(m, ch, uint8_t{0x07});
  std::string utf8;
  AppendUtf8(utf8, cp437::ToUnicode(ch));
  platform::MachineAccess::ConsoleLog(m) += utf8;
  platform::MachineAccess::TerminalLog(m) += utf8;
  m.state().mirrorMidLine = ch != '\n';
  if (m.config().mirrorConsole) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
  }
}

std::string HostName(const std::string& dosName) {
  return Cp437ToUtf8(dosName, cp437::Controls::Keep);
}

std::string UpperAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The host entry that holds a DOS name, matched as DOS would match it, whatever
// the case of the host name. An exact match wins; among others the first in
// name order.
std::optional<fs::path> FindHostEntry(const fs::path& directory, const std::string& dosName) {
  const std::string wanted = HostName(dosName);
  std::error_code error;
  if (fs::exists(directory / wanted, error)) return directory / wanted;
  std::optional<std::string> best;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (UpperAscii(name) != wanted) continue;
    if (!best || name < *best) best = name;
  }
  if (!best) return std::nullopt;
  return directory / *best;
}

// Where created files go.
const fs::path& WriteDirectory(const Machine& m) {
  return m.config().writeDirectory.empty() ? m.config().directory : m.config().writeDirectory;
}

// The file an open reads: the write folder's copy first, then the folder's.
std::optional<fs::path> FindFileToOpen(const Machine& m, const std::string& dosName) {
  if (!m.config().writeDirectory.empty()) {
    if (std::optional<fs::path> own = FindHostEntry(m.config().writeDirectory, dosName)) return own;
  }
  return FindHostEntry(m.config().directory, dosName);
}

OpenFile* Slot(Machine& m, Handle handle) {
  auto& files = m.state().files;
  if (handle < Machine::State::kFirstHandle) return nullptr;
  const size_t index = handle - Machine::State::kFirstHandle;
  if (index >= files.size() || files[index].fd < 0) return nullptr;
  return &files[index];
}

// The lowest free handle, or nothing when the table is full.
std::optional<Handle> FreeHandle(Machine& m) {
  auto& files = m.state().files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].fd < 0) return static_cast<Handle>(Machine::State::kFirstHandle + i);
  }
  return std::nullopt;
}

OpenFile& SlotFor(Machine& m, Handle handle) {
  return m.state().files[handle - Machine::State::kFirstHandle];
}

std::string Printable(std::string_view name) { return Cp437ToUtf8(name, cp437::Controls::Glyphs); }

}  // namespace

std::optional<std::string> NormaliseName(std::string_view name) {
  format::DosName checked = format::CheckDosName(name, format::LongParts::Cut);
  if (!checked.ok()) return std::nullopt;
  return std::move(checked.name);
}

void PrintString(const char* text) {
  Machine& m = Current();
  // A string missing its '$' stops at the end of the C string rather than
  // running on through memory.
  for (; *text != '$' && *text != '\0'; ++text) Output(m, static_cast<uint8_t>(*text));
}

void PrintChar(uint8_t ch) { Output(Current(), ch); }

Result Open(std::string_view name) {
  Machine& m = Current();
  const std::optional<std::string> dosName = NormaliseName(name);
  m.Trace("dos.open " + (dosName ? Printable(*dosName) : Printable(name)));
  if (!dosName) return Result{false, kPathNotFound};
  const std::optional<Handle> handle = FreeHandle(m);
  if (!handle) return Result{false, kTooManyOpenFiles};
  const std::optional<fs::path> path = FindFileToOpen(m, *dosName);
  if (!path) return Result{false, kFileNotFound};
  // Opened without waiting (a FIFO put there must not block the reader) and
  // then taken only as a regular file: what is checked is what is read.
  const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Result{false, errno == ENOENT ? uint16_t{kFileNotFound} : uint16_t{kAccessDenied}};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return Result{false, kAccessDenied};
  }
  OpenFile& file = SlotFor(m, *handle);
  file.fd = fd;
  file.writable = false;
  file.dosName = *dosName;
  return Result{true, *handle};
}

Result Create(std::string_view name, uint8_t attribute) {
  Machine& m = Current();
  const std::optional<std::string> dosName = NormaliseName(name);
  char attr[8];
  std::snprintf(attr, sizeof attr, " %02X", attribute);
  m.Trace("dos.create " + (dosName ? Printable(*dosName) : Printable(name)) + attr);
  if (!dosName) return Result{false, kPathNotFound};
  if (m.config().failCreate.count(*dosName) != 0) return Result{false, kAccessDenied};
  const std::optional<Handle> handle = FreeHandle(m);
  if (!handle) return Result{false, kTooManyOpenFiles};
  const fs::path& directory = WriteDirectory(m);
  if (const std::optional<fs::path> existing = FindHostEntry(directory, *dosName)) {
    struct stat status {};
    if (::stat(existing->c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) return Result{false, kAccessDenied};
      // A file that may not be written is what DOS's read-only attribute
      // stands for here: creating over it fails and the file stays as it is.
      // The mode bits count as well as access(), which a superuser passes.
      if ((status.st_mode & 0222) == 0 || ::access(existing->c_str(), W_OK) != 0) {
        return Result{false, kAccessDenied};
      }
    }
  }
  // The bytes go to a hidden file beside the final one until Close puts it in place.
  platform::TempFile temp = platform::CreateTempFile(directory, platform::kWriteTempKind);
  if (temp.fd < 0) return Result{false, errno == ENOENT ? uint16_t{kPathNotFound} : uint16_t{kAccessDenied}};
  OpenFile& file = SlotFor(m, *handle);
  file.fd = temp.fd;
  file.writable = true;
  file.failed = false;
  file.dosName = *dosName;
  file.tempPath = std::move(temp.path);
  return Result{true, *handle};
}

Result Read(Handle handle, void* buffer, uint16_t count) {
  Machine& m = Current();
  OpenFile* file = Slot(m, handle);
  if (file == nullptr) return Result{false, kInvalidHandle};
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(file->fd, out + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (done == 0) return Result{false, kAccessDenied};
      break;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return Result{true, static_cast<uint16_t>(done)};
}

Result Write(Handle handle, const void* buffer, uint16_t count) {
  Machine& m = Current();
  OpenFile* file = Slot(m, handle);
  if (file == nullptr) return Result{false, kInvalidHandle};
  if (!file->writable) return Result{false, kAccessDenied};
  if (count == 0) {
    // A write of nothing sets the file's end at the current position.
    const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(file->fd, at) != 0) file->failed = true;
    return Result{true, 0};
  }
  // An injected disk-full fault lets half of the bytes through.
  size_t allowed = count;
  if (m.config().failWrite.count(file->dosName) != 0) allowed = count / 2;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < allowed) {
    const ssize_t put = ::write(file->fd, in + done, allowed - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  if (done < count) file->failed = true;
  return Result{true, static_cast<uint16_t>(done)};
}

SeekResult Seek(Handle handle, SeekOrigin origin, int32_t distance) {
  Machine& m = Current();
  OpenFile* file = Slot(m, handle);
  if (file == nullptr) return SeekResult{false, 0, kInvalidHandle};
  int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Start:
      base = 0;
      break;
    case SeekOrigin::Current:
      base = ::lseek(file->fd, 0, SEEK_CUR);
      break;
    case SeekOrigin::End:
      base = ::lseek(file->fd, 0, SEEK_END);
      break;
    default:
      return SeekResult{false, 0, kInvalidFunction};
  }
  if (base < 0) return SeekResult{false, 0, kInvalidFunction};
  const int64_t target = base + distance;
  if (target < 0 || target > int64_t{0xFFFFFFFF}) return SeekResult{false, 0, kInvalidFunction};
  if (::lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) return SeekResult{false, 0, kInvalidFunction};
  return SeekResult{true, static_cast<uint32_t>(target), 0};
}

bool Close(Handle handle) {
  Machine& m = Current();
  m.Trace("dos.close " + std::to_string(handle));
  OpenFile* file = Slot(m, handle);
  if (file == nullptr) return false;
  if (!file->writable) {
    platform::CloseSlot(*file, false);
    return true;
  }
  bool ok = !file->failed;
  if (ok && ::fsync(file->fd) != 0) ok = false;
  if (::close(file->fd) != 0) ok = false;
  file->fd = -1;
  if (ok) {
    const fs::path& directory = WriteDirectory(m);
    const std::optional<fs::path> existing = FindHostEntry(directory, file->dosName);
    const fs::path target = existing ? *existing : directory / HostName(file->dosName);
    // A front end that keeps the folder elsewhere too keeps the file first:
    // where it cannot, the close fails and the old file stays, as on a full disk.
    if (m.frontEnd() != nullptr && !m.frontEnd()->KeepFile(m, file->tempPath.string(), target.string())) ok = false;
    std::error_code error;
    if (ok) fs::rename(file->tempPath, target, error);
    if (error) ok = false;
  }
  if (ok) {
    file->tempPath.clear();
    ++m.filesWritten;
  }
  platform::CloseSlot(*file, true);
  return ok;
}

void Exit(uint8_t code) {
  Current().Trace("dos.exit " + std::to_string(code));
  throw platform::ProgramExit{code};
}

}  // namespace gp58::dos
