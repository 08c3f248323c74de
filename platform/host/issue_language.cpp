#include "platform/host/issue_language.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "format/fixed_names.h"
#include "format/issue_data.h"

namespace gp58::host {

std::string IssueLanguage(std::span<const uint8_t> issueFile) {
  if (issueFile.size() > issue::kLargestIssueFile) return {};
  const issue::IssueDataResult parsed = issue::ParseIssueData(issueFile);
  return parsed.data ? parsed.data->language : std::string();
}

std::string IssueLanguageInFolder(const std::filesystem::path& magazine) {
  // Not blocking: a FIFO in the issue file's place must not hold the caller up.
  const std::filesystem::path path = magazine / format::kProgramFile;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) > issue::kLargestIssueFile) {
    ::close(fd);
    return {};
  }
  std::vector<uint8_t> file;
  file.reserve(static_cast<size_t>(status.st_size));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return {};
    }
    if (got == 0) break;
    file.insert(file.end(), buffer, buffer + got);
    if (file.size() > issue::kLargestIssueFile) {  // grew while it was read
      ::close(fd);
      return {};
    }
  }
  ::close(fd);
  return IssueLanguage(file);
}

}  // namespace gp58::host
