// Unpacking members of a built test issue inside the emulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "format/fixed_names.h"
#include "issue/issue_data.h"
#include "platform/machine/dos.h"
#include "platform/machine/machine.h"
#include "tests/support/program_exit.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::Bytes;
using testing::ExitCodeOf;
using testing::TestIssue;
using testing::TestIssueContent;

// Member sizes around the 4,096-byte output chunks and the buffer's end; an
// empty member is nothing but the zero-byte last chunk.
const std::vector<size_t> kMemberSizes = {0, 1, 4095, 4096, 4097, 8192, 64999};

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + i / 97 + seed) ^ (i >> 8));
  return bytes;
}

// The default issue plus file members of the sizes above, and the damaged
// members the failure tests need.
struct ArchiveIssue {
  TestIssueContent content;
  size_t firstSized = 0;    // index in files of the first kMemberSizes member
  size_t oversized = 0;     // a 65,000-byte member
  size_t badCoding = 0;     // raw members: literal coding byte 2
  size_t badDictionary = 0; // dictionary byte 7
  size_t badDistance = 0;   // a copy from before the start
};

const ArchiveIssue& Content() {
  static const ArchiveIssue issue = [] {
    ArchiveIssue a;
    a.content = testing::DefaultTestIssueContent();
    a.firstSized = a.content.files.size();
    for (size_t i = 0; i < kMemberSizes.size(); ++i) {
      a.content.files.push_back(Pattern(kMemberSizes[i], static_cast<uint8_t>(i)));
    }
    a.oversized = a.content.files.size();
    a.content.files.push_back(Pattern(65000, 9));
    const size_t raw = a.content.files.size();
    a.badCoding = raw;
    a.content.rawFiles.push_back({0x02, 0x06, 0x00, 0x00, 0x00, 0x00});
    a.badDictionary = raw + 1;
    a.content.rawFiles.push_back({0x00, 0x07, 0x00, 0x00, 0x00, 0x00});
    // Flag 1, length 2 (code 101), distance symbol 63 (eight 0 bits), two low
    // bits: a copy from 253 bytes back before anything was written.
    a.badDistance = raw + 2;
    a.content.rawFiles.push_back({0x00, 0x04, 0x0B, 0x00, 0x00, 0x00});
    return a;
  }();
  return issue;
}

const TestIssue& Built() {
  static const TestIssue built = testing::BuildTestIssue(Content().content);
  return built;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(issue::LoadIssueData(Built().file), "");
    testing::WriteFileBytes(dir_ / format::kProgramFile, Built().file);
    archive::ResetArchiveState();
  }

  // A machine running in the test folder.
  platform::Machine& Start(platform::MachineConfig config = {}) {
    config.directory = dir_.path();
    machine_.emplace(config);
    active_.emplace(*machine_);
    return *machine_;
  }

  // The console line the failure printed.
  std::string Console() const { return machine_->consoleLog(); }

  // The files in the folder other than the issue.
  std::vector<std::string> OtherFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path().filename() != format::kProgramFile) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  uint32_t FileOffset(size_t index) const { return Built().files[index].offset; }
  const Bytes& FileMember(size_t index) const { return Content().content.files[index]; }

  testing::TempDir dir_;
  std::optional<platform::Machine> machine_;
  std::optional<platform::ActiveMachine> active_;

  void TearDown() override {
    active_.reset();
    machine_.reset();
  }
};

TEST_F(ArchiveTest, SeekToMemberPositionsAtTheMembersFirstByte) {
  Start();
  const TestIssue& built = Built();
  ASSERT_EQ(built.articles[0].offset, 0u);  // the first member lies at archive offset 0
  for (uint32_t offset : {0u, built.illustrations[0].offset, built.modules[1].offset, built.background.offset}) {
    SCOPED_TRACE(offset);
    archive::SeekToMember(offset);
    uint8_t bytes[16] = {};
    ASSERT_EQ(archive::ArchiveRead(bytes, sizeof bytes, nullptr), sizeof bytes);
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), built.file.begin() + static_cast<ptrdiff_t>(built.FileOffset(offset))));
    dos::Close(archive::ArchiveHandle);
  }
}

