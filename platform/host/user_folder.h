#pragma once
// Where the reader's files go when the magazine folder cannot be written (an
// archive on a read-only disk, a system-wide install): a folder of the user's
// own for that issue, $XDG_DATA_HOME/gp58/<folder name>-<hash of the issue
// file>, which the DOS layer writes into and looks in first.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/machine/machine.h"
#include "platform/host/environment.h"

namespace gp58::platform {

// $XDG_DATA_HOME (when absolute), else ~/.local/share; nothing without an
// absolute HOME.
std::optional<std::filesystem::path> DataHome(const EnvironmentLookup& getenv);
// Why DataHome gave nothing: "HOME is not set" or "HOME (x) is not an
// absolute path".
std::string NoDataHomeReason(const EnvironmentLookup& getenv);

// Eight hex digits that tell issue files apart (FNV-1a, 32 bits).
std::string IssueHash(std::span<const uint8_t> issueFile);
// Reads the issue file at `file` in pieces, handing each to `piece`; false,
// when the reading stops early or never starts, unless it is a regular file
// (a FIFO is not waited on) of at most issue::kLargestIssueFile bytes that
// reads to its end.
bool ReadIssueFileInPieces(const std::filesystem::path& file,
                           const std::function<void(std::span<const uint8_t>)>& piece);
// IssueHash of the issue file at `file`, read in pieces, never held whole;
// nothing unless ReadIssueFileInPieces reads it.
std::optional<std::string> IssueFileHash(const std::filesystem::path& file);

// The per-user folder for the magazine folder: under `dataHome`/gp58, named by
// the magazine folder's own name (cut so the whole name fits a folder entry)
// and the hash of its issue file.
std::filesystem::path UserIssueFolder(const std::filesystem::path& dataHome, const std::filesystem::path& magazine,
                                      std::span<const uint8_t> issueFile);
std::filesystem::path UserIssueFolder(const std::filesystem::path& dataHome, const std::filesystem::path& magazine,
                                      const std::string& issueHash);

// Settles where the reader's files go before the machine is built. A
// magazine folder that can be written is left as it is and the result is
// empty. Otherwise config.writeDirectory becomes the per-user folder (made
// here) and the result is the line telling the user so; on failure (no
// absolute HOME, the folder cannot be made) the line says what went wrong and
// config.writeDirectory stays empty. An issue file that is missing, not a
// regular file or larger than any issue file is not read at all: the result
// is empty and the reader refuses the file as it does anywhere.
std::optional<std::string> UseUserFolderIfReadOnly(MachineConfig& config, bool folderWritable,
                                                   const EnvironmentLookup& getenv);

}  // namespace gp58::platform
