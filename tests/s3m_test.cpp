/*
 * Tests the S3M writer and parser in four groups: models that must survive a write and parse
 * unchanged, bytes that must sit at fixed offsets, models the writer must refuse, and damaged
 * files the parser must reject with S3mError rather than crash. The little-endian helpers read and
 * patch raw fields, SmallModule supplies the shared base model, and Layout finds block offsets in
 * it by following the written parapointers. Each damage test first parses the untouched bytes, so
 * any later throw comes from the damage alone.
 */
#include "tools/codec/s3m.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gp58::tools {
namespace {

// Reads low byte first, so {0x20, 0x13} gives 0x1320. bytes.at throws std::out_of_range past the
// end, so a wrong offset fails the test instead of reading outside the buffer.
uint16_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
// Joins two 16-bit reads, the lower half first, into one little-endian 32-bit value.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}
// Keeps only the low 16 bits of value, which is how Set32 can pass value >> 16 for the upper half.
void Set16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}
void Set32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Set16(bytes, at, value & 0xFFFF);
  Set16(bytes, at + 2, value >> 16);
}
// Copies length bytes, NULs included, so a comparison can check a name's terminator as well as its
// text.
std::string Text(const std::vector<uint8_t>& bytes, size_t at, size_t length) {
  return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// Only name, width and data vary; every other field keeps the default from S3mInstrument.
S3mInstrument Sample(std::string name, bool sixteenBit, std::vector<int16_t> data) {
  S3mInstrument instrument;
  instrument.name = std::move(name);
  instrument.fileName = "SAMPLE.RAW";
  instrument.sixteenBit = sixteenBit;
  instrument.data = std::move(data);
  return instrument;
}

// Arithmetic sequence: Ramp(200, -100, 1) runs -100 to 99 and Ramp(33, 120, -7) runs 120 down to
// -104. Both stay inside -128..127, the range the writer accepts for 8-bit data.
std::vector<int16_t> Ramp(size_t length, int from, int step) {
  std::vector<int16_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<int16_t>(from + static_cast<int>(i) * step);
  return data;
}

// A small module of every kind of content: two channels, an 8-bit looped
// sample, a one-shot sample, two patterns (the second empty) and cells with
// a note, a volume and an effect.
S3mModule SmallModule() {
  S3mModule module;
  module.name = "round trip";
  module.initialSpeed = 5;
  module.initialTempo = 150;
  module.channels[0] = {0, 0x23};
  module.channels[1] = {8, 0x2C};
  S3mInstrument looped = Sample("looped", false, Ramp(200, -100, 1));
  looped.loop = true;
  looped.loopStart = 50;
  // A loop end equal to the data length (200) is accepted; 201 is rejected in the writer cases
  // below.
  looped.loopEnd = 200;
  looped.volume = 40;
  looped.c2Speed = 22050;
  module.instruments = {looped, Sample("one shot", false, Ramp(33, 120, -7))};
  module.patterns.resize(2);
  module.patterns[0].At(0, 0) = {S3mNote(4, 0), 1, 48, S3mEffect('H'), 0x46};
  module.patterns[0].At(16, 1) = {S3mNote(5, 9), 2, kS3mNoVolume, 0, 0};
  module.patterns[0].At(63, 1) = {kS3mNoteCut, 0, kS3mNoVolume, S3mEffect('B'), 0};
  // Two orders, an even count, so the writer adds no end marker and the parsed list matches as is.
  module.orders = {0, 1};
  return module;
}

// ---- round trip ------------------------------------------------------------

struct RoundTripCase {
  const char* label;
  // Called once per run, so every case starts from a fresh model.
  std::function<S3mModule()> make;
};

class S3mRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Checks both directions: the parse must equal the model, and writing the parsed model must
// reproduce the same bytes, so nothing the writer stores is lost on reading.
TEST_P(S3mRoundTrip, ParsesBackToTheSameModelAndTheSameBytes) {
  const S3mModule module = GetParam().make();
  const std::vector<uint8_t> bytes = WriteS3m(module);
  const S3mModule parsed = ParseS3m(bytes);
  S3mModule expected = module;
  // The writer pads an odd-length order list with kS3mOrderEnd, so the expected model does the
  // same: {0} becomes {0, end}.
  if (expected.orders.size() % 2 != 0) expected.orders.push_back(kS3mOrderEnd);
  EXPECT_EQ(parsed, expected);
  EXPECT_EQ(WriteS3m(parsed), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Models, S3mRoundTrip,
    ::testing::Values(
        RoundTripCase{"EmptyPatternNoInstruments",
                      [] {
                        S3mModule module;
                        // Only channel 0 is enabled; no instruments and one blank pattern give the
                        // smallest model.
                        module.channels[0] = {0, 0};
                        module.patterns.resize(1);
                        module.orders = {0};  // odd: stored with an end marker
                        return module;
                      }},
        RoundTripCase{"EightBitUnsignedWithLoopAndEffects", [] { return SmallModule(); }},
        RoundTripCase{"EightBitSignedFormat",
                      [] {
                        S3mModule module = SmallModule();
                        module.sampleFormat = S3mSampleFormat::kSigned;
                        // Includes both ends of the 8-bit range, -128 and 127, which the signed
                        // format must carry unchanged.
                        module.instruments[1].data = {-128, 127, 0, -1, 1};
                        return module;
                      }},
        RoundTripCase{"SixteenBitBothFormats",
                      [] {
                        S3mModule module = SmallModule();
                        // Both ends of the 16-bit range; the loop 1..7 ends exactly at the data's
                        // length of seven values.
                        S3mInstrument wide = Sample("wide", true, {-32768, 32767, 0, -1, 1, 12345, -23456});
                        wide.loop = true;
                        wide.loopStart = 1;
                        wide.loopEnd = 7;
                        wide.c2Speed = 44100;
                        module.instruments.push_back(wide);
                        module.patterns[1].At(5, 0) = {S3mNote(3, 11), 3, 64, 0, 0};
                        return module;
                      }},
        RoundTripCase{"SixteenBitSignedFormat",
                      [] {
                        S3mModule module = SmallModule();
                        module.sampleFormat = S3mSampleFormat::kSigned;
                        module.instruments[0] = Sample("wide", true, Ramp(300, -30000, 200));
                        return module;
                      }},
        RoundTripCase{"EveryFieldOfEveryCellAlone",
                      [] {
                        S3mModule module = SmallModule();
                        module.patterns[1].At(1, 0) = {S3mNote(2, 3), 0, kS3mNoVolume, 0, 0};  // note only
                        module.patterns[1].At(2, 0) = {kS3mNoNote, 2, kS3mNoVolume, 0, 0};     // instrument only
                        module.patterns[1].At(3, 0) = {kS3mNoNote, 0, 0, 0, 0};                // volume 0
                        module.patterns[1].At(4, 0) = {kS3mNoNote, 0, kS3mNoVolume, S3mEffect('A'), 0};
                        module.patterns[1].At(5, 0) = {kS3mNoNote, 0, kS3mNoVolume, 0, 0x7F};  // parameter only
                        // The last channel (31) with high values in every field: instrument 99
                        // round-trips even though the list holds two instruments.
                        module.patterns[1].At(6, 31) = {S3mNote(7, 11), 99, 64, S3mEffect('Z'), 0xFF};
                        return module;
                      }},
        RoundTripCase{"AllChannelsFullPattern",
                      [] {
                        S3mModule module = SmallModule();
                        // Enables every channel with its own setting and pan, so the whole channel
                        // table and pan table are exercised.
                        for (int c = 0; c < kS3mChannels; ++c) module.channels[static_cast<size_t>(c)] = {
                            static_cast<uint8_t>(c % 16), static_cast<uint8_t>(0x20 | c % 16)};
                        for (int r = 0; r < kS3mRows; ++r) {
                          for (int c = 0; c < kS3mChannels; ++c) {
                            // Fills every cell of pattern 1; the volume equals the row, so 0 to 63
                            // all appear.
                            module.patterns[1].At(r, c) = {S3mNote(r % 8, c % 12), static_cast<uint8_t>(1 + r % 2),
                                                           static_cast<uint8_t>(r), S3mEffect('D'),
                                                           static_cast<uint8_t>(c)};
                          }
                        }
                        return module;
                      }},
        RoundTripCase{"EmptySlotsMarkersNoPanTable",
                      [] {
                        S3mModule module = SmallModule();
                        module.hasPanTable = false;
                        // Without the pan table the pans are not written, so they are zeroed here
                        // to compare equal after the parse.
                        for (S3mChannel& channel : module.channels) channel.pan = 0;  // not stored without the table
                        S3mInstrument empty;
                        empty.type = S3mInstrumentType::kEmpty;
                        empty.name = "an empty slot";
                        empty.volume = 12;
                        // Putting the empty slot first shifts the others, so instruments[1] below
                        // is the looped sample.
                        module.instruments.insert(module.instruments.begin(), empty);
                        module.instruments.push_back(Sample("no data", false, {}));
                        // Five orders, with skip and end markers in the middle kept as they are;
                        // the odd count gains one more end marker.
                        module.orders = {1, kS3mOrderSkip, 0, kS3mOrderEnd, 1};
                        module.globalVolume = 48;
                        module.masterVolume = 0x22;
                        module.flags = 0x10;
                        module.trackerVersion = 0x1301;
                        module.ultraClickRemoval = 16;
                        // 27 characters is the longest song or sample name accepted and 12 the
                        // longest file name; the rejection cases use 28 and 13.
                        module.name = std::string(27, 'N');
                        module.instruments[1].name = std::string(27, 'S');
                        module.instruments[1].fileName = std::string(12, 'F');
                        return module;
                      }}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.label); });

// ---- layout ------------------------------------------------------------------

TEST(S3mWriter, HeaderFieldsSitWhereTrackersLookForThem) {
  S3mModule module = SmallModule();
  // Three orders are stored as four, the fourth being the end marker checked at 0x60.
  module.orders = {1, 0, 1};
  const std::vector<uint8_t> bytes = WriteS3m(module);
  // The song name is NUL-terminated at offset 0.
  EXPECT_EQ(Text(bytes, 0, 11), std::string("round trip") + '\0');
  EXPECT_EQ(bytes[0x1C], 0x1A);
  EXPECT_EQ(bytes[0x1D], 0x10);
  EXPECT_EQ(Get16(bytes, 0x20), 4);  // three orders stored as four
  EXPECT_EQ(Get16(bytes, 0x22), 2);
  EXPECT_EQ(Get16(bytes, 0x24), 2);
  // The default tracker version; the round-trip case that sets 0x1301 shows the field is written
  // from the model.
  EXPECT_EQ(Get16(bytes, 0x28), 0x1320);
  EXPECT_EQ(Get16(bytes, 0x2A), 2);  // unsigned samples
  EXPECT_EQ(Text(bytes, 0x2C, 4), "SCRM");
  EXPECT_EQ(bytes[kS3mGlobalVolumeOffset], 64);
  EXPECT_EQ(bytes[0x31], 5);
  EXPECT_EQ(bytes[0x32], 150);
  EXPECT_EQ(bytes[0x33], 0xB0);
  EXPECT_EQ(bytes[0x35], 0xFC);
  // Channel settings start at 0x40: channel 0 is 0, channel 1 is 8, and channel 2, never set, is
  // marked unused.
  EXPECT_EQ(bytes[0x40], 0);
  EXPECT_EQ(bytes[0x41], 8);
  EXPECT_EQ(bytes[0x42], kS3mChannelUnused);
  // Orders 1, 0, 1 and the padding end marker, 0xFF.
  EXPECT_EQ(Text(bytes, 0x60, 4), std::string("\x01\x00\x01\xFF", 4));
  // The pan table follows the four parapointers.
  EXPECT_EQ(bytes[0x64 + 8], 0x23);
  // Parapointers start at 0x64, after the four orders; two instruments and two patterns take 8
  // bytes, so the pan table begins at 0x6C.
  EXPECT_EQ(bytes[0x64 + 8 + 1], 0x2C);
}

TEST(S3mWriter, InstrumentHeadersPointAtTheirSampleData) {
  const S3mModule module = SmallModule();
  const std::vector<uint8_t> bytes = WriteS3m(module);
  for (size_t i = 0; i < module.instruments.size(); ++i) {
    SCOPED_TRACE(i);
    // With two orders the instrument parapointers start at 0x62; each is a 16-byte paragraph
    // number, multiplied here to get a byte offset.
    const size_t header = Get16(bytes, 0x62 + 2 * i) * size_t{16};
    const S3mInstrument& instrument = module.instruments[i];
    EXPECT_EQ(bytes[header], 1);
    EXPECT_EQ(Text(bytes, header + 0x4C, 4), "SCRS");
    EXPECT_EQ(Text(bytes, header + 0x30, instrument.name.size() + 1), instrument.name + '\0');
    EXPECT_EQ(Get32(bytes, header + 0x10), instrument.data.size());
    EXPECT_EQ(Get32(bytes, header + 0x20), instrument.c2Speed);
    EXPECT_EQ(bytes[header + 0x1C], instrument.volume);
    EXPECT_EQ(bytes[header + 0x1F], instrument.loop ? 1 : 0);
    // The data pointer spans three bytes: the high byte at 0x0D above the 16 bits at 0x0E, in
    // paragraphs.
    const size_t data = (size_t{bytes[header + 0x0D]} << 16 | Get16(bytes, header + 0x0E)) * 16;
    ASSERT_LE(data + instrument.data.size(), bytes.size());
    for (size_t k = 0; k < instrument.data.size(); ++k) {
      // Unsigned format stores each 8-bit value plus 128, so -100 is written as 28.
      ASSERT_EQ(bytes[data + k], static_cast<uint8_t>(instrument.data[k] + 128)) << "at " << k;
    }
  }
}

TEST(S3mWriter, PacksAPatternRowByRow) {
  S3mModule module;
  module.channels[3] = {3, 0};
  module.patterns.resize(1);
  module.patterns[0].At(0, 3) = {S3mNote(5, 0), 1, 40, S3mEffect('H'), 0x45};
  module.patterns[0].At(2, 3) = {kS3mNoNote, 0, 12, 0, 0};
  module.patterns[0].At(2, 30) = {kS3mNoNote, 0, kS3mNoVolume, S3mEffect('B'), 0x02};
  module.orders = {0, kS3mOrderEnd};
  const std::vector<uint8_t> bytes = WriteS3m(module);
  // With two orders and no instruments the only parapointer, the pattern's, is at 0x62.
  const size_t at = Get16(bytes, 0x60 + 2) * size_t{16};
  // Row 0: channel 3 with all three parts; row 1 empty; row 2 two cells.
  const std::vector<uint8_t> rows = {0xE3, 0x50, 1, 40, 8, 0x45, 0, 0, 0x43, 12, 0x9E, 2, 0x02, 0};
  ASSERT_LE(at + 2 + rows.size() + 61, bytes.size());
  // The stored length counts its own two bytes: 2 + 14 row bytes + 61 one-byte empty rows (3 to
  // 63).
  EXPECT_EQ(Get16(bytes, at), 2 + rows.size() + 61);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + rows.size())),
            rows);
  for (size_t k = 0; k < 61; ++k) EXPECT_EQ(bytes[at + 2 + rows.size() + k], 0) << "row " << 3 + k;
}

