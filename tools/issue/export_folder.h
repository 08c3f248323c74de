#pragma once
// The folder an export (a source folder, a web edition) is written to,
// settled once before any work and used for the check and the work alike,
// and the hidden staging folder the export is built in until it is put there.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gp58::tools {

// Reports a failure by throwing the caller's own error; never returns.
using ExportFail = std::function<void(const std::string& message)>;

struct ExportFolder {
  // Absolute, with every link and ".." of the part that exists followed the
  // way the system follows them; the missing rest as written.
  std::filesystem::path path;
  // An existing empty folder, which the export fills where it stands.
  bool exists = false;
};

// Resolves DIR as opening it would: a ".." after a folder that does not
// exist fails ("No such file or directory"), as does a name that exists and
// is not an empty folder, or an empty name.
ExportFolder ResolveExportFolder(const std::filesystem::path& dir, const ExportFail& fail);

// What an export makes until it is in place: the missing folders above a new
// DIR, then the hidden folder ".gp58-KIND-PID-XXXXXX" it is built in, beside
// a new DIR or inside an existing empty one (whose mode, owner and group
// stay, and whose parent need not be writable). A failure, or Ctrl+C /
// SIGTERM, removes them again: the staging folder with all it holds, the
// others only while empty.
class ExportStaging {
 public:
  ExportStaging(const ExportFolder& target, std::string_view kind, const ExportFail& fail);
  ~ExportStaging();
  ExportStaging(const ExportStaging&) = delete;
  ExportStaging& operator=(const ExportStaging&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Puts `built` (root() or a folder inside it) in place as DIR: a new DIR
  // is `built` renamed (never over something that took the name meanwhile);
  // into an existing DIR its entries are moved. The rest of the staging
  // folder goes; the folders made above DIR stay.
  void PutInPlace(const std::filesystem::path& built);

 private:
  struct Made {
    std::filesystem::path path;
    int ticket;
  };
  void Undo();

  ExportFolder target_;
  ExportFail fail_;
  std::vector<Made> made_;  // the folders above DIR, outermost first
  std::filesystem::path root_;
  int rootTicket_ = -1;
};

}  // namespace gp58::tools
