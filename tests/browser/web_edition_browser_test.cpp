// The web edition of the demo issue, opened in headless Chromium: each page
// shows the reader's own screens pixel for pixel, an article's text reaches
// the browser as UTF-8 text, and every link of the site lands on one of its
// files. Built only with GP58_BROWSER_TESTS (the test command installs
// Chromium for it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "archive/explode.h"
#include "format/issue_data.h"
#include "format/png.h"
#include "tests/support/site_links.h"
#include "tests/support/test_issue.h"
#include "tests/support/tool_run.h"
#include "tools/issue/web_edition.h"

namespace gp58 {
namespace {

using testing::Bytes;
using testing::ReadTextFile;
using testing::ShellQuoted;
using testing::TempDir;

class WebEditionInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    issueFile_ = new Bytes(testing::ReadFileBytes(GP58_DEMO_ISSUE));
    tools::ExportWebEdition(*issueFile_, Site());
  }
  static void TearDownTestSuite() {
    delete issueFile_;
    delete dir_;
  }
  static std::filesystem::path Site() { return *dir_ / "site"; }

  // Runs Chromium headless on a page of the site with `mode` (--screenshot=FILE
  // or --dump-dom); its standard output goes to `out`.
  static int RunChromium(const std::string& page, const std::string& mode, const std::filesystem::path& out) {
    const std::string command =
        ShellQuoted(GP58_CHROMIUM) +
        " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --hide-scrollbars --force-device-scale-factor=1"
        " --force-color-profile=srgb --window-size=760,1100 --user-data-dir=" +
        ShellQuoted((*dir_ / "chromium").string()) + " " + mode + " " +
        ShellQuoted("file://" + (Site() / page).string()) + " >" + ShellQuoted(out.string()) + " 2>" +
        ShellQuoted((*dir_ / "chromium.log").string());
    return std::system(command.c_str());
  }

  // What the browser window shows of a page.
  static format::RgbImage Screenshot(const std::string& page) {
    const std::filesystem::path shot = *dir_ / (page + ".png");
    std::filesystem::remove(shot);
    EXPECT_EQ(RunChromium(page, "--screenshot=" + ShellQuoted(shot.string()), *dir_ / "chromium.out"), 0)
        << ReadTextFile(*dir_ / "chromium.log");
    std::string error;
    std::optional<format::RgbImage> image = format::ReadPng(shot, &error);
    EXPECT_TRUE(image.has_value()) << page << ": " << error;
    return image.value_or(format::RgbImage{});
  }

  // The document the browser built from a page, serialised.
  static std::string Dom(const std::string& page) {
    const std::filesystem::path out = *dir_ / (page + ".dom");
    EXPECT_EQ(RunChromium(page, "--dump-dom", out), 0) << ReadTextFile(*dir_ / "chromium.log");
    return ReadTextFile(out);
  }

  // The first page of a kind ("article" or "picture") the index links to.
  static std::string FirstLinked(const std::string& kind) {
    const std::string index = ReadTextFile(Site() / "index.html");
    std::smatch m;
    const std::regex link("href=\"(" + kind + "-[0-9]+\\.html)\"");
    if (!std::regex_search(index, m, link)) return {};
    return m[1];
  }

  static TempDir* dir_;
  static Bytes* issueFile_;
};

TempDir* WebEditionInBrowser::dir_ = nullptr;
Bytes* WebEditionInBrowser::issueFile_ = nullptr;

// Where `image` appears, pixel for pixel, inside `screen`.
std::optional<std::pair<int, int>> FindImage(const format::RgbImage& screen, const format::RgbImage& image) {
  if (image.width == 0 || image.width > screen.width || image.height > screen.height) return std::nullopt;
  const size_t rowBytes = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y + image.height <= screen.height; ++y) {
    for (int x = 0; x + image.width <= screen.width; ++x) {
      if (std::memcmp(screen.At(x, y), image.At(0, 0), rowBytes) != 0) continue;
      bool all = true;
      for (int row = 1; row < image.height && all; ++row) {
        all = std::memcmp(screen.At(x, y + row), image.At(0, row), rowBytes) == 0;
      }
      if (all) return std::make_pair(x, y);
    }
  }
  return std::nullopt;
}

