// The issue file: what the writer produces and what the loader accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/explode.h"
#include "format/byte_order.h"
#include "issue/issue_data.h"
#include "tests/support/test_issue.h"
#include "tools/issue/issue_writer.h"

namespace gp58 {
namespace {

using issue::LoadIssueData;
using testing::Bytes;
using testing::TestIssue;
namespace format = issue::format;

// The default test issue, built once: packing its pictures takes a moment.
const TestIssue& DefaultIssue() {
  // The function-local static is built on the first call and shared by every test in this file; it
  // is const, so tests copy its bytes or tables before changing anything.
  static const TestIssue built = testing::BuildTestIssue(testing::DefaultTestIssueContent());
  return built;
}

// The archive is everything after the executable image, so this copies from archiveStart to the
// end of the file; most tests compare the loader's archiveSize against the length of this copy.
Bytes ArchiveOf(const TestIssue& built) { return Bytes(built.file.begin() + built.archiveStart, built.file.end()); }

using gp58::format::ReadLe16;
using gp58::format::ReadLe32;
using gp58::format::WriteLe16;
using gp58::format::WriteLe32;

// The reader's process-wide tables as one value.
issue::IssueData LoadedIssueTables() {
  // Copies each of the reader's globals into one IssueData field by field, so the result can go
  // through the same encoder and writer as a freshly built issue.
  issue::IssueData tables;
  tables.resources = issue::ResourceOffsetTable;
  tables.contents = issue::ContentsTable;
  tables.illustrations = issue::IllustrationTable;
  tables.font = issue::Font8x16;
  tables.palette = issue::ContentsPalette;
  tables.buttons = issue::ButtonImages;
  tables.arrowCursor = issue::ArrowCursorImage;
  tables.saveCursor = issue::SaveCursorImage;
  tables.credits = issue::ModuleCredits;
  tables.archive = issue::Archive;
  return tables;
}

// The loaded tables as the writer would store them: equal snapshots mean
// equal globals.
std::vector<tools::DataTable> LoadedSnapshot() {
  // Passing the archive size recorded by the last load makes the encoding match what the writer
  // would produce for that file, so two snapshots are equal only when the globals hold the same
  // content.
  return tools::EncodeIssueTables(LoadedIssueTables(), issue::Archive.archiveSize);
}

// Compares by position: both lists must have the same length and the same tag and bytes at each
// index, so table order counts as well as content.
bool SameTables(const std::vector<tools::DataTable>& a, const std::vector<tools::DataTable>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.tag == y.tag && x.bytes == y.bytes;
         });
}

// Runs archive::explode over an in-memory stream through two callbacks that share one Context
// through the void pointer: the reader hands out input in pieces and the writer appends every
// decoded run to out; the optional resultOut receives explode's return code.
Bytes Unpack(std::span<const uint8_t> stream, uint16_t* resultOut = nullptr) {
  struct Context {
    std::span<const uint8_t> in;
    size_t at = 0;
    Bytes out;
  } context{stream, 0, {}};
  // A work area is created on each call, so one Unpack never shares decoder state with another.
  const auto work = archive::NewExplodeWorkArea();
  const uint16_t result = archive::explode(
      [](uint8_t* buffer, uint16_t wanted, void* c) -> uint16_t {
        auto& ctx = *static_cast<Context*>(c);
        // Gives at most what is left: with 10 bytes remaining and 4096 wanted, n is 10; once at
        // reaches the end, n is 0 and the reader reports no more input.
        const size_t n = std::min<size_t>(wanted, ctx.in.size() - ctx.at);
        std::memcpy(buffer, ctx.in.data() + ctx.at, n);
        ctx.at += n;
        return static_cast<uint16_t>(n);
      },
      [](const uint8_t* data, uint16_t count, void* c) {
        auto& ctx = *static_cast<Context*>(c);
        ctx.out.insert(ctx.out.end(), data, data + count);
      },
      &context, *work);
  // The result is stored only when the caller asked for it; the unpacked bytes are returned either
  // way.
  if (resultOut) *resultOut = result;
  return context.out;
}

// ---------------------------------------------------------------------------
// The writer

