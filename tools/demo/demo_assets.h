#pragma once
// The demo issue's generated artwork and music, written as a source folder.
#include <filesystem>

namespace gp58::tools {

// Writes the generated demo artwork and music into `folder` in the source
// layout: background.png, buttons.png, cursors.png, pictures/<name>.png
// (with title.png and cover.png), illustrations/<name>.png, music/one.s3m,
// music/two.s3m and music/credits.txt.
void WriteDemoAssets(const std::filesystem::path& folder);

}  // namespace gp58::tools
