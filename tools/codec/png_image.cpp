/*
 * Reads and writes PNG pictures with libpng: indexed PNGs to and from IndexedImage, and RGBA
 * pictures to a file. Reading pulls from a byte span through ReadFromSpan and writing pushes into
 * a vector through WriteToVector. In both directions libpng's errors reach OnError, which copies
 * the message into the context and jumps back to the setjmp in DecodePng or EncodePng. Those
 * return a flag and leave any refusal or out-of-memory mark in the context, and the public
 * functions turn this into PngError or std::bad_alloc only after the jump, when no libpng frame is
 * left. The contexts own the libpng structures and free them in their destructors.
 */
#include "tools/codec/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

namespace gp58::tools {
namespace {

// libpng reports errors by calling back and then jumping back to a setjmp
// point. Everything the functions holding such a point need lives in a
// context owned by their caller, so that a jump never skips a destructor.

constexpr size_t kMessageSize = 256;

// Marked [[noreturn]] because it always ends in png_longjmp.
[[noreturn]] void OnError(png_structp png, png_const_charp message);
// Warnings are dropped, and reading or writing goes on.
void OnWarning(png_structp, png_const_charp) {}

// The reasons DecodePng stops without a libpng error, so that the caller can name the colour type
// or the size in its message.
enum class Refusal { None, NotPalette, TooLarge };

struct ReadContext {
  std::span<const uint8_t> data;
  // The next byte to read from data; ReadFromSpan keeps it within data.size().
  size_t position = 0;
  char message[kMessageSize] = {};
  png_structp png = nullptr;
  png_infop info = nullptr;
  Refusal refusal = Refusal::None;
  int colourType = 0;
  // Set even when the picture is refused, for use in the too-large message.
  png_uint_32 width = 0, height = 0;
  IndexedImage image;

  ReadContext() = default;
  ReadContext(const ReadContext&) = delete;
  ReadContext& operator=(const ReadContext&) = delete;
  ~ReadContext() {
    // The info structure is passed only if it was created.
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

struct WriteContext {
  std::vector<uint8_t> out;
  char message[kMessageSize] = {};
  bool outOfMemory = false;
  png_structp png = nullptr;
  png_infop info = nullptr;

  WriteContext() = default;
  WriteContext(const WriteContext&) = delete;
  WriteContext& operator=(const WriteContext&) = delete;
  ~WriteContext() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

// The error callback's pointer is the context's message buffer.
void OnError(png_structp png, png_const_charp message) {
  auto* buffer = static_cast<char*>(png_get_error_ptr(png));
  std::strncpy(buffer, message != nullptr ? message : "unknown error", kMessageSize - 1);
  // strncpy leaves no terminator when the message has 255 characters or more.
  buffer[kMessageSize - 1] = '\0';
  png_longjmp(png, 1);
}

void ReadFromSpan(png_structp png, png_bytep to, size_t length) {
  auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
  // position never exceeds the span's size, so the subtraction cannot wrap; a read past the end
  // becomes a libpng error instead of a copy.
  if (length > context->data.size() - context->position) png_error(png, "the file ends early");
  std::memcpy(to, context->data.data() + context->position, length);
  context->position += length;
}

void WriteToVector(png_structp png, png_bytep from, size_t length) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(png));
  try {
    context->out.insert(context->out.end(), from, from + length);
  } catch (const std::bad_alloc&) {
    context->outOfMemory = true;
  }
  if (context->outOfMemory) png_error(png, "out of memory");
}

// The output is in memory, so there is nothing to flush.
void FlushNothing(png_structp) {}

// Returns false when libpng reported an error (message in the context); a
// refusal of our own is left in context.refusal.
bool DecodePng(ReadContext& context) {
  // setjmp returns nonzero when OnError jumps back here.
  if (setjmp(png_jmpbuf(context.png))) return false;
  png_set_read_fn(context.png, &context, ReadFromSpan);
  // png_read_info fails with a libpng error for a side larger than kPngMaxSide.
  png_set_user_limits(context.png, kPngMaxSide, kPngMaxSide);
  png_read_info(context.png, context.info);

  context.width = png_get_image_width(context.png, context.info);
  context.height = png_get_image_height(context.png, context.info);
  context.colourType = png_get_color_type(context.png, context.info);
  // Not an error for libpng: the function returns normally, and the caller builds the message from
  // the colour type.
  if (context.colourType != PNG_COLOR_TYPE_PALETTE) {
    context.refusal = Refusal::NotPalette;
    return true;
  }
  // The product is taken in 64 bits, so it cannot wrap before the comparison.
  if (uint64_t{context.width} * context.height > kPngMaxPixels) {
    context.refusal = Refusal::TooLarge;
    return true;
  }

  png_set_packing(context.png);  // 1, 2 and 4-bit indexes to one byte each
  // Returns 7 for an Adam7 picture and 1 otherwise; each pass reads every row into the same
  // buffer, and libpng fills in that pass's pixels.
  const int passes = png_set_interlace_handling(context.png);
  png_read_update_info(context.png, context.info);
  // After packing, a palette row must hold one byte per pixel; anything else becomes a libpng
  // error and jumps back through OnError.
  if (png_get_rowbytes(context.png, context.info) != context.width) png_error(context.png, "unexpected row size");

  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(context.png, context.info, &entries, &count) != 0) {
    // Colours beyond the PLTE's count stay zero.
    for (int i = 0; i < std::min(count, 256); ++i) {
      context.image.palette[static_cast<size_t>(i) * 3] = entries[i].red;
      context.image.palette[static_cast<size_t>(i) * 3 + 1] = entries[i].green;
      context.image.palette[static_cast<size_t>(i) * 3 + 2] = entries[i].blue;
    }
  }