TEST(IssueWriter, ExecutableHeaderDeclaresExactlyTheImageBeforeTheArchive) {
  const TestIssue& built = DefaultIssue();
  const Bytes& file = built.file;
  ASSERT_EQ(file[0], 'M');
  ASSERT_EQ(file[1], 'Z');
  // In the MZ header, offset 2 holds the bytes used in the last 512-byte page and offset 4 holds
  // the page count.
  const uint32_t lastPage = ReadLe16(file, 2);
  const uint32_t pages = ReadLe16(file, 4);
  // A last-page value of 0 means the final page is full. For example, pages 3 and lastPage 100
  // give 2 * 512 + 100 = 1124 bytes, and pages 3 with lastPage 0 give 1536.
  const uint32_t image = lastPage == 0 ? pages * 512 : (pages - 1) * 512 + lastPage;
  EXPECT_EQ(image, built.archiveStart);
  EXPECT_EQ(file.size() - image, ArchiveOf(built).size());
  EXPECT_EQ(ReadLe16(file, 6), 0);  // no relocations
  // Offset 8 counts the header in 16-byte paragraphs, so the header size is always a multiple of
  // 16.
  const uint32_t headerSize = ReadLe16(file, 8) * 16u;
  EXPECT_GE(headerSize, format::kMzHeaderMinimum);
  EXPECT_EQ(headerSize % 16, 0u);

  // The stack lies beyond the image, in the extra memory the header asks for.
  const uint32_t moduleParagraphs = (image - headerSize + 15) / 16;
  // Offset 14 is the initial SS, in paragraphs relative to the module, so SS at or past the
  // module's end puts the stack outside the loaded bytes.
  EXPECT_GE(ReadLe16(file, 14), moduleParagraphs);
  // The stack top, SS * 16 + SP, must fit inside the module plus the minimum extra paragraphs
  // requested at offset 10; otherwise DOS could start the stub with its stack in memory it never
  // allocated.
  EXPECT_LE(uint32_t{ReadLe16(file, 14)} * 16 + ReadLe16(file, 16), (moduleParagraphs + ReadLe16(file, 10)) * 16u);
  EXPECT_GT(ReadLe16(file, 16), 0);
}

TEST(IssueWriter, StubProgramPrintsTheMessageAndExitsWithOne) {
  const Bytes& file = DefaultIssue().file;
  // The entry point in the file is the header size plus CS * 16 (offset 22) plus IP (offset 20).
  const size_t code = ReadLe16(file, 8) * 16u + ReadLe16(file, 22) * 16u + ReadLe16(file, 20);  // CS:IP
  // push cs / pop ds: the message is addressed from the code segment.
  EXPECT_EQ(file[code], 0x0E);
  EXPECT_EQ(file[code + 1], 0x1F);
  ASSERT_EQ(file[code + 2], 0xBA);  // mov dx, imm16
  // The operand of mov dx is a little-endian offset within the code segment; because DS was set to
  // CS, adding it to the code segment's file position finds the string.
  const size_t message = ReadLe16(file, 8) * 16u + ReadLe16(file, 22) * 16u + ReadLe16(file, code + 3);
  EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(code + 5), file.begin() + static_cast<ptrdiff_t>(code + 14)),
            (Bytes{0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21}));  // DOS print, exit 1
  const std::string printed(file.begin() + static_cast<ptrdiff_t>(message),
                            file.begin() + static_cast<ptrdiff_t>(message + tools::kStubMessage.size()));
  EXPECT_EQ(printed, tools::kStubMessage);
  // DOS print stops at the first '$', so the message must contain exactly one, at its end, or it
  // would be cut short.
  EXPECT_EQ(printed.find('$'), printed.size() - 1);
}

TEST(IssueWriter, DataBlockIsAlignedAndListsEveryTableInsideTheImage) {
  const TestIssue& built = DefaultIssue();
  const Bytes& file = built.file;
  // The search is limited to the image, so a matching byte sequence inside the archive can never
  // be taken for the data block.
  const auto found = std::search(file.begin(), file.begin() + built.archiveStart, format::kDataSignature.begin(),
                                 format::kDataSignature.end());
  ASSERT_NE(found, file.begin() + built.archiveStart);
  const size_t block = static_cast<size_t>(found - file.begin());
  EXPECT_EQ(block % 16, 0u);
  // The block layout checked here: the signature, a 16-bit version at +8, a 16-bit table count at
  // +10, then 12-byte directory entries from +12.
  EXPECT_EQ(ReadLe16(file, block + 8), format::kDataVersion);

  struct Expected {
    std::string tag;
    size_t size;
  };
  // The tables must appear in this order with these sizes; ILLU grows by 8 bytes for each
  // illustration.
  const std::vector<Expected> expected = {
      {"RSRC", 24},   {"CONT", 14080}, {"ILLU", 8 * built.illustrations.size()},
      {"FONT", 4096}, {"CPAL", 768},   {"BUTN", 54432},
      {"CURS", 512},  {"MUSC", 88},
  };
  ASSERT_EQ(ReadLe16(file, block + 10), expected.size());
  for (size_t e = 0; e < expected.size(); ++e) {
    // Each entry holds a 4-byte tag, a 32-bit offset measured from the block's start, and a 32-bit
    // size.
    const size_t entry = block + 12 + e * 12;
    SCOPED_TRACE(expected[e].tag);
    EXPECT_EQ(std::string(file.begin() + static_cast<ptrdiff_t>(entry), file.begin() + static_cast<ptrdiff_t>(entry + 4)),
              expected[e].tag);
    const uint32_t offset = ReadLe32(file, entry + 4);
    EXPECT_EQ(ReadLe32(file, entry + 8), expected[e].size);
    EXPECT_EQ((block + offset) % 16, 0u);
    EXPECT_LE(block + offset + expected[e].size, built.archiveStart);
  }
  // The resources table: entry 0 is minus the archive's size, stored little-endian.
  const uint32_t resources = ReadLe32(file, block + 12 + 4);
  EXPECT_EQ(static_cast<int32_t>(ReadLe32(file, block + resources)), -static_cast<int32_t>(ArchiveOf(built).size()));
  // Resource entries are 4 bytes each, so +20 reads entry 5, the background's archive offset.
  EXPECT_EQ(ReadLe32(file, block + resources + 20), built.background.offset);
}

