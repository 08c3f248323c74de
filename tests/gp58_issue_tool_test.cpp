// The gp58-issue command, run as a separate program.
#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

#include "format/fixed_names.h"
#include "tests/support/test_issue.h"
#include "tests/support/tool_run.h"

namespace gp58 {
namespace {

using testing::Bytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using testing::RunTool;
using testing::ToolRun;

// The folder holds packed .pk streams, each beside a .raw file with the same stem that holds its
// unpacked bytes.
const std::filesystem::path kReferenceStreams = std::filesystem::path(GP58_FIXTURES_DIR) / "implode";

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each .pk stream is given as the tool's input, and its output must equal the .raw beside it. The
// counter makes a missing or emptied folder fail the test instead of passing with no streams
// checked.
TEST(Gp58IssueTool, ExplodeUnpacksEveryReferenceStream) {
  TempDir dir;
  int streams = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kReferenceStreams)) {
    if (entry.path().extension() != ".pk") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::filesystem::path raw = entry.path();
    raw.replace_extension(".raw");
    const ToolRun run = RunTool(dir, {"explode"}, entry.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, ReadFileBytes(raw));
    ++streams;
  }
  EXPECT_GE(streams, 30);
}

// coding and dictionary are the first two bytes expected in the packed output. The cases show
// --ascii giving coding 1, and --binary or no option giving 0. A dictionary of 1024, 2048 or the
// default size gives 4, 5 or 6.
struct ImplodeCase {
  std::string file;
  std::vector<std::string> options;
  uint8_t coding;
  uint8_t dictionary;
};

// Each packed output must unpack back to the exact raw bytes, so header and body are both checked.
TEST(Gp58IssueTool, ImplodeOutputExplodesBackWithTheChosenHeader) {
  TempDir dir;
  const std::vector<ImplodeCase> cases = {
      {"32-text-20007-ascii-small.raw", {"implode", "--ascii", "--dict", "1024"}, 1, 4},
      {"25-random-4097-ascii-large.raw", {"implode", "--binary", "--dict=2048"}, 0, 5},
      {"36-text-65000-ascii-medium.raw", {"implode"}, 0, 6},
      {"10-runs-3-binary-large.raw", {"implode", "--ascii"}, 1, 6},
  };
  for (const ImplodeCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes raw = ReadFileBytes(kReferenceStreams / c.file);
    const ToolRun packed = RunTool(dir, c.options, kReferenceStreams / c.file);
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    ASSERT_GE(packed.out.size(), 2u);
    EXPECT_EQ(packed.out[0], c.coding);
    EXPECT_EQ(packed.out[1], c.dictionary);
    WriteFileBytes(dir / "packed", packed.out);
    const ToolRun unpacked = RunTool(dir, {"explode"}, dir / "packed");
    EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(unpacked.out, raw);
  }
  // Empty input packs to a stream that unpacks to nothing.
  const ToolRun empty = RunTool(dir, {"implode"});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  WriteFileBytes(dir / "packed", empty.out);
  const ToolRun back = RunTool(dir, {"explode"}, dir / "packed");
  EXPECT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(back.out.empty());
}

