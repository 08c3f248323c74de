/*
 * Writes every file of the demo issue into one folder, using the pictures, illustrations and music
 * subfolders. It writes the background, the button and cursor sheets built against the contents
 * palette, the pictures including the title card and cover, and the illustrations. It also writes
 * the two music modules and a credits text with one issue.txt line per module.
 */
#include "tools/demo/demo_assets.h"

#include <array>
#include <cstdint>
#include <string>

#include "format/cp437.h"
#include "tools/demo/demo_art.h"
#include "tools/demo/demo_music.h"
#include "tools/issue/manifest.h"
#include "tools/issue/source_common.h"
#include "tools/issue/source_sheets.h"

namespace gp58::tools {

using namespace source;

void WriteDemoAssets(const fs::path& folder) {
  const std::array<uint8_t, 768> palette = DemoContentsPalette();
  WritePng(DemoBackground(), folder / "background.png");

  WritePng(MakeButtonSheet(DemoButtonImages(), palette), folder / "buttons.png");
  WritePng(MakeCursorSheet(DemoArrowCursor(), DemoSaveCursor(), palette), folder / "cursors.png");

  for (const auto& [name, image] : DemoPictures()) WritePng(image, folder / "pictures" / (name + ".png"));
  WritePng(DemoTitleCard(), folder / "pictures" / "title.png");
  WritePng(DemoCover(), folder / "pictures" / "cover.png");
  for (const auto& [name, image] : DemoIllustrations()) WritePng(image, folder / "illustrations" / (name + ".png"));

  WriteBytes(folder / "music" / "one.s3m", DemoModule1());
  WriteBytes(folder / "music" / "two.s3m", DemoModule2());
  std::string credits = "# The music menu's credits of the two modules, as lines of issue.txt.\n";
  static constexpr const char* kFiles[2] = {"music/one.s3m", "music/two.s3m"};
  // Titles and composers are converted from UTF-8 to code page 437 and quoted. kFiles holds two
  // paths, so the credits table must not list more than two modules.
  for (size_t m = 0; m < kDemoModuleCredits.size(); ++m) {
    const Utf8ToCp437Result title = Utf8ToCp437(kDemoModuleCredits[m].title);
    const Utf8ToCp437Result composer = Utf8ToCp437(kDemoModuleCredits[m].composer);
    credits += "module " + std::to_string(m + 1) + " " + kFiles[m] + " " + Quote(title.bytes) + " " +
               Quote(composer.bytes) + "\n";
  }
  WriteText(folder / "music" / "credits.txt", credits);
}

}  // namespace gp58::tools
