#include "tools/demo/demo_assets.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "tools/codec/indexed_image.h"
#include "tools/demo/demo_art.h"
#include "tools/demo/demo_music.h"
#include "tools/issue/manifest.h"
#include "tools/issue/source_common.h"

namespace gp58::tools {

using namespace source;

void WriteDemoAssets(const fs::path& folder) {
  const std::array<uint8_t, 768> palette = DemoContentsPalette();
  WritePng(DemoBackground(), folder / "background.png");

  const auto images = DemoButtonImages();
  IndexedImage buttons = MakeIndexedImage(kButtonsWidth, kButtonsHeight);
  buttons.palette = palette;
  constexpr int w = issue::kButtonImageWidth, h = issue::kButtonImageHeight;
  for (int image = 0; image < 12; ++image) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        buttons.at((image % 2) * w + x, (image / 2) * h + y) = images[static_cast<size_t>(image * w * h + y * w + x)];
      }
    }
  }
  WritePng(buttons, folder / "buttons.png");

  IndexedImage cursors = MakeIndexedImage(kCursorsWidth, kCursorsHeight);
  cursors.palette = palette;
  const auto arrow = DemoArrowCursor();
  const auto save = DemoSaveCursor();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      cursors.at(x, y) = arrow[static_cast<size_t>(y * 16 + x)];
      cursors.at(16 + x, y) = save[static_cast<size_t>(y * 16 + x)];
    }
  }
  WritePng(cursors, folder / "cursors.png");

  for (const auto& [name, image] : DemoPictures()) WritePng(image, folder / "pictures" / (name + ".png"));
  WritePng(DemoTitleCard(), folder / "pictures" / "title.png");
  WritePng(DemoCover(), folder / "pictures" / "cover.png");
  for (const auto& [name, image] : DemoIllustrations()) WritePng(image, folder / "illustrations" / (name + ".png"));

  WriteBytes(folder / "music" / "one.s3m", DemoModule1());
  WriteBytes(folder / "music" / "two.s3m", DemoModule2());
  std::string credits = "# The music menu's credits of the two modules, as lines of issue.txt.\n";
  static constexpr const char* kFiles[2] = {"music/one.s3m", "music/two.s3m"};
  for (size_t m = 0; m < kDemoModuleCredits.size(); ++m) {
    const Utf8ToCp437Result title = Utf8ToCp437(kDemoModuleCredits[m].title);
    const Utf8ToCp437Result composer = Utf8ToCp437(kDemoModuleCredits[m].composer);
    credits += "module " + std::to_string(m + 1) + " " + kFiles[m] + " " + Quote(title.bytes) + " " +
               Quote(composer.bytes) + "\n";
  }
  WriteText(folder / "music" / "credits.txt", credits);
}

}  // namespace gp58::tools
