/*
 * Tests the PBM codec. WritePbm must emit one fixed 640 x 480 byte layout. ReadPbm must read that
 * layout and more general uncompressed 8-plane PBM pictures, and must reject malformed input with
 * PbmError. CheckBackgroundLayout must accept only the writer's exact layout. Helpers build IFF
 * files by hand: Form wraps Chunk records behind big-endian lengths from AppendBe32, and Bmhd
 * fills a 20-byte bitmap header. The robustness tests truncate or randomly corrupt a small
 * hand-built picture and require every call to either throw PbmError or return a self-consistent
 * image.
 */
#include "tools/codec/pbm.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace gp58::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a deterministic picture for a seed. Odd columns get x / 3 + y truncated to a byte, while
// even columns and the palette get random bytes, so smooth and noisy data both appear.
IndexedImage Background(unsigned seed) {
  std::mt19937 random(seed);
  IndexedImage image = MakeIndexedImage(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) image.at(x, y) = static_cast<uint8_t>(x % 2 ? x / 3 + y : random());
  }
  for (uint8_t& v : image.palette) v = static_cast<uint8_t>(random());
  return image;
}

void AppendTag(Bytes& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }
// Writes the low 16 bits of v, high byte first; higher bits are dropped, so AppendBe16(out,
// 0x12345) writes 0x23, 0x45.
void AppendBe16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void AppendBe32(Bytes& out, uint32_t v) {
  AppendBe16(out, v >> 16);
  AppendBe16(out, v & 0xFFFF);
}
// Reads the four bytes starting at at as a big-endian value; the caller must keep at + 3 inside
// bytes.
uint32_t GetBe32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

struct Chunk {
  std::string tag;
  Bytes data;
};

