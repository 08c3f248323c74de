/*
 * Compares a rendered image with a stored PNG, or rewrites that PNG when GP58_UPDATE_GOLDEN is
 * set. Pixels are compared as RGB triples. On any mismatch, the actual image is written for
 * inspection and one non-fatal failure reports the pixel count or the size difference.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "format/png.h"

namespace gp58::testing {

void ExpectGolden(const platform::RgbImage& image, std::string_view name) {
  const std::filesystem::path golden = std::filesystem::path(GP58_GOLDEN_DIR) / (std::string(name) + ".png");
  // Only the variable's presence is checked, so any value, even an empty one, switches to update
  // mode.
  if (std::getenv("GP58_UPDATE_GOLDEN") != nullptr) {
    std::string error;
    ASSERT_TRUE(format::WritePng(image, golden, &error)) << error;
    // GTEST_SKIP returns from this function, so nothing is compared after writing.
    GTEST_SKIP() << "wrote " << golden;
  }
  std::string error;
  const std::optional<platform::RgbImage> expected = format::ReadPng(golden, &error);
  ASSERT_TRUE(expected) << error;

  size_t differing = 0;
  const bool sameSize = expected->width == image.width && expected->height == image.height;
  if (sameSize) {
    // The index steps by 3, one pixel at a time, so a pixel whose three channels all differ adds
    // 1, not 3.
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
      differing += image.pixels[i] != expected->pixels[i] || image.pixels[i + 1] != expected->pixels[i + 1] ||
                   image.pixels[i + 2] != expected->pixels[i + 2];
    }
  }
  if (sameSize && differing == 0) return;

  const std::filesystem::path actualDir = GP58_GOLDEN_ACTUAL_DIR;
  std::filesystem::create_directories(actualDir);
  const std::filesystem::path actual = actualDir / (std::string(name) + ".png");
  // A failed write does not stop the report: the message then names the path that could not be
  // written.
  const bool written = format::WritePng(image, actual);
  ADD_FAILURE() << "the display differs from " << golden << ": "
                << (sameSize ? std::to_string(differing) + " pixels differ"
                             : "it is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                                   ", the golden picture " + std::to_string(expected->width) + " x " +
                                   std::to_string(expected->height))
                << "; " << (written ? "what it shows is in " + actual.string() : "could not write " + actual.string());
}

}  // namespace gp58::testing