// Each damage must fail with exit 1 and print nothing, naming its own explode result. Byte 1 set
// to 7 lies outside the dictionary values 4 to 6 seen above. Byte 0 set to 2 is neither coding 0
// nor 1. The stream cut to four bytes gives result 3, and the stream missing its last byte gives
// result 4.
TEST(Gp58IssueTool, ExplodeOfADamagedStreamFailsNamingTheResult) {
  TempDir dir;
  const Bytes aiai = ReadFileBytes(kReferenceStreams / "aiai.pk");
  struct Case {
    Bytes stream;
    std::string result;
  };
  Bytes badDictionary = aiai;
  badDictionary[1] = 7;
  Bytes badCoding = aiai;
  badCoding[0] = 2;
  const std::vector<Case> cases = {
      {badDictionary, "explode result 1"},
      {badCoding, "explode result 2"},
      {Bytes(aiai.begin(), aiai.begin() + 4), "explode result 3"},
      {Bytes(aiai.begin(), aiai.end() - 1), "explode result 4"},  // no end code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    WriteFileBytes(dir / "stream", c.stream);
    const ToolRun run = RunTool(dir, {"explode"}, dir / "stream");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.result), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

// The expected lines are searched as parts of the output, not matched whole. Resource entry 0 is
// printed as the archive size with a minus sign, and contents rows not counted as articles,
// pictures or files are counted as labels out of 320.
TEST(Gp58IssueTool, InfoDescribesABuiltIssue) {
  TempDir dir;
  const testing::TestIssue built = testing::WriteTestIssue(dir.path(), testing::DefaultTestIssueContent());
  const ToolRun run = RunTool(dir, {"info", (dir / format::kProgramFile).string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string out = Text(run.out);
  const size_t archiveSize = built.file.size() - built.archiveStart;
  size_t articles = 0, pictures = 0, files = 0;
  for (const auto& row : built.tables.contents) {
    articles += row.RowKind == issue::kRowArticle;
    pictures += row.RowKind == issue::kRowPicture;
    files += row.RowKind == issue::kRowFile;
  }
  const std::vector<std::string> expected = {
      "file size:     " + std::to_string(built.file.size()) + " bytes",
      "archive start: " + std::to_string(built.archiveStart),
      "archive size:  " + std::to_string(archiveSize) + " bytes",
      "  0  -" + std::to_string(archiveSize),
      "  1  " + std::to_string(built.secondTitlePicture.offset),
      "  2  " + std::to_string(built.modules[0].offset),
      "  3  " + std::to_string(built.modules[1].offset),
      "  4  " + std::to_string(built.firstTitlePicture.offset),
      "  5  " + std::to_string(built.background.offset),
      "contents rows: 320 (" + std::to_string(articles) + " articles, " + std::to_string(pictures) + " pictures, " +
          std::to_string(files) + " files, " + std::to_string(320 - articles - pictures - files) + " labels)",
      "illustrations: " + std::to_string(built.illustrations.size()),
  };
  for (const std::string& line : expected) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(Gp58IssueTool, InfoOfABrokenIssuePrintsTheProblemAndFails) {
  TempDir dir;
  testing::TestIssue built = testing::BuildTestIssue(testing::DefaultTestIssueContent());
  built.file.push_back(0);  // the archive no longer matches resource entry 0
  WriteFileBytes(dir / "broken.exe", built.file);
  const ToolRun run = RunTool(dir, {"info", (dir / "broken.exe").string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("issue data: resource entry 0"), std::string::npos) << run.err;

  // A file that cannot be opened fails with exit 1 rather than a usage error.
  const ToolRun missing = RunTool(dir, {"info", (dir / "missing.exe").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

// The raw file is added last, so built.files.back() below names that damaged member.
TEST(Gp58IssueTool, ExtractWritesTheMemberWholeOrNotAtAll) {
  TempDir dir;
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  content.rawFiles.push_back({0x00, 0x04, 0x0B, 0x00, 0x00, 0x00});  // a copy from before the start
  const testing::TestIssue built = testing::WriteTestIssue(dir.path(), content);
  const std::string issueFile = (dir / format::kProgramFile).string();

  // Decimal and hexadecimal offsets.
  char hex[16];
  // The same extract takes a 0x-prefixed hexadecimal offset; offset 0 is the first article.
  std::snprintf(hex, sizeof hex, "0x%x", built.modules[1].offset);
  for (const auto& [offset, member] :
       std::vector<std::pair<std::string, Bytes>>{{std::to_string(built.modules[0].offset), content.modules[0]},
                                                  {hex, content.modules[1]},
                                                  {"0", content.articles[0].text}}) {
    SCOPED_TRACE(offset);
    const ToolRun run = RunTool(dir, {"extract", issueFile, offset, (dir / "out.bin").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "out.bin"), member);
  }

  // A damaged member leaves an earlier file as it was, and no other file.
  const Bytes earlier = {1, 2, 3};
  WriteFileBytes(dir / "out.bin", earlier);
  // The folder's entry count is taken before the failed extract and compared after it, so a
  // temporary file left behind would show.
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  const ToolRun damaged =
      RunTool(dir, {"extract", issueFile, std::to_string(built.files.back().offset), (dir / "out.bin").string()});
  EXPECT_EQ(damaged.exitCode, 1);
  EXPECT_NE(damaged.err.find("is damaged (explode result 4"), std::string::npos) << damaged.err;
  EXPECT_EQ(ReadFileBytes(dir / "out.bin"), earlier);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);

  // The background and beyond hold no packed member.
  const ToolRun outside =
      RunTool(dir, {"extract", issueFile, std::to_string(built.background.offset), (dir / "other.bin").string()});
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "other.bin"));
}

// Every case must exit 2 with the usage text and nothing on standard output. The cases cover a
// missing command, an unknown one, extra or missing arguments, a dictionary size of 3000, a
// missing --dict value, an unknown option, a non-numeric offset, a bare 0x and an offset beyond 32
// bits. --help instead exits 0 and prints the usage on standard output.
TEST(Gp58IssueTool, BadUsageExitsWithTwo) {
  TempDir dir;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"explode", "extra"},
      {"implode", "--dict", "3000"},
      {"implode", "--dict"},
      {"implode", "--fast"},
      {"info"},
      {"info", "a", "b"},
      {"extract", "file", "12"},
      {"extract", "file", "twelve", "out"},
      {"extract", "file", "0x", "out"},
      {"extract", "file", "0x100000000", "out"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: gp58-issue"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  const ToolRun help = RunTool(dir, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(Text(help.out).find("usage: gp58-issue"), std::string::npos);
}

}  // namespace
}  // namespace gp58
