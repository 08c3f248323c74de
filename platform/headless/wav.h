#pragma once
// WAV files of what a headless run played: 16-bit PCM, stereo, 48,000 Hz.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gp58::headless {

// Writes the sound as it comes, into a temporary file of its own beside the
// final one (".gp58-wav-PID-XXXXXX", made exclusively, never through a link);
// Finish fills in the header's sizes and renames it into place. A writer
// that is never finished leaves nothing.
class WavWriter {
 public:
  // Starts the file, which replaces a regular file of that name when it is
  // finished; nothing and the reason in `error` on failure
  // (platform::NotARegularFile).
  static std::unique_ptr<WavWriter> Create(const std::filesystem::path& file, std::string* error = nullptr);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Interleaved stereo samples.
  void Append(std::span<const int16_t> samples);
  // Completes the header and closes the file; false with the reason when any
  // write failed.
  bool Finish(std::string* error = nullptr);
  uint64_t frames() const { return samples_ / 2; }

 private:
  WavWriter() = default;
  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  uint64_t samples_ = 0;
  bool failed_ = false;
};

// A WAV file read back: the format and the interleaved samples.
struct WavSound {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  std::vector<int16_t> samples;
};
// Reads a 16-bit PCM WAV file; nothing and the reason in `error` for anything else.
std::optional<WavSound> ReadWav(const std::filesystem::path& file, std::string* error = nullptr);

}  // namespace gp58::headless