TEST_F(ArchiveTest, ArchiveReadCountsAFailedReadAsNoBytes) {
  Start();
  archive::ArchiveHandle = 0x7777;  // not an open file
  uint8_t bytes[8];
  EXPECT_EQ(archive::ArchiveRead(bytes, sizeof bytes, nullptr), 0);
}

TEST_F(ArchiveTest, ArticlesUnpackIntoTheArticleBufferWithOneTerminator) {
  Start();
  std::fill(archive::BufferBlock.begin(), archive::BufferBlock.end(), 0xAA);
  for (size_t a = 0; a < Content().content.articles.size(); ++a) {
    SCOPED_TRACE(a);
    const Bytes& text = Content().content.articles[a].text;
    archive::ExtractArticle(Built().articles[a].offset);
    ASSERT_EQ(archive::ArticleLength, text.size());
    EXPECT_TRUE(std::equal(text.begin(), text.end(), archive::ArticleBuffer.begin()));
    EXPECT_EQ(archive::ArticleBuffer[text.size()], 0xFF);
    // The text ends with CR LF 0x1A, as the reader expects.
    EXPECT_EQ(archive::ArticleBuffer[text.size() - 1], 0x1A);
  }
  // The image buffer, the block's other half, is untouched.
  EXPECT_TRUE(std::all_of(archive::ImageBuffer.begin(), archive::ImageBuffer.end(), [](uint8_t b) { return b == 0xAA; }));
  // Each unpacking closes the program's file again.
  uint8_t byte;
  EXPECT_FALSE(dos::Read(archive::ArchiveHandle, &byte, 1).ok);
}

TEST_F(ArchiveTest, IllustrationsUnpackIntoTheSecondHalfOfTheBlock) {
  Start();
  EXPECT_EQ(archive::ImageBuffer.data(), archive::ArticleBuffer.data() + archive::kBufferCapacity);
  EXPECT_EQ(archive::ArticleBuffer.data(), archive::BufferBlock.data());
  archive::ExtractArticle(Built().articles[1].offset);
  const Bytes article(archive::ArticleBuffer.begin(), archive::ArticleBuffer.begin() + archive::ArticleLength + 1);
  for (size_t i = 0; i < Built().illustrations.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& member = Content().content.articles[1].illustrations[i];
    archive::ExtractIllustration(Built().illustrations[i].offset);
    ASSERT_EQ(archive::ImageLength, member.size());
    EXPECT_TRUE(std::equal(member.begin(), member.end(), archive::ImageBuffer.begin()));
    EXPECT_EQ(archive::ImageBuffer[member.size()], 0xFF);
    EXPECT_EQ(archive::ImageBuffer[0], 0x19);
    EXPECT_EQ(archive::ImageBuffer[1], 0x91);
  }
  EXPECT_TRUE(std::equal(article.begin(), article.end(), archive::ArticleBuffer.begin()));
}

TEST_F(ArchiveTest, BufferExtractionsOfEverySizeEndWithTheTerminatorAfterTheLastChunk) {
  Start();
  for (size_t i = 0; i < kMemberSizes.size(); ++i) {
    const size_t index = Content().firstSized + i;
    const Bytes& member = FileMember(index);
    SCOPED_TRACE(member.size());
    // Stale bytes where the terminator goes: a zero-byte last chunk must store
    // the terminator again, not leave what was there.
    std::fill(archive::BufferBlock.begin(), archive::BufferBlock.end(), 0x5A);
    archive::ExtractArticle(FileOffset(index));
    EXPECT_EQ(archive::ArticleLength, member.size());
    EXPECT_TRUE(std::equal(member.begin(), member.end(), archive::ArticleBuffer.begin()));
    EXPECT_EQ(archive::ArticleBuffer[member.size()], 0xFF);
    EXPECT_EQ(std::count(archive::ArticleBuffer.begin() + static_cast<ptrdiff_t>(member.size()) + 1,
                         archive::ArticleBuffer.end(), 0x5A),
              static_cast<ptrdiff_t>(archive::kBufferCapacity - member.size() - 1));

    archive::ExtractIllustration(FileOffset(index));
    EXPECT_EQ(archive::ImageLength, member.size());
    EXPECT_TRUE(std::equal(member.begin(), member.end(), archive::ImageBuffer.begin()));
    EXPECT_EQ(archive::ImageBuffer[member.size()], 0xFF);
  }
}

