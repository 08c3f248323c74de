// A reviewed picture of the display: text with highlights over the contents
// background, and an illustration whose rows cross a bank boundary, drawn
// with the demo issue's font and art and compared with the golden PNG.
// GP58_UPDATE_GOLDEN=1 writes the picture instead (see tests/support/golden.h).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "archive/archive.h"
#include "display/illustration.h"
#include "display/palette.h"
#include "display/screen.h"
#include "display/text.h"
#include "issue/issue_data.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/machine/svga_kit.h"
#include "tools/demo/demo_art.h"
#include "tools/codec/font_source.h"
#include "tools/codec/illustration_image.h"
#include "tests/support/golden.h"

namespace gp58 {
namespace {

const std::string kDemoDir = GP58_FIXTURES_DIR "/../../demo";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Draws the screen: background, a title bar line, article lines with
// highlights and an accented word, an 81-glyph line that wraps, and an
// illustration at (312, 112) whose row 204 crosses from bank 1 to bank 2.
void DrawTestScreen(platform::Machine& machine) {
  kit::SetVideoMode(2);
  display::ResetScreenState();
  display::SavedColour = 0;

  std::string error;
  const auto font = tools::ParseFontSource(ReadText(kDemoDir + "/font8x16.txt"), &error);
  ASSERT_TRUE(font) << error;
  issue::Font8x16 = *font;
  const auto palette8 = tools::DemoContentsPalette();
  for (int i = 0; i < 768; ++i) issue::ContentsPalette[i] = static_cast<uint8_t>(palette8[i] >> 2);

  const tools::IndexedImage background = tools::DemoBackground();
  std::memcpy(machine.videoMemory.data(), background.pixels.data(), background.pixels.size());

  auto line = [](std::string text, int column, int row, uint8_t colour) {
    text.push_back('\0');
    display::DrawString(reinterpret_cast<const uint8_t*>(text.data()), column, row, colour);
  };
  line("GLIMMERPOST #58            page 01/08", 32, 4, 3);
  line("The banked screen, \xAB" "explained\xAC at last", 2, 6, 3);
  line("Every pixel lands at its linear offset:", 2, 7, 3);
  line("\xAB" "640 * y + x\xAC, whatever bank it is in.", 2, 8, 3);
  line("Magyar sz\x94veg: \xA0rv\xA1zt\x81r\x93 t\x81k\x94rf\xA3r\xA2g\x82p", 2, 9, 3);
  line(std::string(81, '=') , 2, 24, 3);

  const auto illustrations = tools::DemoIllustrations();
  const tools::IndexedImage* tall = nullptr;
  for (const auto& [name, image] : illustrations) {
    if (image.height >= 100 && image.width >= 210 && image.width <= 320) {
      tall = &image;
      break;
    }
  }
  ASSERT_NE(tall, nullptr);
  const std::vector<uint8_t> member = tools::WriteIllustration(*tall);
  std::memcpy(&archive::ImageBuffer[0], member.data(), member.size());
  archive::ImageLength = static_cast<uint16_t>(member.size());
  display::DrawIllustration(312, 112);

  display::CopyContentsPalette();
  display::LoadPalette();
}

TEST(DisplayGolden, TextHighlightsAndABankCrossingIllustration) {
  platform::Machine machine;
  platform::ActiveMachine active(machine);
  DrawTestScreen(machine);
  if (HasFatalFailure()) return;
  testing::ExpectGolden(platform::Present(machine), "text_and_illustration");
}

}  // namespace
}  // namespace gp58
