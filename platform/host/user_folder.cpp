#include "platform/host/user_folder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "format/fixed_names.h"

namespace gp58::platform {

std::optional<std::filesystem::path> DataHome(const EnvironmentLookup& getenv) {
  if (const char* data = getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return std::filesystem::path(data);
  if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

std::string IssueHash(std::span<const uint8_t> issueFile) {
  uint32_t hash = 2166136261u;
  for (const uint8_t byte : issueFile) {
    hash ^= byte;
    hash *= 16777619u;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

std::filesystem::path UserIssueFolder(const std::filesystem::path& dataHome, const std::filesystem::path& magazine,
                                      std::span<const uint8_t> issueFile) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(magazine, ec), ec);
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();  // "dir/"
  std::string name = absolute.filename().string();
  if (name.empty() || name == "." || name == "..") name = "magazine";
  // The name becomes one path component: nothing in it may lead elsewhere.
  for (char& c : name) {
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (name.front() == '.') name.front() = '_';
  return dataHome / "gp58" / (name + "-" + IssueHash(issueFile));
}

namespace {

// The issue file of the folder, found whatever the case of its name.
std::vector<uint8_t> ReadIssueFile(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (name != format::kProgramFile) continue;
    std::ifstream in(it->path(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return {};
}

}  // namespace

std::optional<std::string> UseUserFolderIfReadOnly(MachineConfig& config, bool folderWritable,
                                                   const EnvironmentLookup& getenv) {
  if (folderWritable) return std::nullopt;
  const std::string magazine = config.directory.string();
  const std::optional<std::filesystem::path> dataHome = DataHome(getenv);
  if (!dataHome) {
    return "gp58: " + magazine + " cannot be written, and with HOME unset there is no folder of yours to use instead";
  }
  const std::filesystem::path folder = UserIssueFolder(*dataHome, config.directory, ReadIssueFile(config.directory));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "gp58: " + magazine + " cannot be written, nor can " + folder.string() + ": " + ec.message();
  config.writeDirectory = folder;
  return "gp58: " + magazine + " cannot be written; the reader's files go to " + folder.string();
}

}  // namespace gp58::platform