TEST(S3mWriter, PlacesEveryBlockOnAParagraph) {
  S3mModule module = SmallModule();
  // Seven 16-bit values make 14 bytes, not a multiple of 16, so the block after it needs padding.
  module.instruments.push_back(Sample("odd", true, Ramp(7, 0, 3)));
  const std::vector<uint8_t> bytes = WriteS3m(module);
  EXPECT_EQ(bytes.size() % 16, 0u);
  const uint16_t blocks = static_cast<uint16_t>(module.instruments.size() + module.patterns.size());
  std::vector<size_t> starts;
  // The parapointers follow the order list, here two bytes long, at 0x62.
  for (size_t i = 0; i < blocks; ++i) starts.push_back(Get16(bytes, 0x60 + module.orders.size() + 2 * i) * size_t{16});
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GT(starts[i], starts[i - 1]);
  // The first block must start after the parapointers and the 32-byte pan table.
  EXPECT_GE(starts.front(), 0x60 + module.orders.size() + 2 * blocks + 32);
}

struct InvalidModelCase {
  const char* label;
  std::function<void(S3mModule&)> damage;
};

class S3mWriterRejects : public ::testing::TestWithParam<InvalidModelCase> {};

// Model errors are std::invalid_argument, unlike the S3mError the parser throws for bad bytes.
TEST_P(S3mWriterRejects, AModelTheFormatCannotHold) {
  S3mModule module = SmallModule();
  GetParam().damage(module);
  EXPECT_THROW(WriteS3m(module), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Models, S3mWriterRejects,
    ::testing::Values(
        InvalidModelCase{"SongNameTooLong", [](S3mModule& m) { m.name = std::string(28, 'x'); }},
        InvalidModelCase{"SongNameWithNul", [](S3mModule& m) { m.name = std::string("a\0b", 3); }},
        InvalidModelCase{"SampleNameTooLong", [](S3mModule& m) { m.instruments[0].name = std::string(28, 'x'); }},
        InvalidModelCase{"FileNameTooLong", [](S3mModule& m) { m.instruments[1].fileName = "TOOLONG12.RAW"; }},
        InvalidModelCase{"HundredInstruments",
                         [](S3mModule& m) {
                           // Copied first: resize with a reference into the vector could read a
                           // moved element after reallocation.
                           const S3mInstrument copy = m.instruments[1];
                           m.instruments.resize(100, copy);
                         }},
        InvalidModelCase{"TooManyPatterns", [](S3mModule& m) { m.patterns.resize(255); }},
        InvalidModelCase{"TooManyOrders", [](S3mModule& m) { m.orders.assign(257, 0); }},
        InvalidModelCase{"OrderNamesMissingPattern", [](S3mModule& m) { m.orders = {0, 2}; }},
        InvalidModelCase{"LoopEndPastTheSample", [](S3mModule& m) { m.instruments[0].loopEnd = 201; }},
        InvalidModelCase{"LoopStartAtLoopEnd", [](S3mModule& m) { m.instruments[0].loopStart = 200; }},
        InvalidModelCase{"EightBitValueTooHigh", [](S3mModule& m) { m.instruments[1].data[3] = 128; }},
        InvalidModelCase{"EightBitValueTooLow", [](S3mModule& m) { m.instruments[1].data[0] = -129; }},
        InvalidModelCase{"EmptySlotWithData",
                         [](S3mModule& m) { m.instruments[1].type = S3mInstrumentType::kEmpty; }}),
    [](const ::testing::TestParamInfo<InvalidModelCase>& info) { return std::string(info.param.label); });

// ---- damaged files -----------------------------------------------------------

// Offsets of a written SmallModule, read from its parapointers.
struct Layout {
  std::vector<uint8_t> bytes;
  // Offset of the first parapointer, 0x62, just after SmallModule's two orders.
  size_t pointers = 0;     // the first parapointer
  size_t instrument0 = 0;  // the first instrument header
  size_t pattern0 = 0;     // the first pattern
  size_t sample0 = 0;      // the first sample's data
};

Layout SmallLayout() {
  Layout layout;
  layout.bytes = WriteS3m(SmallModule());
  layout.pointers = 0x60 + 2;
  layout.instrument0 = Get16(layout.bytes, layout.pointers) * size_t{16};
  layout.pattern0 = Get16(layout.bytes, layout.pointers + 4) * size_t{16};
  // Reads only the low 16 bits of the data pointer; the high byte at 0x0D is zero in a file this
  // small.
  layout.sample0 = Get16(layout.bytes, layout.instrument0 + 0x0E) * size_t{16};
  return layout;
}

struct DamageCase {
  const char* label;
  std::function<void(Layout&)> damage;
};

class S3mParserRejects : public ::testing::TestWithParam<DamageCase> {};

TEST_P(S3mParserRejects, ADamagedModule) {
  Layout layout = SmallLayout();
  // Proves the undamaged file parses, so the throw below can come only from the damage.
  ASSERT_NO_THROW(ParseS3m(layout.bytes));
  GetParam().damage(layout);
  EXPECT_THROW(ParseS3m(layout.bytes), S3mError);
}

INSTANTIATE_TEST_SUITE_P(
    Files, S3mParserRejects,
    ::testing::Values(
        DamageCase{"Empty", [](Layout& l) { l.bytes.clear(); }},
        DamageCase{"HalfAHeader", [](Layout& l) { l.bytes.resize(0x30); }},
        DamageCase{"NoOrderList", [](Layout& l) { l.bytes.resize(0x61); }},
        DamageCase{"NoParapointers", [](Layout& l) { l.bytes.resize(l.pointers + 3); }},
        DamageCase{"NoPanTable", [](Layout& l) { l.bytes.resize(l.pointers + 8 + 20); }},
        DamageCase{"HalfAnInstrumentHeader", [](Layout& l) { l.bytes.resize(l.instrument0 + 0x40); }},
        DamageCase{"HalfAPattern", [](Layout& l) { l.bytes.resize(l.pattern0 + 10); }},
        DamageCase{"HalfTheSampleData", [](Layout& l) { l.bytes.resize(l.sample0 + 100); }},
        DamageCase{"NoScrmMark", [](Layout& l) { l.bytes[0x2C] = 'X'; }},
        DamageCase{"NotTypeSixteen", [](Layout& l) { l.bytes[0x1D] = 0x11; }},
        DamageCase{"UnknownSampleFormat", [](Layout& l) { Set16(l.bytes, 0x2A, 3); }},
        DamageCase{"TooManyInstruments", [](Layout& l) { Set16(l.bytes, 0x22, 100); }},
        DamageCase{"TooManyPatterns", [](Layout& l) { Set16(l.bytes, 0x24, 300); }},
        DamageCase{"TooManyOrders", [](Layout& l) { Set16(l.bytes, 0x20, 257); }},
        DamageCase{"OrderNamesMissingPattern", [](Layout& l) { l.bytes[0x61] = 7; }},
        DamageCase{"InstrumentPointerPastTheEnd", [](Layout& l) { Set16(l.bytes, l.pointers, 0xFFFF); }},
        DamageCase{"InstrumentPointerZero", [](Layout& l) { Set16(l.bytes, l.pointers, 0); }},
        DamageCase{"PatternPointerPastTheEnd", [](Layout& l) { Set16(l.bytes, l.pointers + 4, 0xFFFF); }},
        DamageCase{"PackedLengthBelowTwo", [](Layout& l) { Set16(l.bytes, l.pattern0, 1); }},
        DamageCase{"PackedLengthTooShort", [](Layout& l) { Set16(l.bytes, l.pattern0, 40); }},
        DamageCase{"PackedLengthPastTheEnd", [](Layout& l) { Set16(l.bytes, l.pattern0, 0xFFFF); }},
        DamageCase{"SamplePointerPastTheEnd", [](Layout& l) { l.bytes[l.instrument0 + 0x0D] = 0xFF; }},
        DamageCase{"SampleLengthHuge", [](Layout& l) { Set32(l.bytes, l.instrument0 + 0x10, 0xFFFFFFFF); }},
        DamageCase{"LoopEndPastTheSample", [](Layout& l) { Set32(l.bytes, l.instrument0 + 0x18, 201); }},
        DamageCase{"LoopBackwards", [](Layout& l) { Set32(l.bytes, l.instrument0 + 0x14, 200); }},
        DamageCase{"NoScrsMark", [](Layout& l) { l.bytes[l.instrument0 + 0x4C] = 'X'; }},
        DamageCase{"AdlibInstrument", [](Layout& l) { l.bytes[l.instrument0] = 2; }},
        DamageCase{"PackedSample", [](Layout& l) { l.bytes[l.instrument0 + 0x1E] = 1; }},
        DamageCase{"StereoSample", [](Layout& l) { l.bytes[l.instrument0 + 0x1F] |= 2; }},
        DamageCase{"SixteenBitSampleOutgrowsTheFile",
                   [](Layout& l) { l.bytes[l.instrument0 + 0x1F] |= 4; }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

TEST(S3mParser, EveryTruncationBeforeTheLastSampleEndsInAnError) {
  const S3mModule module = SmallModule();
  const std::vector<uint8_t> bytes = WriteS3m(module);
  // The second instrument's parapointer, the last instrument, at 0x64.
  const size_t header = Get16(bytes, 0x62 + 2) * size_t{16};  // the last instrument
  const size_t dataEnd = Get16(bytes, header + 0x0E) * size_t{16} + module.instruments[1].data.size();
  for (size_t length = 0; length < bytes.size(); ++length) {
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    // Cutting before the end of the last sample's data must fail; cutting later removes only
    // padding, and the parse must still give the whole module.
    if (length < dataEnd) {
      EXPECT_THROW(ParseS3m(prefix), S3mError) << "length " << length;
    } else {
      EXPECT_EQ(ParseS3m(prefix), module) << "length " << length;  // only padding is missing
    }
  }
}

TEST(S3mParser, RandomDamageGivesAModuleOrAnErrorNeverACrash) {
  const std::vector<uint8_t> original = WriteS3m(SmallModule());
  // A fixed seed for this xorshift generator makes every run damage the same bytes, so a failure
  // can be reproduced.
  uint32_t state = 0x12345678;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  int rejected = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<uint8_t> bytes = original;
    // Overwrites one to four bytes at random positions with random values.
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int f = 0; f < flips; ++f) bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
    try {
      const S3mModule module = ParseS3m(bytes);
      // Any module the parser accepts must still keep within the format's limits.
      EXPECT_LE(module.instruments.size(), kS3mMaxInstruments);
      EXPECT_LE(module.orders.size(), kS3mMaxOrders);
    } catch (const S3mError&) {
      ++rejected;
    }
  }
  // Shows that the damage reached checked fields at least once, so the test is not vacuous.
  EXPECT_GT(rejected, 0);
}

TEST(S3mParser, AZeroPatternPointerIsAnEmptyPattern) {
  S3mModule module = SmallModule();
  std::vector<uint8_t> bytes = WriteS3m(module);
  // Pattern 0's parapointer follows the two instrument pointers, at 0x66.
  Set16(bytes, 0x62 + 4, 0);  // pattern 0
  const S3mModule parsed = ParseS3m(bytes);
  ASSERT_EQ(parsed.patterns.size(), 2u);
  // A zero pattern pointer yields a blank pattern rather than an error, unlike a zero instrument
  // pointer, and the instruments are read as before.
  EXPECT_EQ(parsed.patterns[0], S3mPattern{});
  EXPECT_EQ(parsed.instruments, module.instruments);
}

}  // namespace
}  // namespace gp58::tools