// A serialised document's text with its character references resolved, as
// far as the serialiser writes them (it escapes &, <, > and no-break spaces).
std::string Unescaped(const std::string& html) {
  static const std::pair<std::string_view, std::string_view> kReferences[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\u00a0"}};
  std::string text;
  for (size_t i = 0; i < html.size();) {
    bool replaced = false;
    for (const auto& [reference, character] : kReferences) {
      if (html.compare(i, reference.size(), reference) == 0) {
        text += character;
        i += reference.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += html[i++];
  }
  return text;
}

void ExpectShown(const format::RgbImage& screen, const std::filesystem::path& screenFile) {
  const std::optional<format::RgbImage> image = format::ReadPng(screenFile);
  ASSERT_TRUE(image.has_value()) << screenFile;
  ASSERT_EQ(image->width, 640);
  ASSERT_EQ(image->height, 480);
  EXPECT_TRUE(FindImage(screen, *image).has_value())
      << "the browser does not show " << screenFile.filename() << " as the reader drew it";
}

TEST_F(WebEditionInBrowser, PagesShowTheReadersScreensPixelForPixel) {
  const std::string article = FirstLinked("article");
  const std::string picture = FirstLinked("picture");
  ASSERT_FALSE(article.empty());
  ASSERT_FALSE(picture.empty());
  const std::string articleStem = article.substr(0, article.size() - 5);
  const std::string pictureStem = picture.substr(0, picture.size() - 5);

  const format::RgbImage index = Screenshot("index.html");
  ExpectShown(index, Site() / "img" / "contents-1.png");
  ExpectShown(Screenshot(article), Site() / "img" / (articleStem + "-01.png"));
  ExpectShown(Screenshot(picture), Site() / "img" / (pictureStem + ".png"));

  // The check can fail: the second contents page is not where the first is.
  const auto second = format::ReadPng(Site() / "img" / "contents-2.png");
  ASSERT_TRUE(second.has_value());
  const auto first = FindImage(index, *format::ReadPng(Site() / "img" / "contents-1.png"));
  const auto secondAt = FindImage(index, *second);
  EXPECT_TRUE(!secondAt || secondAt != first);
}

TEST_F(WebEditionInBrowser, ArticleTextReachesTheBrowserAsUtf8) {
  // An article with accented letters: its text must survive the browser's
  // decoding of the page (a page read as Latin-1 would show "Ã©" for "é").
  const issue::IssueDataResult parsed = issue::ParseIssueData(*issueFile_);
  ASSERT_TRUE(parsed.data.has_value()) << parsed.error;
  const issue::IssueData& data = *parsed.data;
  int checked = 0;
  for (int row = 0; row < issue::kContentsRows && checked < 2; ++row) {
    const issue::ContentsRow& r = data.contents[static_cast<size_t>(row)];
    if (r.RowKind != issue::kRowArticle) continue;
    const size_t at = data.archive.archiveStart + r.MemberOffset;
    ASSERT_LT(at, issueFile_->size());
    Bytes member;
    ASSERT_EQ(archive::ExplodeBytes(std::span<const uint8_t>(*issueFile_).subspan(at), member), archive::kExplodeOk);
    const auto pages = tools::ArticlePageTexts(member);
    bool accented = false;
    for (const std::string& line : pages.front()) {
      for (const char c : line) accented = accented || static_cast<uint8_t>(c) >= 0x80;
    }
    if (!accented && checked > 0) continue;  // the first article, and the first one with accents
    char name[32];
    std::snprintf(name, sizeof name, "article-%03d.html", row);
    const std::string dom = Dom(name);
    ASSERT_NE(dom.find("<pre"), std::string::npos) << name;
    const std::string text = Unescaped(dom);
    for (const std::string& line : pages.front()) {
      EXPECT_NE(text.find(line), std::string::npos) << name << ": " << line;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

TEST_F(WebEditionInBrowser, EveryLinkOfTheDemoSiteLandsOnAFileOfTheSite) {
  const testing::SiteLinks seen = testing::CheckSiteLinks(Site());
  // The index, one page per article and picture row of the demo (53 + 11).
  EXPECT_EQ(seen.pages, 1 + 53 + 11);
  EXPECT_GT(seen.links, 400);
}

}  // namespace
}  // namespace gp58
