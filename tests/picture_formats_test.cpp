// The picture formats shared by the reader, the tools and the tests: the PCX
// header and its streaming run-length decoder, the illustration header, and
// the big-endian reads of the IFF background.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "format/byte_order.h"
#include "format/illustration.h"
#include "format/pcx.h"

namespace gp58::format {
namespace {

using Bytes = std::vector<uint8_t>;
using Runs = std::vector<std::pair<uint8_t, size_t>>;

// Feeds `pieces` in turn to one decoder and collects the runs it hands over.
Runs DecodeRuns(PcxRunDecoder& decoder, const std::vector<Bytes>& pieces) {
  // The decoder keeps its state across Feed calls. A count byte that ends one piece is completed
  // by the first byte of the next, and the run comes out whole.
  Runs runs;
  for (const Bytes& piece : pieces) {
    decoder.Feed(piece, [&runs](uint8_t value, size_t count) { runs.emplace_back(value, count); });
  }
  return runs;
}

// One stream together with every run it must yield, in order, and the state and pending count it
// leaves behind.
struct StreamCase {
  std::string name;
  Bytes stream;
  Runs runs;                   // what the decoder hands over, in order
  PcxDecoderState endState;    // after the last byte
  uint16_t endPending;
};

// Built once on first use. In CountSwallowsACount, 0xC2 makes the following 0xC3 a value, not a
// count: that gives two 0xC3s, then 0xC4 repeats 0x07 four times. The count is the low six bits,
// so 0xFF gives 63, and 0xC0 already counts as one while the decoder still waits for its value.
const std::vector<StreamCase>& StreamCases() {
  static const std::vector<StreamCase> cases = {
      {"Literals", {0x00, 0x0C, 0xBF}, {{0x00, 1}, {0x0C, 1}, {0xBF, 1}}, PcxDecoderState::AwaitPacket, 0},
      {"CountZeroCountsAsOne", {0xC0, 0x41, 0x42}, {{0x41, 1}, {0x42, 1}}, PcxDecoderState::AwaitPacket, 0},
      {"LongestRun", {0xFF, 0x21}, {{0x21, 63}}, PcxDecoderState::AwaitPacket, 0},
      {"RunValueWithBothTopBits", {0xC3, 0xC1, 0x02}, {{0xC1, 3}, {0x02, 1}}, PcxDecoderState::AwaitPacket, 0},
      {"CountSwallowsACount", {0xC2, 0xC3, 0xC4, 0x07}, {{0xC3, 2}, {0x07, 4}}, PcxDecoderState::AwaitPacket, 0},
      {"DanglingCount", {0x01, 0xC9}, {{0x01, 1}}, PcxDecoderState::AwaitRunValue, 9},
      {"DanglingCountZero", {0xC0}, {}, PcxDecoderState::AwaitRunValue, 1},
      {"Nothing", {}, {}, PcxDecoderState::AwaitPacket, 0},
  };
  return cases;
}

// The expected runs are compared whole for every cut, so a run is never split or merged at a piece
// boundary. State and pending count must also end the same whichever cut was taken.
TEST(PcxRunDecoder, GivesTheSameRunsWhereverTheStreamIsCut) {
  for (const StreamCase& c : StreamCases()) {
    // Every way of cutting the stream into three pieces, empty ones included.
    for (size_t first = 0; first <= c.stream.size(); ++first) {
      // `second` starts at `first`, so no piece has a negative length. A stream of n bytes gives
      // (n+1)(n+2)/2 cuts; the four-byte case gives 15.
      for (size_t second = first; second <= c.stream.size(); ++second) {
        SCOPED_TRACE(c.name + " cut at " + std::to_string(first) + " and " + std::to_string(second));
        // Turns an index into an iterator; the cast matches the iterator's signed difference type.
        const auto at = [&c](size_t n) { return c.stream.begin() + static_cast<ptrdiff_t>(n); };
        // A fresh decoder for each cut, so no state left by the previous cut carries over.
        PcxRunDecoder decoder;
        const Runs runs = DecodeRuns(decoder, {Bytes(at(0), at(first)), Bytes(at(first), at(second)),
                                               Bytes(at(second), c.stream.end())});
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(decoder.State(), c.endState);
        EXPECT_EQ(decoder.PendingRunCount(), c.endPending);
      }
    }
  }
}

// The one-argument callback gets each byte of a run, count times over. The expected bytes are the
// case's runs expanded.
TEST(PcxRunDecoder, AByteSinkGetsEveryDecodedByte) {
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    Bytes expected;
    for (const auto& [value, count] : c.runs) expected.insert(expected.end(), count, value);
    Bytes bytes;
    PcxRunDecoder decoder;
    for (const uint8_t b : c.stream) {  // a byte at a time, the hardest split
      // A one-byte span over the loop variable, fed while the variable is still alive.
      decoder.Feed(std::span(&b, 1), [&bytes](uint8_t value) { bytes.push_back(value); });
    }
    EXPECT_EQ(bytes, expected);
  }
}

TEST(PcxRunDecoder, ARunWaitingForItsValueIsFinishedByTheNextPiece) {
  PcxRunDecoder decoder;
  // 0x09 is a literal and 0xC5 leaves a count of 5 waiting. The empty piece after it changes
  // nothing.
  EXPECT_EQ(DecodeRuns(decoder, {{0x09, 0xC5}, {}}), (Runs{{0x09, 1}}));
  ASSERT_EQ(decoder.State(), PcxDecoderState::AwaitRunValue);
  PcxRunDecoder copy = decoder;  // a value: the copy resumes where the original stood
  // The copy takes 0x33 as the waiting value, a run of 5, then 0x01 as a literal.
  EXPECT_EQ(DecodeRuns(copy, {{0x33, 0x01}}), (Runs{{0x33, 5}, {0x01, 1}}));
  // Finishing the run leaves the copy equal to a freshly built decoder, pending count included.
  EXPECT_EQ(copy, PcxRunDecoder{});
  // Feeding the copy left the original's pending count of 5 untouched. The original takes its own
  // value, 0x44.
  EXPECT_EQ(DecodeRuns(decoder, {{0x44}}), (Runs{{0x44, 5}}));
  EXPECT_EQ(decoder, PcxRunDecoder{});
}

// Each 16-bit field has distinct high and low bytes, so a swapped byte order or a shifted offset
// shows in the bytes. bytesPerLine also has its top bit set.
PcxHeader SampleHeader() {
  PcxHeader header;
  header.manufacturer = 0x0A;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xMin = 0x0102;
  header.yMin = 0x0304;
  header.xMax = 0x0506;
  header.yMax = 0x0708;
  header.hDpi = 0x090A;
  header.vDpi = 0x0B0C;
  header.planes = 1;
  header.bytesPerLine = 0xF0E0;
  header.paletteType = 0x0D0E;
  header.hScreenSize = 0x1112;
  header.vScreenSize = 0x1314;
  return header;
}

TEST(PcxHeaderLayout, FieldsSitAtTheirOffsetsLittleEndian) {
  const auto bytes = WritePcxHeader(SampleHeader());
  Bytes expected(kPcxHeaderSize, 0);
  // Offsets 4 to 15 hold xMin, yMin, xMax, yMax, hDpi and vDpi, low byte first. Offset 65 holds
  // planes, then bytesPerLine and paletteType. Offset 70 holds the two screen sizes. Every other
  // byte of the header must stay zero.
  const std::vector<std::pair<size_t, Bytes>> fields = {
      {0, {0x0A, 5, 1, 8}},         {4, {0x02, 0x01, 0x04, 0x03}}, {8, {0x06, 0x05, 0x08, 0x07}},
      {12, {0x0A, 0x09, 0x0C, 0x0B}}, {65, {1, 0xE0, 0xF0, 0x0E, 0x0D}}, {70, {0x12, 0x11, 0x14, 0x13}},
  };
  for (const auto& [at, field] : fields) std::copy(field.begin(), field.end(), expected.begin() + static_cast<ptrdiff_t>(at));
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  // Parsing the written bytes gives back the same header.
  EXPECT_EQ(ParsePcxHeader(bytes), SampleHeader());
}

TEST(PcxHeaderLayout, AHeaderCutShortReadsItsMissingFieldsAsZero) {
  const auto full = WritePcxHeader(SampleHeader());
  struct Case {
    size_t length;
    uint16_t xMax, yMax, vDpi;
    uint8_t planes;
    uint16_t bytesPerLine;
  };
  // A field is read only when both its bytes are there. Length 11 holds xMax (bytes 8 and 9) but
  // only half of yMax (bytes 10 and 11). Length 67 holds planes at 65 but only half of
  // bytesPerLine at 66.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {9, 0, 0, 0, 0, 0},                 // Xmax half there
      {11, 0x0506, 0, 0, 0, 0},           // Ymax half there: the viewer must not take it
      {15, 0x0506, 0x0708, 0, 0, 0},      // VDpi half there
      {16, 0x0506, 0x0708, 0x0B0C, 0, 0},
      {67, 0x0506, 0x0708, 0x0B0C, 1, 0},
      {kPcxHeaderSize, 0x0506, 0x0708, 0x0B0C, 1, 0xF0E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Parses just the first `length` bytes of the full header.
    const PcxHeader header = ParsePcxHeader(std::span(full).first(c.length));
    EXPECT_EQ(header.xMax, c.xMax);
    EXPECT_EQ(header.yMax, c.yMax);
    EXPECT_EQ(header.vDpi, c.vDpi);
    EXPECT_EQ(header.planes, c.planes);
    EXPECT_EQ(header.bytesPerLine, c.bytesPerLine);
  }
}

// 0x013A by 0x00BC is 314 by 188, and 314 times 188 is 59,032, which is 0xE698, the pixel count.
IllustrationHeader SampleIllustration() {
  IllustrationHeader header;
  header.magic = true;
  header.width = 0x013A;
  header.height = 0x00BC;
  header.x = 0x0098;
  header.y = 0x0091;
  header.depth = 8;
  header.pixelCount = 0x0000E698;
  return header;
}

TEST(IllustrationHeaderLayout, FieldsSitAtTheirOffsetsLittleEndian) {
  // Filled with 0xEE so any byte written past the fields shows up.
  Bytes bytes(kIllustrationHeaderSize, 0xEE);
  WriteIllustrationHeader(bytes, SampleIllustration());
  // The magic is written as the two bytes 0x19 0x91. Then come width, height, x, y and depth as
  // 16-bit little-endian values, and the 32-bit pixel count at offset 12.
  const Bytes fields = {0x19, 0x91, 0x3A, 0x01, 0xBC, 0x00, 0x98, 0x00, 0x91, 0x00, 0x08, 0x00, 0x98, 0xE6, 0x00, 0x00};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), fields);
  EXPECT_EQ(bytes[16], 0xEE);  // nothing past the fields is written
  EXPECT_EQ(ParseIllustrationHeader(bytes), SampleIllustration());
  // Pixels() multiplies width by height, not reading pixelCount, as the next test shows with only
  // the sizes set.
  EXPECT_EQ(ParseIllustrationHeader(bytes).Pixels(), 314u * 188u);
}