TEST_F(ArchiveTest, MemberToFileIsByteExactAndReplacesAnExistingFile) {
  Start();
  testing::WriteFileBytes(dir_ / format::kModuleFile1, Bytes(100000, 0x33));  // longer than the module
  archive::ExtractMemberToFile(Built().modules[0].offset, format::kModuleFile1);
  EXPECT_EQ(testing::ReadFileBytes(dir_ / format::kModuleFile1), Content().content.modules[0]);

  // The same member to the same name twice leaves one file with its bytes.
  archive::ExtractMemberToFile(Built().modules[1].offset, format::kModuleFile2);
  archive::ExtractMemberToFile(Built().modules[1].offset, format::kModuleFile2);
  EXPECT_EQ(testing::ReadFileBytes(dir_ / format::kModuleFile2), Content().content.modules[1]);
  EXPECT_EQ(OtherFiles(), (std::vector<std::string>{format::kModuleFile1, format::kModuleFile2}));
}

TEST_F(ArchiveTest, MemberToFileAddsNothingAfterAnyChunkSize) {
  Start();
  for (size_t i = 0; i < kMemberSizes.size(); ++i) {
    const size_t index = Content().firstSized + i;
    SCOPED_TRACE(FileMember(index).size());
    archive::ExtractMemberToFile(FileOffset(index), "SIZED.BIN");
    EXPECT_EQ(testing::ReadFileBytes(dir_ / "SIZED.BIN"), FileMember(index));
  }
  // A member larger than the buffers goes to a file without trouble.
  archive::ExtractMemberToFile(FileOffset(Content().oversized), "LARGE.BIN");
  EXPECT_EQ(testing::ReadFileBytes(dir_ / "LARGE.BIN"), FileMember(Content().oversized));
  EXPECT_EQ(OtherFiles(), (std::vector<std::string>{"LARGE.BIN", "SIZED.BIN"}));
}