  context.image.width = static_cast<int>(context.width);
  context.image.height = static_cast<int>(context.height);
  context.image.pixels.assign(size_t{context.width} * context.height, 0);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < context.height; ++y) {
      png_read_row(context.png, context.image.pixels.data() + size_t{y} * context.width, nullptr);
    }
  }
  // Reads on to the end of the file, so errors in the remaining chunks are reported too.
  png_read_end(context.png, nullptr);
  return true;
}

bool EncodePng(WriteContext& context, const IndexedImage& image, const png_color (&palette)[256]) {
  if (setjmp(png_jmpbuf(context.png))) return false;
  png_set_write_fn(context.png, &context, WriteToVector, FlushNothing);
  // Always written as 8-bit indexes without interlacing, whatever the colours in use.
  png_set_IHDR(context.png, context.info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The full 256-entry palette is written every time.
  png_set_PLTE(context.png, context.info, palette, 256);
  png_write_info(context.png, context.info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(context.png, image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width));
  }
  png_write_end(context.png, nullptr);
  return true;
}

// Called only for colour types that are not palette.
const char* ColourTypeName(int type) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: return "greyscale";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale with alpha";
    case PNG_COLOR_TYPE_RGB: return "truecolour (RGB)";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "truecolour with alpha (RGBA)";
    default: return "unknown colour type";
  }
}

}  // namespace

IndexedImage ReadIndexedPng(std::span<const uint8_t> bytes, std::string_view name) {
  const std::string where(name);
  // The signature is checked before libpng is set up, so data that is not a PNG gets a plain
  // message.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw PngError(where + ": not a PNG file");

  ReadContext context;
  context.data = bytes;
  // The error pointer is the context's message buffer, which OnError fills.
  context.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, context.message, OnError, OnWarning);
  if (context.png == nullptr) throw PngError(where + ": cannot set up the PNG decoder");
  context.info = png_create_info_struct(context.png);
  if (context.info == nullptr) throw PngError(where + ": cannot set up the PNG decoder");

  if (!DecodePng(context)) throw PngError(where + ": cannot read the PNG: " + context.message);
  switch (context.refusal) {
    case Refusal::NotPalette:
      throw PngError(where + ": a " + ColourTypeName(context.colourType) +
                     " PNG; pictures must be palette (indexed-colour) PNGs of at most 256 colours");
    case Refusal::TooLarge:
      throw PngError(where + ": " + std::to_string(context.width) + " x " + std::to_string(context.height) +
                     " pixels is more than the " + std::to_string(kPngMaxPixels) + " pixels read");
    case Refusal::None: break;
  }
  return std::move(context.image);
}

IndexedImage ReadIndexedPng(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PngError(path.string() + ": cannot open the file");
  // Reads the whole file into memory.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only badbit counts as a failure; reaching the end of the file is expected.
  if (in.bad()) throw PngError(path.string() + ": cannot read the file");
  return ReadIndexedPng(bytes, path.string());
}

std::vector<uint8_t> EncodeIndexedPng(const IndexedImage& image) {
  // The same kPngMaxSide and kPngMaxPixels limits as ReadIndexedPng, so a picture written here
  // passes that reader's size checks.
  if (image.width < 1 || image.width > kPngMaxSide || image.height < 1 || image.height > kPngMaxSide ||
      uint64_t(image.width) * uint64_t(image.height) > kPngMaxPixels) {
    throw std::invalid_argument("a PNG picture here is 1 to 16384 pixels on each side, at most 2^26 in all, not " +
                                std::to_string(image.width) + " x " + std::to_string(image.height));
  }
  if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    throw std::invalid_argument("the picture holds " + std::to_string(image.pixels.size()) +
                                " pixels, not width x height");
  }
  png_color palette[256];
  for (size_t i = 0; i < 256; ++i) {
    palette[i] = png_color{image.palette[i * 3], image.palette[i * 3 + 1], image.palette[i * 3 + 2]};
  }

  WriteContext context;
  context.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context.message, OnError, OnWarning);
  // A failure to create the structures is reported as out of memory.
  if (context.png == nullptr) throw std::bad_alloc();
  context.info = png_create_info_struct(context.png);
  if (context.info == nullptr) throw std::bad_alloc();
  if (!EncodePng(context, image, palette)) {
    // The flag separates a failed allocation in WriteToVector from any other libpng error.
    if (context.outOfMemory) throw std::bad_alloc();
    throw PngError(std::string("cannot encode the PNG: ") + context.message);
  }
  return std::move(context.out);
}

void WriteIndexedPng(const IndexedImage& image, const std::filesystem::path& path) {
  // Encoding happens before the file is opened, so a failed encode leaves any existing file
  // untouched.
  const std::vector<uint8_t> bytes = EncodeIndexedPng(image);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw PngError(path.string() + ": cannot create the file");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream, and the check afterwards catches a failed write or flush.
  out.close();
  if (!out) throw PngError(path.string() + ": cannot write the file");
}

void WriteRgbaPng(int width, int height, std::span<const uint8_t> rgba, const std::filesystem::path& path) {
  // Four bytes (red, green, blue, alpha) per pixel.
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
    throw PngError(path.string() + ": the picture has no pixels or the wrong number of them");
  }
  png_image png;
  // The simplified API needs a zeroed png_image with its version set.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGBA;
  // No conversion to 8 bits, a row stride of 0 (rows packed one after another, as libpng works it
  // out from the width), and no colour map.
  const bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
  // The message is copied before png_image_free.
  const std::string message = png.message;
  png_image_free(&png);
  if (!ok) throw PngError(path.string() + ": " + message);
}

}  // namespace gp58::tools