TEST(IllustrationHeaderLayout, AHeaderCutShortOrWithoutTheMagicReadsAsFarAsItGoes) {
  Bytes full(kIllustrationFieldsSize, 0);
  WriteIllustrationHeader(full, SampleIllustration());
  struct Case {
    Bytes bytes;
    bool magic;
    uint16_t width, height;
    uint32_t pixelCount;
  };
  Bytes otherMagic = full;
  otherMagic[1] = 0x90;
  // The magic needs both of its bytes: one byte reads as false. Five bytes give the width but only
  // half of the height. Fifteen bytes stop one short of the pixel count at 12 to 15. A wrong
  // second magic byte clears only the flag; the other fields are still read.
  const Case cases[] = {
      {{}, false, 0, 0, 0},
      {{0x19}, false, 0, 0, 0},
      {Bytes(full.begin(), full.begin() + 3), true, 0, 0, 0},
      {Bytes(full.begin(), full.begin() + 5), true, 0x013A, 0, 0},
      {Bytes(full.begin(), full.begin() + 15), true, 0x013A, 0x00BC, 0},
      {full, true, 0x013A, 0x00BC, 0xE698},
      {otherMagic, false, 0x013A, 0x00BC, 0xE698},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    const IllustrationHeader header = ParseIllustrationHeader(c.bytes);
    EXPECT_EQ(header.magic, c.magic);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.pixelCount, c.pixelCount);
  }
}