TEST(IssueWriter, ContentsRowIsStoredInItsFortyFourByteLayout) {
  // The row is built from a text, a kind, a member offset with its packed length, and an
  // illustration index, and each of these is then found at its fixed place in the 44 stored bytes.
  const issue::ContentsRow row = tools::MakeContentsRow("Caf\x82 article", issue::kRowArticle,
                                                        {0x12345678, 0x0A0B0C0D}, 0x0203);
  const auto stored = tools::EncodeContentsRow(row);
  const Bytes bytes(stored.begin(), stored.end());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), "Caf\x82 article");
  // The text field is 31 bytes padded with spaces after the text, and byte 31 holds the 0 that
  // ends it.
  EXPECT_TRUE(std::all_of(bytes.begin() + 12, bytes.begin() + 31, [](uint8_t b) { return b == ' '; }));
  EXPECT_EQ(bytes[31], 0x00);
  EXPECT_EQ(bytes[32], 0xFE);
  EXPECT_EQ(bytes[33], issue::kRowArticle);
  // The multi-byte fields are little-endian: a member offset at 34, a packed length at 38 and a
  // 16-bit illustration index at 42.
  EXPECT_EQ(ReadLe32(bytes, 34), 0x12345678u);
  EXPECT_EQ(ReadLe32(bytes, 38), 0x0A0B0C0Du);
  EXPECT_EQ(ReadLe16(bytes, 42), 0x0203);

  // Text longer than 31 characters is cut; the 0 byte always follows.
  const issue::ContentsRow longRow = tools::MakeContentsRow(std::string(40, 'x'));
  // Forty characters go in and exactly kRowTextLength come out, so the terminator still has its
  // slot.
  EXPECT_EQ(std::count(longRow.RowText.begin(), longRow.RowText.end(), 'x'), issue::kRowTextLength);
  EXPECT_EQ(longRow.RowText[issue::kRowTextLength], 0);
}

TEST(ArchiveBuilder, MembersLieBackToBackAndUnpackToTheirInput) {
  tools::ArchiveBuilder builder;
  const Bytes text = testing::ArticleText({"one", "two"});
  const Bytes binary = testing::MakeIllustration(17, 9, 4);
  const Bytes raw = {1, 2, 3, 4, 5};
  const auto a = builder.AddMember(text, {tools::LiteralCoding::Ascii, 2048});
  const auto b = builder.AddMember(binary, {tools::LiteralCoding::Plain, 1024});
  const auto c = builder.AddRaw(raw);
  EXPECT_EQ(a.offset, 0u);
  EXPECT_EQ(b.offset, a.offset + a.packedLength);
  EXPECT_EQ(c.offset, b.offset + b.packedLength);
  EXPECT_EQ(builder.size(), c.offset + c.packedLength);
  const Bytes& bytes = builder.bytes();
  // A packed member begins with its literal coding (1 for ASCII, 0 for plain) and then its
  // dictionary code; here 2048 is stored as 5 and 1024 as 4.
  EXPECT_EQ(bytes[a.offset], 1);  // ASCII literal coding
  EXPECT_EQ(bytes[a.offset + 1], 5);
  EXPECT_EQ(bytes[b.offset], 0);
  EXPECT_EQ(bytes[b.offset + 1], 4);
  EXPECT_EQ(Unpack(std::span(bytes).subspan(a.offset, a.packedLength)), text);
  EXPECT_EQ(Unpack(std::span(bytes).subspan(b.offset, b.packedLength)), binary);
  // The raw member is stored unchanged and added last, so it runs from its offset to the end of
  // the builder's bytes.
  EXPECT_EQ(Bytes(bytes.begin() + c.offset, bytes.end()), raw);
}

// ---------------------------------------------------------------------------
// The loader

