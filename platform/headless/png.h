#pragma once
// PNG files of what the display shows: snapshots of a headless run, and the
// reader tests use to compare them with reference images.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/present.h"

namespace gp58::headless {

// Writes an 8-bit RGB PNG. On failure returns false and says why in `error`.
bool WritePng(const platform::RgbImage& image, const std::filesystem::path& file, std::string* error = nullptr);
// Reads any PNG as 8-bit RGB (alpha composed over black, grey expanded).
std::optional<platform::RgbImage> ReadPng(const std::filesystem::path& file, std::string* error = nullptr);
// Writes what the machine's display shows now (see platform::Present).
bool SaveSnapshot(const platform::Machine& machine, const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace gp58::headless
