/*
 * Converts between the in-memory S3mModule model and the bytes of an S3M file. WriteS3m first
 * validates the whole model with CheckModule, then lays out the header, order list, parapointer
 * table and pan table, then reserves instrument headers, appends packed patterns and finally fills
 * each header while appending its sample data, so each header can record where its data landed.
 * ParseS3m walks the same layout in reverse through Reader, whose Need must be called before any
 * U8, U16, U32 or Text read, because those accessors do no bounds checks of their own. Both
 * directions convert unsigned sample storage to signed values by flipping the top bit.
 */
#include "tools/codec/s3m.h"

#include <algorithm>
#include <string_view>

namespace gp58::tools {
namespace {

// The writer allows 27 characters so the zeroed buffer always leaves at least one NUL; the reader
// takes all 28 bytes when none is found.
constexpr size_t kNameField = 28;      // song and sample names, NUL-terminated
// A 12-character name fills the field exactly, so CheckInstrument allows the full 12.
constexpr size_t kFileNameField = 12;  // DOS file name, no terminator needed
constexpr size_t kPanTableSize = 32;
// The reader counts the pan table as present only when header byte 0x35 equals this exact value.
constexpr uint8_t kPanTablePresent = 0xFC;
constexpr uint8_t kModuleType = 0x10;
constexpr uint8_t kEndOfFileMark = 0x1A;
constexpr std::string_view kModuleMark = "SCRM";
constexpr std::string_view kSampleMark = "SCRS";
constexpr uint8_t kInstrumentLoop = 1;
constexpr uint8_t kInstrumentStereo = 2;
constexpr uint8_t kInstrument16Bit = 4;
// Instrument type bytes 0 and 1 are the empty and sample types; any value from 2 up is rejected
// when read.
constexpr uint8_t kAdlibFirstType = 2;
constexpr uint8_t kCellNoteBit = 0x20;
constexpr uint8_t kCellVolumeBit = 0x40;
constexpr uint8_t kCellEffectBit = 0x80;
// The low five bits of a packed cell's mask byte give the channel, 0..31, matching the 32 cells of
// a row.
constexpr uint8_t kCellChannelMask = 0x1F;
// A 16-bit parapointer reaches paragraph 0xFFFF at most, so a block starting at byte offset
// 0x100000 or later cannot be addressed.
constexpr size_t kMaxParagraph = 0xFFFF;

// ---- writing -------------------------------------------------------------

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  // Little-endian; bits above 16 are dropped, so callers pass values already known to fit.
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Four bytes, low word first; e.g. 0x00012345 becomes 45 23 01 00.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  Put16(out, at, value & 0xFFFF);
  Put16(out, at + 2, value >> 16);
}

// No bounds check here: callers rely on CheckName having limited the length, and on the buffer
// already being zeroed, so shorter text stays NUL-terminated.
void PutText(std::vector<uint8_t>& out, size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Zero bytes up to the next 16-byte boundary.
void PadToParagraph(std::vector<uint8_t>& out) { out.resize((out.size() + 15) / 16 * 16, 0); }

// Rejects a NUL because the reader stops a name at its first NUL, so such a name would not read
// back unchanged.
void CheckName(std::string_view what, std::string_view text, size_t limit) {
  if (text.size() > limit) {
    throw std::invalid_argument(std::string(what) + " \"" + std::string(text) + "\" is longer than " +
                                std::to_string(limit) + " characters");
  }
  if (text.find('\0') != std::string_view::npos) {
    throw std::invalid_argument(std::string(what) + " holds a NUL character");
  }
}

// `number` is 1-based and used only in messages.
void CheckInstrument(const S3mInstrument& instrument, size_t number) {
  const std::string what = "instrument " + std::to_string(number);
  CheckName(what + " name", instrument.name, kNameField - 1);
  CheckName(what + " file name", instrument.fileName, kFileNameField);
  if (instrument.type == S3mInstrumentType::kEmpty) {
    if (!instrument.data.empty()) throw std::invalid_argument(what + " is empty but has sample data");
    return;
  }
  if (instrument.type != S3mInstrumentType::kSample) throw std::invalid_argument(what + " has an unknown type");
  // Loop bounds are checked only when the loop flag is set; a non-looping instrument may carry any
  // loopStart and loopEnd, which are still written as given.
  if (instrument.loop && !(instrument.loopStart < instrument.loopEnd && instrument.loopEnd <= instrument.data.size())) {
    throw std::invalid_argument(what + " has a loop outside its " + std::to_string(instrument.data.size()) +
                                " sample frames");
  }
  // 16-bit data needs no range check since every int16_t fits the file's 16-bit frames.
  if (!instrument.sixteenBit) {
    const auto outside = [](int16_t v) { return v < -128 || v > 127; };
    if (std::any_of(instrument.data.begin(), instrument.data.end(), outside)) {
      throw std::invalid_argument(what + " is 8-bit but holds a value outside -128..127");
    }
  }
}

// Runs before any byte is written, so a rejected model never produces a partial file.
void CheckModule(const S3mModule& module) {
  CheckName("song name", module.name, kNameField - 1);
  if (module.instruments.size() > kS3mMaxInstruments) throw std::invalid_argument("more than 99 instruments");
  if (module.patterns.size() > kS3mMaxPatterns) throw std::invalid_argument("more than 254 patterns");
  if (module.orders.size() > kS3mMaxOrders) throw std::invalid_argument("more than 256 orders");
  for (size_t i = 0; i < module.orders.size(); ++i) {
    const uint8_t order = module.orders[i];
    // Order bytes 0xFE and 0xFF are markers, so only values below kS3mOrderSkip must name an
    // existing pattern.
    if (order < kS3mOrderSkip && order >= module.patterns.size()) {
      throw std::invalid_argument("order " + std::to_string(i) + " names pattern " + std::to_string(order) +
                                  " of " + std::to_string(module.patterns.size()));
    }
  }
  for (size_t i = 0; i < module.instruments.size(); ++i) CheckInstrument(module.instruments[i], i + 1);
}

// Empty cells are skipped entirely, and each row ends with a 0 byte, so an all-empty pattern packs
// to 66 bytes: the 2-byte length plus 64 row ends.
void AppendPattern(const S3mPattern& pattern, std::vector<uint8_t>& out) {
  const size_t start = out.size();
  out.resize(start + 2);  // the packed length, filled in below
  for (const auto& row : pattern.rows) {
    for (size_t channel = 0; channel < row.size(); ++channel) {
      const S3mCell& cell = row[channel];
      // Being empty is decided per field: a cell with only an instrument and no note still counts
      // as having a note and writes both bytes.
      if (cell.IsEmpty()) continue;
      // The channel index, at most 31, fills the mask's low five bits; e.g. channel 3 with a note
      // and an effect gives 0x03 | 0x20 | 0x80 = 0xA3 followed by four data bytes.
      uint8_t what = static_cast<uint8_t>(channel);
      if (cell.HasNote()) what |= kCellNoteBit;
      if (cell.HasVolume()) what |= kCellVolumeBit;
      if (cell.HasEffect()) what |= kCellEffectBit;
      out.push_back(what);
      if (cell.HasNote()) {
        out.push_back(cell.note);
        out.push_back(cell.instrument);
      }
      if (cell.HasVolume()) out.push_back(cell.volume);
      if (cell.HasEffect()) {
        out.push_back(cell.effect);
        out.push_back(cell.param);
      }
    }
    // The reader relies on exactly one terminator per row to advance to the next row.
    out.push_back(0);  // end of row
  }
  // The length counts itself; 64 rows of 32 full cells (6 bytes each) stay
  // far below 65,536.
  Put16(out, start, static_cast<uint32_t>(out.size() - start));
}

// 8-bit samples take one byte per frame and 16-bit ones two, low byte first.
void AppendSampleData(const S3mInstrument& instrument, S3mSampleFormat format, std::vector<uint8_t>& out) {
  const bool toUnsigned = format == S3mSampleFormat::kUnsigned;
  for (const int16_t value : instrument.data) {
    if (instrument.sixteenBit) {
      // Flipping the sign bit converts signed to unsigned storage: -32768 becomes 0x0000 and 0
      // becomes 0x8000.
      const uint16_t word = static_cast<uint16_t>(static_cast<uint16_t>(value) ^ (toUnsigned ? 0x8000 : 0));
      out.push_back(static_cast<uint8_t>(word));
      out.push_back(static_cast<uint8_t>(word >> 8));
    } else {
      // For 8 bits, -128 becomes 0x00, 0 becomes 0x80 and 127 becomes 0xFF; CheckInstrument has
      // already ensured each value fits in a byte.
      out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(value) ^ (toUnsigned ? 0x80 : 0)));
    }
  }
}