TEST(LoadIssueData, BuiltIssueLoadsIntoTheGlobals) {
  const TestIssue& built = DefaultIssue();
  // An empty message means success; the loader then holds the file's tables in its process-wide
  // globals.
  ASSERT_EQ(LoadIssueData(built.file), "");

  EXPECT_EQ(issue::Archive.fileSize, built.file.size());
  EXPECT_EQ(issue::Archive.archiveStart, built.archiveStart);
  EXPECT_EQ(issue::Archive.archiveSize, built.file.size() - built.archiveStart);
  EXPECT_EQ(static_cast<int32_t>(issue::ResourceOffsetTable[0]), -static_cast<int32_t>(issue::Archive.archiveSize));
  EXPECT_EQ(issue::ResourceOffsetTable[issue::kSecondTitlePicture], built.secondTitlePicture.offset);
  EXPECT_EQ(issue::ResourceOffsetTable[issue::kModule1], built.modules[0].offset);
  EXPECT_EQ(issue::ResourceOffsetTable[issue::kModule2], built.modules[1].offset);
  EXPECT_EQ(issue::ResourceOffsetTable[issue::kFirstTitlePicture], built.firstTitlePicture.offset);
  // The background member ends exactly at the end of the archive.
  EXPECT_EQ(issue::ResourceOffsetTable[issue::kBackground] + format::kBackgroundMemberSize, issue::Archive.archiveSize);

  ASSERT_EQ(issue::IllustrationTable.size(), built.illustrations.size());
  for (size_t i = 0; i < built.illustrations.size(); ++i) {
    EXPECT_EQ(issue::IllustrationTable[i].Offset, built.illustrations[i].offset);
    EXPECT_EQ(issue::IllustrationTable[i].PackedLength, built.illustrations[i].packedLength);
  }
  for (size_t r = 0; r < issue::kContentsRows; ++r) {
    const issue::ContentsRow& want = built.tables.contents[r];
    const issue::ContentsRow& got = issue::ContentsTable[r];
    SCOPED_TRACE(r);
    EXPECT_EQ(got.RowText, want.RowText);
    EXPECT_EQ(got.RowKind, want.RowKind);
    EXPECT_EQ(got.MemberOffset, want.MemberOffset);
    EXPECT_EQ(got.PackedLength, want.PackedLength);
    EXPECT_EQ(got.IllustrationIndex, want.IllustrationIndex);
  }
  // The article with two illustrations points at the first of its two entries.
  EXPECT_EQ(issue::ContentsTable[5].RowKind, issue::kRowArticle);
  EXPECT_EQ(issue::ContentsTable[5].IllustrationIndex, 1);
  EXPECT_EQ(issue::Font8x16, built.tables.font);
  EXPECT_EQ(issue::ContentsPalette, built.tables.palette);
  EXPECT_EQ(issue::ButtonImages, built.tables.buttons);
  EXPECT_EQ(issue::ArrowCursorImage, built.tables.arrowCursor);
  EXPECT_EQ(issue::SaveCursorImage, built.tables.saveCursor);
  EXPECT_EQ(issue::ModuleCredits[0].Title, built.tables.credits[0].Title);
  EXPECT_EQ(issue::ModuleCredits[1].Composer, built.tables.credits[1].Composer);

  // Writing the loaded tables again gives the same file.
  EXPECT_EQ(tools::BuildIssueFile(LoadedIssueTables(), ArchiveOf(built)), built.file);
}

TEST(LoadIssueData, TablesWithUnknownTagsAndAnyOrderAreAccepted) {
  const TestIssue& built = DefaultIssue();
  const Bytes archive = ArchiveOf(built);
  std::vector<tools::DataTable> tables = tools::EncodeIssueTables(built.tables, static_cast<uint32_t>(archive.size()));
  // Reversing the list and adding an unknown tag in the middle and a tag of non-letter bytes with
  // no content at the end checks that tables are found by tag rather than by position.
  std::reverse(tables.begin(), tables.end());
  tables.insert(tables.begin() + 3, {"XTRA", Bytes(100, 0xEE)});
  tables.push_back({"\x01\x02\x03\x04", {}});
  const Bytes file = tools::BuildIssueFile(std::span<const tools::DataTable>(tables), archive);
  ASSERT_EQ(LoadIssueData(file), "");
  // The loaded globals must match the plain encoding of the unchanged tables, so the extra tables
  // leave no trace.
  EXPECT_TRUE(SameTables(LoadedSnapshot(), tools::EncodeIssueTables(built.tables, static_cast<uint32_t>(archive.size()))));
}

TEST(LoadIssueData, LabelRowsAndOtherKindsAreNotChecked) {
  // A label's MemberOffset is never read, nor is a kind the reader does not know.
  const TestIssue& built = DefaultIssue();
  issue::IssueData tables = built.tables;
  tables.contents[0].MemberOffset = 0xFFFFFFF0;
  tables.contents[0].IllustrationIndex = 999;
  // Kind 7 is given an out-of-range offset and illustration index as well, and the file must still
  // load.
  tables.contents[1] = tools::MakeContentsRow("odd kind", 7, {0xFFFFFFF0, 0}, 999);
  EXPECT_EQ(LoadIssueData(tools::BuildIssueFile(tables, ArchiveOf(built))), "");
}

