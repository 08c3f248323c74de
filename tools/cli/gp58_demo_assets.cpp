// gp58-demo-assets: writes the demo issue's generated artwork and music into
// a folder in the issue source layout (docs/issue-source.md), for the pack
// command to take together with the demo's texts; or the application icon in
// the sizes of the hicolor icon theme, or in the sizes the browser page
// needs (its tab, a phone's home screen, its web app manifest).
//
//   gp58-demo-assets OUTDIR
//   gp58-demo-assets --icons OUTDIR     OUTDIR/NxN/apps/gp58.png for each size
//   gp58-demo-assets --web-icons OUTDIR OUTDIR/gp58-N.png for N = 32, 180, 192, 512
//
// Exit codes: 0 done, 1 a file could not be written, 2 a wrong command line.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/codec/png_image.h"
#include "tools/demo/demo_art.h"
#include "tools/demo/demo_assets.h"
#include "tools/tool_error.h"

namespace {

void WriteIcons(const std::filesystem::path& folder) {
  for (const int size : gp58::tools::kAppIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path apps = folder / name / "apps";
    std::filesystem::create_directories(apps);
    const gp58::tools::RgbaImage icon = gp58::tools::DrawAppIcon(size);
    gp58::tools::WriteRgbaPng(icon.width, icon.height, icon.pixels, apps / "gp58.png");
  }
}

// The tab's icon (32), Safari's home-screen icon (180) and the two sizes a
// web app manifest gives for installing (192, 512).
void WriteWebIcons(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (const int size : {32, 180, 192, 512}) {
    const gp58::tools::RgbaImage icon = gp58::tools::DrawAppIcon(size);
    gp58::tools::WriteRgbaPng(icon.width, icon.height, icon.pixels, folder / ("gp58-" + std::to_string(size) + ".png"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::string_view(argv[1]) == "--icons";
  const bool webIcons = argc == 3 && std::string_view(argv[1]) == "--web-icons";
  if (!icons && !webIcons && (argc != 2 || std::string_view(argv[1]).starts_with("-"))) {
    std::cerr << "usage: gp58-demo-assets OUTDIR\n"
                 "       gp58-demo-assets --icons OUTDIR\n"
                 "       gp58-demo-assets --web-icons OUTDIR\n"
                 "writes background.png, buttons.png, cursors.png, pictures/, illustrations/ and music/ into OUTDIR;\n"
                 "with --icons, the application icon as OUTDIR/NxN/apps/gp58.png in the hicolor sizes;\n"
                 "with --web-icons, as OUTDIR/gp58-N.png in the sizes of the browser page\n";
    return 2;
  }
  const auto failed = [](std::string_view message) {
    std::cerr << "gp58-demo-assets: " << message << "\n";
    return 1;
  };
  try {
    if (icons) {
      WriteIcons(argv[2]);
    } else if (webIcons) {
      WriteWebIcons(argv[2]);
    } else {
      gp58::tools::WriteDemoAssets(argv[1]);
    }
  } catch (const gp58::tools::ToolError& error) {
    // The tools libraries' errors: a picture or file that cannot be written.
    return failed(error.what());
  } catch (const std::exception& error) {
    // The standard library's: the file system, memory.
    return failed(error.what());
  }
  return 0;
}
