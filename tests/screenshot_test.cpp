// Screenshots taken in the window: where they go, what they are named, and
// that the file holds the picture a headless snapshot gives.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "format/png.h"
#include "platform/machine/machine.h"
#include "platform/machine/present.h"
#include "platform/host/screenshot.h"
#include "tests/support/test_issue.h"
#include "tools/demo/demo_art.h"

namespace gp58 {
namespace {

using testing::TempDir;

// The map is copied into the lambda, so the lookup outlives its argument and the returned c_str
// pointers stay valid while the lambda lives. An unset name gives nullptr.
platform::EnvironmentLookup Environment(const std::map<std::string, std::string>& values) {
  return [values](const char* name) -> const char* {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : found->second.c_str();
  };
}

TEST(Screenshot, PicturesFolderFollowsTheXdgUserDirectories) {
  TempDir home;
  TempDir otherConfig;
  std::filesystem::create_directories(home / ".config");
  const std::string homeText = home.path().string();
  // Each case writes the user-dirs file, or leaves it absent, and sets HOME, and optionally
  // XDG_CONFIG_HOME, before asking for the folder.
  struct Case {
    const char* userDirs;  // the file's text; nullptr: no file
    bool otherConfigHome;  // XDG_CONFIG_HOME points elsewhere
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {nullptr, false, home / "Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", false, home / "Bilder"},
      {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_PICTURES_DIR=\"/srv/shots\"\n", false, "/srv/shots"},
      // Lines that are not of the form the file uses are passed over.
      {"XDG_PICTURES_DIR=$HOME/Unquoted\nXDG_PICTURES_DIRX=\"$HOME/Other\"\nXDG_PICTURES_DIR=\"relative\"\n", false,
       home / "Pictures"},
      {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", false, home / "Pictures"},
      // XDG_CONFIG_HOME moves the file: the one under ~/.config is not read.
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", true, home / "Pictures"},
  };
  for (const Case& c : cases) {
    // The previous case's file is removed first. filesystem::remove returns false rather than
    // throwing when there is none.
    std::filesystem::remove(home / ".config" / "user-dirs.dirs");
    if (c.userDirs != nullptr) {
      // The temporary stream writes and closes at the end of the statement, before PicturesFolder
      // reads the file.
      std::ofstream(home / ".config" / "user-dirs.dirs") << c.userDirs;
    }
    std::map<std::string, std::string> env = {{"HOME", homeText}};
    // otherConfig is an empty folder, so the lookup finds no file there and falls back to
    // HOME/Pictures.
    if (c.otherConfigHome) env["XDG_CONFIG_HOME"] = otherConfig.path().string();
    // In the traced cases, a quoted $HOME path or an absolute path is used and leading spaces are
    // allowed. Unquoted values, longer key names, relative paths and $HOMEWORK all fall back to
    // the default.
    EXPECT_EQ(platform::PicturesFolder(Environment(env)), c.expected) << (c.userDirs ? c.userDirs : "no file");
  }
  // Without HOME, or with a relative HOME, no folder is given.
  EXPECT_EQ(platform::PicturesFolder(Environment({})), std::nullopt);
  EXPECT_EQ(platform::PicturesFolder(Environment({{"HOME", "relative/home"}})), std::nullopt);
}

TEST(Screenshot, NameIsTheLocalDateAndTime) {
  std::tm time{};
  time.tm_year = 2026 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 5;
  time.tm_hour = 9;
  time.tm_min = 7;
  time.tm_sec = 3;
  // The year field counts from 1900 and the month from 0. Each field is zero-padded to two digits,
  // so hour 9, minute 7 and second 3 become 090703.
  EXPECT_EQ(platform::ScreenshotName(time), "gp58-2026-01-05-090703.png");
}

TEST(Screenshot, SavesTheSnapshotPictureWithoutReplacingEarlierOnes) {
  platform::Machine machine;
  machine.mode = platform::DisplayMode::Graphics640x480;
  // Each pixel gets (index * 7 / 640) truncated to a byte, so the values vary across the screen.
  for (size_t i = 0; i < 640 * 480; ++i) machine.videoMemory[i] = static_cast<uint8_t>(i * 7 / 640);
  // Masking with 0x3F keeps every DAC entry within the 6-bit range 0 to 63.
  for (size_t i = 0; i < machine.dac.size(); ++i) machine.dac[i] = static_cast<uint8_t>((i * 5) & 0x3F);
  TempDir base;
  const std::filesystem::path folder = base / "made" / "here";
  std::tm time{};
  time.tm_year = 126;
  time.tm_mday = 1;

  std::string error;
  // The folder "made/here" does not exist yet; the save creates it.
  const auto first = platform::SaveScreenshot(machine, folder, time, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->filename(), "gp58-2026-01-01-000000.png");
  const auto picture = format::ReadPng(*first);
  ASSERT_TRUE(picture);
  const platform::RgbImage shown = platform::Present(machine);
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(picture->height, 480);
  // The PNG holds exactly the RGB pixels Present gives for the same machine.
  EXPECT_EQ(picture->pixels, shown.pixels);

  // The same second again: a new name, the first file untouched.
  machine.dac.fill(0);
  const auto second = platform::SaveScreenshot(machine, folder, time, &error);
  ASSERT_TRUE(second) << error;
  // A second save in the same second adds "-2" rather than overwrite, and the first file keeps its
  // pixels.
  EXPECT_EQ(second->filename(), "gp58-2026-01-01-000000-2.png");
  EXPECT_EQ(format::ReadPng(*first)->pixels, shown.pixels);
  EXPECT_NE(format::ReadPng(*second)->pixels, shown.pixels);
}

TEST(Screenshot, FailsWithAReasonWhenTheFolderCannotBeMade) {
  platform::Machine machine;
  TempDir base;
  // A regular file stands where the folder's parent must be, so the folder cannot be created.
  std::ofstream(base / "file") << "x";
  std::string error;
  EXPECT_FALSE(platform::SaveScreenshot(machine, base / "file" / "sub", std::tm{}, &error));
  EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
}

TEST(AppIcon, EverySizeIsADiskOnAClearGround) {
  for (const int size : tools::kAppIconSizes) {
    const tools::RgbaImage icon = tools::DrawAppIcon(size);
    // Pixels are RGBA, 4 bytes each, so alpha is byte 3 of each pixel.
    ASSERT_EQ(icon.pixels.size(), static_cast<size_t>(size) * size * 4);
    auto alpha = [&](int x, int y) { return icon.pixels[(static_cast<size_t>(y) * size + x) * 4 + 3]; };
    // Clear corners (but the star's), an opaque body in the middle.
    EXPECT_EQ(alpha(0, 0), 0) << size;
    // Three corners are checked. The top-right corner is left out, since the star's corner is the
    // exception the comment above names.
    EXPECT_EQ(alpha(0, size - 1), 0) << size;
    EXPECT_EQ(alpha(size - 1, size - 1), 0) << size;
    // Checked points are just below the centre and one pixel right of the tenth of the width on
    // the middle row.
    EXPECT_EQ(alpha(size / 2, size / 2 + size / 16), 255) << size;
    EXPECT_EQ(alpha(size / 10 + 1, size / 2), 255) << size;
    // Drawn the same way every time.
    EXPECT_EQ(tools::DrawAppIcon(size).pixels, icon.pixels) << size;
  }
}

}  // namespace
}  // namespace gp58
