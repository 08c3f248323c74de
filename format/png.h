#pragma once
// PNG files of RGB pictures: the snapshots and screenshots of what the display
// shows, and the reference images the tests compare them with.
#include <filesystem>
#include <optional>
#include <string>

#include "format/rgb_image.h"

namespace gp58::format {

// Writes an 8-bit RGB PNG. On failure returns false and says why in `error`.
bool WritePng(const RgbImage& image, const std::filesystem::path& file, std::string* error = nullptr);
// Reads any PNG as 8-bit RGB (alpha composed over black, grey expanded).
std::optional<RgbImage> ReadPng(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace gp58::format
