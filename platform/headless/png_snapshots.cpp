// Headless snapshots as PNG files: the native reader's and the tests' way.
#include <system_error>
#include <utility>

#include "platform/headless/frontend.h"
#include "platform/host/screenshot.h"

namespace gp58::headless {

HeadlessFrontEnd::HeadlessFrontEnd(Script script, std::filesystem::path outDir)
    : HeadlessFrontEnd(std::move(script), [outDir = std::move(outDir)](const std::string& name,
                                                                        const platform::Machine& machine) {
        std::error_code ignored;
        std::filesystem::create_directories(outDir, ignored);
        const std::filesystem::path file = outDir / (name + ".png");
        std::string error;
        if (!platform::SaveSnapshot(machine, file, &error)) throw SnapshotError(error);
        return file;
      }) {}

}  // namespace gp58::headless
