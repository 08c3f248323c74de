// The issue source folder: pack builds the issue the folder describes, refuses
// a broken folder naming the problem, and export writes an issue out so that
// packing the export gives the same file again.
#include "tools/issue/issue_source.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archive/explode.h"
#include "format/cp437.h"
#include "format/fixed_names.h"
#include "format/issue_data.h"
#include "format/original_layout.h"
#include "tests/support/test_issue.h"
#include "tests/support/tool_run.h"
#include "tools/demo/demo_art.h"
#include "tools/demo/demo_assets.h"
#include "tools/codec/font_source.h"
#include "tools/codec/illustration_image.h"
#include "tools/codec/pbm.h"
#include "tools/codec/pcx.h"
#include "tools/codec/png_image.h"
#include "tools/issue/source_sheets.h"

namespace gp58 {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using testing::RunTool;
using testing::ToolRun;
using tools::ConvertArticle;
using tools::IndexedImage;
using tools::IssueSourceError;

// B copies each char of the text as one byte and S does the reverse, so expected members can be
// written as string literals, embedded bytes such as \xAB included, and compared with packed
// bytes.
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string S(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Creates any missing parent folders before writing, so a test can write articles/intro.txt or a
// whole src/ tree into an empty temp folder; the bytes are written as they are, with no line-end
// translation.
void WriteText(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  WriteFileBytes(path, B(text));
}

// Reads the file's raw bytes with nothing decoded, so UTF-8 source text and code page 437 member
// bytes both come back unchanged.
std::string ReadText(const fs::path& path) { return S(ReadFileBytes(path)); }

// Only the first occurrence of from is replaced. When from is absent the ASSERT records a failure
// and returns from this helper without writing, so a case whose anchor text no longer matches the
// manifest fails instead of quietly packing the unbroken source.
void ReplaceInFile(const fs::path& path, std::string_view from, std::string_view to) {
  std::string text = ReadText(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteText(path, text);
}

// The tables of an issue file, read as the tools read them.
issue::IssueData Parsed(std::span<const uint8_t> file) {
  issue::IssueDataResult parsed = issue::ParseIssueData(file);
  // A parse failure is reported with the parser's own message; an empty IssueData is then returned
  // instead of dereferencing the empty result, so the calling test goes on and fails on its own
  // checks.
  EXPECT_TRUE(parsed.data) << parsed.error;
  return parsed.data ? std::move(*parsed.data) : issue::IssueData{};
}

// Unpacks the member at an archive offset of a whole issue file.
Bytes MemberAt(const Bytes& file, uint32_t offset) {
  // Context carries the file, the read position and the output through explode's callbacks, which
  // receive it only as a void pointer. The position starts at archiveStart plus the member offset
  // because row and resource offsets count from the archive's start, not the file's: with
  // archiveStart 9000 and offset 120, reading begins at byte 9120.
  struct Context {
    const Bytes* file;
    size_t position;
    Bytes out;
  } context{&file, Parsed(file).archive.archiveStart + size_t{offset}, {}};
  // A fresh work area for each member, so no state from an earlier call carries over.
  const auto work = archive::NewExplodeWorkArea();
  // explode pulls input through the first callback and pushes output through the second; it finds
  // the member's end from the coded data itself, so the read callback may hand over bytes that lie
  // past the member, up to the file's end.
  const uint16_t result = archive::explode(
      [](uint8_t* buffer, uint16_t wanted, void* c) -> uint16_t {
        auto& ctx = *static_cast<Context*>(c);
        // Hands out at most wanted bytes and fewer once the file runs out: with 10 bytes left and
        // 4096 wanted, count is 10; at the very end it is 0.
        const size_t count = std::min<size_t>(wanted, ctx.file->size() - ctx.position);
        std::copy_n(ctx.file->begin() + static_cast<ptrdiff_t>(ctx.position), count, buffer);
        ctx.position += count;
        return static_cast<uint16_t>(count);
      },
      [](const uint8_t* data, uint16_t count, void* c) {
        auto& ctx = *static_cast<Context*>(c);
        // Each chunk is appended in the order explode writes it, so out grows into the whole
        // unpacked member.
        ctx.out.insert(ctx.out.end(), data, data + count);
      },
      &context, *work);
  // Any result other than kExplodeOk fails the test and names the offset; whatever was unpacked
  // before the failure is still returned.
  EXPECT_EQ(result, archive::kExplodeOk) << "member at " << offset;
  return context.out;
}

// Converts each of TestPalette's 768 components (256 colours of three) with PaletteTo8Bit, giving
// the 8-bit palette a PNG carries, so source images written with it are in the contents palette as
// pack checks it.
std::array<uint8_t, 768> ContentsPalette8() {
  std::array<uint8_t, 768> palette{};
  const auto six = testing::TestPalette();
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = tools::PaletteTo8Bit(six[i]);
  return palette;
}

// A 640 x 480 picture, the only size pack takes for pictures; the seed picks pixels and palette
// together, so the title, cover and row picture (seeds 1 to 3) differ and each can be told apart
// in the packed file.
IndexedImage Picture(uint8_t seed) {
  IndexedImage image = tools::MakeIndexedImage(640, 480);
  image.pixels = testing::TestPicturePixels(seed);
  image.palette = testing::TestPicturePalette(seed);
  return image;
}

// An illustration in the contents palette, colour 0 included.
IndexedImage Illustration(int width, int height, uint8_t seed) {
  IndexedImage image = tools::MakeIndexedImage(width, height);
  for (int y = 0; y < height; ++y) {
    // Pixels where x + y is a multiple of 9 get colour 0, the rest x / 3 + y + seed cut to a byte:
    // at x 4, y 2, seed 1 that is 1 + 2 + 1 = 4. Equal arguments always give equal images, which
    // the entry checks below rely on.
    for (int x = 0; x < width; ++x) image.at(x, y) = static_cast<uint8_t>((x + y) % 9 == 0 ? 0 : x / 3 + y + seed);
  }
  image.palette = ContentsPalette8();
  return image;
}

// The button sheet made from the test button images in the contents palette; pack checks both its
// pixel colours and its palette.
IndexedImage Buttons() { return tools::MakeButtonSheet(testing::TestButtonImages(), ContentsPalette8()); }

// Arrow and save cursor on one sheet in the contents palette; pack wants the sheet 32 x 16 pixels,
// as the wrong-size case shows.
IndexedImage Cursors() {
  return tools::MakeCursorSheet(testing::TestArrowCursor(), testing::TestSaveCursor(), ContentsPalette8());
}

constexpr std::string_view kManifest = R"(# A small issue for the tests.
font font8x16.txt
background background.png
buttons buttons.png
cursors cursors.png
title-card pictures/title.png
cover pictures/cover.png
module 1 music/one.s3m "First tune" "Tester"
module 2 music/two.s3m "Second tune" "Tester \"T\""

page 1
heading "TEST ISSUE"
blank
article "Intro" "tester" articles/intro.txt
article "Second" "writer" articles/second.txt
label "Just a label"
picture "A picture" pictures/pic.png
file "README.TXT" files/readme.txt "Read me"
column
article "Intro again" "tester" articles/intro.txt
page 2
row 7 "odd kind"
row article "No nick here" articles/second.txt
)";

// Accented letters, a highlight, doubled braces, a marker after 32 spaces, a raw [#AB] and a
// second illustration, so one article exercises most of the markup.
constexpr std::string_view kIntro =
    "Héllo {world}, a {{brace}} and ô.\n"
    "                                [ill:logo]\n"
    "Second line [#AB] raw.\n"
    "[ill:chart]\n";

// What kIntro converts to: lines end CR LF, braces become the highlight bytes 0xAB and 0xAC, a
// doubled brace one literal brace, each [ill:] marker 0xFD with a letter in order of first use
// (logo A, chart B), [#AB] its raw byte, and 0x1A closes the text.
const Bytes kIntroBytes =
    B("H\x82llo \xABworld\xAC, a {brace} and \x93.\r\n"
      "                                \xFD"
      "A\r\n"
      "Second line \xAB raw.\r\n"
      "\xFD"
      "B\r\n"
      "\x1A");

// Names only chart, so here chart is letter A and, belonging to another article, gets an
// illustration entry of its own.
constexpr std::string_view kSecond = "Another text.\n[ill:chart]\n";

// File members are stored exactly as given, CR LF included.
const Bytes kReadme = B("Read me first.\r\n");

// Writes the small source folder the tests pack.
void WriteSource(const fs::path& dir) {
  // Writes every file kManifest names, plus illustrations/logo.png and chart.png, which only the
  // articles' [ill:] markers name and pack looks up under illustrations/ by name. Tests call this
  // on a fresh folder and then change single files to break or vary the source.
  WriteText(dir / "issue.txt", kManifest);
  tools::PackedFont font;
  const auto testFont = testing::TestFont();
  // TestFont's bytes are copied into a PackedFont so that FormatFontSource writes them as the text
  // font source pack reads back.
  std::copy(testFont.begin(), testFont.end(), font.begin());
  WriteText(dir / "font8x16.txt", tools::FormatFontSource(font));
  IndexedImage background = tools::MakeIndexedImage(640, 480);
  background.pixels = testing::TestBackgroundPixels();
  background.palette = ContentsPalette8();
  fs::create_directories(dir / "pictures");
  fs::create_directories(dir / "illustrations");
  tools::WriteIndexedPng(background, dir / "background.png");
  tools::WriteIndexedPng(Buttons(), dir / "buttons.png");
  tools::WriteIndexedPng(Cursors(), dir / "cursors.png");
  tools::WriteIndexedPng(Picture(1), dir / "pictures/title.png");
  tools::WriteIndexedPng(Picture(2), dir / "pictures/cover.png");
  tools::WriteIndexedPng(Picture(3), dir / "pictures/pic.png");
  tools::WriteIndexedPng(Illustration(60, 30, 1), dir / "illustrations/logo.png");
  tools::WriteIndexedPng(Illustration(100, 50, 2), dir / "illustrations/chart.png");
  fs::create_directories(dir / "music");
  WriteFileBytes(dir / "music/one.s3m", testing::MakeModule("One", 2000, 1));
  WriteFileBytes(dir / "music/two.s3m", testing::MakeModule("Two", 3000, 2));
  WriteText(dir / "articles/intro.txt", kIntro);
  WriteText(dir / "articles/second.txt", kSecond);
  fs::create_directories(dir / "files");
  WriteFileBytes(dir / "files/readme.txt", kReadme);
}

// Compares only the first kRowTextLength bytes of RowText; the checks below show that length is
// 31, since a string of 31 dashes is compared without padding.
std::string RowString(const issue::ContentsRow& row) {
  return std::string(row.RowText.begin(), row.RowText.begin() + issue::kRowTextLength);
}

// Pads with spaces, or cuts, to kRowTextLength, matching how a row's unused width is stored.
std::string Padded(std::string text) {
  text.resize(issue::kRowTextLength, ' ');
  return text;
}

TEST(IssueSourcePack, TheIssueHoldsWhatTheSourceSays) {
  TempDir dir;
  WriteSource(dir.path());
  const tools::PackResult packed = tools::PackIssueSource(dir.path());
  const issue::IssueData data = Parsed(packed.file);
  const Bytes& file = packed.file;
  const auto& rows = data.contents;

  // Rows as the manifest lays them out.
  const std::string rule(31, '-');
  // Worked layout: the heading centres TEST ISSUE in 31 columns, 21 spare with 10 on the left; an
  // article row puts the title left and /nick right, so Intro (5) + 19 spaces + /tester (7) = 31;
  // a picture row ends in [pic]; a file row is the DOS name, two spaces, then the description.
  const std::vector<std::pair<size_t, std::string>> texts = {
      {0, rule},
      {1, Padded("          TEST ISSUE")},
      {2, rule},
      {3, Padded("")},
      {4, Padded("Intro                   /tester")},
      {5, Padded("Second                  /writer")},
      {6, Padded("Just a label")},
      {7, Padded("A picture                 [pic]")},
      {8, Padded("README.TXT  Read me")},
      {9, Padded("")},
      {20, Padded("Intro again             /tester")},
      {40, Padded("odd kind")},
      {41, Padded("No nick here")},
      {319, Padded("")},
  };
  // Each listed row is checked by its index; rows not listed are not checked here.
  for (const auto& [index, text] : texts) EXPECT_EQ(RowString(rows[index]), text) << "row " << index;
  EXPECT_EQ(rows[4].RowKind, issue::kRowArticle);
  EXPECT_EQ(rows[7].RowKind, issue::kRowPicture);
  EXPECT_EQ(rows[8].RowKind, issue::kRowFile);
  // A raw row keeps the kind number the manifest gave it.
  EXPECT_EQ(rows[40].RowKind, 7);
  // A row article with no nick is still an article row, holding only its title.
  EXPECT_EQ(rows[41].RowKind, issue::kRowArticle);

  // Articles, byte for byte, with their own illustration entries: the intro
  // owns entries 1 (logo) and 2 (chart), the second article entry 3 (chart).
  EXPECT_EQ(MemberAt(file, rows[4].MemberOffset), kIntroBytes);
  EXPECT_EQ(MemberAt(file, rows[5].MemberOffset), B("Another text.\r\n\xFD"
                                                    "A\r\n\x1A"));
  EXPECT_EQ(rows[20].MemberOffset, rows[4].MemberOffset);  // the same file is one member
  // The second article, named twice, also shares one member.
  EXPECT_EQ(rows[41].MemberOffset, rows[5].MemberOffset);
  // IllustrationIndex is the first entry of the row's article, counting from 1; rows 4 and 20
  // share it as they share the member, and a row with no illustrations, such as the picture row,
  // holds 0.
  EXPECT_EQ(rows[4].IllustrationIndex, 1);
  EXPECT_EQ(rows[20].IllustrationIndex, 1);
  // Index 3, not 2: the same chart image gets a second entry, because entries belong to articles,
  // not to image files.
  EXPECT_EQ(rows[5].IllustrationIndex, 3);
  EXPECT_EQ(rows[7].IllustrationIndex, 0);
  ASSERT_EQ(data.illustrations.size(), 3u);
  // Entries in order: the intro's logo, the intro's chart, the second article's chart; the last
  // two are equal images stored as separate members.
  const IndexedImage expected[3] = {Illustration(60, 30, 1), Illustration(100, 50, 2), Illustration(100, 50, 2)};
  for (size_t i = 0; i < 3; ++i) {
    const Bytes member = MemberAt(file, data.illustrations[i].Offset);
    // Each entry's member must equal WriteIllustration of its source image, byte for byte.
    EXPECT_EQ(member, tools::WriteIllustration(expected[i])) << "entry " << i + 1;
    // The palette block is the contents palette.
    EXPECT_TRUE(std::equal(data.palette.begin(), data.palette.end(), member.begin() + 32));
  }

  // Pictures, modules, files and the background.
  EXPECT_EQ(tools::ReadPcx(MemberAt(file, rows[7].MemberOffset)).pixels, Picture(3).pixels);
  // Title pictures are stored as WritePcx writes the source PNG.
  EXPECT_EQ(MemberAt(file, data.resources[issue::kFirstTitlePicture]), tools::WritePcx(Picture(1)));
  EXPECT_EQ(MemberAt(file, data.resources[issue::kSecondTitlePicture]), tools::WritePcx(Picture(2)));
  // Modules are stored byte for byte as in the source folder.
  EXPECT_EQ(MemberAt(file, data.resources[issue::kModule1]), testing::MakeModule("One", 2000, 1));
  EXPECT_EQ(MemberAt(file, data.resources[issue::kModule2]), testing::MakeModule("Two", 3000, 2));
  EXPECT_EQ(MemberAt(file, rows[8].MemberOffset), kReadme);
  // The background is read straight from the file, not through explode, from its resource offset
  // to the file's end: it is stored unpacked, and its pixels run up to the file's last byte.
  const std::span<const uint8_t> background = std::span<const uint8_t>(file).subspan(
      data.archive.archiveStart + data.resources[issue::kBackground]);
  EXPECT_NO_THROW(tools::CheckBackgroundLayout(background));
  EXPECT_EQ(Bytes(background.begin() + 824, background.end()), testing::TestBackgroundPixels());

  // Every member uses the 4 KB dictionary; only the texts use ASCII coding.
  const auto header = [&](uint32_t offset) {
    const size_t at = data.archive.archiveStart + size_t{offset};
    return std::make_pair(file[at], file[at + 1]);
  };
  EXPECT_EQ(header(rows[4].MemberOffset), std::make_pair(uint8_t{1}, uint8_t{6}));
  // Picture and illustration members are coded as binary.
  EXPECT_EQ(header(rows[7].MemberOffset), std::make_pair(uint8_t{0}, uint8_t{6}));
  EXPECT_EQ(header(data.illustrations[0].Offset), std::make_pair(uint8_t{0}, uint8_t{6}));

  // The tables from the data files.
  EXPECT_EQ(data.palette, testing::TestPalette());
  EXPECT_EQ(data.font, testing::TestFont());
  EXPECT_EQ(data.buttons, testing::TestButtonImages());
  EXPECT_EQ(data.arrowCursor, testing::TestArrowCursor());
  EXPECT_EQ(data.saveCursor, testing::TestSaveCursor());
  // MakeModuleCredit gives the stored form of each credit; comparing field by field checks that
  // the escaped quote in Tester \"T\" was read as a quote.
  const issue::ModuleCredit first = tools::MakeModuleCredit("First tune", "Tester");
  const issue::ModuleCredit second = tools::MakeModuleCredit("Second tune", "Tester \"T\"");
  EXPECT_EQ(data.credits[0].Title, first.Title);
  EXPECT_EQ(data.credits[0].Composer, first.Composer);
  EXPECT_EQ(data.credits[1].Title, second.Title);
  EXPECT_EQ(data.credits[1].Composer, second.Composer);

  // Packed lengths, and the label rows pointing where the next article or
  // picture row points, or at the cover after the last one.
  EXPECT_GT(rows[4].PackedLength, 0u);
  EXPECT_EQ(rows[4].PackedLength, rows[20].PackedLength);
  // Rows 0 to 3 stand before the first article and take row 4's offset; row 9 skips the empty rows
  // below it to row 20, the right column's first member; row 40's label takes row 41's article.
  for (size_t r : {0, 1, 2, 3}) EXPECT_EQ(rows[r].MemberOffset, rows[4].MemberOffset) << r;
  EXPECT_EQ(rows[6].MemberOffset, rows[7].MemberOffset);
  EXPECT_EQ(rows[9].MemberOffset, rows[20].MemberOffset);
  EXPECT_EQ(rows[40].MemberOffset, rows[41].MemberOffset);
  // Row 42 and the last row, 319, follow the last member row, so they take the cover's offset.
  EXPECT_EQ(rows[42].MemberOffset, data.resources[issue::kSecondTitlePicture]);
  EXPECT_EQ(rows[319].MemberOffset, data.resources[issue::kSecondTitlePicture]);
  // Rows without a member of their own carry no packed length and no illustration index.
  for (size_t r : {0, 6, 40, 319}) {
    EXPECT_EQ(rows[r].PackedLength, 0u) << r;
    EXPECT_EQ(rows[r].IllustrationIndex, 0u) << r;
  }
}

// Packing twice, and packing a copy in another folder, must give equal bytes, so nothing of the
// folder's path, time stamps or listing order may reach the file; the last check shows the
// comparison does see a change.
TEST(IssueSourcePack, TheSameSourceGivesTheSameBytesWhereverItLies) {
  TempDir dir;
  WriteSource(dir / "a");
  const Bytes first = tools::PackIssueSource(dir / "a").file;
  EXPECT_EQ(tools::PackIssueSource(dir / "a").file, first);
  fs::copy(dir / "a", dir / "b", fs::copy_options::recursive);
  EXPECT_EQ(tools::PackIssueSource(dir / "b").file, first);
  // and a change shows
  ReplaceInFile(dir / "b/articles/second.txt", "Another", "Other");
  EXPECT_NE(tools::PackIssueSource(dir / "b").file, first);
}

TEST(IssueSourcePack, LabelOffsetsZeroLeavesLabelsPointingNowhere) {
  TempDir dir;
  WriteSource(dir.path());
  // label-offsets zero is a data line, so it goes before page 1.
  ReplaceInFile(dir / "issue.txt", "\npage 1\n", "\nlabel-offsets zero\npage 1\n");
  const Bytes file = tools::PackIssueSource(dir.path()).file;
  const issue::IssueData data = Parsed(file);
  // Rows 0, 6, 9, 40 and 319, which otherwise take the next member's or the cover's offset, now
  // hold 0.
  for (size_t r : {0, 6, 9, 40, 319}) EXPECT_EQ(data.contents[r].MemberOffset, 0u) << r;
  EXPECT_NE(data.contents[7].MemberOffset, 0u);  // the picture row keeps its member
}

TEST(IssueSourcePack, LongLinesAreWarnedAbout) {
  TempDir dir;
  WriteSource(dir.path());
  WriteText(dir / "articles/second.txt", std::string(78, 'x') + "\n{" + std::string(79, 'y') + "}\n");
  const tools::PackResult packed = tools::PackIssueSource(dir.path());
  // Exactly one warning, naming the file, the line and the shown count.
  ASSERT_EQ(packed.warnings.size(), 1u);
  EXPECT_NE(packed.warnings[0].find("articles/second.txt line 2: 79 characters"), std::string::npos)
      << packed.warnings[0];
}

// The music menu puts "from" right after the title's 21-character field: a
// title that fills it is warned about (the pack still succeeds); one
// character less is not.
TEST(IssueSourcePack, AModuleTitleFillingItsFieldIsWarnedAbout) {
  // 20 characters leave the field's last place free before "from"; 21 fill it.
  const struct {
    std::string title;
    bool warned;
  } cases[] = {{std::string(20, 'T'), false}, {std::string(21, 'T'), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.size());
    // A fresh folder per case, so one case's output file cannot stand in for the next.
    TempDir dir;
    WriteSource(dir / "src");
    ReplaceInFile(dir / "src" / "issue.txt", "\"Second tune\"", "\"" + c.title + "\"");
    const tools::PackResult packed = tools::PackIssueSource(dir / "src");
    // The command runs on the same source; it must write the same bytes as the library call and
    // print the warning on stderr behind its own prefix.
    const ToolRun run = RunTool(dir, {"pack", (dir / "src").string(), (dir / "out.exe").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "out.exe"), packed.file);
    const std::string expected = "issue.txt line 9: the title of module 2 fills all 21 characters; the music menu "
                                 "shows it run into the word \"from\" after it (give it at most 20)";
    if (c.warned) {
      EXPECT_EQ(packed.warnings, std::vector<std::string>{expected});
      EXPECT_EQ(run.err, "gp58-issue pack: warning: " + expected + "\n");
    } else {
      // The streamed front() is evaluated only when the check fails, that is only when warnings is
      // not empty.
      EXPECT_TRUE(packed.warnings.empty()) << packed.warnings.front();
      EXPECT_EQ(run.err, "");
    }
  }
}

// ---------------------------------------------------------------------------
// Article markup

struct MarkupCase {
  // Markup as an author writes it.
  std::string source;
  // Held as a string so byte escapes can be written inline.
  std::string bytes;  // the member
  // Illustration names in letter order: the first name is letter A.
  std::vector<std::string> illustrations;
};

TEST(ArticleMarkup, ConvertsToTheReadersBytes) {
  // Rules the cases show: an empty source is just 0x1A; a last line without a line end still gets
  // CR LF; a byte order mark is dropped; letters follow first use, so b, a, c become A, B, C and
  // the second b reuses A; [#XX] takes hex in either case and may give 0x00, CR or 0x1A; a [
  // opening no known form stays as it is; [end] stops the member with no 0x1A.
  const std::vector<MarkupCase> cases = {
      {"", "\x1A", {}},
      {"\n", "\r\n\x1A", {}},
      {"one\r\ntwo", "one\r\ntwo\r\n\x1A", {}},  // CR LF lines, no line end at the end
      {"\xEF\xBB\xBFhi\n", "hi\r\n\x1A", {}},    // a byte order mark is dropped
      {"a{b}c {}\n",
       "a\xAB"
       "b\xAC"
       "c \xAB\xAC\r\n\x1A",
       {}},
      {"{{x}} {{{y}}}\n", "{x} {\xABy}\xAC\r\n\x1A", {}},
      {"áéíóöúü ÄÉÖÜ ôû\n", "\xA0\x82\xA1\xA2\x94\xA3\x81 \x8E\x90\x99\x9A \x93\x96\r\n\x1A", {}},
      {"☺ ♥ ╔═╗\n", "\x01 \x03 \xC9\xCD\xBB\r\n\x1A", {}},
      {"[ill:b] [ill:a] [ill:b]\n[ill:c]\n",
       "\xFD"
       "A \xFD"
       "B \xFD"
       "A\r\n\xFD"
       "C\r\n\x1A",
       {"b", "a", "c"}},
      {"[#AB][#ac][#00][#0D][#1A][#FD]A\n",
       std::string("\xAB\xAC", 2) + std::string(1, '\0') +
           "\r\x1A\xFD"
           "A\r\n\x1A",
       {}},
      {"[x] [ [#5B]ill:x] [ill [end\n", "[x] [ [ill:x] [ill [end\r\n\x1A", {}},
      {"no end[end]", "no end", {}},
      {"a\n[end]\n", "a\r\n", {}},
      {"[end]", "", {}},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.source);
    // a.txt is only the name put into messages.
    const tools::ConvertedArticle converted = ConvertArticle(c.source, "a.txt");
    EXPECT_EQ(S(converted.bytes), c.bytes);
    EXPECT_EQ(converted.illustrations, c.illustrations);
  }
}

struct BrokenMarkup {
  // Markup ConvertArticle must refuse.
  std::string source;
  std::vector<std::string> expected;  // parts of the message
};

TEST(ArticleMarkup, RefusesWhatTheReaderWouldShowWrongNamingTheLine) {
  std::string manyPictures;
  // 27 distinct names, one more than the 26 letters an article's illustrations may use.
  for (int i = 0; i < 27; ++i) manyPictures += "[ill:p" + std::to_string(i) + "]";
  // Columns count characters, not bytes. Characters whose code page 437 byte the reader treats as
  // markup (0xAB a highlight start, 0x0D a line end, 0x1A or 0xFF the end of the text) are
  // refused, with the byte named and [#XX] offered; a tab gets the same treatment.
  const std::vector<BrokenMarkup> cases = {
      {"fine\nű\n", {"a.txt line 2, column 1", "not in code page 437", "write û"}},
      {"x ő\n", {"a.txt line 1, column 3", "U+0151", "write ô"}},
      {"€\n", {"line 1", "'€' (U+20AC) is not in code page 437"}},
      {"ok\na {b\n", {"line 2, column 3", "highlight is not closed"}},
      {"a}\n", {"line 1, column 2", "} closes no highlight"}},
      {"{a{b}}\n", {"line 1, column 3", "begins inside the highlight"}},
      {"tab\there\n", {"line 1, column 4", "U+0009 (a tab)", "[#09]"}},
      {"½\n", {"line 1", "0xAB", "start of a highlight", "[#AB]"}},
      {"a → b\n", {"line 1, column 3", "0x1A", "end of the text"}},
      {"\u00A0\n", {"(U+00A0) is the byte 0xFF", "end of the text"}},
      {"♪\n", {"0x0D", "line end"}},
      {"[#G1]\n", {"column 1", "[#XX]"}},
      {"[#1]\n", {"[#XX]"}},
      {"[ill:two words]\n", {"not an illustration name"}},
      {"[ill:../up]\n", {"not an illustration name"}},
      {"[ill:open\n", {"not closed with ]"}},
      {"a[end]\nb\n", {"line 2", "text after [end] (line 1)"}},
      {"[end] x\n", {"column 6", "must end its line"}},
      {manyPictures + "\n", {"more than 26"}},
      {"bad \xFF utf\n", {"column 5", "not valid UTF-8"}},
  };
  for (const BrokenMarkup& c : cases) {
    SCOPED_TRACE(c.source);
    // Only IssueSourceError is caught; any other exception ends the test as an error. Each
    // expected part must appear somewhere in the message, in any order.
    try {
      ConvertArticle(c.source, "a.txt");
      ADD_FAILURE() << "accepted";
    } catch (const IssueSourceError& error) {
      const std::string message = error.what();
      for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
}

// Formats a member, checks how often names were asked for, and converts it
// back.
Bytes RoundTrip(const Bytes& member, size_t letters, std::string* markup = nullptr) {
  std::vector<size_t> asked;
  // FormatArticle gets the member, how many illustration letters the article owns, and a callback
  // naming letter i; naming it pic<i> shows in the markup which letter each marker stood for.
  const std::string text = tools::FormatArticle(member, letters, [&](size_t letter) {
    asked.push_back(letter);
    return "pic" + std::to_string(letter);
  });
  // Names must be asked for once each and in letter order 0, 1, 2, with none skipped or repeated.
  for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i], i) << "names are asked for in letter order, once";
  if (markup != nullptr) *markup = text;
  // Converting back assigns letters by first use, so pic<i> must come back as entry i for the
  // bytes to match.
  const tools::ConvertedArticle back = ConvertArticle(text, "round trip");
  for (size_t i = 0; i < back.illustrations.size(); ++i) EXPECT_EQ(back.illustrations[i], "pic" + std::to_string(i));
  return back.bytes;
}

TEST(ArticleMarkup, FormattedMembersConvertBackByteForByte) {
  struct Case {
    // The member as stored.
    std::string member;
    // How many illustrations the article owns.
    size_t letters;
    std::string markup;  // what export writes
  };
  std::string all;
  // Every byte value from 0 to 255 once, on a single line.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Export keeps what markup cannot show plainly: paired 0xAB/0xAC on one line become braces, lone
  // ones [#AB] or [#AC]; literal braces are doubled; 0xFD and a letter become [ill:] only where
  // converting back gives that same letter, so B before any A, a lowercase letter or a marker
  // ending its line stay [#FD]; a [ that would open markup becomes [#5B]; a member not closed by
  // 0x1A ends in [end].
  const std::vector<Case> cases = {
      {"\x1A", 0, ""},
      {"plain\r\n\r\n\x1A", 0, "plain\n\n"},
      {"H\x82llo \xABworld\xAC {x}\r\n\x1A", 0, "Héllo {world} {{x}}\n"},
      {"\xAB{x\xAC \xAB"
       "x}\xAC"
       "}\r\n\x1A",
       0, "{[#7B]x} {x}}}[#7D]\n"},
      {"lone \xAC and \xAB \xAB\xAB\xAC x \xAB\r\n\x1A", 0, "lone [#AC] and [#AB] [#AB]{} x [#AB]\n"},
      {"pair \xAB across \xAC\r\n\x1A", 0, "pair { across }\n"},
      {"   \xFD"
       "A\r\n\xFD"
       "B \xFD"
       "A\r\n\x1A",
       2, "   [ill:pic0]\n[ill:pic1] [ill:pic0]\n"},
      {"\xFD"
       "B first\r\n\x1A",
       2, "[#FD]B first\n"},
      {"\xFD"
       "A but none\r\n\x1A",
       0, "[#FD]A but none\n"},
      {"\xFD"
       "a lower\r\n\xFD\r\n\x1A",
       3, "[#FD]a lower\n[#FD]\n"},
      {"[ill:x] [#12] [end] [x\r\n\x1A", 0, "[#5B]ill:x] [#5B]#12] [#5B]end] [x\n"},
      {"lone\rCR\nLF\x1A mid\r\n\x1A", 0, "lone[#0D]CR[#0A]LF[#1A] mid\n"},
      {"no closing byte\r\n", 0, "no closing byte\n[end]\n"},
      {"no line end\x1A", 0, "no line end[#1A][end]\n"},
      {"after\r\n\x1A more", 0, "after\n[#1A] more[end]\n"},
      {"", 0, "[end]\n"},
      {all + "\r\n\x1A", 1, ""},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    std::string markup;
    EXPECT_EQ(RoundTrip(B(c.member), c.letters, &markup), B(c.member)) << markup;
    // An empty expected markup means it is not checked, except for the bare 0x1A member, whose
    // markup really is empty.
    if (!c.markup.empty() || c.member == "\x1A") {
      EXPECT_EQ(markup, c.markup);
    }
  }
}

TEST(ArticleMarkup, RandomMembersConvertBackByteForByte) {
  // Bytes the markup treats specially, mixed with ordinary ones.
  static constexpr char kAlphabet[] =
      "ab {}[]#:ilend\r\n\x1A\xAB\xAC\xFD\xFF\x00\x01\x82\xC9"
      "ABC";
  // sizeof - 1 drops only the literal's terminator; the explicit length keeps the embedded 0x00
  // that a plain char pointer conversion would stop at.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  // A fixed seed, so the 400 members are the same on every run and a failing case number can be
  // replayed.
  std::mt19937 random(58);
  for (int i = 0; i < 400; ++i) {
    // Lengths from 0 to 59 bytes, each drawn from the alphabet.
    Bytes member(random() % 60);
    for (uint8_t& b : member) b = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
    // Half the members end as the converter writes them, with CR LF 0x1A; the rest end anywhere,
    // which export must mark with [end].
    if (i % 2 == 0) member.insert(member.end(), {'\r', '\n', 0x1A});
    std::string markup;
    // Letter counts from 0 to 3; ASSERT stops at the first mismatch and prints its markup.
    ASSERT_EQ(RoundTrip(member, random() % 4, &markup), member) << "case " << i << ":\n" << markup;
  }
}

TEST(ArticleLayout, PlacesIllustrationsWhereTheReaderDrawsThem) {
  // 45 lines make three pages of 20 rows.
  std::vector<std::string> lines(45, "text");
  lines[1] = std::string(32, ' ') +
             "\xFD"
             "A";  // LineByteCount 35: x 296, row 1 of page 0
  lines[19] =
      "\xFD"
      "B and text after it";  // the whole line counts
  lines[20] =
      "\xFD"
      "C";  // first row of page 1
  lines[44] = std::string(300, ' ') +
              "\xFD"
              "D";  // 303 bytes: the 8-bit count wraps to 47
  const tools::ArticleLayout layout = tools::LayOutArticle(testing::ArticleText(lines));
  EXPECT_EQ(layout.pages, 3);
  ASSERT_EQ(layout.uses.size(), 4u);
  struct Expected {
    uint8_t letter;
    int page, row, x, y;
  };
  const Expected expected[] = {
      {'A', 0, 1, 296, 112},
      {'B', 0, 19, 8 * (20 + 3), 400},
      {'C', 1, 0, 8 * (2 + 3), 96},
      {'D', 2, 4, 8 * (303 % 256 + 2), 160},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layout.uses[i].letter, expected[i].letter);
    EXPECT_EQ(layout.uses[i].page, expected[i].page);
    EXPECT_EQ(layout.uses[i].row, expected[i].row);
    EXPECT_EQ(layout.uses[i].x, expected[i].x);
    EXPECT_EQ(layout.uses[i].y, expected[i].y);
  }
  // Every marker here is followed by its letter.
  EXPECT_TRUE(layout.markerWithoutLetter.empty());

