#pragma once
// Encoder for the implode stream format, for the issue tools and the tests.
// The reader itself only ever decodes.
#include <cstdint>
#include <span>
#include <vector>

namespace gp58::tools {

enum class LiteralCoding : uint8_t { Plain = 0, Ascii = 1 };

struct ImplodeOptions {
  LiteralCoding coding = LiteralCoding::Plain;
  uint16_t dictionarySize = 4096;  // 1024, 2048 or 4096
};

// Compresses any input (0 bytes included) into one complete stream ending
// with the end code. The parse is the cheapest in bits over the copies the
// match search finds (copies of 128 bytes or more are taken as found). The
// stream of an empty input carries one byte after the end code,
// since the decoder wants more than 4 bytes in its first read. Throws
// std::invalid_argument for another dictionary size or an unknown coding.
std::vector<uint8_t> Implode(std::span<const uint8_t> input, const ImplodeOptions& options);

}  // namespace gp58::tools
