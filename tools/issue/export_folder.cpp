#include "tools/issue/export_folder.h"

#include <stdio.h>  // renameat2
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/host/temp_files.h"

namespace fs = std::filesystem;

namespace gp58::tools {

namespace {

[[noreturn]] void Throw(const ExportFail& fail, const std::string& message) {
  fail(message);
  throw std::logic_error(message);  // only when `fail` did not throw
}

std::string Said(const fs::path& dir, int error) { return dir.string() + ": " + std::strerror(error); }

// Renames without ever replacing what has the new name.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

}  // namespace

ExportFolder ResolveExportFolder(const fs::path& dir, const ExportFail& fail) {
  if (dir.empty()) Throw(fail, "the folder name is empty");
  std::error_code ec;
  const fs::path absolute = dir.is_absolute() ? dir : fs::current_path(ec) / dir;
  if (ec) Throw(fail, "cannot tell where " + dir.string() + " is: " + ec.message());

  // Walk the name as the system does: each part that exists with its links
  // followed (so "link/.." is the link target's parent), then the missing
  // rest, where a ".." cannot be followed.
  std::vector<std::string> parts;
  for (const fs::path& part : absolute.relative_path()) {
    if (!part.empty() && part != ".") parts.push_back(part.string());
  }
  fs::path resolved = "/";
  bool missing = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    if (missing) {
      if (name == "..") Throw(fail, Said(dir, ENOENT));
      resolved /= name;
      continue;
    }
    if (name == "..") {
      resolved = resolved.parent_path();  // `resolved` has no links: its parent is the real one
      continue;
    }
    const fs::path next = resolved / name;
    struct stat status {};
    if (::lstat(next.c_str(), &status) != 0) {
      if (errno != ENOENT) Throw(fail, Said(dir, errno));
      missing = true;
      resolved = next;
      continue;
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved = next;
      continue;
    }
    char* real = ::realpath(next.c_str(), nullptr);
    if (real == nullptr) {
      // A link to nothing: as DIR itself it is something that is not a folder.
      if (errno == ENOENT && i + 1 == parts.size()) Throw(fail, dir.string() + ": exists and is not an empty folder");
      Throw(fail, Said(dir, errno));
    }
    resolved = real;
    ::free(real);
  }

  ExportFolder folder{resolved, false};
  struct stat status {};
  if (::lstat(resolved.c_str(), &status) != 0) {
    if (errno != ENOENT) Throw(fail, Said(dir, errno));
    return folder;
  }
  if (!S_ISDIR(status.st_mode) || !fs::is_empty(resolved, ec) || ec) {
    Throw(fail, dir.string() + ": exists and is not an empty folder");
  }
  folder.exists = true;
  return folder;
}

ExportStaging::ExportStaging(const ExportFolder& target, std::string_view kind, const ExportFail& fail)
    : target_(target), fail_(fail) {
  fs::path inside = target_.path;
  if (!target_.exists) {
    inside = target_.path.parent_path();
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path up = inside; up.has_relative_path() && !fs::exists(up, ec); up = up.parent_path()) {
      missing.insert(missing.begin(), up);
    }
    for (const fs::path& dir : missing) {
      if (!fs::create_directory(dir, ec)) {
        Undo();
        Throw(fail_, "cannot create " + dir.string() + (ec ? ": " + ec.message() : ""));
      }
      made_.push_back({dir, platform::Stage(dir, platform::StagedKind::EmptyFolder)});
    }
    platform::RemoveStaleTemps(inside, kind);
  }
  const std::optional<fs::path> root = platform::CreateTempFolder(inside, kind);
  if (!root) {
    const std::string why = std::strerror(errno);
    Undo();
    Throw(fail_, "cannot create a folder in " + inside.string() + ": " + why);
  }
  root_ = *root;
  rootTicket_ = platform::Stage(root_, platform::StagedKind::Tree);
}

ExportStaging::~ExportStaging() { Undo(); }

void ExportStaging::Undo() {
  std::error_code ignored;
  if (!root_.empty()) {
    fs::remove_all(root_, ignored);
    platform::Unstage(rootTicket_);
    root_.clear();
  }
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    fs::remove(it->path, ignored);
    platform::Unstage(it->ticket);
  }
  made_.clear();
}

void ExportStaging::PutInPlace(const fs::path& built) {
  const fs::path& target = target_.path;
  if (!target_.exists) {
    if (RenameNoReplace(built, target) != 0) {
      const int error = errno;
      Undo();
      Throw(fail_, "cannot move the export into place at " + target.string() + ": " + std::strerror(error));
    }
  } else {
    // Entry by entry into the folder that stands there, with the quit signals
    // held back so they find it either as it was or filled.
    const platform::QuitSignalsBlocked blocked;
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(built, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    std::vector<std::string> moved;
    int error = ec ? ec.value() : 0;
    for (const std::string& name : names) {
      if (error != 0) break;
      if (RenameNoReplace(built / name, target / name) != 0) {
        error = errno;
        break;
      }
      moved.push_back(name);
    }
    if (error != 0) {
      // Back into the staging folder, which then goes: DIR is left as it was.
      for (const std::string& name : moved) {
        if (RenameNoReplace(target / name, built / name) != 0) fs::remove_all(target / name, ec);
      }
      Undo();
      Throw(fail_, "cannot move the export into " + target.string() + ": " + std::strerror(error));
    }
  }
  std::error_code ignored;
  fs::remove_all(root_, ignored);  // what was built beside the export, or the emptied staging folder
  platform::Unstage(rootTicket_);
  root_.clear();
  for (const Made& m : made_) platform::Unstage(m.ticket);
  made_.clear();
}

}  // namespace gp58::tools