// Offsets passed in are already on paragraph boundaries, so dividing by 16 loses nothing.
size_t Paragraph(size_t offset, std::string_view what) {
  if (offset / 16 > kMaxParagraph) {
    throw std::invalid_argument(std::string(what) + " lies beyond the reach of a 16-bit parapointer");
  }
  return offset / 16;
}

// ---- reading -------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }

  // Throws unless `count` bytes from `at` lie inside the file.
  void Need(size_t at, size_t count, std::string_view what) const {
    // Written as count > size - at after testing at, so at + count is never computed and cannot
    // overflow.
    if (at > bytes_.size() || count > bytes_.size() - at) {
      throw S3mError(std::string(what) + " at offset " + std::to_string(at) + " runs past the end of the " +
                     std::to_string(bytes_.size()) + "-byte file");
    }
  }
  // These accessors index the span unchecked; every caller first covers the bytes with Need.
  uint8_t U8(size_t at) const { return bytes_[at]; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
  uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
  std::string_view Text(size_t at, size_t length) const {
    return {reinterpret_cast<const char*>(bytes_.data() + at), length};
  }
  // A fixed-size text field up to its first NUL.
  std::string Name(size_t at, size_t length) const {
    // When the field holds no NUL, find returns npos and substr keeps the whole field.
    const std::string_view field = Text(at, length);
    return std::string(field.substr(0, field.find('\0')));
  }

 private:
  std::span<const uint8_t> bytes_;
};

