/*
 * Saves and loads 8-bit RGB pictures through libpng's simplified png_image interface. Each call
 * starts from a zeroed png_image with its version set and frees it on every path out. On failure,
 * libpng's message, prefixed with the file name, goes to the optional error string.
 */
#include "format/png.h"

#include <png.h>

#include <cstring>

namespace gp58::format {

namespace {

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

}  // namespace

bool WritePng(const RgbImage& image, const std::filesystem::path& file, std::string* error) {
  // The buffer must hold exactly three bytes per pixel: a 640 x 480 picture needs 921,600.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
    SetError(error, "the image has no pixels or the wrong number of them");
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 makes libpng treat rows as packed width * 3 bytes, which is RgbImage's
  // layout.
  const bool ok = png_image_write_to_file(&png, file.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
  if (!ok) SetError(error, file.string() + ": " + png.message);
  png_image_free(&png);
  return ok;
}

std::optional<RgbImage> ReadPng(const std::filesystem::path& file, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, file.c_str()) == 0) {
    SetError(error, file.string() + ": " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  // The format is set after the header is read and before finishing, so libpng converts whatever
  // the file holds to RGB.
  png.format = PNG_FORMAT_RGB;
  RgbImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  // Alpha is composed over this colour.
  png_color black{0, 0, 0};
  if (png_image_finish_read(&png, &black, image.pixels.data(), 0, nullptr) == 0) {
    SetError(error, file.string() + ": " + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  png_image_free(&png);
  return image;
}

}  // namespace gp58::format
