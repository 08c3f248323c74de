/*
 * Walks every .html file under a site folder and takes each double-quoted href or src value. It
 * reports, as non-fatal GoogleTest failures, every link that could leave the site or that misses
 * its file or anchor. The returned counts let a test check that anything was looked at.
 */
#include "tests/support/site_links.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace gp58::testing {

std::string ReadTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  // Streams the whole buffer; when the file cannot be opened nothing is inserted and the result
  // stays empty.
  text << in.rdbuf();
  return text.str();
}

SiteLinks CheckSiteLinks(const std::filesystem::path& site) {
  const std::regex link(R"re((?:href|src)="([^"]*)")re");
  SiteLinks seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(site)) {
    if (entry.path().extension() != ".html") continue;
    ++seen.pages;
    const std::string html = ReadTextFile(entry.path());
    EXPECT_EQ(html.find("<script"), std::string::npos) << entry.path();
    for (auto m = std::sregex_iterator(html.begin(), html.end(), link); m != std::sregex_iterator(); ++m) {
      ++seen.links;
      const std::string target = (*m)[1];
      // Only the first '#' splits: "page.html#a" gives file "page.html" and anchor "a", while "#a"
      // alone points into the page itself.
      const size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      // A bare "" names nothing; a value with only an anchor goes on and is resolved to the page
      // itself below.
      if (file.empty() && hash == std::string::npos) {
        ADD_FAILURE() << entry.path() << ": empty link";
        continue;
      }
      EXPECT_EQ(file.find(':'), std::string::npos) << target;  // no scheme: nothing off the site
      EXPECT_TRUE(file.empty() || file.front() != '/') << target;
      EXPECT_EQ(file.find(".."), std::string::npos) << target;
      const std::filesystem::path resolved = file.empty() ? entry.path() : entry.path().parent_path() / file;
      if (!std::filesystem::is_regular_file(resolved)) {
        ADD_FAILURE() << entry.path() << " links to " << target << ", which is no file of the site";
        continue;
      }
      if (hash != std::string::npos) {
        const std::string anchor = target.substr(hash + 1);
        EXPECT_NE(ReadTextFile(resolved).find("id=\"" + anchor + "\""), std::string::npos) << target;
      }
    }
  }
  return seen;
}

}  // namespace gp58::testing