// `at` is a byte offset already multiplied out from the header's parapointer.
S3mInstrument ReadInstrument(const Reader& file, size_t at, S3mSampleFormat format, size_t number) {
  const std::string what = "instrument " + std::to_string(number);
  // A zero parapointer would point at the module header itself, so it is refused rather than read
  // as an instrument.
  if (at == 0) throw S3mError(what + " has no header (parapointer 0)");
  file.Need(at, kS3mInstrumentSize, what + " header");
  S3mInstrument instrument;
  const uint8_t type = file.U8(at);
  instrument.fileName = file.Name(at + 0x01, kFileNameField);
  instrument.name = file.Name(at + 0x30, kNameField);
  // The name fields are read before the type check, but a refused instrument throws and its fields
  // are discarded.
  if (type >= kAdlibFirstType) throw S3mError(what + " is an Adlib instrument, type " + std::to_string(type));
  instrument.type = static_cast<S3mInstrumentType>(type);
  instrument.loopStart = file.U32(at + 0x14);
  instrument.loopEnd = file.U32(at + 0x18);
  instrument.volume = file.U8(at + 0x1C);
  const uint8_t packing = file.U8(at + 0x1E);
  const uint8_t flags = file.U8(at + 0x1F);
  instrument.c2Speed = file.U32(at + 0x20);
  instrument.loop = (flags & kInstrumentLoop) != 0;
  instrument.sixteenBit = (flags & kInstrument16Bit) != 0;
  // An empty slot keeps its header fields, but its mark, packing, stereo flag, length and data
  // pointer are never looked at.
  if (instrument.type == S3mInstrumentType::kEmpty) return instrument;

  if (file.Text(at + 0x4C, 4) != kSampleMark) throw S3mError(what + " lacks its \"SCRS\" mark");
  if (packing != 0) throw S3mError(what + " holds packed sample data");
  if (flags & kInstrumentStereo) throw S3mError(what + " is a stereo sample");
  // The sample pointer is 24 bits: its high byte at 0x0D, its low word at 0x0E; e.g. 0x01 and
  // 0x2345 give paragraph 0x012345, byte offset 0x123450.
  const uint32_t dataParagraph = static_cast<uint32_t>(file.U8(at + 0x0D)) << 16 | file.U16(at + 0x0E);
  const uint32_t length = file.U32(at + 0x10);
  if (instrument.loop && !(instrument.loopStart < instrument.loopEnd && instrument.loopEnd <= length)) {
    throw S3mError(what + " has a loop outside its " + std::to_string(length) + " sample frames");
  }

  const size_t frameSize = instrument.sixteenBit ? 2 : 1;
  const size_t dataAt = static_cast<size_t>(dataParagraph) * 16;
  // Rejects a length that no file of this size could hold before it is multiplied by the frame
  // size.
  if (length > file.size() / frameSize) throw S3mError(what + " is longer than the whole file");
  file.Need(dataAt, length * frameSize, what + " sample data");
  const bool fromUnsigned = format == S3mSampleFormat::kUnsigned;
  instrument.data.resize(length);
  for (size_t i = 0; i < length; ++i) {
    if (instrument.sixteenBit) {
      // The reverse of the writer's conversion: flipping the sign bit of unsigned storage gives
      // the signed value, which is then reinterpreted as int16_t.
      const uint16_t word = static_cast<uint16_t>(file.U16(dataAt + 2 * i) ^ (fromUnsigned ? 0x8000 : 0));
      instrument.data[i] = static_cast<int16_t>(word);
    } else {
      const uint8_t byte = static_cast<uint8_t>(file.U8(dataAt + i) ^ (fromUnsigned ? 0x80 : 0));
      instrument.data[i] = static_cast<int8_t>(byte);
    }
  }
  return instrument;
}