// One way of breaking an issue file, applied to its tables, to the stored
// tables, or to the finished file, and the loader's complaint.
struct Corruption {
  std::string name;
  // The three hooks are applied in this order by the parameterized test: to the decoded tables, to
  // the encoded table list, then to the finished file; any of them may be empty.
  std::function<void(issue::IssueData&)> tables;
  std::function<void(std::vector<tools::DataTable>&)> stored;
  std::function<void(Bytes& file, const TestIssue& built)> file;
  // This is compared as a prefix of the loader's message.
  std::string message;  // the complaint
};

// googletest calls this overload for parameters, so failures name the corruption instead of
// dumping the struct's bytes.
void PrintTo(const Corruption& c, std::ostream* out) { *out << c.name; }

tools::DataTable& Table(std::vector<tools::DataTable>& tables, std::string_view tag) {
  // Returns the first table with the tag; callers only name tags that the list holds.
  return *std::find_if(tables.begin(), tables.end(), [&](const tools::DataTable& t) { return t.tag == tag; });
}

size_t BlockOf(const Bytes& file) {
  // The offset of the first signature anywhere in the file.
  return static_cast<size_t>(
      std::search(file.begin(), file.end(), format::kDataSignature.begin(), format::kDataSignature.end()) -
      file.begin());
}

// An archive offset inside the member area whose two bytes are no implode header.
uint32_t NotAMemberOffset(const TestIssue& built) {
  const Bytes archive = ArchiveOf(built);
  // Starts at 1 and stops before the background, rejecting any position whose coding byte is above
  // 1 or whose next byte falls outside 4 to 6; if every position passes, it returns 0.
  for (uint32_t at = 1; at + 1 < built.background.offset; ++at) {
    if (archive[at] > 1 || archive[at + 1] < 4 || archive[at + 1] > 6) return at;
  }
  return 0;
}

