/*
 * Supplies the demo issue linked into the binary and installs it as the program file in a per-user
 * data folder. The folder comes from the user's data home, with the reason given when there is
 * none. Installing compares the file already there with the embedded bytes and rewrites it only
 * when they differ, through a temporary file renamed into place.
 */
#include "platform/native/demo_issue.h"


#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "format/fixed_names.h"
#include "platform/host/temp_files.h"
#include "platform/host/user_folder.h"

// The start and end of the embedded bytes, defined outside the C++ sources; their difference is
// the issue's length.
extern "C" const unsigned char gp58_demo_issue_start[];
extern "C" const unsigned char gp58_demo_issue_end[];

namespace gp58::host {

std::span<const unsigned char> EmbeddedDemoIssue() {
  return {gp58_demo_issue_start, static_cast<size_t>(gp58_demo_issue_end - gp58_demo_issue_start)};
}

std::optional<std::filesystem::path> DemoFolder(std::string* error) {
  // The data-home helpers read the environment through the function they are given.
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
  // A size that differs, or a file that cannot be sized (a missing one), returns false before
  // anything is read.
  if (std::filesystem::file_size(file, ec) != bytes.size() || ec) return false;
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return have.size() == bytes.size() && std::equal(have.begin(), have.end(), bytes.begin());
}

}  // namespace

bool InstallIssue(const std::filesystem::path& folder, std::span<const unsigned char> issue, std::string* error) {
  const std::filesystem::path target = folder / gp58::format::kProgramFile;
  // An identical file is left as it is: no folder is made and nothing is written.
  if (SameContent(target, issue)) return true;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    if (error) *error = "cannot make " + folder.string() + ": " + ec.message();
    return false;
  }
  // Each run writes a temporary file of its own and renames it into place:
  // runs started together each put a whole copy there, and none ever reads a
  // half-written one.
  const std::optional<std::string> problem = platform::WriteFileWhole(target, kDemoTempKind, issue, platform::Replace::AnyEntry);
  // The error is filled in only when a caller asked for it; the result still reports the failure.
  if (problem && error) *error = *problem;
  return !problem;
}

}  // namespace gp58::host