// `at` is the pattern's byte offset; `number` counts from 0 and appears only in messages.
S3mPattern ReadPattern(const Reader& file, size_t at, size_t number) {
  const std::string what = "pattern " + std::to_string(number);
  S3mPattern pattern;
  file.Need(at, 2, what + " length");
  const size_t packedLength = file.U16(at);
  // The declared length includes its own two bytes, so anything below 2 cannot be valid.
  if (packedLength < 2) throw S3mError(what + " declares a packed length below 2");
  file.Need(at, packedLength, what);
  const size_t end = at + packedLength;
  size_t pos = at + 2;
  // Hands out the position of the next `count` bytes inside the declared length; since pos never
  // passes end, end - pos cannot wrap.
  const auto take = [&](size_t count) {
    if (count > end - pos) throw S3mError(what + " overruns its packed length of " + std::to_string(packedLength));
    const size_t from = pos;
    pos += count;
    return from;
  };
  for (auto& row : pattern.rows) {
    for (;;) {
      const uint8_t mask = file.U8(take(1));
      if (mask == 0) break;
      // A channel given twice in one row overwrites only the fields its later mask names, leaving
      // the earlier values of the rest.
      S3mCell& cell = row[mask & kCellChannelMask];
      if (mask & kCellNoteBit) {
        const size_t p = take(2);
        cell.note = file.U8(p);
        cell.instrument = file.U8(p + 1);
      }
      if (mask & kCellVolumeBit) cell.volume = file.U8(take(1));
      if (mask & kCellEffectBit) {
        const size_t p = take(2);
        cell.effect = file.U8(p);
        cell.param = file.U8(p + 1);
      }
    }
  }
  return pattern;
}

}  // namespace