// An IFF FORM from chunks, each padded to an even length; the FORM length
// is computed unless given.
Bytes Form(std::string_view type, const std::vector<Chunk>& chunks, int64_t formLength = -1) {
  // A chunk's length field holds its unpadded size and the pad byte follows the data, so a 3-byte
  // chunk takes 8 + 3 + 1 = 12 bytes.
  Bytes body;
  AppendTag(body, type);
  for (const Chunk& chunk : chunks) {
    AppendTag(body, chunk.tag);
    AppendBe32(body, static_cast<uint32_t>(chunk.data.size()));
    body.insert(body.end(), chunk.data.begin(), chunk.data.end());
    if (chunk.data.size() % 2) body.push_back(0);
  }
  Bytes out;
  AppendTag(out, "FORM");
  // A given formLength overrides the true size, which lets tests claim a FORM longer or shorter
  // than the bytes that follow.
  AppendBe32(out, formLength >= 0 ? static_cast<uint32_t>(formLength) : static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Builds the 20-byte BMHD: width, height, a zero origin, the plane, masking and compression bytes
// plus a pad, a zero transparent colour, a 1:1 aspect and a page equal to the picture size. The
// defaults describe an 8-plane, unmasked, uncompressed picture.
Bytes Bmhd(uint32_t width, uint32_t height, uint8_t planes = 8, uint8_t masking = 0, uint8_t compression = 0) {
  Bytes out;
  AppendBe16(out, width);
  AppendBe16(out, height);
  AppendBe32(out, 0);  // origin
  out.insert(out.end(), {planes, masking, compression, 0});
  AppendBe16(out, 0);  // transparent colour
  out.insert(out.end(), {1, 1});
  AppendBe16(out, width);
  AppendBe16(out, height);
  return out;
}

TEST(PbmWriter, LayoutIsTheOneTheReaderSkips) {
  const IndexedImage image = Background(1);
  const Bytes pbm = WritePbm(image);
  // The parts add up as 12 bytes of FORM header and type, 28 of BMHD, 8 + 768 of CMAP and 8 +
  // 307,200 of BODY, giving 308,024.
  ASSERT_EQ(pbm.size(), 308'024u);

  struct Field {
    size_t offset;
    Bytes bytes;
  };
  const std::vector<Field> fields = {
      {0, {'F', 'O', 'R', 'M'}},
      {4, {0x00, 0x04, 0xB3, 0x30}},  // 308,016
      {8, {'P', 'B', 'M', ' '}},
      {12, {'B', 'M', 'H', 'D'}},
      {16, {0, 0, 0, 20}},
      {20, {0x02, 0x80, 0x01, 0xE0}},  // 640 x 480
      {24, {0, 0, 0, 0}},              // origin
      {28, {8, 0, 0, 0}},              // planes, masking, compression, pad
      {32, {0, 0}},                    // transparent colour
      {34, {1, 1}},                    // aspect
      {36, {0x02, 0x80, 0x01, 0xE0}},  // page
      {40, {'C', 'M', 'A', 'P'}},
      {44, {0, 0, 0x03, 0x00}},  // 768
      {816, {'B', 'O', 'D', 'Y'}},
      {820, {0x00, 0x04, 0xB0, 0x00}},  // 307,200
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.offset);
    EXPECT_EQ(Bytes(pbm.begin() + static_cast<ptrdiff_t>(field.offset),
                    pbm.begin() + static_cast<ptrdiff_t>(field.offset + field.bytes.size())),
              field.bytes);
  }
  // The FORM length counts everything after its own 8-byte header: 308,024 - 8.
  EXPECT_EQ(GetBe32(pbm, 4), 308'016u);
  EXPECT_EQ(Bytes(pbm.begin() + 48, pbm.begin() + 816), Bytes(image.palette.begin(), image.palette.end()));
  EXPECT_EQ(Bytes(pbm.begin() + 824, pbm.end()), image.pixels);  // pixel 0 at 824, the last at the file's end
  EXPECT_NO_THROW(CheckBackgroundLayout(pbm));
}

TEST(PbmWriter, RefusesAnythingButTheBackgroundSize) {
  IndexedImage mismatch = Background(2);
  // The size stays 640 x 480 but one pixel is missing, so the writer must check the pixel count
  // and not only the declared size.
  mismatch.pixels.pop_back();
  for (const IndexedImage& image : {MakeIndexedImage(639, 480), MakeIndexedImage(640, 481),
                                    MakeIndexedImage(480, 640), mismatch}) {
    SCOPED_TRACE(std::to_string(image.width) + " x " + std::to_string(image.height));
    EXPECT_THROW(WritePbm(image), std::invalid_argument);
  }
}

TEST(PbmRoundTrip, ReadingWhatWasWrittenGivesThePictureBack) {
  IndexedImage flat = MakeIndexedImage(640, 480, 0xFF);
  flat.palette.fill(0xC0);
  for (const IndexedImage& image : {Background(3), Background(4), flat}) {
    const IndexedImage read = ReadPbm(WritePbm(image));
    EXPECT_EQ(read.width, 640);
    EXPECT_EQ(read.height, 480);
    EXPECT_EQ(read.pixels, image.pixels);
    EXPECT_EQ(read.palette, image.palette);
  }
}

TEST(PbmReader, ReadsGenericUncompressedPictures) {
  // Chunks in another order, an unknown chunk of odd length with its pad
  // byte, an odd width whose rows are padded to even, a short CMAP, and
  // bytes after the FORM.
  const Bytes body = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};
  // BMHD comes after BODY, so the reader cannot decode BODY at the moment it meets it.
  Bytes pbm = Form("PBM ", {{"CMAP", {10, 20, 30, 40, 50, 60}},
                            {"DPPS", {9, 9, 9}},
                            {"BODY", body},
                            {"BMHD", Bmhd(3, 2)}});
  pbm.insert(pbm.end(), {'j', 'u', 'n', 'k'});
  const IndexedImage image = ReadPbm(pbm);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, Bytes({1, 2, 3, 4, 5, 6}));
  // Palette entries that the 6-byte CMAP does not cover stay zero.
  std::array<uint8_t, 768> palette{};
  std::copy_n(Bytes{10, 20, 30, 40, 50, 60}.begin(), 6, palette.begin());
  EXPECT_EQ(image.palette, palette);
}

TEST(PbmReader, RejectsWhatItCannotRead) {
  const Bytes cmap(768, 1);
  const Bytes body(4 * 2, 3);
  auto pbm = [&](std::vector<Chunk> chunks) { return Form("PBM ", chunks); };
  Bytes cutChunk = pbm({{"BMHD", Bmhd(4, 2)}, {"CMAP", cmap}, {"BODY", body}});
  // The byte at body.size() + 1 from the end is the low byte of BODY's length field, because BODY
  // is the last chunk and its 8 bytes need no pad.
  cutChunk[cutChunk.size() - body.size() - 1] = 9;  // BODY claims 9 bytes, the FORM ends after 8
  // A FORM length of 37 covers the 4-byte type, the 28-byte BMHD chunk and 5 bytes more.
  Bytes chunkHeaderCut = Form("PBM ", {{"BMHD", Bmhd(4, 2)}}, 4 + 28 + 5);
  chunkHeaderCut.insert(chunkHeaderCut.end(), {'C', 'M', 'A', 'P', 0});  // 5 of a chunk header's 8 bytes
  struct Case {
    std::string name;
    Bytes bytes;
    std::string message;
  };
  // Each case names text the PbmError message must contain. A 4 x 3 picture needs 12 BODY bytes
  // but gets 8, and width 3 needs rows padded to 4 bytes, so 8 bytes rather than 6.
  const std::vector<Case> cases = {
      {"Empty", {}, "shorter"},
      {"NotIff", Bytes(20, 'x'), "FORM"},
      {"FormLongerThanTheFile", Form("PBM ", {{"BMHD", Bmhd(4, 2)}}, 1000), "FORM length"},
      {"FormTooShortForItsType", Form("PBM ", {}, 3), "FORM length"},
      {"Ilbm", Form("ILBM", {{"BMHD", Bmhd(4, 2)}, {"CMAP", cmap}, {"BODY", body}}), "\"ILBM\""},
      {"NoBmhd", pbm({{"CMAP", cmap}, {"BODY", body}}), "no BMHD"},
      {"NoCmap", pbm({{"BMHD", Bmhd(4, 2)}, {"BODY", body}}), "no CMAP"},
      {"NoBody", pbm({{"BMHD", Bmhd(4, 2)}, {"CMAP", cmap}}), "no BODY"},
      {"ShortBmhd", pbm({{"BMHD", Bytes(19, 0)}, {"CMAP", cmap}, {"BODY", body}}), "BMHD chunk holds 19"},
      {"NoWidth", pbm({{"BMHD", Bmhd(0, 2)}, {"CMAP", cmap}, {"BODY", body}}), "0 x 2"},
      {"FourPlanes", pbm({{"BMHD", Bmhd(4, 2, 4)}, {"CMAP", cmap}, {"BODY", body}}), "4 planes"},
      {"MaskPlane", pbm({{"BMHD", Bmhd(4, 2, 8, 1)}, {"CMAP", cmap}, {"BODY", body}}), "mask"},
      {"Compressed", pbm({{"BMHD", Bmhd(4, 2, 8, 0, 1)}, {"CMAP", cmap}, {"BODY", body}}), "compression 1"},
      {"BodyShort", pbm({{"BMHD", Bmhd(4, 3)}, {"CMAP", cmap}, {"BODY", body}}), "BODY holds 8"},
      {"OddWidthRowsUnpadded", pbm({{"BMHD", Bmhd(3, 2)}, {"CMAP", cmap}, {"BODY", Bytes(6, 0)}}), "BODY holds 6"},
      {"ChunkPastTheForm", cutChunk, "more than the FORM holds"},
      {"ChunkHeaderCut", chunkHeaderCut, "cut off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadPbm(c.bytes);
      ADD_FAILURE() << "read without error";
    } catch (const PbmError& error) {
      // Matching a fragment of what() checks that the intended rule fired, not just that some
      // error did.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(PbmBackgroundLayout, AnyChangedHeaderByteOrLengthIsFound) {
  const Bytes good = WritePbm(Background(5));
  // One byte in each header field, including the chunk lengths the reader
  // program never reads but relies on.
  for (size_t at : {0u, 5u, 7u, 11u, 12u, 19u, 21u, 23u, 28u, 30u, 34u, 37u, 39u, 40u, 46u, 816u, 821u, 823u}) {
    SCOPED_TRACE(at);
    Bytes bytes = good;
    // Flipping the lowest bit changes each field but keeps the file length, so only the field
    // checks can catch it; offsets 5, 7, 19, 46, 821 and 823 lie inside length fields.
    bytes[at] ^= 0x01;
    EXPECT_THROW(CheckBackgroundLayout(bytes), PbmError);
  }
  // One extra byte, one missing byte and a cut inside the palette at 100 bytes must all be
  // refused.
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_THROW(CheckBackgroundLayout(longer), PbmError);
  EXPECT_THROW(CheckBackgroundLayout(Bytes(good.begin(), good.end() - 1)), PbmError);
  EXPECT_THROW(CheckBackgroundLayout(Bytes(good.begin(), good.begin() + 100)), PbmError);

  // The palette and the pixels may be anything.
  Bytes recoloured = good;
  // Offsets 48 and 815 are the first and last palette bytes, and 824 and the end are the first and
  // last pixels.
  recoloured[48] ^= 0xFF;
  recoloured[815] ^= 0xFF;
  recoloured[824] ^= 0xFF;
  recoloured.back() ^= 0xFF;
  EXPECT_NO_THROW(CheckBackgroundLayout(recoloured));
}

// Passes on either a PbmError or a consistent image whose pixel count equals width x height.
// ASSERT here only returns from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE; any
// other exception type escapes and fails the test.
void ReadOrReject(const Bytes& bytes) {
  try {
    const IndexedImage image = ReadPbm(bytes);
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  } catch (const PbmError&) {
  }
  try {
    CheckBackgroundLayout(bytes);
  } catch (const PbmError&) {
  }
}

// Builds a 5 x 5 picture with 16 colours in a 48-byte CMAP and rows padded to 6 bytes. An odd
// unknown TINY chunk with its pad sits between BMHD and CMAP, and the whole file is 12 + 28 + 12 +
// 56 + 38 = 146 bytes.
Bytes SmallPbm() {
  Bytes cmap(48);
  for (size_t i = 0; i < cmap.size(); ++i) cmap[i] = static_cast<uint8_t>(i * 5);
  Bytes body(6 * 5);
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
  return Form("PBM ", {{"BMHD", Bmhd(5, 5)}, {"TINY", {1, 2, 3}}, {"CMAP", cmap}, {"BODY", body}});
}

TEST(PbmRobustness, EveryTruncationIsRejected) {
  const Bytes pbm = SmallPbm();
  ASSERT_NO_THROW(ReadPbm(pbm));
  // Every strict prefix, down to zero bytes, must throw.
  for (size_t length = 0; length < pbm.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_THROW(ReadPbm(Bytes(pbm.begin(), pbm.begin() + static_cast<ptrdiff_t>(length))), PbmError);
  }
  const Bytes background = WritePbm(Background(6));
  // Cuts fall at, and one byte before, the chunk starts of the writer layout, plus one byte short
  // of the full file.
  for (size_t length : {0u, 11u, 12u, 39u, 40u, 815u, 823u, 824u, 308'023u}) {
    SCOPED_TRACE(length);
    const Bytes cut(background.begin(), background.begin() + static_cast<ptrdiff_t>(length));
    EXPECT_THROW(ReadPbm(cut), PbmError);
    EXPECT_THROW(CheckBackgroundLayout(cut), PbmError);
  }
}

TEST(PbmRobustness, RandomCorruptionsAreRejectedOrRead) {
  const Bytes pbm = SmallPbm();
  std::mt19937 random(58);
  for (int round = 0; round < 5000; ++round) {
    Bytes bytes = pbm;
    // Applies 1 to 6 single-byte overwrites, then truncates to a shorter random length one time in
    // four; the fixed seed keeps failures reproducible.
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) bytes.resize(random() % bytes.size());
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(ReadOrReject(bytes));
  }
}

}  // namespace
}  // namespace gp58::tools
