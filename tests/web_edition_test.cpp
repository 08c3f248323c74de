// The web edition: the page scan and text it is built from, and a whole
// export of a test issue whose every link must land on a file of the site.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "format/fixed_names.h"
#include "format/png.h"
#include "issue/issue_data.h"
#include "tests/support/site_links.h"
#include "tests/support/test_issue.h"
#include "tools/issue/web_edition.h"

namespace gp58 {
namespace {

using testing::ArticleText;
using testing::Bytes;
using testing::Cp437;
using testing::TempDir;

std::vector<std::string> Lines(int count, std::string_view prefix = "line ") {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(std::string(prefix) + std::to_string(i));
  return lines;
}

TEST(WebEditionPages, CountsPagesAsTheReaderScansThem) {
  struct Case {
    int lines;
    int pages;
  };
  // Every 20th line's CR LF starts a page, even at the end of the text (the
  // reader then shows an empty last page); its table stops at 50 pages.
  const Case cases[] = {{0, 1}, {1, 1}, {19, 1}, {20, 2}, {21, 2}, {39, 2}, {40, 3}, {999, 50}, {1200, 50}};
  for (const Case& c : cases) {
    Bytes text = ArticleText(Lines(c.lines));
    text.pop_back();  // the members end in CR LF 0x1A; test the CR LF end as well
    EXPECT_EQ(tools::ReaderPageCount(text), c.pages) << c.lines << " lines, no 0x1A";
    EXPECT_EQ(tools::ReaderPageCount(ArticleText(Lines(c.lines))), c.pages) << c.lines << " lines";
  }
  // A 20th CR with no LF at the very end would start a page past the text.
  Bytes text = ArticleText(Lines(20));
  text.resize(text.size() - 2);  // drop the last LF and the 0x1A
  EXPECT_EQ(tools::ReaderPageCount(text), 1);
}

TEST(WebEditionPages, TextIsUtf8WithoutTheControlBytes) {
  // 0xAB/0xAC around a highlight, 0xFD 'A' an illustration, 0x82 is "é" and
  // 0xDB a full block in code page 437.
  Bytes text = ArticleText({"Els\x82 \xAB" "fontos\xAC sor", "\xFD" "AK\x82p ut\xA0n", "\xDB\xDB"});
  std::vector<std::string> lines = Lines(20, "x");
  const Bytes second = ArticleText(lines);
  text.pop_back();
  text.insert(text.end(), second.begin(), second.end());
  const auto pages = tools::ArticlePageTexts(text);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_GE(pages[0].size(), 3u);
  EXPECT_EQ(pages[0][0], "Els\u00e9 fontos sor");
  EXPECT_EQ(pages[0][1], "K\u00e9p ut\u00e1n");
  EXPECT_EQ(pages[0][2], "\u2588\u2588");
  EXPECT_EQ(pages[0].size(), 20u);  // three lines and 17 of the "x" lines
  EXPECT_EQ(pages[1], std::vector<std::string>({"x18", "x19", "x20"}));
}

TEST(WebEditionPages, TextHoldsTheLinesTheReaderDrawsOfAnOddMember) {
  struct Case {
    const char* name;
    std::string member;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // The reader starts the next line two bytes past a CR, LF or not.
      {"CrWithoutLf", "ab\rcd\r\n\x1A", {"ab", "d"}},
      // A line ended by 0x1A, 0xFF or the end of the text is not drawn.
      {"LastLineWithoutCr", "first\r\nlast\x1A", {"first"}},
      {"NoCrAtAll", "only\x1A", {}},
      // A 0x00 ends a drawn line like a CR.
      {"ZeroEndsALine", std::string("one\0\ntwo\r\n\x1A", 12), {"one", "two"}},
  };
  for (const Case& c : cases) {
    const auto pages = tools::ArticlePageTexts(Bytes(c.member.begin(), c.member.end()));
    ASSERT_EQ(pages.size(), 1u) << c.name;
    EXPECT_EQ(pages[0], c.lines) << c.name;
  }
}

TEST(WebEditionPages, HtmlEscapeCoversMarkupAndQuotes) {
  EXPECT_EQ(tools::HtmlEscape("a<b>&\"c'd"), "a&lt;b&gt;&amp;&quot;c&#39;d");
  EXPECT_EQ(tools::HtmlEscape("plain \u00e9"), "plain \u00e9");
}

class WebEditionExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    content_ = new testing::TestIssueContent(testing::DefaultTestIssueContent());
    // A title with markup in it must come out as text.
    for (testing::TestRow& row : content_->rows) {
      if (row.kind != issue::kRowArticle) continue;
      row.text = "<b>Bold & \"quoted\"</b>";
      break;
    }
    issue_ = new testing::TestIssue(testing::BuildTestIssue(*content_));
    dir_ = new TempDir();
    tools::ExportWebEdition(issue_->file, *dir_ / "site");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete issue_;
    delete content_;
  }
  static std::filesystem::path Site() { return *dir_ / "site"; }

