// Headless snapshots as PNG files, each with the screen's text beside it as
// NAME.txt: the native reader's and the tests' way.
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/headless/frontend.h"
#include "platform/host/screen_text_format.h"
#include "platform/host/screenshot.h"

namespace gp58::headless {

namespace {

// The screen's text, one UTF-8 line per cell row (platform::ScreenTextLines).
void WriteScreenText(const platform::Machine& machine, const std::filesystem::path& file) {
  const std::string text = platform::ScreenTextLines(platform::MakeScreenText(machine));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw SnapshotError(file.string() + ": cannot be written");
}

}  // namespace

HeadlessFrontEnd::HeadlessFrontEnd(Script script, std::filesystem::path outDir)
    : HeadlessFrontEnd(std::move(script), [outDir = std::move(outDir)](const std::string& name,
                                                                        const platform::Machine& machine) {
        std::error_code ignored;
        std::filesystem::create_directories(outDir, ignored);
        const std::filesystem::path file = outDir / (name + ".png");
        std::string error;
        if (!platform::SaveSnapshot(machine, file, &error)) throw SnapshotError(error);
        WriteScreenText(machine, outDir / (name + ".txt"));
        return file;
      }) {}

}  // namespace gp58::headless
