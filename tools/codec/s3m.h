#pragma once
// Scream Tracker 3 modules (S3M): an in-memory model of a module with PCM
// sample instruments, a writer that lays it out the way Scream Tracker 3.20
// saves a module, and a bounds-checked reader of the same model.
//
// File layout written by WriteS3m (all numbers little-endian, every block
// after the order list starting on a 16-byte "paragraph" boundary):
//   0x00  song name, 28 bytes, NUL-terminated       0x1C  0x1A
//   0x1D  type 0x10                                  0x20  order, instrument
//   0x26  flags                                            and pattern counts
//   0x28  tracker version (0x1320 = ST 3.20)         0x2A  sample format
//   0x2C  "SCRM"                                     0x30  global volume
//   0x31  initial speed   0x32 initial tempo         0x33  master volume
//   0x34  ultra click removal  0x35 0xFC when a pan table follows
//   0x40  32 channel settings                        0x60  the order list
//   then the instrument and pattern parapointers (offset / 16, 16 bits), the
//   optional 32-byte pan table, the 80-byte instrument headers ("SCRS" at
//   0x4C), the packed patterns and the sample data.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace gp58::tools {

// A module that cannot be read; what() says why.
class S3mError : public std::runtime_error {
 public:
  explicit S3mError(const std::string& what) : std::runtime_error("S3M module: " + what) {}
};

inline constexpr int kS3mRows = 64;
inline constexpr int kS3mChannels = 32;
inline constexpr size_t kS3mMaxInstruments = 99;
inline constexpr size_t kS3mMaxPatterns = 254;  // order bytes 0xFE and 0xFF are markers
inline constexpr size_t kS3mMaxOrders = 256;
inline constexpr size_t kS3mHeaderSize = 0x60;
inline constexpr size_t kS3mInstrumentSize = 0x50;
inline constexpr size_t kS3mGlobalVolumeOffset = 0x30;

inline constexpr uint8_t kS3mNoNote = 0xFF;
inline constexpr uint8_t kS3mNoteCut = 0xFE;  // "^^" in the tracker
inline constexpr uint8_t kS3mNoVolume = 0xFF;
inline constexpr uint8_t kS3mOrderSkip = 0xFE;  // "+++", skipped by the player
inline constexpr uint8_t kS3mOrderEnd = 0xFF;   // "---", the end of the song
inline constexpr uint8_t kS3mChannelUnused = 0xFF;
inline constexpr uint16_t kS3mTrackerVersion = 0x1320;  // Scream Tracker 3.20

// A note byte: octave in the high nibble, semitone (0 = C .. 11 = B) in the
// low one. C-4 plays a sample at its C2 speed.
constexpr uint8_t S3mNote(int octave, int semitone) { return static_cast<uint8_t>(octave << 4 | semitone); }

// An effect number: 1 for 'A' (set speed) up to 26 for 'Z'.
constexpr uint8_t S3mEffect(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }

// One channel on one row. The packed form stores the note and instrument
// together, so a cell with either set carries both.
struct S3mCell {
  uint8_t note = kS3mNoNote;      // S3mNote, kS3mNoteCut or kS3mNoNote
  uint8_t instrument = 0;         // 1..99, 0 = none
  uint8_t volume = kS3mNoVolume;  // 0..64, kS3mNoVolume = none
  uint8_t effect = 0;             // S3mEffect, 0 = none
  uint8_t param = 0;

  bool HasNote() const { return note != kS3mNoNote || instrument != 0; }
  bool HasVolume() const { return volume != kS3mNoVolume; }
  bool HasEffect() const { return effect != 0 || param != 0; }
  bool IsEmpty() const { return !HasNote() && !HasVolume() && !HasEffect(); }
  bool operator==(const S3mCell&) const = default;
};

// 64 rows of all 32 channels; cells of channels the module does not use stay
// empty.
struct S3mPattern {
  std::array<std::array<S3mCell, kS3mChannels>, kS3mRows> rows{};