std::vector<Corruption> Corruptions() {
  const TestIssue& built = DefaultIssue();
  const uint32_t background = built.background.offset;
  const uint32_t archiveSize = static_cast<uint32_t>(built.file.size() - built.archiveStart);
  const std::string size = std::to_string(archiveSize);
  const uint32_t notAMember = NotAMemberOffset(built);
  return {
      {"TooShort", {}, {}, [](Bytes& f, auto&) { f.resize(20); }, "issue data: the file is too short to be an issue file"},
      {"NoMzMagic", {}, {}, [](Bytes& f, auto&) { f[0] = 'X'; },
       "issue data: the file is not a DOS executable (no MZ header)"},
      {"NoPages", {}, {}, [](Bytes& f, auto&) { WriteLe16(f, 4, 0); },
       "issue data: the executable header declares no valid image size"},
      {"LastPageOutOfRange", {}, {}, [](Bytes& f, auto&) { WriteLe16(f, 2, 512); },
       "issue data: the executable header declares no valid image size"},
      {"HeaderLargerThanImage", {}, {}, [](Bytes& f, auto&) { WriteLe16(f, 8, 0xFFFF); },
       "issue data: the executable header declares no valid header size"},
      {"ImageLongerThanFile", {}, {},
       [](Bytes& f, auto&) {
         // With lastPage 0 and 0xFFFF full pages the image claims 65535 * 512 = 33553920 bytes,
         // the number in the message.
         WriteLe16(f, 2, 0);
         WriteLe16(f, 4, 0xFFFF);
       },
       "issue data: the executable image (33553920 bytes) is longer than the file (" +
           std::to_string(built.file.size()) + " bytes)"},
      // Without its signature the block's tables are searched as the
      // original's: the test font is not of the original's kind.
      {"NoSignature", {}, {}, [](Bytes& f, auto&) { f[BlockOf(f) + 7] = 'X'; },
       "issue data: original layout (no GP58DATA block): the font is not in the load image"},
      {"SignatureOffTheGrid", {}, {},
       [](Bytes& f, auto&) {
         // Inserting a byte before the block pushes it off its 16-byte alignment; the image is
         // then declared one byte longer, for example 1124 becoming 1125 gives lastPage 101 and 3
         // pages, so only the alignment is wrong.
         const size_t block = BlockOf(f);
         f.insert(f.begin() + static_cast<ptrdiff_t>(block), 0);  // the image grows by one byte; the block moves
         const uint32_t image = ReadLe16(f, 2) == 0 ? ReadLe16(f, 4) * 512u : (ReadLe16(f, 4) - 1u) * 512u + ReadLe16(f, 2);
         WriteLe16(f, 2, static_cast<uint16_t>((image + 1) % 512));
         WriteLe16(f, 4, static_cast<uint16_t>((image + 1 + 511) / 512));
       },
       "issue data: original layout (no GP58DATA block): the font is not in the load image"},
      {"UnknownVersion", {}, {}, [](Bytes& f, auto&) { WriteLe16(f, BlockOf(f) + 8, 2); },
       "issue data: unsupported issue-data version 2"},
      {"DirectoryPastTheImage", {}, {}, [](Bytes& f, auto&) { WriteLe16(f, BlockOf(f) + 10, 0xFFFF); },
       "issue data: the table directory runs past the end of the executable image"},
      {"TableOutsideTheBlock", {}, {}, [](Bytes& f, auto&) { WriteLe32(f, BlockOf(f) + 12 + 12 + 4, 0x7FFFFFF0); },
       "issue data: table CONT lies outside the issue data"},
      {"TableLengthPastTheImage", {}, {}, [](Bytes& f, auto&) { WriteLe32(f, BlockOf(f) + 12 + 8, 0xFFFFFFFF); },
       "issue data: table RSRC lies outside the issue data"},
      {"MissingTable", {}, [](auto& t) { t.erase(t.begin() + 3); }, {}, "issue data: table FONT is missing"},
      {"DuplicatedTable", {}, [](auto& t) { t.push_back(Table(t, "CPAL")); }, {}, "issue data: table CPAL appears twice"},
      {"WrongSizedTable", {}, [](auto& t) { Table(t, "FONT").bytes.pop_back(); }, {},
       "issue data: table FONT is 4095 bytes, not 4096"},
      {"WrongSizedCursors", {}, [](auto& t) { Table(t, "CURS").bytes.resize(256); }, {},
       "issue data: table CURS is 256 bytes, not 512"},
      {"IllustrationTableNotInEntries", {}, [](auto& t) { Table(t, "ILLU").bytes.resize(12); }, {},
       "issue data: table ILLU is 12 bytes, not a multiple of 8"},
      {"ArchiveDistanceOffByOne", {},
       [](auto& t) { WriteLe32(Table(t, "RSRC").bytes, 0, ReadLe32(Table(t, "RSRC").bytes, 0) + 1); }, {},
       "issue data: resource entry 0 (-" + std::to_string(archiveSize - 1) + ") does not match the archive size " + size},
      {"BytesAppendedAfterTheArchive", {}, {}, [](Bytes& f, auto&) { f.push_back(0); },
       "issue data: resource entry 0 (-" + size + ") does not match the archive size " + std::to_string(archiveSize + 1)},
      {"NoArchive", {}, {}, [](Bytes& f, const TestIssue& b) { f.resize(b.archiveStart); },
       "issue data: no archive follows the executable image"},
      {"BackgroundNotAtTheEnd", [](auto& t) { t.resources[5] -= 1; }, {}, {},
       "issue data: the background (resource entry 5 at archive offset " + std::to_string(background - 1) +
           ") does not run exactly to the end of the file"},
      {"BackgroundWithoutForm", {}, {}, [](Bytes& f, const TestIssue& b) { f[b.FileOffset(b.background.offset)] = 'f'; },
       "issue data: the background at archive offset " + std::to_string(background) + " is not a PBM picture"},
      {"BackgroundNotPbm", {}, {},
       [](Bytes& f, const TestIssue& b) { f[b.FileOffset(b.background.offset) + 8] = 'I'; },
       "issue data: the background at archive offset " + std::to_string(background) + " is not a PBM picture"},
      {"BackgroundWithoutBody", {}, {},
       [](Bytes& f, const TestIssue& b) { f[b.FileOffset(b.background.offset) + 816] = 'b'; },
       "issue data: the background at archive offset " + std::to_string(background) + " is not a PBM picture"},
      {"ResourceIntoTheBackground", [](auto& t) { t.resources[2] = t.resources[5]; }, {}, {},
       "issue data: resource entry 2 points outside the archive"},
      {"ResourceOnTheLastMemberByte", [](auto& t) { t.resources[3] = t.resources[5] - 1; }, {}, {},
       "issue data: resource entry 3 points outside the archive"},
      {"ResourceNotAtAMember", [=](auto& t) { t.resources[1] = notAMember; }, {}, {},
       "issue data: resource entry 1 does not point at a packed member"},
      {"RowOutsideTheArchive",
       [](auto& t) { t.contents[17] = tools::MakeContentsRow("x", issue::kRowArticle, {0xFFFFFFFF, 1}); }, {}, {},
       "issue data: contents row 17 points outside the archive"},
      {"PictureRowNotAtAMember", [=](auto& t) { t.contents[8].MemberOffset = notAMember; }, {}, {},
       "issue data: contents row 8 does not point at a packed member"},
      {"FileRowIntoTheBackground", [=](auto& t) { t.contents[9].MemberOffset = background + 10; }, {}, {},
       "issue data: contents row 9 points outside the archive"},
      {"IllustrationIndexPastTheTable", [](auto& t) { t.contents[5].IllustrationIndex = 3; }, {}, {},
       "issue data: contents row 5 names illustration 3, but the table has 2"},
      {"RowTextNotTerminated", {}, [](auto& t) { Table(t, "CONT").bytes[9 * 44 + 31] = 'x'; }, {},
       "issue data: contents row 9 has no 0 byte after its text"},
      {"IllustrationOutsideTheArchive", [=](auto& t) { t.illustrations[1].Offset = background; }, {}, {},
       "issue data: illustration 2 points outside the archive"},
      {"IllustrationNotAtAMember", [=](auto& t) { t.illustrations[0].Offset = notAMember; }, {}, {},
       "issue data: illustration 1 does not point at a packed member"},
      {"PaletteNotSixBit", [](auto& t) { t.palette[7] = 64; }, {}, {},
       "issue data: contents palette byte 7 is above 63"},
      {"LanguageTwice", [](auto& t) { t.language = "hu"; }, [](auto& t) { t.push_back(Table(t, "LANG")); }, {},
       "issue data: table LANG appears twice"},
      {"LanguageNotATag", [](auto& t) { t.language = "hu\"><b>"; }, {}, {},
       "issue data: table LANG does not hold a language tag: it holds the character '\"'"},
      {"LanguageEmpty", {}, [](auto& t) { t.push_back(tools::DataTable{"LANG", {}}); }, {},
       "issue data: table LANG does not hold a language tag: it is empty"},
      {"LanguageOutsideTheBlock", [](auto& t) { t.language = "hu"; }, {},
       [](Bytes& f, auto&) { WriteLe32(f, BlockOf(f) + 12 + 8 * 12 + 8, 0x7FFFFFF0); },
       "issue data: table LANG lies outside the issue data"},
  };
}