// A failure: which operation, how the machine is set up, the line printed.
struct FailureCase {
  std::string name;
  std::function<void(platform::MachineConfig&, const testing::TempDir&)> setUp;
  std::function<void()> run;
  std::function<std::string()> message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

std::vector<FailureCase> FailureCases() {
  auto removeIssue = [](platform::MachineConfig&, const testing::TempDir& dir) {
    std::filesystem::remove(dir / format::kProgramFile);
  };
  auto damaged = [](size_t index, int result) {
    return [=] {
      return "gp58 stopped: member at archive offset " + std::to_string(Built().files[index].offset) +
             " is damaged (explode result " + std::to_string(result) + ")\r\n";
    };
  };
  return {
      {"MissingIssueFileForAnArticle", removeIssue, [] { archive::ExtractArticle(0); },
       [] { return std::string("gp58 stopped: cannot open GP#58.EXE\r\n"); }},
      {"MissingIssueFileForAFile", removeIssue, [] { archive::ExtractMemberToFile(0, "OUT.BIN"); },
       [] { return std::string("gp58 stopped: cannot open GP#58.EXE\r\n"); }},
      {"IssueFileShorterThanTheArchive",
       [](platform::MachineConfig&, const testing::TempDir& dir) {
         testing::WriteFileBytes(dir / format::kProgramFile, Bytes(100, 0));
       },
       [] { archive::ExtractIllustration(Built().illustrations[0].offset); },
       [] {
         return "gp58 stopped: cannot reach archive offset " + std::to_string(Built().illustrations[0].offset) +
                " in GP#58.EXE\r\n";
       }},
      {"CreateFails", [](platform::MachineConfig& c, auto&) { c.failCreate.insert("OUT.BIN"); },
       [] { archive::ExtractMemberToFile(Built().modules[0].offset, "OUT.BIN"); },
       [] { return std::string("gp58 stopped: cannot create OUT.BIN\r\n"); }},
      {"ShortWrite", [](platform::MachineConfig& c, auto&) { c.failWrite.insert("OUT.BIN"); },
       [] { archive::ExtractMemberToFile(Built().modules[0].offset, "OUT.BIN"); },
       [] { return std::string("gp58 stopped: short write to OUT.BIN (is the disk full?)\r\n"); }},
      {"BadLiteralCodingToFile", {}, [] { archive::ExtractMemberToFile(Built().files[Content().badCoding].offset, "OUT.BIN"); },
       damaged(Content().badCoding, 2)},
      {"BadDictionaryToFile", {}, [] { archive::ExtractMemberToFile(Built().files[Content().badDictionary].offset, "OUT.BIN"); },
       damaged(Content().badDictionary, 1)},
      {"CorruptDataToFile", {}, [] { archive::ExtractMemberToFile(Built().files[Content().badDistance].offset, "OUT.BIN"); },
       damaged(Content().badDistance, 4)},
      {"CorruptArticle", {}, [] { archive::ExtractArticle(Built().files[Content().badDistance].offset); },
       damaged(Content().badDistance, 4)},
      {"CorruptIllustration", {}, [] { archive::ExtractIllustration(Built().files[Content().badCoding].offset); },
       damaged(Content().badCoding, 2)},
      {"OversizedArticle", {}, [] { archive::ExtractArticle(Built().files[Content().oversized].offset); },
       [] {
         return "gp58 stopped: member at archive offset " + std::to_string(Built().files[Content().oversized].offset) +
                " does not fit the article buffer (64999 bytes at most)\r\n";
       }},
      {"OversizedIllustration", {}, [] { archive::ExtractIllustration(Built().files[Content().oversized].offset); },
       [] {
         return "gp58 stopped: member at archive offset " + std::to_string(Built().files[Content().oversized].offset) +
                " does not fit the image buffer (64999 bytes at most)\r\n";
       }},
  };
}

class ArchiveFailure : public ArchiveTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ArchiveFailure, EndsThroughShutdownNamingTheFailureAndLeavesNoFile) {
  const FailureCase& c = GetParam();
  // An earlier OUT.BIN must survive a failed replacement whole.
  const Bytes earlier(3000, 0x42);
  testing::WriteFileBytes(dir_ / "OUT.BIN", earlier);
  platform::MachineConfig config;
  if (c.setUp) c.setUp(config, dir_);
  Start(config);
  // Bytes after the article buffer: the image buffer must not be written by
  // an article that does not fit.
  std::fill(archive::ImageBuffer.begin(), archive::ImageBuffer.end(), 0x77);

  EXPECT_EQ(ExitCodeOf(c.run), 1);
  EXPECT_EQ(Console(), c.message());
  EXPECT_EQ(testing::ReadFileBytes(dir_ / "OUT.BIN"), earlier);
  active_.reset();
  machine_.reset();  // the machine is gone: nothing of the failed file may remain
  EXPECT_EQ(OtherFiles(), std::vector<std::string>{"OUT.BIN"});
  if (c.name == "OversizedArticle") {
    EXPECT_TRUE(std::all_of(archive::ImageBuffer.begin(), archive::ImageBuffer.end(), [](uint8_t b) { return b == 0x77; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveFailure, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace gp58
