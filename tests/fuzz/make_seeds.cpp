// Writes the seed inputs of the fuzz targets: members of the demo issue
// (pictures, illustrations, articles, the two modules, the issue file itself)
// and small pictures and scripts made here, one folder per target.
//   gp58-fuzz-seeds DEMO_ISSUE OUT_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/explode.h"
#include "issue/issue_data.h"
#include "tools/issue/issue_writer.h"
#include "tools/codec/illustration_image.h"
#include "tools/codec/pcx.h"

namespace {

namespace fs = std::filesystem;
using namespace gp58;
using Bytes = std::vector<uint8_t>;

// Enough members of each kind to reach every branch the demo has, few
// enough to keep the smoke run short.
constexpr int kMembersPerKind = 6;

// Every seed goes through here, so each target's folder is made on first use; a stream that failed
// to open or to write is still failed after the write, and that turns into an exception which main
// reports with exit code 1.
void Write(const fs::path& file, std::span<const uint8_t> bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The string's bytes are written exactly, with no terminator added.
void WriteText(const fs::path& file, std::string_view text) {
  Write(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Offsets in the issue tables count from the archive's start, so issue::Archive must already be
// set by LoadIssueData before this is called. The bounds check comes before subspan, because
// subspan past the end of the file is not allowed. Offset 0 names the member that starts right at
// archiveStart.
Bytes Member(std::span<const uint8_t> file, uint32_t offset) {
  Bytes out;
  const uint32_t at = issue::Archive.archiveStart + offset;
  if (at >= file.size() || archive::ExplodeBytes(file.subspan(at), out) != archive::kExplodeOk) {
    throw std::runtime_error("demo member at " + std::to_string(offset) + " does not unpack");
  }
  return out;
}

// Each pixel is x * 7 + y * 3 + (x / 5) * 0xC0, cut to 8 bits, so the value jumps every five
// columns; x = 5, y = 0 gives 35 + 192 = 227. Palette entry i is i * 5, also cut to 8 bits.
tools::IndexedImage Gradient(int width, int height) {
  tools::IndexedImage image = tools::MakeIndexedImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.at(x, y) = static_cast<uint8_t>(x * 7 + y * 3 + (x / 5) * 0xC0);
  }
  for (size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = static_cast<uint8_t>(i * 5);
  return image;
}

// Puts x and then y in front of the member as little-endian 16-bit values, the four bytes the
// illustration target reads first. For example, 630 = 0x0276 becomes 0x76, 0x02.
Bytes WithPosition(uint16_t x, uint16_t y, Bytes member) {
  const uint8_t position[] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
                              static_cast<uint8_t>(y >> 8)};
  member.insert(member.begin(), std::begin(position), std::end(position));
  return member;
}

}  // namespace

// Exits with 2 on a wrong argument count and with 1 on any failure after that. The issue must load
// before anything else, because Member and the table loops read what LoadIssueData set.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gp58-fuzz-seeds DEMO_ISSUE OUT_DIR\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    // A file that cannot be opened yields no bytes, and it is then up to LoadIssueData to refuse
    // them.
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string error = issue::LoadIssueData(file);
    if (!error.empty()) throw std::runtime_error(std::string(argv[1]) + ": " + error);
    const fs::path out = argv[2];
    // Clears everything under OUT_DIR, so that seeds from an earlier run cannot linger beside the
    // new ones.
    fs::remove_all(out);

    Write(out / "issue" / "demo.exe", file);
    // The issue data parser reads both layouts: the demo as we pack it, and
    // the same tables and archive laid out as the original's load image.
    Write(out / "issue_data" / "demo.exe", file);
    // The parsed tables, with the archive bytes sliced from their own archiveStart, are laid out
    // again in the original's layout.
    const issue::IssueDataResult parsed = issue::ParseIssueData(file);
    if (!parsed.data) throw std::runtime_error(std::string(argv[1]) + ": " + parsed.error);
    Write(out / "issue_data" / "demo-original.exe",
          tools::BuildOriginalIssueFile(*parsed.data, std::span(file).subspan(parsed.data->archive.archiveStart)));

    // Configuration files: a first-run answer, a short file and a long one.
    Write(out / "config" / "vesa-music-on", Bytes{1, 0, 1, 2, 0x4F, 2, 0x4F, 2, 0x4F});
    Write(out / "config" / "two-bytes", Bytes{1, 0});
    Write(out / "config" / "long", Bytes{2, 0, 21, 0xFF, 0xFF, 0, 0, 1, 2, 3, 4, 5});

    // The two counters cap pictures and articles separately at kMembersPerKind and number the
    // files from demo-0. Rows of any other kind are passed over.
    int pictures = 0, articles = 0;
    for (const issue::ContentsRow& row : issue::ContentsTable) {
      if (row.RowKind == issue::kRowPicture && pictures < kMembersPerKind) {
        Write(out / "pcx" / ("demo-" + std::to_string(pictures++) + ".pcx"), Member(file, row.MemberOffset));
      } else if (row.RowKind == issue::kRowArticle && articles < kMembersPerKind) {
        Write(out / "article" / ("demo-" + std::to_string(articles++) + ".txt"), Member(file, row.MemberOffset));
      }
    }
    Write(out / "pcx" / "title-1.pcx", Member(file, issue::ResourceOffsetTable[issue::kFirstTitlePicture]));
    Write(out / "pcx" / "small.pcx", tools::WritePcx(Gradient(20, 6)));
    // Only the two header bytes below change; the pixel data stays that of the 32 by 3 gradient.
    Bytes lowRes = tools::WritePcx(Gradient(32, 3));
    lowRes[14] = 200;  // the vertical resolution of a 320 x 200 picture
    lowRes[15] = 0;
    Write(out / "pcx" / "low-res.pcx", lowRes);

    // The i-th illustration goes to x = 8 * (10 + 13i) and y = 16 * (6 + 3i): i = 0 gives (80,
    // 96), and i = 1 gives (184, 144). The loop stops at the table's end or after kMembersPerKind
    // members.
    for (size_t i = 0; i < issue::IllustrationTable.size() && i < kMembersPerKind; ++i) {
      const uint16_t x = static_cast<uint16_t>(8 * (10 + 13 * i));
      const uint16_t y = static_cast<uint16_t>(16 * (6 + 3 * i));
      Write(out / "illustration" / ("demo-" + std::to_string(i)),
            WithPosition(x, y, Member(file, issue::IllustrationTable[i].Offset)));
    }
    // A 33 by 17 picture at (630, 470) reaches to x = 663 and y = 487, past the right and bottom
    // edges of the 640 by 480 screen.
    Write(out / "illustration" / "edge", WithPosition(630, 470, tools::WriteIllustration(Gradient(33, 17))));

    Write(out / "s3m" / "module-1.s3m", Member(file, issue::ResourceOffsetTable[issue::kModule1]));
    Write(out / "s3m" / "module-2.s3m", Member(file, issue::ResourceOffsetTable[issue::kModule2]));

    WriteText(out / "script" / "session.txt",
              "# a session\nfault xms 512\nkey n\nwait 5\nkey 1\nwait 300\nsnapshot title\nclick left\n"
              "wait 10\nmove 40 100\nclick right\nkey esc\nkey 0x011B\nkey \xC3\x89\nsnapshot contents\n");
    // This script uses CRLF line ends, so the parser meets carriage returns as well as plain
    // newlines.
    WriteText(out / "script" / "faults.txt",
              "fault no-vga\r\nfault no-vesa\r\nfault no-mouse\r\nfault no-xms\r\nfault xms-blocks 64 128\r\n"
              "fault create GP#58.CFG\r\nfault write gp_58_1.s3m\r\npress left\r\nrelease left\r\n");
    std::printf("fuzz seeds written to %s\n", out.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gp58-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
