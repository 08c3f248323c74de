// gp58-demo-assets: writes the demo issue's generated artwork and music into
// a folder in the issue source layout (docs/issue-source.md), for the pack
// command to take together with the demo's texts; or the application icon in
// the sizes of the hicolor icon theme.
//
//   gp58-demo-assets OUTDIR
//   gp58-demo-assets --icons OUTDIR     OUTDIR/NxN/apps/gp58.png for each size
//
// Exit codes: 0 done, 1 a file could not be written, 2 a wrong command line.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/demo/demo_art.h"
#include "tools/issue/issue_source.h"
#include "tools/codec/png_image.h"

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

}  // namespace

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::string_view(argv[1]) == "--icons";
  if (!icons && (argc != 2 || std::string_view(argv[1]).starts_with("-"))) {
    std::cerr << "usage: gp58-demo-assets OUTDIR\n"
                 "       gp58-demo-assets --icons OUTDIR\n"
                 "writes background.png, buttons.png, cursors.png, pictures/, illustrations/ and music/ into OUTDIR;\n"
                 "with --icons, the application icon as OUTDIR/NxN/apps/gp58.png in the hicolor sizes\n";
    return 2;
  }
  try {
    if (icons) {
      WriteIcons(argv[2]);
    } else {
      gp58::tools::WriteDemoAssets(argv[1]);
    }
  } catch (const std::exception& error) {
    std::cerr << "gp58-demo-assets: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
