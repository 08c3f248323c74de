#pragma once
// Checks that a static web site stands on its own: every href and src of its
// pages names a file of the site (and an id of that page, after a '#'),
// nothing points off the site, and no page carries a script.
#include <filesystem>
#include <string>

namespace gp58::testing {

struct SiteLinks {
  int pages = 0;  // HTML files found
  int links = 0;  // href and src values checked
};

// Reports every broken link as a test failure; returns what it looked at.
SiteLinks CheckSiteLinks(const std::filesystem::path& site);

// The whole file as text ("" when it cannot be read).
std::string ReadTextFile(const std::filesystem::path& file);

}  // namespace gp58::testing
