#include "platform/native/demo_issue.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "format/fixed_names.h"
#include "platform/host/user_folder.h"

extern "C" const unsigned char gp58_demo_issue_start[];
extern "C" const unsigned char gp58_demo_issue_end[];

namespace gp58::host {

std::span<const unsigned char> EmbeddedDemoIssue() {
  return {gp58_demo_issue_start, static_cast<size_t>(gp58_demo_issue_end - gp58_demo_issue_start)};
}

std::optional<std::filesystem::path> DemoFolder(std::string* error) {
  const std::optional<std::filesystem::path> base =
      platform::DataHome([](const char* name) -> const char* { return std::getenv(name); });
  if (!base) {
    if (error) *error = "neither XDG_DATA_HOME nor HOME is set: no folder for the demo issue";
    return std::nullopt;
  }
  return *base / "gp58" / "demo";
}

namespace {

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
  const std::filesystem::path temporary = folder / (std::string(".") + gp58::format::kProgramFile + ".partial");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(issue.data()), static_cast<std::streamsize>(issue.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      if (error) *error = "cannot write " + temporary.string();
      return false;
    }
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    if (error) *error = "cannot put the demo issue in place at " + target.string();
    return false;
  }
  return true;
}

}  // namespace gp58::host
