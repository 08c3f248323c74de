#pragma once
// A small issue built by the tests themselves: articles (with illustrations),
// PCX pictures, two modules, file members, a background picture and generated
// display data, written as "GP#58.EXE" into a test folder.
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "issue/issue_data.h"
#include "tools/issue/issue_writer.h"

namespace gp58::testing {

using Bytes = std::vector<uint8_t>;

// A folder under the system's temporary folder, removed with its content at
// the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);

// CP437 text as bytes (the literal's bytes unchanged).
Bytes Cp437(std::string_view text);

// An article text: each line followed by CR LF, then the end byte 0x1A.
Bytes ArticleText(std::initializer_list<std::string_view> lines);
Bytes ArticleText(const std::vector<std::string>& lines);

// An IllustrationImage member: magic 19 91, header, a 768-byte palette (6-bit)
// and width x height pixels.
Bytes MakeIllustration(uint16_t width, uint16_t height, const Bytes& pixels);
// The same with generated pixels: a pattern that differs for each seed and
// holds colour 0 (illustrations are opaque).
Bytes MakeIllustration(uint16_t width, uint16_t height, uint8_t seed);
// The pixels of an IllustrationImage member (bytes from 800 on).
Bytes IllustrationPixels(const Bytes& member);

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr size_t kPicturePixels = kPictureWidth * kPictureHeight;

// A PCX version 5 picture, 8 bits, one plane, run-length coded line by line,
// followed by 0x0C and the 256-colour palette with 8-bit components: what the
// pack command writes (an odd width gets a padding byte per line), with the
// screen size fields (bytes 70..73) set as well.
Bytes MakePcx(const Bytes& pixels, const std::array<uint8_t, 768>& palette8, uint16_t width = kPictureWidth,
              uint16_t height = kPictureHeight);
// A 640 x 480 PCX with generated pixels (runs and single bytes, colours above
// 0xC0 included) and palette, different for each seed.
Bytes MakeTestPicture(uint8_t seed);
// The generated pixels and 8-bit palette MakeTestPicture(seed) encodes.
Bytes TestPicturePixels(uint8_t seed);
std::array<uint8_t, 768> TestPicturePalette(uint8_t seed);

// A module blob of `size` bytes (at least 0x30) with "SCRM" at offset 0x2C.
Bytes MakeModule(std::string_view title, size_t size, uint8_t seed);

// The background member as the pack command writes it: an IFF PBM with the
// 824-byte header (FORM, BMHD, CMAP holding the 6-bit palette shifted to 8
// bits, BODY header) and the 307,200 pixels.
Bytes MakeBackgroundPbm(const Bytes& pixels, const std::array<uint8_t, issue::kPaletteSize>& palette6);
Bytes TestBackgroundPixels();

// Generated display data.
// Blank 0x00, 0x20 and 0xFF; line glyphs 0xB3, 0xBA, 0xC4, 0xCD and the block
// 0xDB reach the cell edges; every other glyph distinct.
std::array<uint8_t, issue::kFontSize> TestFont();
std::array<uint8_t, issue::kPaletteSize> TestPalette();    // 6-bit; index 3 and 4 as the contents page uses them
std::array<uint8_t, issue::kButtonImagesSize> TestButtonImages();  // colours 1 to 7, pressed != released
std::array<uint8_t, issue::kCursorImageSize> TestArrowCursor();    // 0 transparent
std::array<uint8_t, issue::kCursorImageSize> TestSaveCursor();

struct TestArticle {
  Bytes text;                  // the unpacked member (see ArticleText)
  std::vector<Bytes> illustrations;  // IllustrationImage members, asked for as 0xFD 'A', 'B', ...
};

// One row of the table of contents. For kinds article, picture and file,
// `member` is the index into the content's articles, pictures or files; other
// rows point at nothing.
struct TestRow {
  std::string text;  // CP437, cut or padded to 31 characters
  uint8_t kind = issue::kRowLabel;
  int member = -1;
};

struct TestIssueContent {
  std::vector<TestArticle> articles;
  std::vector<Bytes> pictures;  // PCX members for picture rows
  std::vector<Bytes> files;     // members for file rows, packed by the builder
  // Members stored as given (streams packed elsewhere, or deliberately damaged
  // ones). They follow the packed files: file row member index files.size() + i.
  std::vector<Bytes> rawFiles;
  Bytes firstTitlePicture;      // resource entry 4
  Bytes secondTitlePicture;     // resource entry 1
  std::array<Bytes, 2> modules;
  Bytes background;             // the whole PBM member
  std::vector<TestRow> rows;    // up to 320; the rest are blank labels
  std::array<uint8_t, issue::kFontSize> font{};
  std::array<uint8_t, issue::kPaletteSize> palette{};
  std::array<uint8_t, issue::kButtonImagesSize> buttons{};
  std::array<uint8_t, issue::kCursorImageSize> arrowCursor{};
  std::array<uint8_t, issue::kCursorImageSize> saveCursor{};
  std::array<issue::ModuleCredit, 2> credits{};
  tools::ImplodeOptions textOptions{tools::LiteralCoding::Ascii, 4096};
  tools::ImplodeOptions binaryOptions{tools::LiteralCoding::Plain, 4096};
  // Lays the file out as the original issue (no GP58DATA block); the display
  // data must then be of the original's kind (UseOriginalDisplayData).
  bool originalLayout = false;
};

// Gives the content a font with the original's sample and box glyphs and the
// original's two cursor shapes, which the original layout is found by.
void UseOriginalDisplayData(TestIssueContent& content);

// The ready-made issue: page 1 holds a heading, blank rows, three articles
// (the second with two illustrations, the third two screens long with
// highlighted passages), a picture row and a file row ("README.TXT"); page 2
// holds a heading and a fourth article. Tests change what they need.
TestIssueContent DefaultTestIssueContent();

// What was built, and where each member lies in the archive.
struct TestIssue {
  Bytes file;  // the whole issue file
  issue::IssueData tables;
  uint32_t archiveStart = 0;
  std::vector<tools::MemberPlacement> articles;
  std::vector<tools::MemberPlacement> illustrations;  // IllustrationTable order (entry n at n - 1)
  std::vector<tools::MemberPlacement> pictures;
  std::vector<tools::MemberPlacement> files;  // files, then rawFiles
  tools::MemberPlacement firstTitlePicture, secondTitlePicture, background;
  std::array<tools::MemberPlacement, 2> modules;

  // The file offset of an archive offset.
  size_t FileOffset(uint32_t archiveOffset) const { return archiveStart + size_t{archiveOffset}; }
};

TestIssue BuildTestIssue(const TestIssueContent& content);

// What the folder holds besides the issue file. A configured folder is one a
// first run has set up: "GP#58.CFG" (kTestConfig) and both module files, so
// the reader starts without asking anything. A fresh folder holds only the
// issue, and the reader starts with its setup questions.
enum class FolderState : uint8_t { Configured, Fresh };

// The configuration a configured test folder holds: music off, the VESA
// adapter (index 1) and its mode words.
constexpr std::array<uint8_t, 9> kTestConfig = {0x00, 0x00, 0x01, 0x02, 0x4F, 0x02, 0x4F, 0x02, 0x4F};

// Builds the issue and writes it as "GP#58.EXE" into the folder, with the
// files the state asks for.
TestIssue WriteTestIssue(const std::filesystem::path& directory, const TestIssueContent& content,
                         FolderState state = FolderState::Configured);

}  // namespace gp58::testing
