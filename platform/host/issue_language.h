#pragma once
// The language an issue is written in, for the front ends' text for people
// who do not read the screen: the window's speech picks its voice by it, the
// browser page marks its text with it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace gp58::host {

// The language tag of an issue file held whole in memory ("en", "hu", ...),
// or "" when it is no issue file the reader would read.
std::string IssueLanguage(std::span<const uint8_t> issueFile);

// The language tag of the issue file (GP#58.EXE) in a magazine folder, or ""
// when there is none the reader would read: missing, not a regular file,
// larger than an issue file can be, or not an issue.
std::string IssueLanguageInFolder(const std::filesystem::path& magazine);

}  // namespace gp58::host
