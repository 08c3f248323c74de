/*
 * Saves the machine's presented picture as PNG, finds the user's pictures folder from HOME,
 * XDG_CONFIG_HOME and user-dirs.dirs, and builds a timestamped file name. SaveScreenshot ties
 * these together: it makes the folder, claims a free name with an exclusive create, then has the
 * PNG writer fill that file, and removes the file if writing fails.
 */
#include "platform/host/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "format/png.h"
#include "platform/machine/present.h"

namespace gp58::platform {

bool SaveSnapshot(const Machine& machine, const std::filesystem::path& file, std::string* error) {
  return format::WritePng(Present(machine), file, error);
}

namespace {

// The value of `KEY="..."` lines as user-dirs.dirs writes them: "$HOME/..."
// or an absolute path, in double quotes.
std::optional<std::filesystem::path> UserDirsEntry(const std::filesystem::path& file, std::string_view key,
                                                   const std::filesystem::path& home) {
  std::ifstream in(file);
  std::string line;
  std::optional<std::filesystem::path> found;
  // Every line is read, and a later matching line replaces an earlier one, so the last entry wins;
  // a missing or unreadable file yields nothing.
  while (std::getline(in, line)) {
    std::string_view text(line);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The key must be followed directly by '=': both "XDG_PICTURES_DIRX=" and "XDG_PICTURES_DIR ="
    // are passed over.
    if (!text.starts_with(key) || text.substr(key.size()).find('=') != 0) continue;
    text.remove_prefix(key.size() + 1);
    if (text.size() < 2 || text.front() != '"') continue;
    const size_t close = text.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string_view value = text.substr(1, close - 1);
    // "$HOME/Bilder" gives the home folder joined with Bilder, and a bare "$HOME" gives the home
    // folder itself. "$HOMEX", or any value starting with neither $HOME nor '/', is ignored.
    if (value.starts_with("$HOME")) {
      value.remove_prefix(5);
      if (!value.empty() && value.front() != '/') continue;
      found = home / std::filesystem::path(value).relative_path();
    } else if (value.starts_with("/")) {
      found = std::filesystem::path(value);
    }
  }
  return found;
}

}  // namespace

std::optional<std::filesystem::path> PicturesFolder(const EnvironmentLookup& getenv) {
  const char* home = getenv("HOME");
  // A HOME that is not absolute counts as unset.
  if (home == nullptr || home[0] != '/') return std::nullopt;
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    config = xdg;
  } else {
    config = std::filesystem::path(home) / ".config";
  }
  if (auto entry = UserDirsEntry(config / "user-dirs.dirs", "XDG_PICTURES_DIR", home)) return entry;
  return std::filesystem::path(home) / "Pictures";
}

std::string ScreenshotName(const std::tm& localTime) {
  char name[64];
  // tm_year counts years from 1900 and tm_mon counts months from 0, hence the offsets.
  std::snprintf(name, sizeof name, "gp58-%04d-%02d-%02d-%02d%02d%02d.png", localTime.tm_year + 1900,
                localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
  return name;
}

std::optional<std::filesystem::path> SaveScreenshot(const Machine& machine, const std::filesystem::path& folder,
                                                    const std::tm& localTime, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    if (error) *error = "cannot make " + folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  const std::string name = ScreenshotName(localTime);
  // The name without ".png", used for the numbered variants.
  const std::string stem = name.substr(0, name.size() - 4);
  // The name is claimed with an exclusive create, so two screenshots in one
  // second, or a file of the same name, are never overwritten.
  for (int n = 1; n < 100; ++n) {
    // n=1 uses the plain name, then stem-2.png up to stem-99.png: 99 names in all before giving
    // up.
    const std::filesystem::path file = folder / (n == 1 ? name : stem + "-" + std::to_string(n) + ".png");
    // O_NOFOLLOW fails on a link at that name rather than writing through it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
    ::close(fd);
    // The empty file only reserves the name. It is closed, and the PNG writer is then given its
    // path.
    if (!SaveSnapshot(machine, file, error)) {
      // On failure the reserved file is removed, so no empty or partial picture is left;
      // SaveSnapshot has already set the reason.
      std::filesystem::remove(file, ec);
      return std::nullopt;
    }
    return file;
  }
  if (error) *error = "too many screenshots named " + stem + " in " + folder.string();
  return std::nullopt;
}

}  // namespace gp58::platform
