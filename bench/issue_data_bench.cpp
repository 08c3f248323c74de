// Reading an issue's tables: the original layout, where every table is found
// by its structure in one pass over the 294,784-byte load image, beside our
// layout, where a directory says where each table is. The issue is shaped
// like GLIMMERPOST #58: 146 articles, 158 illustrations, 31 pictures, two
// modules, the tables among bytes that stand for the program's code.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "format/issue_data.h"
#include "format/original_layout.h"
#include "tools/demo/demo_art.h"
#include "tools/issue/issue_writer.h"
#include "tools/codec/pbm.h"

namespace {

using namespace gp58;

struct Built {
  issue::IssueData tables;
  std::vector<uint8_t> archive;
};

// Members are stand-ins: an implode header and filler, as long as the
// original's average member of their kind.
Built IssueLikeTables() {
  Built built;
  issue::IssueData& t = built.tables;
  std::mt19937 random(58);
  tools::ArchiveBuilder archive;
  const auto member = [&](uint8_t coding, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    bytes[0] = coding;
    bytes[1] = 6;
    return archive.AddRaw(bytes);
  };
  size_t row = 0;
  for (int a = 0; a < 146; ++a) {
    const tools::MemberPlacement text = member(1, 4000);
    uint16_t first = 0;
    if (a < 79) {
      first = static_cast<uint16_t>(t.illustrations.size() + 1);
      for (int i = 0; i < 2; ++i) {
        const tools::MemberPlacement at = member(0, 6000);
        t.illustrations.push_back({at.offset, at.packedLength});
      }
    }
    if (a % 8 == 0) row += 3;  // a heading
    t.contents[row++] = tools::MakeContentsRow("An article                /nick", issue::kRowArticle, text, first);
  }
  for (int p = 0; p < 29; ++p) {
    t.contents[row++] = tools::MakeContentsRow("A picture                 [pic]", issue::kRowPicture, member(0, 15000));
  }
  for (; row < issue::kContentsRows; ++row) t.contents[row] = tools::MakeContentsRow("");
  t.resources[issue::kSecondTitlePicture] = member(0, 60000).offset;
  t.resources[issue::kModule1] = member(0, 60000).offset;
  t.resources[issue::kModule2] = member(0, 180000).offset;
  t.resources[issue::kFirstTitlePicture] = member(0, 7000).offset;

  tools::IndexedImage background = tools::MakeIndexedImage(640, 480, 9);
  for (size_t i = 0; i < background.palette.size(); ++i) background.palette[i] = static_cast<uint8_t>(i * 4);
  for (size_t i = 0; i < t.palette.size(); ++i) t.palette[i] = static_cast<uint8_t>(background.palette[i] >> 2);
  t.resources[issue::kBackground] = archive.AddRaw(tools::WritePbm(background)).offset;

  std::copy(issue::original::kGlyphA.begin(), issue::original::kGlyphA.end(), t.font.begin() + 0x41 * 16);
  std::copy(issue::original::kGlyphEAcute.begin(), issue::original::kGlyphEAcute.end(), t.font.begin() + 0x82 * 16);
  std::fill_n(t.font.begin() + 0xB3 * 16, 16, 0x18);
  std::fill_n(t.font.begin() + 0xDB * 16, 16, 0xFF);
  t.font[0xC4 * 16 + 8] = 0xFF;
  for (size_t i = 0; i < t.buttons.size(); ++i) t.buttons[i] = static_cast<uint8_t>(1 + random() % 7);
  t.arrowCursor = tools::DemoArrowCursor();
  t.saveCursor = tools::DemoSaveCursor();
  t.credits[0] = tools::MakeModuleCredit("First module", "somebody");
  t.credits[1] = tools::MakeModuleCredit("Second module", "somebody else");
  built.archive = archive.bytes();
  return built;
}

// The original layout with pseudo-random "code" everywhere between the tables.
std::vector<uint8_t> OriginalLikeFile(const Built& built) {
  const tools::OriginalTables tables =
      tools::EncodeOriginalTables(built.tables, static_cast<uint32_t>(built.archive.size()));
  const tools::OriginalPlacement placement = tools::DefaultOriginalPlacement(tables);
  std::vector<uint8_t> file = tools::BuildOriginalLoadImage(tables, placement);
  std::vector<bool> used(file.size(), false);
  std::fill_n(used.begin(), 0x100, true);
  for (size_t t = 0; t < tables.size(); ++t) {
    std::fill_n(used.begin() + placement.offsets[t], tables[t].size(), true);
  }
  std::mt19937 random(1994);
  for (size_t i = 0; i < file.size(); ++i) {
    if (!used[i]) file[i] = static_cast<uint8_t>(random());
  }
  file.insert(file.end(), built.archive.begin(), built.archive.end());
  return file;
}

// Parses the file over and over; a file that does not read stops the run.
void ReadTables(benchmark::State& state, const std::vector<uint8_t>& file) {
  for (auto _ : state) {
    const issue::IssueDataResult result = issue::ParseIssueData(file);
    if (!result.data) {
      state.SkipWithError(result.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(result.data->contents.data());
  }
}

void BM_ReadOriginalLayout(benchmark::State& state) {
  ReadTables(state, OriginalLikeFile(IssueLikeTables()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * issue::original::kLoadImageSize);
}
BENCHMARK(BM_ReadOriginalLayout)->Unit(benchmark::kMillisecond);

void BM_ReadOurLayout(benchmark::State& state) {
  const Built built = IssueLikeTables();
  ReadTables(state, tools::BuildIssueFile(built.tables, built.archive));
}
BENCHMARK(BM_ReadOurLayout)->Unit(benchmark::kMillisecond);

}  // namespace