  // Page counts as the reader's counter shows them: 20 lines make 2 pages.
  for (const auto& [count, pages] :
       std::vector<std::pair<size_t, int>>{{0, 1}, {19, 1}, {20, 2}, {21, 2}, {1000, 51}}) {
    // Pages are lines / 20 + 1: 0 lines show 1 page, 20 lines show 2, 1000 lines show 51.
    EXPECT_EQ(tools::LayOutArticle(testing::ArticleText(std::vector<std::string>(count, "x"))).pages, pages) << count;
  }
  // A 0xFD right before the line end has no letter; its byte offset is reported, 17, the length of
  // "ends in a marker ".
  EXPECT_EQ(tools::LayOutArticle(B("ends in a marker \xFD\r\n\x1A")).markerWithoutLetter, std::vector<size_t>{17});
}

// ---------------------------------------------------------------------------
// Broken sources

void WriteTruecolourPng(const fs::path& path, int width, int height) {
  // Writes an RGB image through libpng's simplified API, every sample 0x80; it has no palette, and
  // pack refuses it.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0x80);
  // A row stride of 0 has libpng take the rows as tightly packed; a return of 0 means writing
  // failed.
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0);
}

struct BrokenSource {
  // Shown by SCOPED_TRACE when a case fails.
  std::string name;
  // Changes one thing in a freshly written source folder.
  std::function<void(const fs::path&)> breakIt;
  std::vector<std::string> expected;  // parts of the message
};

