// The issue's language: the tags taken, how our layout stores it (no table
// for the default, so older issues read as English and stay the same files),
// and the host's look into a magazine folder that the window's speech uses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "format/fixed_names.h"
#include "format/issue_data.h"
#include "platform/host/issue_language.h"
#include "tests/support/test_issue.h"
#include "tools/issue/issue_writer.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;

const testing::TestIssue& DefaultIssue() {
  static const testing::TestIssue built = testing::BuildTestIssue(testing::DefaultTestIssueContent());
  return built;
}

// The default test issue again, in another language.
Bytes IssueIn(const std::string& language) {
  const testing::TestIssue& built = DefaultIssue();
  issue::IssueData tables = built.tables;
  tables.language = language;
  return tools::BuildIssueFile(tables, Bytes(built.file.begin() + built.archiveStart, built.file.end()));
}

TEST(IssueLanguage, TakesLanguageTagsAndNamesWhatIsWrongWithOthers) {
  for (const char* tag : {"en", "hu", "de-AT", "sr-Latn-RS", "zh-Hant-TW", "es-419", "EN-gb", "tlh", "de-CH-1901",
                          "en-a-bbb-x-a1b2c3d4", "abcdefgh-12345678-12345678-12345678"}) {
    EXPECT_EQ(issue::LanguageTagProblem(tag), "") << tag;
  }
  const struct {
    std::string tag;
    std::string problem;
  } refused[] = {
      {"", "it is empty"},
      {"e", "it must begin with a language of 2 to 8 letters, not 'e'"},
      {"12", "it must begin with a language of 2 to 8 letters, not '12'"},
      {"x-private", "it must begin with a language of 2 to 8 letters, not 'x'"},
      {"en_GB", "it holds the character '_'"},
      {"en GB", "it holds the byte 0x20"},
      {"hu\n", "it holds the byte 0x0A"},
      {std::string("h\0u", 3), "it holds the byte 0x00"},
      {"h\xC3\xBA", "it holds the byte 0xC3"},
      {"<b>", "it holds the character '<'"},
      {"en\"", "it holds the character '\"'"},
      {"en-", "a '-' must stand between two parts"},
      {"-en", "a '-' must stand between two parts"},
      {"en--GB", "a '-' must stand between two parts"},
      {"en-abcdefghi", "the part 'abcdefghi' is longer than 8 characters"},
      {"abcdefgh-12345678-12345678-123456789", "it is 36 characters, more than 35"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(issue::LanguageTagProblem(c.tag), c.problem);
  }
}

// The default language is stored as no table at all: such an issue is byte
// for byte the file it was before issues carried a language, and reads as
// English. Any other language is a LANG table holding the tag.
TEST(IssueLanguage, OurLayoutStoresAnyButTheDefaultInALanguageTable) {
  const testing::TestIssue& built = DefaultIssue();
  const Bytes archive(built.file.begin() + built.archiveStart, built.file.end());
  EXPECT_EQ(IssueIn("en"), built.file);
  const auto tags = [&](const std::string& language) {
    issue::IssueData tables = built.tables;
    tables.language = language;
    std::vector<std::string> found;
    for (const tools::DataTable& table : tools::EncodeIssueTables(tables, static_cast<uint32_t>(archive.size()))) {
      found.push_back(table.tag);
      if (table.tag == "LANG") {
        EXPECT_EQ(std::string(table.bytes.begin(), table.bytes.end()), language);
      }
    }
    return found;
  };
  const std::vector<std::string> english = tags("en");
  EXPECT_EQ(std::count(english.begin(), english.end(), "LANG"), 0);
  EXPECT_EQ(english.size(), 8u);
  for (const std::string language : {"hu", "de-AT", "EN", "sr-Latn-RS"}) {
    SCOPED_TRACE(language);
    const std::vector<std::string> found = tags(language);
    EXPECT_EQ(std::count(found.begin(), found.end(), "LANG"), 1);
    const Bytes file = IssueIn(language);
    const issue::IssueDataResult parsed = issue::ParseIssueData(file);
    ASSERT_TRUE(parsed.data) << parsed.error;
    EXPECT_EQ(parsed.data->language, language);
    // Where it was read from: after the required tables, its own bytes.
    ASSERT_EQ(parsed.data->locations.size(), 9u);
    const issue::TableLocation& at = parsed.data->locations.back();
    EXPECT_EQ(at.name, "language");
    EXPECT_EQ(std::string(file.begin() + at.fileOffset, file.begin() + at.fileOffset + at.length), language);
    // Only the language differs from the English issue.
    issue::IssueData inEnglish = *issue::ParseIssueData(built.file).data;
    EXPECT_EQ(inEnglish.language, "en");
    EXPECT_FALSE(issue::SameTables(*parsed.data, inEnglish));
    inEnglish.language = language;
    inEnglish.archive = parsed.data->archive;
    EXPECT_TRUE(issue::SameTables(*parsed.data, inEnglish));
  }
}

TEST(IssueLanguage, TheHostReadsItFromTheIssueFileInAFolder) {
  TempDir dir;
  const struct {
    const char* what;
    std::function<void(const fs::path& issueFile)> make;
    std::string language;
  } cases[] = {
      {"an issue in Hungarian", [](const fs::path& at) { testing::WriteFileBytes(at, IssueIn("hu")); }, "hu"},
      {"an issue without a language table", [](const fs::path& at) { testing::WriteFileBytes(at, IssueIn("en")); },
       "en"},
      {"an issue in Austrian German", [](const fs::path& at) { testing::WriteFileBytes(at, IssueIn("de-AT")); },
       "de-AT"},
      {"a link to an issue",
       [&](const fs::path& at) {
         testing::WriteFileBytes(dir / "elsewhere.exe", IssueIn("fi"));
         fs::create_symlink(dir / "elsewhere.exe", at);
       },
       "fi"},
      {"no issue file", [](const fs::path&) {}, ""},
      {"a folder in its place", [](const fs::path& at) { fs::create_directory(at); }, ""},
      {"a FIFO in its place", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, ""},
      {"a file that is no issue", [](const fs::path& at) { testing::WriteFileBytes(at, Bytes(5000, 'M')); }, ""},
      {"a damaged issue",
       [](const fs::path& at) {
         Bytes file = IssueIn("hu");
         file.pop_back();
         testing::WriteFileBytes(at, file);
       },
       ""},
      {"a file past the size limit",
       [](const fs::path& at) {
         testing::WriteFileBytes(at, IssueIn("hu"));
         fs::resize_file(at, uint64_t{issue::kLargestIssueFile} + 1);  // sparse
       },
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path magazine = dir / ("magazine" + std::to_string(++n));
    fs::create_directory(magazine);
    c.make(magazine / format::kProgramFile);
    EXPECT_EQ(host::IssueLanguageInFolder(magazine), c.language);
  }
  // The same from the bytes, as the browser page hands them over.
  EXPECT_EQ(host::IssueLanguage(IssueIn("hu")), "hu");
  EXPECT_EQ(host::IssueLanguage(DefaultIssue().file), "en");
  EXPECT_EQ(host::IssueLanguage(Bytes(100, 0)), "");
}

}  // namespace
}  // namespace gp58
