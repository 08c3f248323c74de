// Drawing speed of the screens: a page of article text, the largest
// illustration the issue format allows in a row copy, and a whole contents
// page redrawn from the background store.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "archive/archive.h"
#include "contents/contents.h"
#include "display/illustration.h"
#include "display/screen.h"
#include "display/text.h"
#include "issue/issue_data.h"
#include "platform/machine/machine.h"
#include "platform/machine/svga_kit.h"
#include "platform/machine/xms.h"
#include "store/background_store.h"

namespace {

using namespace gp58;

// A machine in the 640 x 480 mode with a font whose glyphs all have ink.
struct Screen {
  Screen() : active(machine) {
    kit::SetVideoMode(2);
    for (int i = 0; i < issue::kFontSize; ++i) issue::Font8x16[i] = static_cast<uint8_t>(0x18 | (i * 37));
  }
  platform::Machine machine;
  platform::ActiveMachine active;
};

void BM_DrawArticlePage(benchmark::State& state) {
  Screen screen;
  std::vector<uint8_t> line(78);
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>('A' + i % 26);
  line.push_back(0);
  for (auto _ : state) {
    for (int row = 6; row < 26; ++row) display::DrawString(line.data(), 2, row, 3);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 20 * 78);  // glyphs
}
BENCHMARK(BM_DrawArticlePage);

void BM_DrawIllustration314x188(benchmark::State& state) {
  Screen screen;
  const int width = 314;
  const int height = 188;
  std::fill_n(&archive::ImageBuffer[0], 800 + width * height, 7);
  archive::ImageBuffer[2] = width & 0xFF;
  archive::ImageBuffer[3] = width >> 8;
  archive::ImageBuffer[4] = height;
  archive::ImageBuffer[5] = 0;
  archive::ImageLength = static_cast<uint16_t>(800 + width * height);
  for (auto _ : state) {
    display::DrawIllustration(312, 112);  // crosses the bank boundary of row 204
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_DrawIllustration314x188);

void BM_DrawContentsPage(benchmark::State& state) {
  Screen screen;
  // A store holding a background, and 40 rows of 31 characters.
  std::vector<uint8_t> background(640 * 480);
  for (size_t i = 0; i < background.size(); ++i) background[i] = static_cast<uint8_t>(0x80 + i % 61);
  store::StoreHandle = xms::Allocate(store::kStoreSizeKb).handle;
  store::StoreHeld = true;
  const uint32_t source = xms::MapConventional(background.data(), static_cast<uint32_t>(background.size()));
  for (uint32_t offset = 0; offset < background.size(); offset += 32768) {
    const uint32_t length = std::min<uint32_t>(32768, static_cast<uint32_t>(background.size()) - offset);
    xms::Move({length, 0, source + (offset >> 4 << 16), store::StoreHandle, offset});
  }
  for (issue::ContentsRow& row : issue::ContentsTable) {
    std::fill_n(row.RowText.begin(), issue::kRowTextLength, 'M');
    row.RowText[issue::kRowTextLength] = 0;
  }
  for (auto _ : state) {
    contents::DrawContentsPage();
    benchmark::ClobberMemory();
  }
  store::FreeBackgroundStore();
}
BENCHMARK(BM_DrawContentsPage)->Unit(benchmark::kMicrosecond);

}  // namespace