  S3mCell& At(int row, int channel) { return rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(channel)); }
  const S3mCell& At(int row, int channel) const {
    return rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(channel));
  }
  bool operator==(const S3mPattern&) const = default;
};

enum class S3mInstrumentType : uint8_t { kEmpty = 0, kSample = 1 };

// A PCM sample instrument, or an empty instrument slot (which keeps its
// header fields but has no sample data). Sample values are kept signed
// whatever the file's sample format: -128..127 for an 8-bit sample,
// -32768..32767 for a 16-bit one.
struct S3mInstrument {
  S3mInstrumentType type = S3mInstrumentType::kSample;
  std::string fileName;  // DOS file name, at most 12 characters
  std::string name;      // at most 27 characters
  uint8_t volume = 64;   // default volume, 0..64
  uint32_t c2Speed = 8363;  // the sample rate that plays C-4
  bool loop = false;
  uint32_t loopStart = 0;  // in sample frames; a loop repeats [loopStart, loopEnd)
  uint32_t loopEnd = 0;
  bool sixteenBit = false;
  std::vector<int16_t> data;

  bool operator==(const S3mInstrument&) const = default;
};

// How the file stores sample values (header word 0x2A).
enum class S3mSampleFormat : uint16_t { kSigned = 1, kUnsigned = 2 };

// A channel's entry in the header and in the pan table.
struct S3mChannel {
  // 0..7 left 1..8, 8..15 right 1..8, 16..31 Adlib; bit 7 mutes the channel;
  // kS3mChannelUnused for a channel the module does not use.
  uint8_t setting = kS3mChannelUnused;
  // The pan-table byte: 0x20 | position (0 = left .. 15 = right) sets the
  // channel's position; without bit 5 the player's default applies.
  uint8_t pan = 0;

  bool operator==(const S3mChannel&) const = default;
};

struct S3mModule {
  std::string name;  // at most 27 characters
  uint16_t flags = 0;
  uint16_t trackerVersion = kS3mTrackerVersion;
  S3mSampleFormat sampleFormat = S3mSampleFormat::kUnsigned;
  uint8_t globalVolume = 64;   // 0..64; lowered by the player's fade-out
  uint8_t initialSpeed = 6;    // ticks per row
  uint8_t initialTempo = 125;  // beats per minute (32..255)
  uint8_t masterVolume = 0xB0;  // bit 7 = stereo; bits 0..6 the mixing volume
  uint8_t ultraClickRemoval = 0;
  bool hasPanTable = true;     // header byte 0x35 = 0xFC and a pan table follows
  std::array<S3mChannel, kS3mChannels> channels{};
  std::vector<uint8_t> orders;  // pattern numbers, kS3mOrderSkip, kS3mOrderEnd
  std::vector<S3mInstrument> instruments;
  std::vector<S3mPattern> patterns;

  bool operator==(const S3mModule&) const = default;
};

// Lays the module out as a file. The order list is stored with an even
// length, as Scream Tracker wants it: an odd-length list gets one
// kS3mOrderEnd appended. Throws std::invalid_argument for a model that does
// not fit the format: names too long or holding a NUL, more than 99
// instruments, 254 patterns or 256 orders, an order naming a pattern that
// does not exist, a loop outside its sample, an 8-bit sample value outside
// -128..127, an empty instrument with sample data, or a file so large that a
// 16-bit parapointer cannot reach a pattern.
std::vector<uint8_t> WriteS3m(const S3mModule& module);

// Reads a module with PCM sample instruments. Every offset and length is
// checked against the file, so damaged input gives an S3mError, never a read
// outside `bytes`. Rejected besides: a missing "SCRM" mark or a type other
// than 0x10, counts above the limits above, an order naming a missing
// pattern, Adlib instruments, packed (ADPCM) or stereo samples, a loop
// outside its sample, sample data past the end of the file, and pattern data
// that overruns the packed length it declares. A pattern parapointer of 0
// stands for an empty pattern.
S3mModule ParseS3m(std::span<const uint8_t> bytes);

}  // namespace gp58::tools