// The returned buffer is complete only at the end; the parapointer table and instrument headers
// are patched in place as later blocks are placed.
std::vector<uint8_t> WriteS3m(const S3mModule& module) {
  CheckModule(module);
  std::vector<uint8_t> orders = module.orders;
  // Padding works on a copy, so the model's orders stay as given; 255 orders become 256.
  if (orders.size() % 2 != 0) orders.push_back(kS3mOrderEnd);
  if (orders.size() > kS3mMaxOrders) throw std::invalid_argument("more than 256 orders");
  const size_t instrumentCount = module.instruments.size();
  const size_t patternCount = module.patterns.size();

  // Starts as 0x60 zero bytes, so every header field not set below, including the bytes after the
  // end-of-file mark, stays 0.
  std::vector<uint8_t> out(kS3mHeaderSize, 0);
  PutText(out, 0x00, module.name);
  out[0x1C] = kEndOfFileMark;
  out[0x1D] = kModuleType;
  Put16(out, 0x20, static_cast<uint32_t>(orders.size()));
  Put16(out, 0x22, static_cast<uint32_t>(instrumentCount));
  Put16(out, 0x24, static_cast<uint32_t>(patternCount));
  Put16(out, 0x26, module.flags);
  Put16(out, 0x28, module.trackerVersion);
  Put16(out, 0x2A, static_cast<uint32_t>(module.sampleFormat));
  PutText(out, 0x2C, kModuleMark);
  out[0x30] = module.globalVolume;
  out[0x31] = module.initialSpeed;
  out[0x32] = module.initialTempo;
  out[0x33] = module.masterVolume;
  out[0x34] = module.ultraClickRemoval;
  out[0x35] = module.hasPanTable ? kPanTablePresent : 0;
  for (size_t c = 0; c < kS3mChannels; ++c) out[0x40 + c] = module.channels[c].setting;
  out.insert(out.end(), orders.begin(), orders.end());

  // The table holds one word per instrument, then one per pattern, in that order, which is the
  // order ParseS3m indexes it.
  const size_t pointersAt = out.size();
  out.resize(pointersAt + 2 * (instrumentCount + patternCount), 0);  // filled in as the blocks are placed
  if (module.hasPanTable) {
    for (const S3mChannel& channel : module.channels) out.push_back(channel.pan);
  }
  // E.g. 4 orders and no instruments or patterns: 0x60 + 4 = 100 bytes, plus the 32-byte pan table
  // makes 132, padded to 144.
  PadToParagraph(out);

  // Instrument headers first, then the patterns, then the sample data: the
  // headers and patterns need 16-bit parapointers, the sample data 24 bits.
  std::vector<size_t> headerAt(instrumentCount);
  // Headers are reserved as zeros here and filled in the last loop, once the sample data's
  // position is known.
  for (size_t i = 0; i < instrumentCount; ++i) {
    headerAt[i] = out.size();
    Put16(out, pointersAt + 2 * i, static_cast<uint32_t>(Paragraph(out.size(), "an instrument header")));
    out.resize(out.size() + kS3mInstrumentSize, 0);
  }
  for (size_t p = 0; p < patternCount; ++p) {
    Put16(out, pointersAt + 2 * (instrumentCount + p), static_cast<uint32_t>(Paragraph(out.size(), "a pattern")));
    AppendPattern(module.patterns[p], out);
    PadToParagraph(out);
  }
  // Sample data follows all patterns, so its 24-bit pointer can lie beyond the 16-bit reach that
  // headers and patterns need.
  for (size_t i = 0; i < instrumentCount; ++i) {
    const S3mInstrument& instrument = module.instruments[i];
    const size_t at = headerAt[i];
    out[at] = static_cast<uint8_t>(instrument.type);
    PutText(out, at + 0x01, instrument.fileName);
    PutText(out, at + 0x30, instrument.name);
    Put32(out, at + 0x14, instrument.loopStart);
    Put32(out, at + 0x18, instrument.loopEnd);
    out[at + 0x1C] = instrument.volume;
    out[at + 0x1F] = static_cast<uint8_t>((instrument.loop ? kInstrumentLoop : 0) |
                                          (instrument.sixteenBit ? kInstrument16Bit : 0));
    Put32(out, at + 0x20, instrument.c2Speed);
    // Empty slots still get type, names, loop fields, volume, flags and C2 speed, but no mark,
    // length or data pointer.
    if (instrument.type == S3mInstrumentType::kEmpty) continue;
    PutText(out, at + 0x4C, kSampleMark);
    Put32(out, at + 0x10, static_cast<uint32_t>(instrument.data.size()));
    // Scream Tracker's Sound Blaster driver marks every sample in use with a
    // "GUS address" of 1; players take it as a sign of a genuine ST3 file.
    if (!instrument.data.empty()) Put16(out, at + 0x28, 1);
    // A sample instrument with no data gets pointer 0 and length 0, and nothing is appended for
    // it.
    const size_t paragraph = instrument.data.empty() ? 0 : out.size() / 16;
    if (paragraph > 0xFFFFFF) throw std::invalid_argument("sample data lies beyond the 24-bit parapointer");
    out[at + 0x0D] = static_cast<uint8_t>(paragraph >> 16);
    Put16(out, at + 0x0E, static_cast<uint32_t>(paragraph & 0xFFFF));
    AppendSampleData(instrument, module.sampleFormat, out);
    PadToParagraph(out);
  }
  return out;
}