TEST(IssueSourcePack, RefusesBrokenSourcesNamingTheProblem) {
  // Builds a breakIt that edits issue.txt; from and to are copied into strings because the
  // function lives on in the case list after the views' strings are gone. Worked: "Second with a
  // longer title" (26) plus /writer (7) is 33; four headings of three rows on the left column's 9
  // rows make 21 before column.
  const auto manifest = [](std::string_view from, std::string_view to) {
    return [from = std::string(from), to = std::string(to)](const fs::path& dir) {
      ReplaceInFile(dir / "issue.txt", from, to);
    };
  };
  // Builds a breakIt that replaces the whole intro article.
  const auto intro = [](std::string text) {
    return [text](const fs::path& dir) { WriteText(dir / "articles/intro.txt", text); };
  };
  const std::vector<BrokenSource> cases = {
      {"a character CP437 lacks",
       intro("fine\nnot fíne: ő\n"),
       {"articles/intro.txt line 2, column 11", "not in code page 437"}},
      {"an unclosed brace", intro("{open\n"), {"articles/intro.txt line 1", "highlight is not closed"}},
      {"an unknown illustration",
       intro("text\n[ill:nosuch]\n"),
       {"articles/intro.txt line 2", "no illustration 'nosuch'", "illustrations/nosuch.png is missing"}},
      {"an illustration past the right edge",
       intro(std::string(70, ' ') + "[ill:logo]\n"),
       {"articles/intro.txt line 1", "illustration 'logo' (60 x 30) drawn at x 600", "right edge", "660 > 640"}},
      {"an illustration below the page",
       intro(std::string(19, '\n') + "[ill:chart]\n"),
       {"articles/intro.txt line 20", "(100 x 50)", "y 400", "below the page's 20 text rows", "450 > 416"}},
      {"an illustration byte asking past the article's own",
       intro("[ill:logo] [#FD]B\n"),
       {"articles/intro.txt line 1", "asks for illustration 'B'", "has 1 illustration"}},
      {"a marker byte ending its line", intro("text [#FD]\n"), {"articles/intro.txt line 1", "0xFD ends its line"}},
      {"an article of 51 pages", intro(std::string(1000, '\n')), {"articles/intro.txt", "51 pages"}},
      {"an article too large for the buffer",
       intro(std::string(70'000, 'x') + "\n"),
       {"articles/intro.txt", "70003 bytes"}},
      {"a row too long",
       manifest("label \"Just a label\"", "label \"" + std::string(32, 'x') + "\""),
       {"issue.txt line 16", "the label is 32 characters, more than 31"}},
      {"an article row too long",
       manifest("\"Second\" \"writer\"", "\"Second with a longer title\" \"writer\""),
       {"issue.txt line 15", "33 characters, more than 31"}},
      {"a character CP437 lacks in a row",
       manifest("\"Just a label\"", "\"Ő\""),
       {"issue.txt line 16", "not in code page 437"}},
      {"a control byte in a row", manifest("\"Just a label\"", "\"½ off\""), {"issue.txt line 16", "0xAB", "\\xAB"}},
      {"a missing file",
       manifest("pictures/pic.png", "pictures/gone.png"),
       {"issue.txt line 17", "pictures/gone.png is missing"}},
      {"a truecolour PNG",
       [](const fs::path& dir) { WriteTruecolourPng(dir / "pictures/pic.png", 640, 480); },
       {"pictures/pic.png"}},
      {"a wrong-size picture",
       [](const fs::path& dir) {
         // A 320 x 200 image where pictures must be 640 x 480.
         tools::WriteIndexedPng(tools::MakeIndexedImage(320, 200), dir / "pictures/cover.png");
       },
       {"pictures/cover.png", "320 x 200 pixels, not 640 x 480"}},
      {"a picture that is not a PCX",
       [](const fs::path& dir) {
         // Text that is not a PCX under a .pcx name, so pack reads it as a PCX picture and fails.
         WriteText(dir / "pictures/raw.pcx", "not a picture");
         ReplaceInFile(dir / "issue.txt", "pictures/pic.png", "pictures/raw.pcx");
       },
       {"pictures/raw.pcx", "PCX picture"}},
      {"wrong button colours",
       [](const fs::path& dir) {
         IndexedImage buttons = Buttons();
         // Colour 8 lies outside the 1 to 7 the buttons may use.
         buttons.at(100, 60) = 8;
         tools::WriteIndexedPng(buttons, dir / "buttons.png");
       },
       {"buttons.png", "(100, 60) has colour 8", "colours 1 to 7"}},
      {"buttons in other colours",
       [](const fs::path& dir) {
         IndexedImage buttons = Buttons();
         // Changes one component of colour 3, so the sheet's palette no longer equals the contents
         // palette.
         buttons.palette[3 * 3] ^= 0x40;
         tools::WriteIndexedPng(buttons, dir / "buttons.png");
       },
       {"buttons.png", "colour 3 is", "contents palette"}},
      {"a wrong-size cursor image",
       [](const fs::path& dir) { tools::WriteIndexedPng(tools::MakeIndexedImage(16, 16), dir / "cursors.png"); },
       {"cursors.png", "16 x 16 pixels, not 32 x 16"}},
      {"an illustration in another palette",
       [](const fs::path& dir) {
         IndexedImage logo = Illustration(60, 30, 1);
         // Changes one component of colour 5 in the illustration's palette.
         logo.palette[5 * 3 + 1] ^= 0x80;
         tools::WriteIndexedPng(logo, dir / "illustrations/logo.png");
       },
       {"illustrations/logo.png", "colour 5 is", "the reader shows it in the contents palette"}},
      {"a module with global volume other than 64",
       [](const fs::path& dir) {
         Bytes module = testing::MakeModule("One", 2000, 1);
         // Byte 0x30 of the S3M header is the global volume; pack wants 64.
         module[0x30] = 48;
         WriteFileBytes(dir / "music/one.s3m", module);
       },
       {"music/one.s3m", "global volume 48"}},
      {"a module too large for the DOS memory the reader leaves free",
       [](const fs::path& dir) { WriteFileBytes(dir / "music/two.s3m", testing::MakeModule("Two", 338'864, 2)); },
       {"music/two.s3m", "338864 bytes", "at most 338863 bytes"}},
      {"a module that is no S3M",
       [](const fs::path& dir) { WriteText(dir / "music/two.s3m", "MThd"); },
       {"music/two.s3m", "S3M module"}},
      {"a module title too long",
       manifest("\"First tune\"", "\"" + std::string(22, 't') + "\""),
       {"issue.txt line 8", "module title is 22 characters, more than 21"}},
      {"a composer credit too long",
       manifest("\"Tester\"", "\"" + std::string(24, 'c') + "\""),
       {"issue.txt line 8", "composer credit is 24 characters, more than 23"}},
      {"a credit the menu cannot show", manifest("\"First tune\"", "\"First\\x00\""), {"issue.txt line 8", "0x00"}},
      {"a path escaping the folder",
       manifest("pictures/pic.png", "../outside.png"),
       {"issue.txt line 17", "leads out of the source folder"}},
      {"an absolute path",
       manifest("background background.png", "background /etc/passwd"),
       {"issue.txt line 3", "leads out of the source folder"}},
      {"a link leading out of the folder",
       [](const fs::path& dir) {
         // A link inside files/ to a file beside the source folder: its own path stays inside, yet
         // pack refuses it by where it leads.
         WriteText(dir.parent_path() / "outside.txt", "secret");
         fs::create_symlink(dir.parent_path() / "outside.txt", dir / "files/link.txt");
         ReplaceInFile(dir / "issue.txt", "files/readme.txt", "files/link.txt");
       },
       {"issue.txt line 18", "files/link.txt leads out of the source folder"}},
      {"a file row that is not a DOS name",
       manifest("\"README.TXT\"", "\"READ*ME.TXT\""),
       {"issue.txt line 18", "not a plain DOS file name", "DOS refuses the character '*'"}},
      {"a raw file row that is not a DOS name",
       manifest("file \"README.TXT\" files/readme.txt \"Read me\"", "row file \"../X\" files/readme.txt"),
       {"issue.txt line 18", "not a plain DOS file name", "starts with a dot"}},
      {"a file row that names a device",
       manifest("\"README.TXT\"", "\"con.txt\""),
       {"issue.txt line 18", "\"con.txt\" is not a plain DOS file name", "CON is a DOS device"}},
      {"a file row that starts with a space",
       manifest("\"README.TXT\"", "\" README.TX\""),
       {"issue.txt line 18", "not a plain DOS file name", "starts with a space"}},
      {"a file row that names the program",
       manifest("\"README.TXT\"", "\"gp#58.exe\""),
       {"issue.txt line 18", "GP#58.EXE is one of the files the reader runs on"}},
      {"a raw file row that names a module",
       manifest("file \"README.TXT\" files/readme.txt \"Read me\"", "row file \"GP_58_2.S3M Music\" files/readme.txt"),
       {"issue.txt line 18", "GP_58_2.S3M is one of the files the reader runs on"}},
      {"a page of 41 rows",
       manifest(
           "page 2\n", "page 2\n" +
                           [] {
                             std::string blanks;
                             for (int i = 0; i < 40; ++i) blanks += "blank\n";
                             return blanks;
                           }()),
       {"issue.txt line 62", "page 2 has more than 40 rows"}},
      {"a full left column before column",
       manifest("column\n", "heading \"A\"\nheading \"B\"\nheading \"C\"\nheading \"D\"\ncolumn\n"),
       {"issue.txt line 23", "already holds 21 rows"}},
      {"pages out of order", manifest("page 2", "page 3"), {"issue.txt line 21", "expected page 2"}},
      {"a data line among the pages",
       manifest("page 2\n", "page 2\nfont font8x16.txt\n"),
       {"issue.txt line 22", "before the first page line"}},
      {"a data file given twice",
       manifest("cursors cursors.png\n", "cursors cursors.png\ncursors cursors.png\n"),
       {"issue.txt line 6", "a second cursors line (the first is line 5)"}},
      {"a missing data line", manifest("cover pictures/cover.png\n", ""), {"issue.txt: no cover line"}},
      {"a language that is no language tag",
       manifest("module 1", "language en_GB\nmodule 1"),
       {"issue.txt line 8", "'en_GB' is not a language tag (it holds the character '_')", "en, hu or de-AT"}},
      {"a language too long",
       manifest("module 1", "language en-" + std::string(33, 'a') + "\nmodule 1"),
       {"issue.txt line 8", "not a language tag (it is 36 characters, more than 35)"}},
      {"a language given as a string",
       manifest("module 1", "language \"en\"\nmodule 1"),
       {"issue.txt line 8", "language: expected a word, not a string"}},
      {"two languages",
       manifest("module 1", "language hu\nlanguage de\nmodule 1"),
       {"issue.txt line 9", "a second language line (the first is line 8)"}},
      {"a language among the pages",
       manifest("page 2\n", "page 2\nlanguage hu\n"),
       {"issue.txt line 22", "language belongs before the first page line"}},
      {"an unknown line", manifest("blank\n", "blnk\n"), {"issue.txt line 13", "unknown line 'blnk'"}},
      {"an unclosed string",
       manifest("label \"Just a label\"", "label \"Just a label"),
       {"issue.txt line 16", "not closed"}},
      {"a missing manifest", [](const fs::path& dir) { fs::remove(dir / "issue.txt"); }, {"issue.txt", "missing"}},
      {"a broken font", [](const fs::path& dir) { WriteText(dir / "font8x16.txt", "0x41 A\n"); }, {"font8x16.txt"}},
  };
  // Each case gets its own temp folder and a freshly written source, so no case sees another's
  // change.
  for (const BrokenSource& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path source = dir / "src";
    WriteSource(source);
    c.breakIt(source);
    try {
      tools::PackIssueSource(source);
      ADD_FAILURE() << "packed";
    } catch (const IssueSourceError& error) {
      const std::string message = error.what();
      for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
  }
}

// ---------------------------------------------------------------------------
// Export

TEST(IssueSourceExport, TheTestIssuePacksBackByteForByte) {
  TempDir dir;
  testing::TestIssueContent content = testing::DefaultTestIssueContent();
  // Rows beyond the manifest's usual forms, and texts beyond the markup's.
  content.rows.resize(120, testing::TestRow{std::string(31, ' ')});
  // Row 20 is the right column's first row, so the exported manifest needs a column line before
  // it.
  content.rows[20] = {"right column label"};
  // An article row with no nick.
  content.rows[90] = {"no nick at all", issue::kRowArticle, 0};
  // Kind 9 is kept as a raw row with its number.
  content.rows[91] = {"kind nine", 9};
  // A picture row whose text starts with [pic].
  content.rows[92] = {"[pic] at the start", issue::kRowPicture, 0};
  content.rows[93] = {"BAD*NAME.TXT", issue::kRowFile, 0};  // the reader ignores it; pack would not write it
  // Bytes markup cannot show plainly: a lone 0xAB, a CR alone, 0x1A mid-text, 0xFF, literal braces
  // around a highlight, and text after the closing 0x1A.
  content.articles[0].text = B("odd \xAB bytes\r\x1A\xFF{\xAB}\xAC\r\n\x1A trailing");
  const testing::TestIssue built = testing::BuildTestIssue(content);
  // The same content with a plain DOS name, so its export packs back.
  content.rows[93] = {"README.TXT", issue::kRowFile, 0};
  const testing::TestIssue exportable = testing::BuildTestIssue(content);

  // The folder that does not pack back is said to, and still written.
  const std::vector<std::string> refused = tools::ExportIssueSource(built.file, dir / "refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].find("does not pack as it is"), std::string::npos) << refused[0];
  EXPECT_NE(refused[0].find("not a plain DOS file name"), std::string::npos) << refused[0];

  const std::vector<std::string> warnings = tools::ExportIssueSource(exportable.file, dir / "export");
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  // The folder packs to exactly the bytes it was exported from.
  EXPECT_EQ(tools::PackIssueSource(dir / "export").file, exportable.file);

  // What the folder holds.
  const std::string manifest = ReadText(dir / "export/issue.txt");
  // Each line must appear in issue.txt: "A long rész" gets the file name a-long-resz.txt, the
  // label-offsets zero line is written, and the file row's description keeps its leading spaces.
  for (const std::string line :
       {"label-offsets zero\n", "heading \"THE TEST ISSUE\"\n", "article \"Welcome\" \"tester\" articles/welcome.txt\n",
        "article \"A long rész\" \"writer\" articles/a-long-resz.txt\n",
        "file \"GP58TEST.TXT\" files/GP58TEST.TXT \"             [file]\"\n", "column\nlabel \"right column label\"\n",
        "row article \"no nick at all\" articles/welcome.txt\n", "row 9 \"kind nine\"\n",
        "row picture \"[pic] at the start\" pictures/test-picture.pcx\n",
        "module 1 music/one.s3m \"Test tune one\" \"the tests\"\n"}) {
    EXPECT_NE(manifest.find(line), std::string::npos) << line << "\n" << manifest;
  }
  // Worked: lone 0xAB is [#AB]; CR alone [#0D]; mid-text 0x1A [#1A]; 0xFF [#FF]; "{" is doubled,
  // and 0xAB "}" 0xAC becomes "{" "}}" "}", so {{{}}}; CR LF is a newline; the text after the
  // final 0x1A has no closing byte, so it ends in [end].
  EXPECT_EQ(S(ReadFileBytes(dir / "export/articles/welcome.txt")),
            "odd [#AB] bytes[#0D][#1A][#FF]{{{}}}\n[#1A] trailing[end]\n");
  const std::string longArticle = ReadText(dir / "export/articles/a-long-resz.txt");
  EXPECT_NE(longArticle.find("\nLine 7 of the long article with a {highlighted} passage\n"), std::string::npos);
  EXPECT_NE(longArticle.find("\nLine 13 of the long article (éáó)\n"), std::string::npos);
  // The marker line keeps its 32 leading spaces and begins at offset 27 of the exported article.
  EXPECT_EQ(ReadText(dir / "export/articles/two-illustrations.txt")
                .find(std::string(32, ' ') + "[ill:two-illustrations-a]\n"),
            27u);
  // Exported illustrations, modules and files come back with the builder's bytes.
  const IndexedImage second = tools::ReadIndexedPng(dir / "export/illustrations/two-illustrations-b.png");
  EXPECT_EQ(Bytes(second.pixels), testing::IllustrationPixels(content.articles[1].illustrations[1]));
  EXPECT_EQ(ReadFileBytes(dir / "export/music/two.s3m"), content.modules[1]);
  EXPECT_EQ(ReadFileBytes(dir / "export/files/GP58TEST.TXT"), content.files[0]);
  // The test builder's pictures carry header bytes WritePcx does not: they
  // stay PCX files.
  EXPECT_EQ(ReadFileBytes(dir / "export/pictures/title.pcx"), content.firstTitlePicture);
  // The background is exported as a PNG with the same pixels.
  EXPECT_EQ(tools::ReadIndexedPng(dir / "export/background.png").pixels, testing::TestBackgroundPixels());

  // The contents pages side by side, as the reader shows them.
  const std::string listing = ReadText(dir / "export/contents.txt");
  // contents.txt opens with a header line of 32 spaces, the magazine name and the page counter,
  // then a blank line and the first rule indented by four spaces.
  EXPECT_EQ(listing.find(std::string(32, ' ') + "GLIMMERPOST #58            page 01/08\n\n    -----"), 0u);
  EXPECT_NE(listing.find("\n    Welcome                 /tester\n"), std::string::npos) << listing;
  // A right column row follows the left one's 31 characters after nine spaces.
  const std::string rightRow = "\n    " + std::string(31, '-') + std::string(9, ' ') + "right column label\n";
  EXPECT_NE(listing.find(rightRow), std::string::npos) << listing;
  EXPECT_NE(listing.find("page 08/08"), std::string::npos);
}

TEST(IssueSourceExport, APackedDemoExportsAndPacksBackByteForByte) {
  TempDir dir;
  const fs::path source = dir / "demo";
  // Writes the generated demo pictures, illustrations, modules and credits.txt; the checks make
  // sure each is there and matches DemoPictures and DemoIllustrations.
  tools::WriteDemoAssets(source);
  for (const std::string path : {"background.png", "buttons.png", "cursors.png", "pictures/title.png",
                                 "pictures/cover.png", "music/one.s3m", "music/two.s3m", "music/credits.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(source / path)) << path;
  }
  const auto pictures = tools::DemoPictures();
  const auto illustrations = tools::DemoIllustrations();
  for (const auto& [name, image] : pictures) {
    EXPECT_EQ(tools::ReadIndexedPng(source / "pictures" / (name + ".png")).pixels, image.pixels) << name;
  }
  for (const auto& [name, image] : illustrations) {
    EXPECT_EQ(tools::ReadIndexedPng(source / "illustrations" / (name + ".png")).pixels, image.pixels) << name;
  }

  // A manifest of our own around the generated assets; the module lines are
  // the ones credits.txt offers.
  std::string manifest =
      "font font8x16.txt\nbackground background.png\nbuttons buttons.png\ncursors cursors.png\n"
      "title-card pictures/title.png\ncover pictures/cover.png\n";
  const std::string credits = ReadText(source / "music/credits.txt");
  // Copies each line of credits.txt from "module " to its newline, newline included; at then moves
  // to that newline, so the next search starts past the copied line.
  for (size_t at = 0; (at = credits.find("module ", at)) != std::string::npos; at = credits.find('\n', at)) {
    manifest += credits.substr(at, credits.find('\n', at) - at + 1);
  }
  manifest += "page 1\nheading \"DEMO\"\n";
  // Three picture rows and three articles; article i holds illustrations 3i to 3i + 2.
  for (size_t i = 0; i < 3; ++i) {
    manifest += "picture \"" + pictures[i].first + "\" pictures/" + pictures[i].first + ".png\n";
    // Each illustration at the top of its own page.
    std::vector<std::string> lines(60, "");
    lines[0] = "About " + pictures[i].first + ", {highlighted}.";
    for (size_t k = 0; k < 3; ++k)
      lines[k * 20 + 1] = std::string(2 + k, ' ') + "[ill:" + illustrations[i * 3 + k].first + "]";
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteText(source / ("articles/a" + std::to_string(i) + ".txt"), text);
    manifest += "article \"Article " + std::to_string(i) + "\" \"nick\" articles/a" + std::to_string(i) + ".txt\n";
  }
  WriteText(source / "issue.txt", manifest);
  // The demo font source lies under demo/, two folders above GP58_FIXTURES_DIR.
  WriteText(source / "font8x16.txt",
            ReadText(fs::path(GP58_FIXTURES_DIR).parent_path().parent_path() / "demo/font8x16.txt"));

  const tools::PackResult packed = tools::PackIssueSource(source);
  EXPECT_TRUE(packed.warnings.empty());
  const issue::IssueData data = Parsed(packed.file);
  // Three articles of three illustrations each.
  EXPECT_EQ(data.illustrations.size(), 9u);
  const auto demoCredit = tools::MakeModuleCredit("Quiet Harbour Lights", "Mira 'Drift' Kallio");
  // The composer credit, quote marks included, goes from credits.txt to the table.
  EXPECT_EQ(data.credits[1].Composer, demoCredit.Composer);

  const std::vector<std::string> warnings = tools::ExportIssueSource(packed.file, dir / "export");
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  // The demo packed in our layout exports and packs back to the same bytes.
  EXPECT_EQ(tools::PackIssueSource(dir / "export").file, packed.file);
  // Pictures written by pack come back as PNGs.
  EXPECT_EQ(tools::ReadIndexedPng(dir / "export/pictures/cover.png").pixels, tools::DemoCover().pixels);

  // The same source in the original layout: the same archive behind a load
  // image of the original's size, and the same tables read from it.
  const tools::PackResult original = tools::PackIssueSource(source, issue::IssueLayout::Original);
  EXPECT_TRUE(original.warnings.empty());
  const size_t archiveSize = packed.file.size() - data.archive.archiveStart;
  // The original layout differs only in front: a load image of kLoadImageSize bytes, then the same
  // archive bytes that end our file.
  ASSERT_EQ(original.file.size(), issue::original::kLoadImageSize + archiveSize);
  EXPECT_TRUE(std::equal(original.file.begin() + issue::original::kLoadImageSize, original.file.end(),
                         packed.file.end() - static_cast<ptrdiff_t>(archiveSize)));
  const issue::IssueDataResult ours = issue::ParseIssueData(packed.file);
  issue::IssueDataResult theirs = issue::ParseIssueData(original.file);
  ASSERT_TRUE(ours.data && theirs.data) << theirs.error;
  EXPECT_EQ(theirs.data->layout, issue::IssueLayout::Original);
  // The original layout records no language: its issue is Hungarian.
  EXPECT_EQ(ours.data->language, "en");
  EXPECT_EQ(theirs.data->language, "hu");
  // Archive location and language are the only differences allowed before the tables must match.
  theirs.data->archive = ours.data->archive;
  theirs.data->language = ours.data->language;
  EXPECT_TRUE(issue::SameTables(*theirs.data, *ours.data));
  // Exported, it says so, packs into our layout exactly as the source does
  // in Hungarian, and back into the original layout exactly as before.
  const std::vector<std::string> originalWarnings = tools::ExportIssueSource(original.file, dir / "export-original");
  EXPECT_TRUE(originalWarnings.empty()) << originalWarnings.front();
  // Export writes language hu for an original-layout issue, so packing that folder into our layout
  // stores a LANG table.
  EXPECT_NE(ReadText(dir / "export-original/issue.txt").find("\nlanguage hu\n"), std::string::npos);
  WriteText(source / "issue.txt", "language hu\n" + manifest);
  const tools::PackResult hungarian = tools::PackIssueSource(source);
  EXPECT_EQ(Parsed(hungarian.file).language, "hu");
  EXPECT_EQ(tools::PackIssueSource(dir / "export-original").file, hungarian.file);
  EXPECT_EQ(tools::PackIssueSource(dir / "export-original", issue::IssueLayout::Original).file, original.file);
  // A source in another language packs into the original layout with a
  // warning that the issue will read as Hungarian.
  WriteText(source / "issue.txt", "language de-AT\n" + manifest);
  const tools::PackResult german = tools::PackIssueSource(source, issue::IssueLayout::Original);
  EXPECT_EQ(german.file, original.file);
  ASSERT_EQ(german.warnings.size(), 1u);
  EXPECT_EQ(german.warnings[0],
            "issue.txt line 1: the original layout carries no language; readers take the issue as hu, not de-AT");
}

TEST(IssueSourcePack, TheOriginalLayoutRefusesDisplayDataNotOfTheOriginalsKind) {
  TempDir dir;
  const testing::TestIssue built = testing::BuildTestIssue(testing::DefaultTestIssueContent());
  // The default test issue exports without messages, and its folder packs in our layout.
  ASSERT_TRUE(tools::ExportIssueSource(built.file, dir / "source").empty());
  ASSERT_NO_THROW(tools::PackIssueSource(dir / "source"));
  try {
    // The original layout checks the font against the original's sample glyphs, which the test
    // font lacks, so this pack throws naming the font source.
    tools::PackIssueSource(dir / "source", issue::IssueLayout::Original);
    ADD_FAILURE() << "the test font has no original sample glyphs";
  } catch (const tools::IssueSourceError& error) {
    EXPECT_NE(std::string(error.what()).find("font8x16.txt: glyph 'A' is not the sample"), std::string::npos)
        << error.what();
  }
}

TEST(IssueSourceExport, RefusesAFolderThatHoldsSomethingAndABrokenIssue) {
  TempDir dir;
  const testing::TestIssue built = testing::BuildTestIssue(testing::DefaultTestIssueContent());
  // A folder holding anything is refused before anything is written: keep.txt stays unchanged and
  // alone.
  WriteText(dir / "full/keep.txt", "mine");
  EXPECT_THROW(tools::ExportIssueSource(built.file, dir / "full"), IssueSourceError);
  EXPECT_EQ(ReadText(dir / "full/keep.txt"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "full"), {}), 1);

  // An empty folder is taken.
  fs::create_directories(dir / "empty");
  EXPECT_TRUE(tools::ExportIssueSource(built.file, dir / "empty").empty());
  EXPECT_TRUE(fs::is_regular_file(dir / "empty/issue.txt"));

  // One appended byte makes the issue data fail to parse; export throws with the parser's message
  // and creates no folder.
  Bytes broken = built.file;
  broken.push_back(0);
  try {
    tools::ExportIssueSource(broken, dir / "broken");
    ADD_FAILURE() << "exported";
  } catch (const IssueSourceError& error) {
    EXPECT_NE(std::string(error.what()).find("issue data: resource entry 0"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(fs::exists(dir / "broken"));
  // Nothing is left behind beside the folders.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

// ---------------------------------------------------------------------------
// The command

TEST(IssueSourceTool, PacksExportsAndReportsProblems) {
  TempDir dir;
  WriteSource(dir / "src");
  // An 80-character line: pack succeeds with a warning, and export writes the line back as it was.
  WriteText(dir / "src/articles/second.txt", std::string(80, 'x') + "\n");
  // Exit code 0 with the warning on stderr; the file equals the library's result.
  const ToolRun pack = RunTool(dir, {"pack", (dir / "src").string(), (dir / format::kProgramFile).string()});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_NE(pack.err.find("gp58-issue pack: warning: articles/second.txt line 1: 80 characters"), std::string::npos)
      << pack.err;
  const Bytes issueFile = ReadFileBytes(dir / format::kProgramFile);
  EXPECT_EQ(issueFile, tools::PackIssueSource(dir / "src").file);

  const ToolRun exported = RunTool(dir, {"export", (dir / format::kProgramFile).string(), (dir / "out").string()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(ReadText(dir / "out/articles/second.txt"), std::string(80, 'x') + "\n");

  // A broken source leaves an earlier issue file as it was.
  WriteText(dir / "src/articles/second.txt", "{\n");
  // An unclosed highlight gives exit code 1, a message naming the file and line, and leaves the
  // earlier issue file's bytes as they were.
  const ToolRun broken = RunTool(dir, {"pack", (dir / "src").string(), (dir / format::kProgramFile).string()});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find("gp58-issue pack: articles/second.txt line 1"), std::string::npos) << broken.err;
  EXPECT_EQ(ReadFileBytes(dir / format::kProgramFile), issueFile);

  // out now holds the earlier export, so export refuses it.
  const ToolRun again = RunTool(dir, {"export", (dir / format::kProgramFile).string(), (dir / "out").string()});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("is not an empty folder"), std::string::npos) << again.err;
  // A missing input gives exit code 1 and creates no out2 folder.
  const ToolRun missing = RunTool(dir, {"export", (dir / "none.exe").string(), (dir / "out2").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;

  // Each wrong argument count gives exit code 2 and the usage line.
  const std::vector<std::vector<std::string>> usage = {
      {"pack"}, {"pack", (dir / "src").string()}, {"pack", "a", "b", "c"}, {"export", "a"}, {"export", "a", "b", "c"}};
  for (const auto& args : usage) {
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_NE(run.err.find("usage: gp58-issue"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir / "out2"));
}

// The issue's language through the commands: pack stores what the source
// names, info shows it, export writes it back and its folder packs to the
// same file. The default needs no table, so naming it changes nothing.
TEST(IssueSourceTool, TheLanguageGoesFromTheSourceToTheIssueAndBack) {
  TempDir dir;
  WriteSource(dir / "plain");
  // The issue packed from the unchanged source, to compare each case's file against.
  const Bytes unnamed = tools::PackIssueSource(dir / "plain").file;
  const struct {
    std::string line;  // put before the first page
    std::string language;
    std::string shown;  // by info
  } cases[] = {
      {"", "en", "language:      en (no language table: the default)\n"},
      {"language en\n", "en", "language:      en (no language table: the default)\n"},
      {"language hu\n", "hu", "language:      hu\n"},
      {"language sr-Latn-RS\n", "sr-Latn-RS", "language:      sr-Latn-RS\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const fs::path work = dir / std::to_string(++n);
    WriteSource(work / "src");
    // The language line goes among the data lines, right before page 1.
    ReplaceInFile(work / "src/issue.txt", "\npage 1\n", "\n" + c.line + "page 1\n");
    const std::string issueFile = (work / format::kProgramFile).string();
    const ToolRun pack = RunTool(dir, {"pack", (work / "src").string(), issueFile});
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    EXPECT_EQ(pack.err, "");
    const Bytes file = ReadFileBytes(issueFile);
    EXPECT_EQ(Parsed(file).language, c.language);
    // Bytes equal exactly when the language is en, named or not, because the default is stored as
    // no table.
    EXPECT_EQ(file == unnamed, c.language == "en");

    const ToolRun info = RunTool(dir, {"info", issueFile});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // info shows the language and says when no table holds it.
    EXPECT_NE(S(info.out).find("\n" + c.shown), std::string::npos) << S(info.out);
    // The table is listed where it was read from, when there is one.
    EXPECT_EQ(S(info.out).find("\n  language ") != std::string::npos, c.language != "en") << S(info.out);

    const ToolRun exported = RunTool(dir, {"export", issueFile, (work / "out").string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    // Export writes a language line even for the default, and that folder packs back to the same
    // file.
    EXPECT_NE(ReadText(work / "out/issue.txt").find("\nlanguage " + c.language + "\n"), std::string::npos);
    const ToolRun again = RunTool(dir, {"pack", (work / "out").string(), (work / "again.exe").string()});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadFileBytes(work / "again.exe"), file);
  }
}

// An issue file larger than the reader and the tools read is not written:
// pack says the limit, writes nothing and leaves an earlier OUT as it was.
TEST(IssueSourceTool, PackRefusesAnIssueLargerThanTheReaderReads) {
  TempDir dir;
  WriteSource(dir / "src");
  // Bytes that do not compress: implode makes them a little larger, so two
  // file members of 30 MB together pass 64 MB.
  std::mt19937 random(58);
  for (const char* name : {"big1.bin", "big2.bin"}) {
    Bytes noise(30u << 20);
    // Each byte is the top eight bits of a 32-bit draw; the fixed seed makes the noise the same on
    // every run.
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random() >> 24);
    WriteFileBytes(dir / "src/files" / name, noise);
  }
  // Two file rows go into page 1's left column, before its column line.
  ReplaceInFile(dir / "src/issue.txt", "column\n",
                "file \"BIG1.BIN\" files/big1.bin\nfile \"BIG2.BIN\" files/big2.bin\ncolumn\n");
  // An earlier output file that a refused pack must leave untouched.
  WriteText(dir / "earlier.exe", "an earlier file");
  const ToolRun pack = RunTool(dir, {"pack", (dir / "src").string(), (dir / "earlier.exe").string()});
  EXPECT_EQ(pack.exitCode, 1);
  // The message gives the bytes the members already take and the limit, 67108864 bytes.
  EXPECT_NE(pack.err.find("gp58-issue pack: the packed members already take "), std::string::npos) << pack.err;
  EXPECT_NE(pack.err.find("; an issue file has at most 67108864 bytes (64 MB)"), std::string::npos) << pack.err;
  EXPECT_EQ(ReadText(dir / "earlier.exe"), "an earlier file");
  EXPECT_TRUE(pack.out.empty());
  // Nothing else is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only these four names remain beside each other: pack left no partial or temporary output next
  // to earlier.exe.
  EXPECT_EQ(names, (std::vector<std::string>{"earlier.exe", "src", "stderr", "stdout"}));
}

}  // namespace
}  // namespace gp58
