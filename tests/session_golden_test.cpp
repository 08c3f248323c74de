// Reviewed pictures of whole headless runs on the test issue: the contents
// page, an article page with an illustration and highlighted words, a
// 640 x 480 picture and a 320 x 200 picture, each as the display shows it
// (pointer included). See tests/support/golden.h for updating them.
#include <gtest/gtest.h>

#include <string>

#include "issue/issue_data.h"
#include "tests/support/golden.h"
#include "tests/support/session.h"
#include "tests/support/test_issue.h"

namespace gp58 {
namespace {

using testing::Bytes;

// Past the title pictures (the second waits for a click) to contents page 1,
// the pointer parked at the right edge.
const std::string kToContents = "wait 2\nmove 320 20\nwait 900\nclick left\nwait 200\nmove 630 300\nwait 2\n";
const std::string kQuit = "move 580 440\nclick left\nwait 1\n";

std::string ClickRow(int row) { return "move 40 " + std::to_string(96 + 16 * row + 6) + "\nclick left\n"; }

int RowOf(const testing::TestIssueContent& content, uint8_t kind, int member) {
  for (size_t i = 0; i < content.rows.size(); ++i) {
    if (content.rows[i].kind == kind && content.rows[i].member == member) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no row of kind " << int(kind) << " for member " << member;
  return 0;
}

// A 320 x 200 picture: bands of colour under a diagonal grid.
Bytes LowResolutionPicture() {
  Bytes pixels(320 * 200);
  std::array<uint8_t, 768> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>(i);
    palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    palette[i * 3 + 2] = static_cast<uint8_t>((i * 4) & 0xFF);
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool grid = (x + y) % 40 == 0 || (x - y + 400) % 40 == 0;
      pixels[y * 320 + x] = grid ? 0xFF : static_cast<uint8_t>(x * 255 / 319);
    }
  }
  return testing::MakePcx(pixels, palette, 320, 200);
}

testing::Session RunTo(const testing::TestIssueContent& content, const std::string& steps) {
  testing::Session session = testing::RunSession(content, kToContents + steps + kQuit);
  EXPECT_EQ(session.exitCode, 0) << session.inputEnded;
  return session;
}

TEST(SessionGolden, ContentsPage) {
  const testing::Session session = RunTo(testing::DefaultTestIssueContent(), "snapshot shown\n");
  testing::ExpectGolden(session.Snapshot("shown"), "contents_page");
}

TEST(SessionGolden, ArticlePageWithAnIllustrationAndHighlights) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  content.articles[1].text = testing::ArticleText(
      {"Two illustrations, and \xAB" "highlighted words\xAC in between.", "",
       std::string(32, ' ') + "\xFD" "A", "The first one is 253 x 77 pixels.", "", "", "", "",
       std::string(8, ' ') + "\xFD" "B", "The second one is \xAB" "smaller\xAC."});
  const testing::Session session =
      RunTo(content, ClickRow(RowOf(content, issue::kRowArticle, 1)) + "wait 2\nmove 630 300\nwait 2\nsnapshot shown\n" +
                       "move 268 440\nclick left\nwait 2\n");
  testing::ExpectGolden(session.Snapshot("shown"), "article_page");
}

TEST(SessionGolden, PictureOf640By480) {
  const testing::TestIssueContent content = testing::DefaultTestIssueContent();
  const testing::Session session =
      RunTo(content, ClickRow(RowOf(content, issue::kRowPicture, 0)) + "wait 80\nsnapshot shown\nclick left\nwait 150\n");
  testing::ExpectGolden(session.Snapshot("shown"), "picture_640x480");
}

TEST(SessionGolden, PictureOf320By200) {
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  content.pictures.push_back(LowResolutionPicture());
  content.rows[11] = {"Low resolution picture", issue::kRowPicture, 1};
  const testing::Session session =
      RunTo(content, ClickRow(11) + "wait 80\nsnapshot shown\nclick left\nwait 150\n");
  testing::ExpectGolden(session.Snapshot("shown"), "picture_320x200");
}

}  // namespace
}  // namespace gp58
