#include "platform/native/demo_issue.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "format/fixed_names.h"
#include "platform/host/temp_files.h"
#include "platform/host/user_folder.h"

extern "C" const unsigned char gp58_demo_issue_start[];
extern "C" const unsigned char gp58_demo_issue_end[];

namespace gp58::host {

std::span<const unsigned char> EmbeddedDemoIssue() {
  return {gp58_demo_issue_start, static_cast<size_t>(gp58_demo_issue_end - gp58_demo_issue_start)};
}

std::optional<std::filesystem::path> DemoFolder(std::string* error) {
  const auto getenv = [](const char* name) -> const char* { return std::getenv(name); };
  const std::optional<std::filesystem::path> base = platform::DataHome(getenv);
  if (!base) {
    if (error) {
      *error = "no folder for the demo issue: neither XDG_DATA_HOME nor HOME is an absolute path (" +
               platform::NoDataHomeReason(getenv) + ")";
    }
    return std::nullopt;
  }
  return *base / "gp58" / "demo";
}

namespace {

// The demo issue is written under ".gp58-demo-PID-XXXXXX" beside its place.
constexpr std::string_view kDemoTempKind = "demo";

bool SameContent(const std::filesystem::path& file, std::span<const unsigned char> bytes) {
  std::error_code ec;
  if (std::filesystem::file_size(file, ec) != bytes.size() || ec) return false;
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return have.size() == bytes.size() && std::equal(have.begin(), have.end(), bytes.begin());
}

}  // namespace

bool InstallIssue(const std::filesystem::path& folder, std::span<const unsigned char> issue, std::string* error) {
  const std::filesystem::path target = folder / gp58::format::kProgramFile;
  if (SameContent(target, issue)) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    if (error) *error = "cannot make " + folder.string() + ": " + ec.message();
    return false;
  }
  // Each run writes a temporary file of its own (made exclusively, never
  // through a link) and renames it into place: runs started together each put
  // a whole copy there, and none ever reads a half-written one.
  platform::RemoveStaleTemps(folder, kDemoTempKind);
  const platform::TempFile temporary = platform::CreateTempFile(folder, kDemoTempKind);
  if (temporary.fd < 0) {
    if (error) *error = "cannot write the demo issue into " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  const int ticket = platform::Stage(temporary.path, platform::StagedKind::File);
  const auto fail = [&](const std::string& what) {
    std::filesystem::remove(temporary.path, ec);
    platform::Unstage(ticket);
    if (error) *error = what;
    return false;
  };
  size_t done = 0;
  while (done < issue.size()) {
    const ssize_t put = ::write(temporary.fd, issue.data() + done, issue.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const std::string why = put < 0 ? std::strerror(errno) : "nothing written";
      ::close(temporary.fd);
      return fail("cannot write " + target.string() + ": " + why);
    }
    done += static_cast<size_t>(put);
  }
  const bool synced = ::fsync(temporary.fd) == 0;
  if (::close(temporary.fd) != 0 || !synced) {
    return fail("cannot write " + target.string() + ": " + std::strerror(errno));
  }
  std::filesystem::rename(temporary.path, target, ec);
  if (ec) return fail("cannot put the demo issue in place at " + target.string() + ": " + ec.message());
  platform::Unstage(ticket);
  return true;
}

}  // namespace gp58::host
