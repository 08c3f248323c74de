// Issue files in the original layout: the tables found in the load image by
// their structure, wherever they stand, past look-alike bytes; a missing or
// damaged table named; and the reader showing such a file exactly as it
// shows the same issue in our layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/fixed_names.h"
#include "format/issue_data.h"
#include "format/original_layout.h"
#include "platform/machine/machine.h"
#include "shell/lifecycle.h"
#include "tests/support/program_exit.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"
#include "tests/support/tool_run.h"
#include "tools/issue/issue_writer.h"

namespace gp58 {
namespace {

using namespace issue::original;
using testing::Bytes;

testing::TestIssueContent OriginalKindContent() {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  testing::UseOriginalDisplayData(content);
  return content;
}

// The test issue in our layout, built once, and its tables.
const testing::TestIssue& Ours() {
  static const testing::TestIssue built = testing::BuildTestIssue(OriginalKindContent());
  return built;
}
const issue::IssueData& OurTables() {
  static const issue::IssueData data = [] {
    issue::IssueDataResult parsed = issue::ParseIssueData(Ours().file);
    if (!parsed.data) throw std::runtime_error(parsed.error);
    return *parsed.data;
  }();
  return data;
}
std::span<const uint8_t> ArchiveBytes() { return std::span<const uint8_t>(Ours().file).subspan(Ours().archiveStart); }
const tools::OriginalTables& StoredTables() {
  static const tools::OriginalTables tables =
      tools::EncodeOriginalTables(OurTables(), static_cast<uint32_t>(ArchiveBytes().size()));
  return tables;
}

using Decorate = std::function<void(Bytes& image)>;

// An original-layout file with the tables where `placement` puts them; then
// `decorate` may add look-alikes to the load image or damage a table.
Bytes OriginalFile(const tools::OriginalPlacement& placement, const Decorate& decorate = {}) {
  Bytes file = tools::BuildOriginalLoadImage(StoredTables(), placement);
  if (decorate) decorate(file);
  file.insert(file.end(), ArchiveBytes().begin(), ArchiveBytes().end());
  return file;
}

[[gnu::noinline]] void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Every table but the illustration table ends up in the same place for the
// tests that damage one: the default placement.
tools::OriginalPlacement DefaultPlacement() { return tools::DefaultOriginalPlacement(StoredTables()); }

// The tables in reverse order from the end of the image, at odd offsets.
tools::OriginalPlacement ReversedUnaligned() {
  tools::OriginalPlacement placement;
  size_t at = kLoadImageSize - 5;
  for (int t = kTableCount - 1; t >= 0; --t) {
    at -= StoredTables()[static_cast<size_t>(t)].size() + 7;
    placement.offsets[static_cast<size_t>(t)] = static_cast<uint32_t>(at);
  }
  return placement;
}

// The tables back to back, with no gaps, in yet another order.
tools::OriginalPlacement BackToBack() {
  static constexpr Table kOrder[] = {kButtonTable,       kFontTable,     kMusicMenuTable,
                                     kContentsTable,     kIllustrationTable, kResourceTable,
                                     kPaletteTable,      kSaveCursorTable,   kArrowCursorTable};
  tools::OriginalPlacement placement;
  size_t at = 0x301;
  for (Table t : kOrder) {
    placement.offsets[static_cast<size_t>(t)] = static_cast<uint32_t>(at);
    at += StoredTables()[static_cast<size_t>(t)].size();
  }
  return placement;
}

// Look-alikes in the free middle of the image (150,000 to 175,000 in every
// placement above): a second run of 320 rows with one pointer a byte off, a
// truncated copy of the font, and resource tables that start with minus the
// archive size but point outside the archive.
void AddDecoys(Bytes& image) {
  const std::vector<uint8_t>& contents = StoredTables()[kContentsTable];
  Bytes rows(contents.begin(), contents.end());
  const issue::ContentsRow& article = OurTables().contents[4];
  ASSERT_EQ(article.RowKind, issue::kRowArticle);
  Put32(rows, 4 * issue::kContentsRowSize + 34, article.MemberOffset + 1);
  std::copy(rows.begin(), rows.end(), image.begin() + 150'003);

  const std::vector<uint8_t>& font = StoredTables()[kFontTable];
  std::copy_n(font.begin(), 2048, image.begin() + 166'000);

  const std::vector<uint8_t>& resources = StoredTables()[kResourceTable];
  Bytes outside(resources.begin(), resources.end());
  Put32(outside, 20, 0x7FFFFFF0);  // the background past the end of the file
  std::copy(outside.begin(), outside.end(), image.begin() + 170'001);
  Bytes beyond(resources.begin(), resources.end());
  Put32(beyond, 4, static_cast<uint32_t>(ArchiveBytes().size()) + 16);  // the cover after the archive
  std::copy(beyond.begin(), beyond.end(), image.begin() + 170'100);
}

issue::IssueData WithArchiveOf(issue::IssueData data, const issue::IssueData& other) {
  data.archive = other.archive;
  return data;
}

struct PlacementCase {
  const char* name;
  std::function<tools::OriginalPlacement()> placement;
};

class OriginalLayoutPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(OriginalLayoutPlacement, FindsEveryTableExactlyAndIgnoresTheDecoys) {
  const tools::OriginalPlacement placement = GetParam().placement();
  for (bool decoys : {false, true}) {
    const Bytes file = OriginalFile(placement, decoys ? Decorate(AddDecoys) : Decorate());
    ASSERT_EQ(file.size(), kLoadImageSize + ArchiveBytes().size());
    const issue::IssueDataResult parsed = issue::ParseIssueData(file);
    ASSERT_TRUE(parsed.data) << parsed.error;
    const issue::IssueData& data = *parsed.data;
    EXPECT_EQ(data.layout, issue::IssueLayout::Original);
    EXPECT_EQ(data.archive.archiveStart, kLoadImageSize);
    EXPECT_EQ(data.archive.archiveSize, ArchiveBytes().size());
    ASSERT_EQ(data.locations.size(), size_t{kTableCount});
    for (size_t t = 0; t < kTableCount; ++t) {
      EXPECT_EQ(data.locations[t].name, kTableNames[t]);
      EXPECT_EQ(data.locations[t].fileOffset, placement.offsets[t]) << kTableNames[t] << " decoys " << decoys;
      EXPECT_EQ(data.locations[t].length, StoredTables()[t].size()) << kTableNames[t];
    }
    // The same tables our layout's block holds for the same issue; the
    // original layout records no language, and its issue is Hungarian.
    EXPECT_EQ(data.language, "hu");
    EXPECT_EQ(OurTables().language, "en");
    issue::IssueData inEnglish = WithArchiveOf(data, OurTables());
    inEnglish.language = "en";
    EXPECT_TRUE(issue::SameTables(inEnglish, OurTables()));
    EXPECT_EQ(data.illustrations.size(), 2u);
    EXPECT_EQ(data.credits, OurTables().credits);
  }
}

INSTANTIATE_TEST_SUITE_P(Places, OriginalLayoutPlacement,
                         ::testing::Values(PlacementCase{"Default", DefaultPlacement},
                                           PlacementCase{"ReversedUnaligned", ReversedUnaligned},
                                           PlacementCase{"BackToBack", BackToBack}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OriginalLayout, AnIssueWithoutIllustrationsNeedsNoIllustrationTable) {
  testing::TestIssueContent content = OriginalKindContent();
  for (testing::TestArticle& article : content.articles) {
    article.illustrations.clear();
    // Keep the text free of markers that would ask for one.
    std::replace(article.text.begin(), article.text.end(), uint8_t{0xFD}, uint8_t{' '});
  }
  content.originalLayout = true;
  const testing::TestIssue built = testing::BuildTestIssue(content);
  const issue::IssueDataResult parsed = issue::ParseIssueData(built.file);
  ASSERT_TRUE(parsed.data) << parsed.error;
  EXPECT_TRUE(parsed.data->illustrations.empty());
  EXPECT_EQ(parsed.data->locations[kIllustrationTable].length, 0u);
}

// A table damaged in the default placement: what to do to the image, and the
// table the message must name.
struct Damage {
  const char* name;
  Table table;
  std::function<void(Bytes& image, size_t at)> apply;  // `at`: the table's offset
  const char* message;
};

std::vector<Damage> Damages() {
  const auto zero = [](Table t) {
    return [t](Bytes& image, size_t at) { std::fill_n(image.begin() + static_cast<ptrdiff_t>(at), StoredTables()[t].size(), 0); };
  };
  return {
      {"ResourcesMissing", kResourceTable, zero(kResourceTable), "no original layout: the resource table is not in the load image"},
      {"ResourceEntryOutside", kResourceTable, [](Bytes& image, size_t at) { Put32(image, at + 8, 0x7FFFFFFF); },
       "the resource table is not in the load image"},
      {"ContentsRowFillerLost", kContentsTable,
       [](Bytes& image, size_t at) { image[at + 100 * issue::kContentsRowSize + 32] = 0x20; },
       "original layout (no GP58DATA block): the contents table is not in the load image"},
      {"ContentsPointerBroken", kContentsTable,
       [](Bytes& image, size_t at) { Put32(image, at + 5 * issue::kContentsRowSize + 34, 0x00FFFFFF); },
       "the contents table is not in the load image"},
      {"IllustrationsMissing", kIllustrationTable, zero(kIllustrationTable),
       "original layout (no GP58DATA block): the illustration table is not in the load image"},
      {"IllustrationLengthWrong", kIllustrationTable, [](Bytes& image, size_t at) { image[at + 4] ^= 0x01; },
       "the illustration table is not in the load image"},
      {"FontSampleChanged", kFontTable, [](Bytes& image, size_t at) { image[at + 0x410 + 5] ^= 0x10; },
       "original layout (no GP58DATA block): the font is not in the load image"},
      {"FontBoxGlyphBroken", kFontTable, [](Bytes& image, size_t at) { image[at + 0xB30 + 7] = 0x10; },
       "the font is not in the load image"},
      {"PaletteChanged", kPaletteTable, [](Bytes& image, size_t at) { image[at + 300] ^= 0x01; },
       "original layout (no GP58DATA block): the contents palette is not in the load image"},
      {"ButtonPixelOutOfRange", kButtonTable, [](Bytes& image, size_t at) { image[at + 20'000] = 8; },
       "original layout (no GP58DATA block): the button images are not in the load image"},
      {"ArrowChanged", kArrowCursorTable, [](Bytes& image, size_t at) { image[at + 17] = 0xC5; },
       "original layout (no GP58DATA block): the arrow cursor is not in the load image"},
      {"SaveCursorHoleFilled", kSaveCursorTable, [](Bytes& image, size_t at) { image[at + 7 * 16 + 7] = 0x06; },
       "original layout (no GP58DATA block): the save cursor is not in the load image"},
      {"MenuLineChanged", kMusicMenuTable, [](Bytes& image, size_t at) { image[at + 61 + 25] = 'x'; },
       "original layout (no GP58DATA block): the music menu is not in the load image"},
      {"SecondDifferentFont", kFontTable,
       [](Bytes& image, size_t at) {
         std::copy_n(image.begin() + static_cast<ptrdiff_t>(at), issue::kFontSize, image.begin() + 200'000);
         image[200'000 + 0x420 + 5] ^= 0x10;  // another 'B'
       },
       "original layout (no GP58DATA block): the font is not unique: 2 different places hold"},
  };
}

class OriginalLayoutDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(OriginalLayoutDamage, NamesTheTableAndTheReaderEndsWithExitCodeOne) {
  const Damage& damage = GetParam();
  const tools::OriginalPlacement placement = DefaultPlacement();
  const Bytes file = OriginalFile(placement, [&](Bytes& image) { damage.apply(image, placement.offsets[damage.table]); });

  const issue::IssueDataResult parsed = issue::ParseIssueData(file);
  ASSERT_FALSE(parsed.data);
  EXPECT_EQ(parsed.error.rfind("issue data: ", 0), 0u) << parsed.error;
  EXPECT_NE(parsed.error.find(damage.message), std::string::npos) << parsed.error;
  EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;

  // The reader stops at its entry with that message.
  testing::TempDir folder;
  testing::WriteFileBytes(folder / format::kProgramFile, file);
  platform::MachineConfig config;
  config.directory = folder.path();
  platform::Machine machine(config);
  platform::ActiveMachine active(machine);
  EXPECT_EQ(testing::ExitCodeOf([] { shell::RunReader(); }), 1);
  EXPECT_NE(machine.consoleLog().find(damage.message), std::string::npos) << machine.consoleLog();
}

INSTANTIATE_TEST_SUITE_P(Tables, OriginalLayoutDamage, ::testing::ValuesIn(Damages()),
                         [](const auto& info) { return std::string(info.param.name); });

// Damaged bytes in and around the tables, and cut files: rejected with a
// message, or read with every cross-check holding (the search never reads
// outside the file; the sanitizer build watches).
TEST(OriginalLayoutFuzz, RandomDamageIsRejectedOrReadConsistently) {
  const tools::OriginalPlacement placement = BackToBack();
  Bytes file = OriginalFile(placement, AddDecoys);
  const Bytes pristine = file;
  std::mt19937 random(1996);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<size_t, uint8_t>> saved;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      const size_t table = random() % kTableCount;
      const size_t at = round % 5 == 0 ? random() % file.size()
                                       : placement.offsets[table] + random() % StoredTables()[table].size();
      saved.emplace_back(at, file[at]);
      file[at] = round % 2 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(file[at] ^ (1u << (random() % 8)));
    }
    const issue::IssueDataResult parsed = issue::ParseIssueData(file);
    if (parsed.data) {
      EXPECT_EQ(issue::CheckIssueTables(*parsed.data, file), "");
    } else {
      EXPECT_TRUE(parsed.error.starts_with("issue data: ")) << parsed.error;
    }
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) file[it->first] = it->second;
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "round " << round;
      break;
    }
  }
  EXPECT_EQ(file, pristine);
  for (size_t n : {size_t{40}, size_t{5000}, size_t{kLoadImageSize - 1}, size_t{kLoadImageSize},
                   size_t{kLoadImageSize + 100}, file.size() - 1}) {
    const issue::IssueDataResult parsed = issue::ParseIssueData(std::span<const uint8_t>(file).first(n));
    EXPECT_FALSE(parsed.data) << n;
    EXPECT_TRUE(parsed.error.starts_with("issue data: ")) << n << ": " << parsed.error;
  }
}

TEST(OriginalLayout, TheWriterRefusesTablesThatOverlapOrDoNotFit) {
  tools::OriginalPlacement placement = DefaultPlacement();
  placement.offsets[kFontTable] = placement.offsets[kContentsTable] + 10;
  EXPECT_THROW(tools::BuildOriginalLoadImage(StoredTables(), placement), std::invalid_argument);
  placement = DefaultPlacement();
  placement.offsets[kButtonTable] = kLoadImageSize - 100;
  EXPECT_THROW(tools::BuildOriginalLoadImage(StoredTables(), placement), std::invalid_argument);
  placement = DefaultPlacement();
  placement.offsets[kMusicMenuTable] = 40;  // over the stub program
  EXPECT_THROW(tools::BuildOriginalLoadImage(StoredTables(), placement), std::invalid_argument);
}

TEST(OriginalLayout, TheLoadImageIsADosProgramDeclaringExactlyItsSize) {
  const Bytes image = tools::BuildOriginalLoadImage(StoredTables(), DefaultPlacement());
  ASSERT_EQ(image.size(), kLoadImageSize);
  EXPECT_EQ(image[0], 'M');
  EXPECT_EQ(image[1], 'Z');
  EXPECT_EQ(format::ReadLe16(image, 2), kLoadImageSize % 512);          // 384
  EXPECT_EQ(format::ReadLe16(image, 4), (kLoadImageSize + 511) / 512);  // 576 pages
  const std::string text(image.begin() + 32, image.begin() + 32 + 200);
  EXPECT_NE(text.find(tools::kStubMessage.substr(0, 40)), std::string::npos);
  EXPECT_EQ(std::search(image.begin(), image.end(), issue::format::kDataSignature.begin(),
                        issue::format::kDataSignature.end()),
            image.end());
}

// Whole runs on the same issue in both layouts: the contents pages, an
// article with illustrations and a picture look the same.
TEST(OriginalLayoutSession, TheReaderShowsTheOriginalLayoutExactlyAsOurs) {
  static constexpr char kScript[] =
      "wait 420\nclick left\nwait 140\n"  // the title pictures
      "wait 2\nsnapshot contents1\n"
      "move 164 440\nclick left\nwait 2\nsnapshot contents2\n"  // next page
      "move 60 440\nclick left\nwait 2\n"                       // back to page 1
      "move 40 182\nclick left\nwait 30\nsnapshot article\n"    // row 5: the article with two illustrations
      "move 268 440\nclick left\nwait 2\n"                      // close it
      "move 40 230\nclick left\nwait 90\nsnapshot picture\n"    // row 8: the picture
      "move 580 440\nclick left\nwait 150\n"
      "move 580 440\nclick left\nwait 100\n";  // quit
  testing::TestIssueContent content = OriginalKindContent();
  const testing::Session ours = testing::RunSession(content, kScript);
  content.originalLayout = true;
  const testing::Session original = testing::RunSession(content, kScript);
  ASSERT_EQ(ours.exitCode, 0) << ours.inputEnded;
  ASSERT_EQ(original.exitCode, 0) << original.inputEnded;
  ASSERT_EQ(original.issue.archiveStart, kLoadImageSize);
  ASSERT_NE(ours.issue.archiveStart, kLoadImageSize);

  std::vector<platform::RgbImage> shots;
  for (const char* name : {"contents1", "contents2", "article", "picture"}) {
    const platform::RgbImage a = ours.Snapshot(name);
    const platform::RgbImage b = original.Snapshot(name);
    ASSERT_EQ(a.width, 640) << name;
    EXPECT_EQ(a.width, b.width) << name;
    EXPECT_EQ(a.height, b.height) << name;
    EXPECT_TRUE(a.pixels == b.pixels) << name;
    shots.push_back(a);
  }
  // The four screens differ from each other: the runs went where they should.
  for (size_t i = 0; i < shots.size(); ++i) {
    for (size_t j = i + 1; j < shots.size(); ++j) EXPECT_FALSE(shots[i].pixels == shots[j].pixels) << i << " " << j;
  }
}

TEST(OriginalLayoutTool, InfoNamesTheLayoutAndWhereEachTableWasFound) {
  testing::TempDir dir;
  const tools::OriginalPlacement placement = ReversedUnaligned();
  testing::WriteFileBytes(dir / format::kProgramFile, OriginalFile(placement, AddDecoys));
  const testing::ToolRun run = testing::RunTool(dir, {"info", (dir / format::kProgramFile).string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string out(run.out.begin(), run.out.end());
  EXPECT_NE(out.find("layout:        original"), std::string::npos) << out;
  for (size_t t = 0; t < kTableCount; ++t) {
    const std::string line = "  " + std::string(kTableNames[t]);
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string rest = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(rest.find(" " + std::to_string(placement.offsets[t]) + " ("), std::string::npos) << rest;
  }

  // A damaged one: the message names the table, exit code 1.
  const tools::OriginalPlacement defaults = DefaultPlacement();
  testing::WriteFileBytes(dir / "BAD.EXE", OriginalFile(defaults, [&](Bytes& image) {
                            image[defaults.offsets[kPaletteTable] + 3] ^= 1;
                          }));
  const testing::ToolRun bad = testing::RunTool(dir, {"info", (dir / "BAD.EXE").string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("the contents palette is not in the load image"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace gp58
