#include "platform/host/user_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "format/fixed_names.h"
#include "format/issue_data.h"

namespace gp58::platform {

namespace {

// The longest name of a folder entry.
constexpr size_t kLongestName = 255;

// FNV-1a, 32 bits, over bytes that may come in pieces.
class Fnv1a {
 public:
  void Add(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
      hash_ ^= byte;
      hash_ *= 16777619u;
    }
  }
  std::string Text() const {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", hash_);
    return text;
  }

 private:
  uint32_t hash_ = 2166136261u;
};

}  // namespace

std::optional<std::filesystem::path> DataHome(const EnvironmentLookup& getenv) {
  if (const char* data = getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') return std::filesystem::path(data);
  if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::nullopt;
}

std::string NoDataHomeReason(const EnvironmentLookup& getenv) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == '\0') return "HOME is not set";
  return std::string("HOME (") + home + ") is not an absolute path";
}

std::string IssueHash(std::span<const uint8_t> issueFile) {
  Fnv1a hash;
  hash.Add(issueFile);
  return hash.Text();
}

bool ReadIssueFileInPieces(const std::filesystem::path& file,
                           const std::function<void(std::span<const uint8_t>)>& piece) {
  // Not blocking: a FIFO must not hold the reader up before it is refused.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<uint64_t>(status.st_size) <= issue::kLargestIssueFile;
  uint8_t buffer[65536];
  uint64_t total = 0;
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    total += static_cast<uint64_t>(got);
    ok = total <= issue::kLargestIssueFile;  // it may grow while it is read
    if (ok) piece(std::span<const uint8_t>(buffer, static_cast<size_t>(got)));
  }
  ::close(fd);
  return ok;
}

std::optional<std::string> IssueFileHash(const std::filesystem::path& file) {
  Fnv1a hash;
  if (!ReadIssueFileInPieces(file, [&hash](std::span<const uint8_t> bytes) { hash.Add(bytes); })) return std::nullopt;
  return hash.Text();
}

std::filesystem::path UserIssueFolder(const std::filesystem::path& dataHome, const std::filesystem::path& magazine,
                                      std::span<const uint8_t> issueFile) {
  return UserIssueFolder(dataHome, magazine, IssueHash(issueFile));
}

std::filesystem::path UserIssueFolder(const std::filesystem::path& dataHome, const std::filesystem::path& magazine,
                                      const std::string& issueHash) {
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
  // With "-" and the hash it must fit the longest name a folder entry may
  // have; it is cut where no UTF-8 character is split.
  const size_t room = kLongestName - 1 - issueHash.size();
  if (name.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return dataHome / "gp58" / (name + "-" + issueHash);
}

namespace {

// The issue file of the folder, found whatever the case of its name.
std::optional<std::filesystem::path> FindIssueFile(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (name == format::kProgramFile) return it->path();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> UseUserFolderIfReadOnly(MachineConfig& config, bool folderWritable,
                                                   const EnvironmentLookup& getenv) {
  if (folderWritable) return std::nullopt;
  // An issue file that is missing, not a regular file or too large is left
  // for the reader to refuse, as it does in a folder it can write.
  const std::optional<std::filesystem::path> issueFile = FindIssueFile(config.directory);
  const std::optional<std::string> hash = issueFile ? IssueFileHash(*issueFile) : std::nullopt;
  if (!hash) return std::nullopt;
  const std::string magazine = config.directory.string();
  const std::optional<std::filesystem::path> dataHome = DataHome(getenv);
  if (!dataHome) {
    return "gp58: " + magazine + " cannot be written, and there is no folder of yours to use instead: " +
           NoDataHomeReason(getenv);
  }
  const std::filesystem::path folder = UserIssueFolder(*dataHome, config.directory, *hash);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "gp58: " + magazine + " cannot be written, nor can " + folder.string() + ": " + ec.message();
  config.writeDirectory = folder;
  return "gp58: " + magazine + " cannot be written; the reader's files go to " + folder.string();
}

}  // namespace gp58::platform