class LoadIssueDataCorruption : public ::testing::TestWithParam<Corruption> {};

TEST_P(LoadIssueDataCorruption, IsRejectedWithItsMessageAndChangesNothing) {
  const Corruption& corruption = GetParam();
  const TestIssue& built = DefaultIssue();
  const Bytes archive = ArchiveOf(built);
  issue::IssueData tables = built.tables;
  // Applies the hooks in the order tables, then stored, then file, since each works on the output
  // of the one before it.
  if (corruption.tables) corruption.tables(tables);
  std::vector<tools::DataTable> stored = tools::EncodeIssueTables(tables, static_cast<uint32_t>(archive.size()));
  if (corruption.stored) corruption.stored(stored);
  Bytes file = tools::BuildIssueFile(std::span<const tools::DataTable>(stored), archive);
  if (corruption.file) corruption.file(file, built);

  // Loading the good file first gives the globals a known state that does not depend on which test
  // ran before.
  ASSERT_EQ(LoadIssueData(built.file), "");
  const auto before = LoadedSnapshot();
  const issue::ArchivePlacement placementBefore = issue::Archive;

  // The message starts with the expected text (some go on to say why).
  const std::string message = LoadIssueData(file);
  EXPECT_EQ(message.substr(0, corruption.message.size()), corruption.message) << message;
  // A message must fit on one line.
  EXPECT_EQ(message.find('\n'), std::string::npos);
  // A rejected file must leave every global and the archive placement exactly as the previous
  // successful load left them.
  EXPECT_TRUE(SameTables(LoadedSnapshot(), before));
  EXPECT_EQ(issue::Archive.fileSize, placementBefore.fileSize);
  EXPECT_EQ(issue::Archive.archiveStart, placementBefore.archiveStart);
}

// Each test is named after its corruption, so the names must be unique and valid as test names.
INSTANTIATE_TEST_SUITE_P(Table, LoadIssueDataCorruption, ::testing::ValuesIn(Corruptions()),
                         [](const auto& info) { return info.param.name; });

// When a corrupted file is accepted, what the loader promises still holds.
void ExpectLoadedIssueIsConsistent(std::span<const uint8_t> file) {
  const issue::ArchivePlacement& a = issue::Archive;
  ASSERT_EQ(a.fileSize, file.size());
  ASSERT_EQ(uint64_t{a.archiveStart} + a.archiveSize, file.size());
  const uint32_t background = issue::ResourceOffsetTable[issue::kBackground];
  ASSERT_EQ(uint64_t{background} + format::kBackgroundMemberSize, a.archiveSize);
  auto isMember = [&](uint32_t offset) {
    // A member needs its 2 header bytes before the background begins; for example an offset of
    // background − 1 fails.
    if (uint64_t{offset} + 2 > background) return false;
    const uint8_t coding = file[a.archiveStart + offset];
    const uint8_t dictionary = file[a.archiveStart + offset + 1];
    return coding <= 1 && dictionary >= 4 && dictionary <= 6;
  };
  // Only entries 1 to 4 are member offsets: entry 0 holds minus the archive size and entry 5 is
  // the background.
  for (int e = 1; e < 5; ++e) EXPECT_TRUE(isMember(issue::ResourceOffsetTable[static_cast<size_t>(e)]));
  for (const auto& entry : issue::IllustrationTable) EXPECT_TRUE(isMember(entry.Offset));
  for (const auto& row : issue::ContentsTable) {
    EXPECT_EQ(row.RowText[issue::kRowTextLength], 0);
    // Only kinds from kRowArticle through kRowFile point into the archive; labels and unknown
    // kinds are not checked.
    if (row.RowKind >= issue::kRowArticle && row.RowKind <= issue::kRowFile) {
      EXPECT_TRUE(isMember(row.MemberOffset));
    }
    if (row.RowKind == issue::kRowArticle) {
      // The index may equal the table size; a larger one would point past the table.
      EXPECT_LE(row.IllustrationIndex, issue::IllustrationTable.size());
    }
  }
}

