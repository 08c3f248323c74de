#pragma once
// The demo issue built into the reader: written as "GP#58.EXE" into a
// per-user folder when it is missing or differs, so the reader can run there.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace gp58::host {

// The packed demo issue linked into the program.
std::span<const unsigned char> EmbeddedDemoIssue();

// The folder the demo runs in: $XDG_DATA_HOME/gp58/demo, or
// ~/.local/share/gp58/demo when XDG_DATA_HOME is not set.
std::optional<std::filesystem::path> DemoFolder(std::string* error);

// Makes sure `folder` holds the issue as "GP#58.EXE" (written whole, under a
// temporary name first, only when missing or different). Files the reader
// wrote there earlier (configuration, saved articles) are left alone.
bool InstallIssue(const std::filesystem::path& folder, std::span<const unsigned char> issue, std::string* error);

}  // namespace gp58::host