  static testing::TestIssueContent* content_;
  static testing::TestIssue* issue_;
  static TempDir* dir_;
};

testing::TestIssueContent* WebEditionExport::content_ = nullptr;
testing::TestIssue* WebEditionExport::issue_ = nullptr;
TempDir* WebEditionExport::dir_ = nullptr;

TEST_F(WebEditionExport, EveryLinkLandsOnAFileOfTheSite) {
  const testing::SiteLinks seen = testing::CheckSiteLinks(Site());
  // The index, four articles and one picture; file and label rows get none.
  EXPECT_EQ(seen.pages, 1 + 4 + 1);
  EXPECT_GT(seen.links, 30);
  // The screens are pictures only: the reader's snapshots leave no text
  // files in the site.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Site())) {
    EXPECT_NE(entry.path().extension(), ".txt") << entry.path();
  }
}

TEST_F(WebEditionExport, IndexLinksEveryArticleAndPictureRowAndTheModules) {
  const std::string index = testing::ReadTextFile(Site() / "index.html");
  for (size_t i = 0; i < content_->rows.size(); ++i) {
    char name[32];
    const uint8_t kind = content_->rows[i].kind;
    std::snprintf(name, sizeof name, kind == issue::kRowPicture ? "picture-%03zu.html" : "article-%03zu.html", i);
    const bool linked = index.find(std::string("href=\"") + name + "\"") != std::string::npos;
    EXPECT_EQ(linked, kind == issue::kRowArticle || kind == issue::kRowPicture) << "row " << i;
  }
  EXPECT_NE(index.find("&lt;b&gt;Bold &amp; &quot;quoted&quot;&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(index.find("<b>Bold"), std::string::npos);
  for (int m = 0; m < 2; ++m) {
    const auto file = Site() / "music" / format::kModuleFiles[m];
    const std::string bytes = testing::ReadTextFile(file);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), content_->modules[static_cast<size_t>(m)]) << file;
  }
}

TEST_F(WebEditionExport, ScreensAreTheReadersAndTextsFollowThem) {
  // Contents pages differ from each other, and from an article's screen.
  const auto page1 = format::ReadPng(Site() / "img" / "contents-1.png");
  const auto page2 = format::ReadPng(Site() / "img" / "contents-2.png");
  ASSERT_TRUE(page1 && page2);
  EXPECT_EQ(page1->width, 640);
  EXPECT_EQ(page1->height, 480);
  EXPECT_NE(page1->pixels, page2->pixels);

  // The long article (third on page 1, 45 lines) has three pages, all taken.
  int longRow = -1;
  int seen = 0;
  for (size_t i = 0; i < content_->rows.size(); ++i) {
    if (content_->rows[i].kind == issue::kRowArticle && ++seen == 3) longRow = static_cast<int>(i);
  }
  ASSERT_GE(longRow, 0);
  const Bytes& member = content_->articles[static_cast<size_t>(content_->rows[static_cast<size_t>(longRow)].member)].text;
  ASSERT_EQ(tools::ReaderPageCount(member), 3);
  char stem[32];
  std::snprintf(stem, sizeof stem, "article-%03d", longRow);
  const auto first = format::ReadPng(Site() / "img" / (std::string(stem) + "-01.png"));
  const auto second = format::ReadPng(Site() / "img" / (std::string(stem) + "-02.png"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->pixels, second->pixels);
  EXPECT_NE(first->pixels, page1->pixels);
  EXPECT_TRUE(std::filesystem::exists(Site() / "img" / (std::string(stem) + "-03.png")));
  EXPECT_FALSE(std::filesystem::exists(Site() / "img" / (std::string(stem) + "-04.png")));

  // Its text, line by line, in the page.
  const std::string html = testing::ReadTextFile(Site() / (std::string(stem) + ".html"));
  for (const auto& page : tools::ArticlePageTexts(member)) {
    for (const std::string& line : page) EXPECT_NE(html.find(tools::HtmlEscape(line)), std::string::npos) << line;
  }
  EXPECT_NE(html.find("Page 3 of 3"), std::string::npos);
}

TEST(WebEditionFailures, RefusesABadIssueOrAFullFolderAndLeavesNothing) {
  TempDir dir;
  const testing::TestIssue issue = testing::BuildTestIssue(testing::DefaultTestIssueContent());
  std::filesystem::create_directories(dir / "full");
  std::ofstream(dir / "full" / "keep.txt") << "mine";
  EXPECT_THROW(tools::ExportWebEdition(issue.file, dir / "full"), tools::WebEditionError);
  EXPECT_EQ(testing::ReadTextFile(dir / "full" / "keep.txt"), "mine");

  Bytes damaged = issue.file;
  damaged.resize(damaged.size() / 2);
  EXPECT_THROW(tools::ExportWebEdition(damaged, dir / "site"), tools::WebEditionError);
  EXPECT_FALSE(std::filesystem::exists(dir / "site"));
  // No staging folder is left behind either.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, std::set<std::string>({"full"}));
}

}  // namespace
}  // namespace gp58
