/*
 * Writes the sound of a headless run as a 16-bit PCM WAV file and reads such files back. WavWriter
 * writes into a temporary file in the target's folder, starting with a header that says there is
 * no data. It then appends samples as they come. Finish rewrites the header with the real size,
 * flushes and syncs, and renames the temporary file onto the target. A writer destroyed without a
 * successful Finish removes its temporary file, and nothing appears under the target name. ReadWav
 * walks the RIFF chunks up to the first data chunk.
 */
#include "platform/headless/wav.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "format/byte_order.h"
#include "platform/machine/music_player.h"
#include "platform/host/temp_files.h"

namespace gp58::headless {

namespace {

constexpr uint32_t kHeaderSize = 44;
constexpr uint16_t kBits = 16;

// Builds the 44-byte header for `samples` 16-bit values, with every channel counted together. For
// example, 1000 stereo frames are 2000 samples and 4000 data bytes.
std::array<uint8_t, kHeaderSize> Header(uint64_t samples) {
  const uint32_t channels = platform::kSoundChannels;
  const uint32_t rate = platform::kSoundRate;
  const uint64_t dataBytes64 = samples * (kBits / 8);
  // A file past 4 GB keeps the largest size the header can say.
  const uint32_t dataBytes = dataBytes64 > 0xFFFFFFFFu - kHeaderSize ? 0xFFFFFFFFu - kHeaderSize
                                                                     : static_cast<uint32_t>(dataBytes64);
  std::array<uint8_t, kHeaderSize> h{};
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size counts everything after its own eight bytes: the 36 header bytes that follow it,
  // plus the data. The clamp above keeps this sum within 32 bits.
  format::WriteLe32(h, 4, 36 + dataBytes);
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  format::WriteLe32(h, 16, 16);
  format::WriteLe16(h, 20, 1);  // PCM
  format::WriteLe16(h, 22, static_cast<uint16_t>(channels));
  format::WriteLe32(h, 24, rate);
  // The byte rate and the block size follow from the rate, the channels and two bytes per sample.
  format::WriteLe32(h, 28, rate * channels * (kBits / 8));
  format::WriteLe16(h, 32, static_cast<uint16_t>(channels * (kBits / 8)));
  format::WriteLe16(h, 34, kBits);
  std::memcpy(&h[36], "data", 4);
  format::WriteLe32(h, 40, dataBytes);
  return h;
}

// Temporary files of the sound: ".gp58-wav-PID-XXXXXX" beside it.
constexpr std::string_view kWavTempKind = "wav";

}  // namespace

std::unique_ptr<WavWriter> WavWriter::Create(const std::filesystem::path& file, std::string* error) {
  const auto fail = [&](const std::string& why) -> std::unique_ptr<WavWriter> {
    if (error) *error = file.string() + ": " + why;
    return nullptr;
  };
  if (const std::optional<std::string> problem = platform::NotARegularFile(file)) return fail(*problem);
  // The temporary file goes in the target's folder, so the final rename stays within one folder.
  const std::filesystem::path directory = file.has_parent_path() ? file.parent_path() : ".";
  platform::RemoveStaleTemps(directory, kWavTempKind);
  platform::TempFile temporary = platform::CreateTempFile(directory, kWavTempKind);
  if (temporary.fd < 0) return fail(std::strerror(errno));
  std::unique_ptr<WavWriter> writer(new WavWriter());
  writer->path_ = file;
  writer->temporary_ = std::move(temporary.path);
  // If fdopen fails, the descriptor is closed here. The writer is then dropped as nullptr is
  // returned, and its destructor removes the temporary file.
  writer->file_ = ::fdopen(temporary.fd, "w+b");
  if (writer->file_ == nullptr) {
    const int why = errno;
    ::close(temporary.fd);
    return fail(std::strerror(why));
  }
  const auto header = Header(0);
  // A failed header write only marks the writer, and Finish reports it.
  if (std::fwrite(header.data(), 1, header.size(), writer->file_) != header.size()) writer->failed_ = true;
  return writer;
}

WavWriter::~WavWriter() {
  // Unfinished: the temporary file goes, and nothing appears under the name.
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void WavWriter::Append(std::span<const int16_t> samples) {
  if (file_ == nullptr || samples.empty()) return;
  std::vector<uint8_t> bytes(samples.size() * 2);
  // Samples are written little-endian whatever the host's byte order.
  for (size_t i = 0; i < samples.size(); ++i) format::WriteLe16(bytes, 2 * i, static_cast<uint16_t>(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
  // Samples count toward the header size even when their write failed; failed_ keeps Finish from
  // putting such a file in place.
  samples_ += samples.size();
}

bool WavWriter::Finish(std::string* error) {
  // A second Finish writes nothing and returns the first result.
  if (file_ == nullptr) return !failed_;
  const auto header = Header(samples_);
  // The header is rewritten in place now that the number of samples is known.
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    failed_ = true;
  }
  // The bytes are synced to disk before the rename puts the file in place.
  if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  std::string why = "the sound could not be written whole";
  if (!failed_) {
    // The name may have been taken by something else meanwhile.
    if (const std::optional<std::string> problem = platform::NotARegularFile(path_)) {
      why = *problem;
      failed_ = true;
    }
  }
  if (!failed_) {
    std::error_code renamed;
    std::filesystem::rename(temporary_, path_, renamed);
    if (renamed) {
      why = renamed.message();
      failed_ = true;
    } else {
      // Clearing temporary_ keeps the destructor from removing the renamed file.
      temporary_.clear();
    }
  }
  if (failed_ && error) *error = path_.string() + ": " + why;
  return !failed_;
}

std::optional<WavSound> ReadWav(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto fail = [&](const char* why) -> std::optional<WavSound> {
    if (error) *error = file.string() + ": " + why;
    return std::nullopt;
  };
  // Reaching the end sets failbit as well, so only a failure before the end counts.
  if (!in.eof() && in.fail()) return fail("cannot be read");
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0) {
    return fail("not a WAV file");
  }
  WavSound sound;
  bool haveFormat = false;
  // Each chunk is an 8-byte id and size followed by its body. The loop condition makes sure that
  // header lies within the file.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = format::ReadLe32(bytes, at + 4);
    const size_t body = at + 8;
    // Comparing against the bytes left, rather than adding to body, keeps a huge size from
    // overflowing.
    if (size > bytes.size() - body) return fail("a chunk runs past the end of the file");
    // A fmt chunk shorter than 16 bytes is skipped like any unknown chunk.
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      if (format::ReadLe16(bytes, body) != 1) return fail("not PCM");
      sound.channels = format::ReadLe16(bytes, body + 2);
      sound.rate = format::ReadLe32(bytes, body + 4);
      sound.bits = format::ReadLe16(bytes, body + 14);
      haveFormat = true;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // The data chunk must come after a 16-bit fmt chunk.
      if (!haveFormat || sound.bits != 16) return fail("not 16-bit PCM");
      // An odd last byte in the data is dropped.
      sound.samples.resize(size / 2);
      for (size_t i = 0; i < sound.samples.size(); ++i) {
        sound.samples[i] = static_cast<int16_t>(format::ReadLe16(bytes, body + 2 * i));
      }
      return sound;
    }
    // Chunk bodies are padded to an even length. For example, a chunk of size 5 at offset 12 moves
    // the walk to 12 + 8 + 5 + 1 = 26.
    at = body + size + (size & 1);
  }
  return fail("no sound data");
}

}  // namespace gp58::headless
