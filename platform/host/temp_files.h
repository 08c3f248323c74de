#pragma once
// Hidden temporary files and folders that stand beside what they will become
// until they are renamed into place: ".gp58-KIND-PID-XXXXXX", where KIND says
// which program made it and PID is the process that owns it. They are made
// exclusively (never an existing file, never through a link), so another user
// of the folder cannot steer the write; one left behind by a process that has
// ended is recognised by a later run and removed.
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gp58::platform {

struct TempFile {
  int fd = -1;  // open for reading and writing; -1 when the file could not be made (errno says why)
  std::filesystem::path path;
};

// A new empty file in `directory`, with the permissions a new file gets.
TempFile CreateTempFile(const std::filesystem::path& directory, std::string_view kind);

// A new empty folder in `directory`, with the permissions a new folder gets.
std::optional<std::filesystem::path> CreateTempFolder(const std::filesystem::path& directory, std::string_view kind);

// Whether `name` (a file name without folder) is a temporary name of `kind`;
// `owner` receives its process id.
bool IsTempName(std::string_view name, std::string_view kind, long* owner = nullptr);

// Removes the temporary files and folders of `kind` in `directory` whose
// owning process has ended. Links and other kinds of entries are left alone.
// Returns how many were removed.
int RemoveStaleTemps(const std::filesystem::path& directory, std::string_view kind);

// Why an output may not be written at `file`: something other than a regular
// file (a link, a FIFO, a device, a folder) already has the name ("exists and
// is not a regular file; give a new name"). Nothing when the name is free or
// a regular file is there to be replaced.
std::optional<std::string> NotARegularFile(const std::filesystem::path& file);

// What an output may replace: a user's name, only a regular file (checked
// again just before the rename); a file of the program's own folder, any
// entry (a link there is replaced itself, never written through).
enum class Replace { RegularFileOnly, AnyEntry };

// Writes `bytes` as `target`, whole or not at all: into a temporary file of
// `kind` beside it (staged, so a quit signal removes it), synced, and renamed
// into place. Nothing on success; otherwise the line that says why ("cannot
// write TARGET: ...", or NotARegularFile's words after TARGET), and nothing
// is left behind.
std::optional<std::string> WriteFileWhole(const std::filesystem::path& target, std::string_view kind,
                                          std::span<const uint8_t> bytes, Replace replace);

// What a command has staged and must not leave behind if SIGINT or SIGTERM
// ends it: the handler removes every staged path (a file, a folder with all
// it holds, or a folder that is removed only when empty) and then lets the
// signal end the process as it would have. Staging installs the handler.
enum class StagedKind { File, Tree, EmptyFolder };
// Returns a ticket for Unstage, or -1 when the table of staged paths is full.
int Stage(const std::filesystem::path& path, StagedKind kind);
void Unstage(int ticket);

// Holds SIGINT and SIGTERM back for its lifetime (they arrive when it ends),
// for a few steps that must not be cut in half.
class QuitSignalsBlocked {
 public:
  QuitSignalsBlocked();
  ~QuitSignalsBlocked();
  QuitSignalsBlocked(const QuitSignalsBlocked&) = delete;
  QuitSignalsBlocked& operator=(const QuitSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace gp58::platform