TEST(IllustrationHeaderLayout, ThePixelCountOfTheLargestSizesDoesNotOverflow) {
  IllustrationHeader header;
  header.width = 0xFFFF;
  header.height = 0xFFFF;
  // 65,535 squared is 4,294,836,225. It still fits in 32 unsigned bits.
  EXPECT_EQ(header.Pixels(), size_t{4'294'836'225u});
  // 65,535 times 32,769 overflows a signed 32-bit int. That is what multiplying the two 16-bit
  // fields after the usual promotion to int would produce.
  header.height = 0x8001;
  EXPECT_EQ(header.Pixels(), size_t{2'147'516'415u});  // above INT32_MAX
}

TEST(ByteOrder, BigEndianReadsTakeTheHighByteFirst) {
  const Bytes bytes = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE, 0x80, 0x01};
  EXPECT_EQ(ReadBe16(bytes, 0), 0x1234);
  EXPECT_EQ(ReadBe16(bytes, 4), 0xFFFE);
  EXPECT_EQ(ReadBe32(bytes, 0), 0x12345678u);
  EXPECT_EQ(ReadBe32(bytes, 4), 0xFFFE8001u);
  // Offset 1 reads across the 16-bit boundary, taking bytes 1 to 4.
  EXPECT_EQ(ReadBe32(bytes, 1), 0x345678FFu);
  EXPECT_EQ(ReadLe32(bytes, 4), 0x0180FEFFu);  // the same bytes the other way round
}

}  // namespace
}  // namespace gp58::format