// Accepts either result: success with every invariant holding, or a message with the loader's
// prefix.
void ExpectCleanOutcome(std::span<const uint8_t> file) {
  const std::string message = LoadIssueData(file);
  if (message.empty()) {
    ExpectLoadedIssueIsConsistent(file);
  } else {
    EXPECT_TRUE(message.starts_with("issue data: ")) << message;
  }
}

TEST(LoadIssueDataFuzz, EveryTruncationIsRejectedCleanly) {
  const Bytes& file = DefaultIssue().file;
  const uint32_t image = DefaultIssue().archiveStart;
  std::vector<size_t> lengths;
  // Every length through the header, the stub and the directory, then sparser steps through the
  // tables and the archive, then every length in the final 600 bytes.
  for (size_t n = 0; n < 600; ++n) lengths.push_back(n);                        // header, stub, directory
  for (size_t n = 600; n < image + 64; n += 61) lengths.push_back(n);          // through the tables
  for (size_t n = image + 64; n < file.size(); n += 7919) lengths.push_back(n);  // through the archive
  for (size_t n = file.size() - 600; n < file.size(); ++n) lengths.push_back(n);  // the background's end
  for (size_t n : lengths) {
    // None of these lengths is the full file, so every one must be rejected.
    const std::string message = LoadIssueData(std::span(file).first(n));
    EXPECT_TRUE(message.starts_with("issue data: ")) << "length " << n << ": " << message;
  }
}

TEST(LoadIssueDataFuzz, RandomCorruptionsAreRejectedOrLoadConsistently) {
  const TestIssue& built = DefaultIssue();
  Bytes file = built.file;
  const size_t block = BlockOf(file);
  std::mt19937 random(58);
  for (int round = 0; round < 1500; ++round) {
    // Mostly the header and the data block, sometimes anywhere.
    const size_t span = round % 10 == 0 ? file.size() : (round % 3 == 0 ? block + 256 : built.archiveStart);
    std::vector<std::pair<size_t, uint8_t>> saved;
    // Between 1 and 6 bytes change in each round.
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      const size_t at = random() % span;
      saved.emplace_back(at, file[at]);
      const uint32_t how = random() % 4;
      // A byte becomes a random value, 0xFF or 0, or has its top bit flipped.
      file[at] = how == 0 ? static_cast<uint8_t>(random()) : how == 1 ? 0xFF : how == 2 ? 0 : file[at] ^ 0x80;
    }
    ExpectCleanOutcome(file);
    // Restoring in reverse order means that when one position was changed twice, the value saved
    // first, which is the original, is written last.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) file[it->first] = it->second;
    // Stops at the first failing round and reports it, rather than repeating failures for every
    // later round.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "round " << round;
      break;
    }
  }
  // After all the rounds the file must be exactly the built file again.
  EXPECT_EQ(file, built.file);
}

TEST(LoadIssueDataFuzz, ArbitraryBytesBehindAnMzHeaderAreRejected) {
  std::mt19937 random(5858);
  for (int round = 0; round < 300; ++round) {
    // Files of 32 to 4031 random bytes.
    Bytes file(32 + random() % 4000);
    for (auto& b : file) b = static_cast<uint8_t>(random());
    file[0] = 'M';
    file[1] = 'Z';
    // The header claims an image of 1 to 8 pages with a last page below 512, and a header of 2
    // paragraphs (32 bytes).
    WriteLe16(file, 2, static_cast<uint16_t>(random() % 512));
    WriteLe16(file, 4, static_cast<uint16_t>(1 + random() % 8));
    WriteLe16(file, 8, 2);
    // A signature at a random aligned place, with a random directory behind it.
    const size_t at = 16 * (1 + random() % (file.size() / 16 - 1));
    // The signature, the version and the count are written only when their 12 bytes fit in the
    // file; the version field is set to 1.
    if (at + 12 <= file.size()) std::copy(format::kDataSignature.begin(), format::kDataSignature.end(), file.begin() + static_cast<ptrdiff_t>(at));
    if (at + 12 <= file.size()) WriteLe16(file, at + 8, 1);
    const std::string message = LoadIssueData(file);
    // However the random bytes fall, the loader must reject the file with its prefixed message.
    EXPECT_TRUE(message.starts_with("issue data: ")) << message;
  }
}

}  // namespace
}  // namespace gp58