// `bytes` must outlive nothing beyond this call: names and data are copied into the returned
// module.
S3mModule ParseS3m(std::span<const uint8_t> bytes) {
  const Reader file(bytes);
  file.Need(0, kS3mHeaderSize, "the header");
  if (file.Text(0x2C, 4) != kModuleMark) throw S3mError("no \"SCRM\" mark at offset 0x2C");
  if (file.U8(0x1D) != kModuleType) throw S3mError("type " + std::to_string(file.U8(0x1D)) + " is not 0x10");

  S3mModule module;
  module.name = file.Name(0x00, kNameField);
  const size_t orderCount = file.U16(0x20);
  const size_t instrumentCount = file.U16(0x22);
  const size_t patternCount = file.U16(0x24);
  if (orderCount > kS3mMaxOrders) throw S3mError(std::to_string(orderCount) + " orders, more than 256");
  if (instrumentCount > kS3mMaxInstruments) {
    throw S3mError(std::to_string(instrumentCount) + " instruments, more than 99");
  }
  if (patternCount > kS3mMaxPatterns) throw S3mError(std::to_string(patternCount) + " patterns, more than 254");
  module.flags = file.U16(0x26);
  module.trackerVersion = file.U16(0x28);
  const uint16_t format = file.U16(0x2A);
  if (format != static_cast<uint16_t>(S3mSampleFormat::kSigned) &&
      format != static_cast<uint16_t>(S3mSampleFormat::kUnsigned)) {
    throw S3mError("unknown sample format " + std::to_string(format));
  }
  module.sampleFormat = static_cast<S3mSampleFormat>(format);
  module.globalVolume = file.U8(0x30);
  module.initialSpeed = file.U8(0x31);
  module.initialTempo = file.U8(0x32);
  module.masterVolume = file.U8(0x33);
  module.ultraClickRemoval = file.U8(0x34);
  // Any byte other than 0xFC means no pan table; every channel's pan then stays at its default of
  // 0.
  module.hasPanTable = file.U8(0x35) == kPanTablePresent;
  for (size_t c = 0; c < kS3mChannels; ++c) module.channels[c].setting = file.U8(0x40 + c);

  // The order list starts right after the fixed 0x60-byte header; the count read from the file is
  // used as is, with no even-length requirement.
  size_t pos = kS3mHeaderSize;
  file.Need(pos, orderCount, "the order list");
  module.orders.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + orderCount));
  pos += orderCount;
  // The same rule as CheckModule, so a module read here passes that check on writing.
  for (size_t i = 0; i < orderCount; ++i) {
    const uint8_t order = module.orders[i];
    if (order < kS3mOrderSkip && order >= patternCount) {
      throw S3mError("order " + std::to_string(i) + " names pattern " + std::to_string(order) + " of " +
                     std::to_string(patternCount));
    }
  }

  const size_t pointersAt = pos;
  // The pan table is looked for directly after the parapointers, without any padding between them.
  file.Need(pointersAt, 2 * (instrumentCount + patternCount), "the parapointers");
  pos += 2 * (instrumentCount + patternCount);
  if (module.hasPanTable) {
    file.Need(pos, kPanTableSize, "the pan table");
    for (size_t c = 0; c < kS3mChannels; ++c) module.channels[c].pan = file.U8(pos + c);
  }

  module.instruments.reserve(instrumentCount);
  for (size_t i = 0; i < instrumentCount; ++i) {
    // Parapointers count 16-byte paragraphs, so pointer 5 means byte offset 80.
    const size_t at = static_cast<size_t>(file.U16(pointersAt + 2 * i)) * 16;
    module.instruments.push_back(ReadInstrument(file, at, module.sampleFormat, i + 1));
  }
  module.patterns.reserve(patternCount);
  for (size_t p = 0; p < patternCount; ++p) {
    const size_t at = static_cast<size_t>(file.U16(pointersAt + 2 * (instrumentCount + p))) * 16;
    // Instruments are read before patterns; messages number instruments from 1 and patterns from
    // 0.
    module.patterns.push_back(at == 0 ? S3mPattern{} : ReadPattern(file, at, p));
  }
  return module;
}

}  // namespace gp58::tools
