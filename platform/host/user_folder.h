#pragma once
// Where the reader's files go when the magazine folder cannot be written (an
// archive on a read-only disk, a system-wide install): a folder of the user's
// own for that issue, $XDG_DATA_HOME/gp58/<folder name>-<hash of the issue
// file>, which the DOS layer writes into and looks in first.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/machine/machine.h"
#include "platform/host/environment.h"

namespace gp58::platform {

// $XDG_DATA_HOME (when absolute), else ~/.local/share; nothing without HOME.
std::optional<std::filesystem::path> DataHome(const EnvironmentLookup& getenv);

// Eight hex digits that tell issue files apart (FNV-1a, 32 bits).
std::string IssueHash(std::span<const uint8_t> issueFile);

// The per-user folder for the magazine folder: under `dataHome`/gp58, named by
// the magazine folder's own name and the hash of its issue file.
std::filesystem::path UserIssueFolder(const std::filesystem::path& dataHome, const std::filesystem::path& magazine,
                                      std::span<const uint8_t> issueFile);

// Settles where the reader's files go before the machine is built. A
// magazine folder that can be written is left as it is and the result is
// empty. Otherwise config.writeDirectory becomes the per-user folder (made
// here) and the result is the line telling the user so; on failure (no HOME,
// the folder cannot be made) the line says what went wrong and the folder is
// left as it is.
std::optional<std::string> UseUserFolderIfReadOnly(MachineConfig& config, bool folderWritable,
                                                   const EnvironmentLookup& getenv);

}  // namespace gp58::platform
