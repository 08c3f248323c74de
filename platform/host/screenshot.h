#pragma once
// Screenshots the user takes in the window (F12): the emulated screen at its
// own size, the picture a headless snapshot gives, saved as PNG into the
// user's pictures folder under a name made of the date and time.
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/environment.h"
#include "platform/machine/machine.h"

namespace gp58::platform {


// The user's pictures folder as the XDG user directories name it: the
// XDG_PICTURES_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by
// default), else ~/Pictures. Nothing when HOME is not set either.
std::optional<std::filesystem::path> PicturesFolder(const EnvironmentLookup& getenv);

// Writes what the machine's display shows now as a PNG file. On failure
// returns false and says why in `error`.
bool SaveSnapshot(const Machine& machine, const std::filesystem::path& file, std::string* error = nullptr);

// "gp58-2026-12-12-203105.png" for that local time.
std::string ScreenshotName(const std::tm& localTime);

// Writes what the display shows into `folder` (made when missing) under the
// name for `localTime`; a name already taken gets "-2", "-3"... before
// ".png", so no earlier screenshot is replaced. Returns the file written, or
// nothing with the reason in `error`.
std::optional<std::filesystem::path> SaveScreenshot(const Machine& machine, const std::filesystem::path& folder,
                                                    const std::tm& localTime, std::string* error);

}  // namespace gp58::platform
