// The tools' errors share one base, ToolError, so that a program reports
// any of them in one place; each still carries its own type and message.
#include "tools/tool_error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "tests/support/test_issue.h"
#include "tools/codec/illustration_image.h"
#include "tools/codec/pbm.h"
#include "tools/codec/pcx.h"
#include "tools/codec/png_image.h"
#include "tools/codec/s3m.h"
#include "tools/issue/issue_source.h"
#include "tools/issue/web_edition.h"

namespace gp58::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// Each case gives a reader or maker input that it refuses, and the error is caught through the
// ToolError base. typeid on the caught reference yields the dynamic type, so the check also proves
// that the specific error class was thrown and not the base.
TEST(ToolError, EachToolsErrorReachesAHandlerOfTheBase) {
  const testing::TempDir dir;
  const Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::function<void()> fail;  // input each reader or maker refuses
    std::type_index type;
    std::string messageStart;
  };
  const Case cases[] = {
      {"PCX", [&] { ReadPcx(junk); }, typeid(PcxError), "PCX picture: "},
      {"PBM", [&] { ReadPbm(junk); }, typeid(PbmError), "IFF PBM picture: "},
      {"PNG", [&] { ReadIndexedPng(junk, "junk.png"); }, typeid(PngError), "junk.png"},
      {"S3M", [&] { ParseS3m(junk); }, typeid(S3mError), "S3M module: "},
      {"illustration", [&] { ReadIllustration(junk); }, typeid(IllustrationError), "illustration: "},
      {"article", [] { ConvertArticle("a {highlight", "a.txt"); }, typeid(IssueSourceError), "a.txt line 1"},
      {"web edition", [&] { ExportWebEdition(junk, dir.path() / "web"); }, typeid(WebEditionError),
       "not a usable issue file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.fail();
      // This line is reached only when the call returned normally; an exception of another type
      // would escape the handler and fail the test.
      ADD_FAILURE() << "nothing thrown";
    } catch (const ToolError& error) {
      EXPECT_EQ(std::type_index(typeid(error)), c.type) << typeid(error).name();
      // Only the start of the message is compared, so the text after it may change freely.
      EXPECT_EQ(std::string(error.what()).substr(0, c.messageStart.size()), c.messageStart) << error.what();
    }
  }
  // The refused export must leave no output folder behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "web"));
}

}  // namespace
}  // namespace gp58::tools
