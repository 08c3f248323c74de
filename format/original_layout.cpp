/*
 * Recovers an issue's tables from a file with no data block by searching its load image for bytes
 * shaped like each table, and holds the sample shapes the search compares against. Finder::Run
 * calls one finder per table in a fixed order and stops at the first failure. Later finders rely
 * on what earlier ones left: background_ from the resource table bounds every member check, the
 * rows' pointers in pointedAt_ and members_ steer the illustration search, and the background's
 * colour map yields the palette. Each finder offers candidate places to a Places object, which
 * merges byte-identical copies and accepts a single distinct place. The result then passes the
 * same CheckIssueTables as the other layout.
 */
#include "format/original_layout.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "format/byte_order.h"

namespace gp58::issue {

namespace original {

// Indexed by the Table value each finder hands to Places and Found, so the order must follow that
// enumeration; error messages and TableLocation names come from here.
const std::array<std::string_view, kTableCount> kTableNames = {
    "resource table", "contents table", "illustration table", "font",        "contents palette",
    "button images",  "arrow cursor",   "save cursor",        "music menu",
};

namespace {

// CP437 box and block characters of the menu frame.
constexpr uint8_t kDoubleDownRight = 0xC9, kDoubleHorizontal = 0xCD, kDoubleDownLeft = 0xBB;
constexpr uint8_t kDoubleVertical = 0xBA, kDoubleUpRight = 0xC8, kDoubleUpLeft = 0xBC;
constexpr uint8_t kDownRight = 0xDA, kHorizontal = 0xC4, kDownLeft = 0xBF, kVertical = 0xB3;
constexpr uint8_t kUpRight = 0xC0, kUpLeft = 0xD9, kSquare = 0xFE;

// Builds one menu line by chained Put calls. The byte form repeats a character, and the array form
// appends every byte of a fixed field, padding or zero bytes included.
class Line {
 public:
  Line& Put(uint8_t c, size_t count = 1) {
    text_.append(count, static_cast<char>(c));
    return *this;
  }
  Line& Put(std::string_view s) {
    text_ += s;
    return *this;
  }
  template <size_t N>
  Line& Put(const std::array<uint8_t, N>& field) {
    text_.append(field.begin(), field.end());
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The arrow's rows 0 to 10: o the outline, # the body, . transparent.
constexpr const char* kArrowRows[11] = {
    "oo..............", "o#oo............", "o###oo..........", "o#####oo........",
    "o#######oo......", "o#########oo....", "oooo##oooooooo..", "....o##o........",
    ".....o##o.......", "oooooooooooooooo", "################",
};
// Colour indices of the arrow's outline and body, and of the diskette's body, label and letters.
constexpr uint8_t kArrowOutline = 0xC5, kArrowBody = 0xFE;
constexpr uint8_t kDiskBody = 0x06, kDiskLabel = 0xE1, kDiskLetters = 0x12;

bool AllEqual(std::span<const uint8_t> bytes, uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == value; });
}

// The save shape's transparent pixels: the notch, the hub hole, the head slot.
bool DiskTransparent(int row, int column) {
  // Rows and columns run 0 to 15. Row 4 from column 14 is the notch, rows 6 to 9 near columns 6 to
  // 9 the hub hole, and rows 11 to 14 at columns 7 and 8 the slot. None of these cells lies in the
  // label box (rows 1 to 4, columns 1 to 9) that SaveCursorMismatch tests.
  if (row == 4 && column >= 14) return true;
  if ((row == 6 || row == 9) && (column == 7 || column == 8)) return true;
  if ((row == 7 || row == 8) && column >= 6 && column <= 9) return true;
  return row >= 11 && row <= 14 && (column == 7 || column == 8);
}

}  // namespace

// Every built line is 60 characters. copy_n places kMenuLineLength of them at each
// kMenuLineStride, and the value-initialized text keeps zeros in any bytes between lines.
MusicMenuText MusicMenuLines(const std::array<ModuleCredit, 2>& credits) {
  std::array<std::string, kMenuLines> lines;
  lines[0] = Line().Put(kDoubleDownRight).Put(kDoubleHorizontal, 58).Put(kDoubleDownLeft).text();
  lines[1] = Line().Put(kDoubleVertical).Put(' ', 18).Put("== GLIMMERPOST #58 ==").Put(' ', 19).Put(kDoubleVertical).text();
  lines[2] = Line().Put(kDoubleVertical).Put(' ', 58).Put(kDoubleVertical).text();
  lines[3] = Line().Put(kDoubleVertical).Put(' ', 24).Put("ZENE-MEN\x9A").Put(' ', 25).Put(kDoubleVertical).text();
  lines[4] = lines[2];
  lines[5] = Line().Put(kDoubleVertical).Put(' ').Put(kDownRight).Put(kHorizontal, 54).Put(kDownLeft).Put(' ')
                 .Put(kDoubleVertical).text();
  // Closes a choice line with the inner border, a space and the outer border: 3 characters.
  const auto choice = [](Line line) { return line.Put(kVertical).Put(' ').Put(kDoubleVertical).text(); };
  lines[6] = choice(Line().Put(kDoubleVertical).Put(' ').Put(kVertical).Put(' ').Put(kSquare).Put(' ')
                        .Put("Zene KI-kapcsol\xA0sa").Put(' ', 33));
  // A credit line is 6 opening characters, the 21-byte title, "from" and 3 spaces, the 23-byte
  // composer and 3 closing ones. That puts the title at column 6 and the composer at column 34.
  // With empty credits both fields are zero bytes, and FindMenu uses that as its template.
  for (size_t m = 0; m < 2; ++m) {
    lines[7 + m] = choice(Line().Put(kDoubleVertical).Put(' ').Put(kVertical).Put(' ').Put(kSquare).Put(' ')
                              .Put(credits[m].Title).Put("from").Put(' ', 3).Put(credits[m].Composer));
  }
  lines[9] = Line().Put(kDoubleVertical).Put(' ').Put(kUpRight).Put(kHorizontal, 54).Put(kUpLeft).Put(' ')
                 .Put(kDoubleVertical).text();
  lines[10] = Line().Put(kDoubleUpRight).Put(kDoubleHorizontal, 58).Put(kDoubleUpLeft).text();
  MusicMenuText text{};
  for (size_t k = 0; k < kMenuLines; ++k) {
    std::copy_n(lines[k].begin(), kMenuLineLength, text.begin() + static_cast<ptrdiff_t>(k * kMenuLineStride));
  }
  return text;
}

// A glyph is 16 bytes, one per pixel row, so code c starts at c * 16 ('A' at 1,040). The first
// mismatch is returned; an empty view means the font passed every sample.
std::string_view FontMismatch(std::span<const uint8_t, kFontSize> font) {
  const auto glyph = [&](int code) { return font.subspan(static_cast<size_t>(code) * 16, 16); };
  if (!std::equal(kGlyphA.begin(), kGlyphA.end(), glyph(0x41).begin())) return "glyph 'A' is not the sample";
  if (!std::equal(kGlyphEAcute.begin(), kGlyphEAcute.end(), glyph(0x82).begin())) {
    return "glyph 0x82 is not the sample";
  }
  if (!AllEqual(glyph(0xB3), 0x18)) return "glyph 0xB3 is not a vertical line through the cell";
  if (!AllEqual(glyph(0xDB), 0xFF)) return "glyph 0xDB is not a full block";
  for (int row = 0; row < 16; ++row) {
    if (glyph(0xC4)[static_cast<size_t>(row)] != (row == 8 ? 0xFF : 0x00)) {
      return "glyph 0xC4 is not a horizontal line through the cell";
    }
  }
  if (!AllEqual(glyph(0x00), 0) || !AllEqual(glyph(0x20), 0) || !AllEqual(glyph(0xFF), 0)) {
    return "glyph 0x00, 0x20 or 0xFF is not empty";
  }
  return {};
}

// Rows 0 to 10 must equal kArrowRows exactly, and row 11 must be outline or body throughout. Rows
// 12 to 15 may hold 0, outline or body in columns 2 to 12, and must be 0 elsewhere.
std::string_view ArrowCursorMismatch(std::span<const uint8_t, kCursorImageSize> image) {
  for (size_t row = 0; row < 11; ++row) {
    for (size_t column = 0; column < 16; ++column) {
      const char c = kArrowRows[row][column];
      const uint8_t want = c == 'o' ? kArrowOutline : c == '#' ? kArrowBody : 0;
      if (image[row * 16 + column] != want) return "rows 0 to 10 are not the arrow";
    }
  }
  for (size_t column = 0; column < 16; ++column) {
    const uint8_t pixel = image[11 * 16 + column];
    if (pixel != kArrowOutline && pixel != kArrowBody) return "row 11 is not the label's top";
  }
  for (size_t row = 12; row < 16; ++row) {
    for (size_t column = 0; column < 16; ++column) {
      const uint8_t pixel = image[row * 16 + column];
      const bool inside = column >= 2 && column <= 12;
      if (inside ? (pixel != 0 && pixel != kArrowOutline && pixel != kArrowBody) : pixel != 0) {
        return "rows 12 to 15 are not the label";
      }
    }
  }
  return {};
}

// Each pixel is tested against the first class it falls in: transparent hole, label border, label
// inside, else body. Row 0 and row 1's column 0 are body, and row 1's column 1 is label border,
// which is what FindCursors tests first at bytes 16 and 17.
std::string_view SaveCursorMismatch(std::span<const uint8_t, kCursorImageSize> image) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      const uint8_t pixel = image[static_cast<size_t>(row * 16 + column)];
      const bool label = row >= 1 && row <= 4 && column >= 1 && column <= 9;
      const bool edge = label && (row == 1 || row == 4 || column == 1 || column == 9);
      if (DiskTransparent(row, column)) {
        if (pixel != 0) return "the notch, the hub hole or the head slot is not transparent";
      } else if (edge) {
        if (pixel != kDiskLabel) return "the label has no outline";
      } else if (label) {
        if (pixel != kDiskLabel && pixel != kDiskLetters) return "the label holds other colours";
      } else if (pixel != kDiskBody) {
        return "the body is not of one colour";
      }
    }
  }
  return {};
}

}  // namespace original

namespace {

using namespace original;
using Bytes = std::span<const uint8_t>;
using gp58::format::ReadLe16;
using gp58::format::ReadLe32;

// Upper-case hex with no padding; the do-while gives "0x0" for zero.
std::string Hex(uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + text;
}

// A place in the load image that may hold a table.
struct Candidate {
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Collects the places that passed a table's checks and the reason the first
// rejected one failed, and picks the table.
class Places {
 public:
  // Offsets in candidates index `image`, which passing places are compared in; `table` chooses the
  // name in messages.
  Places(Bytes image, Table table) : image_(image), table_(table) {}

  // Offers a place; `why` is empty when it passed the checks.
  void Offer(Candidate place, std::string_view why) {
    // Counts every offer, passed or not, so the finders' kMaxPlaces cap bounds all checking work.
    ++offered_;
    if (!why.empty()) {
      // Only the first rejection is kept, for the "came close" part of Pick's message.
      if (firstRejection_.empty()) firstRejection_ = "at file offset " + Hex(place.offset) + ", " + std::string(why);
      return;
    }
    // Copies of the same bytes are one table wherever they stand.
    const auto same = [&](const Candidate& other) {
      // A passing place whose bytes equal an earlier one's is dropped, so a table stored twice
      // counts once and the earlier offset is kept.
      return other.length == place.length &&
             std::memcmp(image_.data() + other.offset, image_.data() + place.offset, place.length) == 0;
    };
    if (std::none_of(passed_.begin(), passed_.end(), same)) passed_.push_back(place);
  }

  size_t offered() const { return offered_; }
  size_t passed() const { return passed_.size(); }

  // The one place found, or the complaint naming the table in `error`.
  std::optional<Candidate> Pick(std::string_view what, std::string* error) const {
    const std::string name(kTableNames[static_cast<size_t>(table_)]);
    const std::string is = name.ends_with('s') ? " are" : " is";  // "the button images are"
    // Exactly one distinct place is an answer; none or several fail. Two passing places at 0x1200
    // and 0x3400 are both listed, and more than four end in ", ...".
    if (passed_.size() == 1) return passed_.front();
    if (passed_.empty()) {
      *error = "the " + name + is + " not in the load image: no place holds " + std::string(what);
      if (!firstRejection_.empty()) {
        *error += " (" + std::to_string(offered_) + " place" + (offered_ == 1 ? "" : "s") +
                  " came close; " + firstRejection_ + ")";
      }
    } else {
      *error = "the " + name + is + " not unique: " + std::to_string(passed_.size()) +
               " different places hold " + std::string(what) + " (file offsets";
      for (size_t i = 0; i < passed_.size() && i < 4; ++i) *error += (i ? ", " : " ") + Hex(passed_[i].offset);
      *error += passed_.size() > 4 ? ", ...)" : ")";
    }
    return std::nullopt;
  }

 private:
  Bytes image_;
  Table table_;
  size_t offered_ = 0;
  std::vector<Candidate> passed_;
  std::string firstRejection_;
};

// Every place from `from` on where `pattern` starts: the first byte found with
// memchr, the rest compared.
void ForEachMatch(Bytes image, size_t from, Bytes pattern, const std::function<void(size_t)>& found) {
  if (pattern.empty() || image.size() < pattern.size()) return;
  const uint8_t* base = image.data();
  const size_t last = image.size() - pattern.size();  // the last place a match can start
  // memchr jumps to the next copy of the pattern's first byte among the places a match can still
  // start, and the whole pattern is then compared. The loop's ++at resumes one past that byte, so
  // overlapping matches are all reported, in ascending order.
  for (size_t at = from; at <= last; ++at) {
    const void* hit = std::memchr(base + at, pattern[0], last - at + 1);
    if (hit == nullptr) return;
    at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
    if (std::memcmp(base + at, pattern.data(), pattern.size()) == 0) found(at);
  }
}

// Caps the places a table's checks run on, so that an image full of
// look-alike bytes cannot make the search slow; the cap is far above what
// any real image offers.
constexpr size_t kMaxPlaces = 256;

class Finder {
 public:
  // image_ is the file's first imageSize bytes, so image offsets are file offsets, and archive_ is
  // the rest. from_ rereads the header paragraph count, so the caller must have had the header
  // accepted by ExecutableImageSize, as ParseIssueData does.
  Finder(Bytes file, uint64_t imageSize)
      : file_(file),
        image_(file.first(imageSize)),
        archive_(file.subspan(imageSize)),
        from_(size_t{ReadLe16(file, 8)} * 16) {}

  IssueDataResult Run();

 private:
  bool FindResources(IssueData& data);
  bool FindContents(IssueData& data);
  bool FindIllustrations(IssueData& data);
  bool FindFont(IssueData& data);
  bool FindPalette(IssueData& data);
  bool FindButtons(IssueData& data);
  bool FindCursors(IssueData& data);
  bool FindMenu(IssueData& data);

  // A member of the given literal coding (0 plain, 1 ASCII, -1 either)
  // starts at the archive offset.
  bool MemberAt(uint32_t offset, int coding) const {
    // background_ bounds every member, and IsImplodeHeaderAt fails while it is 0, so MemberAt
    // answers false until FindResources has run.
    return IsImplodeHeaderAt(archive_, background_, offset) && (coding < 0 || archive_[offset] == coding);
  }
  // A member of `length` bytes at `offset` ends where the next member or
  // the background begins.
  bool EndsAtMember(uint32_t offset, uint32_t length) const {
    // With the background at 5,000, a member at 4,000 of length 1,000 passes; with length 600 it
    // passes only if an implode header starts at 4,600. Length 0 fails.
    const uint64_t end = uint64_t{offset} + length;
    return length > 0 && end <= background_ && (end == background_ || MemberAt(static_cast<uint32_t>(end), -1));
  }
  // locations must already hold kTableCount slots, which Run sizes.
  void Found(IssueData& data, Table table, Candidate place) {
    data.locations[static_cast<size_t>(table)] = {std::string(kTableNames[static_cast<size_t>(table)]),
                                                  place.offset, place.length};
  }
  bool Fail(const std::string& what) {
    error_ = "issue data: original layout (no GP58DATA block): " + what;
    return false;
  }

  // Whether the members the rows and the resource table point at, with the
  // illustration entries given, lie back to back from archive offset 0 to
  // the background, each stored length reaching exactly the next member.
  std::string_view Tiles(std::span<const IllustrationEntry> illustrations) const;

  Bytes file_, image_, archive_;
  size_t from_;  // the first byte after the MZ header
  // The members the rows and the resource table point at: offset, and the
  // stored packed length (0 for the resource entries, which store none).
  std::vector<IllustrationEntry> members_;
  // 0 until FindResources reads entry 5; then the archive offset where the member area ends.
  uint32_t background_ = 0;
  std::vector<uint32_t> pointedAt_;  // sorted: the members the rows and the resource table point at
  std::string error_;
};

bool Finder::FindResources(IssueData& data) {
  // Entry 0 is minus the archive size as 32 bits, so its four little-endian bytes are the search
  // pattern. An archive of 400,000 bytes gives 0xFFF9E580, stored as 80 E5 F9 FF.
  const uint32_t archiveSize = static_cast<uint32_t>(archive_.size());
  const uint32_t distance = static_cast<uint32_t>(-static_cast<int64_t>(archiveSize));
  std::array<uint8_t, 4> pattern{};
  gp58::format::WriteLe32(pattern, 0, distance);
  Places places(image_, kResourceTable);
  ForEachMatch(image_, from_, pattern, [&](size_t at) {
    // A table that would run past the image is skipped without an offer, as is everything after
    // kMaxPlaces offers.
    if (at + format::kResourceTableSize > image_.size() || places.offered() >= kMaxPlaces) return;
    const auto entry = [&](int n) { return ReadLe32(image_, at + static_cast<size_t>(n) * 4); };
    const uint32_t background = entry(kBackground);
    std::string_view why;
    // The memcmp calls below stay inside the archive because this test puts the whole background
    // exactly at the archive's end.
    if (uint64_t{background} + format::kBackgroundMemberSize != archiveSize) {
      why = "entry 5 does not leave the background's 308,024 bytes to the end of the file";
    } else if (std::memcmp(archive_.data() + background, "FORM", 4) != 0 ||
               std::memcmp(archive_.data() + background + format::kBackgroundFormType, "PBM ", 4) != 0) {
      why = "entry 5 does not point at a PBM picture";
    } else {
      for (int n = kSecondTitlePicture; n < kBackground && why.empty(); ++n) {
        // Title pictures and modules must be plain-coded (literal coding 0) members before the
        // background.
        if (!IsImplodeHeaderAt(archive_, background, entry(n)) || archive_[entry(n)] != 0) {
          why = "entries 1 to 4 do not all point at packed members inside the archive";
        }
      }
    }
    places.Offer({static_cast<uint32_t>(at), format::kResourceTableSize}, why);
  });
  std::string error;
  const std::optional<Candidate> place =
      places.Pick("minus the archive size (" + Hex(distance) +
                      ") followed by the offsets of the title pictures, the modules and the background",
                  &error);
  if (!place) {
    // Without its resource table the file is no original issue either.
    error_ = "issue data: no GP58DATA block in the executable image, and no original layout: " + error;
    return false;
  }
  // background_ is set here; every later member check depends on it.
  for (size_t i = 0; i < data.resources.size(); ++i) data.resources[i] = ReadLe32(image_, place->offset + i * 4);
  background_ = data.resources[kBackground];
  Found(data, kResourceTable, *place);
  return true;
}

bool Finder::FindContents(IssueData& data) {
  // Rows are 44 bytes with 0x00 and 0xFE at bytes 31 and 32: count the runs
  // of such rows in each of the 44 phases at once.
  constexpr size_t kRow = kContentsRowSize;
  Places places(image_, kContentsTable);
  // run[p] counts consecutive 44-byte rows, at positions congruent to p modulo 44, whose bytes 31
  // and 32 are 0x00 and 0xFE. One pass over the image thus tracks all 44 row alignments.
  std::array<uint32_t, kRow> run{};
  for (size_t at = from_; at + kRow <= image_.size(); ++at) {
    uint32_t& length = run[at % kRow];
    length = (image_[at + 31] == 0 && image_[at + 32] == format::kRowFiller) ? length + 1 : 0;
    if (length < kContentsRows || places.offered() >= kMaxPlaces) continue;
    // When a run first reaches 320 rows at `at`, the table starts 319 rows earlier. A run of 321
    // rows offers two overlapping windows, judged on their pointers.
    const size_t start = at - (kContentsRows - 1) * kRow;
    std::string why;
    size_t pointers = 0;
    for (size_t r = 0; r < kContentsRows && why.empty(); ++r) {
      const Bytes row = image_.subspan(start + r * kRow, kRow);
      const uint8_t kind = row[33];
      if (kind != kRowArticle && kind != kRowPicture && kind != kRowFile) continue;
      const uint32_t offset = ReadLe32(row, 34);
      // Articles must be ASCII-coded (1), pictures plain-coded (0), and files may be either.
      const int coding = kind == kRowArticle ? 1 : kind == kRowPicture ? 0 : -1;
      if (!MemberAt(offset, coding)) {
        why = "row " + std::to_string(r) + " points at archive offset " + Hex(offset) + ", where no " +
              (kind == kRowArticle ? "article" : kind == kRowPicture ? "picture" : "file") + " member starts";
      } else if (!EndsAtMember(offset, ReadLe32(row, 38))) {
        why = "the packed length of row " + std::to_string(r) + " does not end where a member begins";
      }
      ++pointers;
    }
    if (why.empty() && pointers == 0) why = "no row points at a member";
    places.Offer({static_cast<uint32_t>(start), format::kContentsTableSize}, why);
  }
  std::string error;
  const std::optional<Candidate> place = places.Pick(
      "320 rows of 44 bytes with 0x00 and 0xFE after their text whose pointers land on members of their kind",
      &error);
  if (!place) return Fail(error);
  for (size_t r = 0; r < kContentsRows; ++r) {
    const Bytes row = image_.subspan(place->offset + r * kRow, kRow);
    ContentsRow& out = data.contents[r];
    std::copy_n(row.begin(), kRowTextLength + 1, out.RowText.begin());
    out.RowKind = row[33];
    out.MemberOffset = ReadLe32(row, 34);
    out.PackedLength = ReadLe32(row, 38);
    out.IllustrationIndex = ReadLe16(row, 42);
    // Only pointing rows feed pointedAt_, which FindIllustrations completes with the resource
    // entries and sorts.
    if (out.RowKind == kRowArticle || out.RowKind == kRowPicture || out.RowKind == kRowFile) {
      pointedAt_.push_back(out.MemberOffset);
    }
  }
  Found(data, kContentsTable, *place);
  return true;
}

std::string_view Finder::Tiles(std::span<const IllustrationEntry> illustrations) const {
  // merge needs both inputs sorted by offset. members_ is sorted, and a run's entries ascend
  // because a run continues only while each offset reaches past the previous member's end.
  std::vector<IllustrationEntry> all(members_.size() + illustrations.size());
  std::merge(members_.begin(), members_.end(), illustrations.begin(), illustrations.end(), all.begin(),
             [](const IllustrationEntry& a, const IllustrationEntry& b) { return a.Offset < b.Offset; });
  if (all.empty() || all.front().Offset != 0) return "no member starts at archive offset 0";
  for (size_t i = 0; i < all.size(); ++i) {
    // Each member with a stored length must reach exactly the next offset, the last one the
    // background. Take members at 0 (length 100) and 250 (length 50, background at 300): they
    // leave 100 to 250 bare, which only an entry (100, 150) fills. Resource entries carry length 0
    // and are not checked.
    const uint64_t next = i + 1 < all.size() ? all[i + 1].Offset : background_;
    if (i + 1 < all.size() && all[i + 1].Offset == all[i].Offset) return "two entries point at the same member";
    if (all[i].PackedLength != 0 && uint64_t{all[i].Offset} + all[i].PackedLength != next) {
      return "the members would not lie back to back: some lie between them that nothing points at";
    }
  }
  return {};
}

bool Finder::FindIllustrations(IssueData& data) {
  // At least as many entries as the rows' illustration indices ask for.
  size_t least = 0;
  for (const ContentsRow& row : data.contents) {
    if (row.RowKind == kRowArticle) least = std::max<size_t>(least, row.IllustrationIndex);
  }
  // Resource entries 1 to 4 join both lists with length 0: illustration entries must not point at
  // them, and they take part in the tiling.
  for (int n = kSecondTitlePicture; n < kBackground; ++n) {
    pointedAt_.push_back(data.resources[static_cast<size_t>(n)]);
    members_.push_back({data.resources[static_cast<size_t>(n)], 0});
  }
  std::sort(pointedAt_.begin(), pointedAt_.end());
  for (const ContentsRow& row : data.contents) {
    if (row.RowKind == kRowArticle || row.RowKind == kRowPicture || row.RowKind == kRowFile) {
      members_.push_back({row.MemberOffset, row.PackedLength});
    }
  }
  // One entry per member: rows pointing at the same member store the same length.
  std::sort(members_.begin(), members_.end(), [](const IllustrationEntry& a, const IllustrationEntry& b) {
    return a.Offset != b.Offset ? a.Offset < b.Offset : a.PackedLength > b.PackedLength;
  });
  members_.erase(std::unique(members_.begin(), members_.end(),
                             [](const IllustrationEntry& a, const IllustrationEntry& b) { return a.Offset == b.Offset; }),
                 members_.end());

  // An entry: the offset of a plain-coded member no row or resource entry
  // points at, and its packed length ending where the next member begins.
  // Entries ascend without overlapping; count the runs of them in each of
  // the 8 phases at once.
  const auto valid = [&](size_t at, uint32_t& offset, uint32_t& length) {
    offset = ReadLe32(image_, at);
    length = ReadLe32(image_, at + 4);
    return MemberAt(offset, 0) && EndsAtMember(offset, length) &&
           !std::binary_search(pointedAt_.begin(), pointedAt_.end(), offset);
  };
  constexpr size_t kEntry = format::kIllustrationEntrySize;
  Places places(image_, kIllustrationTable);
  struct Run {
    size_t start = 0;
    size_t count = 0;
    uint64_t end = 0;  // where the last entry's member ends
  };
  std::array<Run, kEntry> runs{};
  // Offers a finished run with at least one entry and at least `least` entries, then empties it;
  // Tiles must accept its entries together with members_.
  const auto close = [&](Run& run) {
    if (run.count > 0 && run.count >= least && places.offered() < kMaxPlaces) {
      std::vector<IllustrationEntry> entries(run.count);
      for (size_t i = 0; i < run.count; ++i) {
        entries[i] = {ReadLe32(image_, run.start + i * kEntry), ReadLe32(image_, run.start + i * kEntry + 4)};
      }
      const std::string_view why = run.count > UINT16_MAX ? "more than 65,535 entries" : Tiles(entries);
      places.Offer({static_cast<uint32_t>(run.start), static_cast<uint32_t>(run.count * kEntry)}, why);
    }
    run.count = 0;
  };
  // Each of the 8 phases sees slots at, at + 8, and so on in turn. An invalid slot closes its
  // phase's run. A valid one extends the run only if its member starts at or after the previous
  // one's end; otherwise it closes the run and starts a new one here.
  for (size_t at = from_; at + kEntry <= image_.size(); ++at) {
    Run& run = runs[at % kEntry];
    uint32_t offset = 0, length = 0;
    if (!valid(at, offset, length)) {
      close(run);
      continue;
    }
    if (run.count == 0 || offset < run.end) {
      close(run);
      run.start = at;
    }
    ++run.count;
    run.end = uint64_t{offset} + length;
  }
  // Runs still open at the image end are offered here.
  for (Run& run : runs) close(run);

  // An issue without illustrations need not store the table. If no run passed, no article names an
  // illustration, and the other members alone tile the archive, the table is recorded at offset 0
  // with length 0 and left empty.
  if (places.passed() == 0 && least == 0 && Tiles({}).empty()) {
    data.locations[kIllustrationTable] = {std::string(kTableNames[kIllustrationTable]), 0, 0};
    return true;  // no article has illustrations, and no member is left over for them
  }
  std::string error;
  const std::optional<Candidate> place = places.Pick(
      "a run of at least " + std::to_string(std::max<size_t>(least, 1)) +
          " ascending (offset, packed length) entries of the members no row points at, as the rows' illustration "
          "indices ask",
      &error);
  if (!place) return Fail(error);
  for (size_t i = 0; i < place->length / kEntry; ++i) {
    data.illustrations.push_back(
        {ReadLe32(image_, place->offset + i * kEntry), ReadLe32(image_, place->offset + i * kEntry + 4)});
  }
  Found(data, kIllustrationTable, *place);
  return true;
}

bool Finder::FindFont(IssueData& data) {
  Places places(image_, kFontTable);
  ForEachMatch(image_, from_, kGlyphA, [&](size_t at) {
    // The table starts 0x41 glyphs (1,040 bytes) before 'A'; a match closer than that to from_
    // would put its start in the header.
    if (at < from_ + 0x41 * 16 || places.offered() >= kMaxPlaces) return;
    const size_t start = at - 0x41 * 16;
    if (start + kFontSize > image_.size()) {
      // A font cut off by the image end is still offered, with length 0, so its reason can appear
      // in the message.
      places.Offer({static_cast<uint32_t>(start), 0}, "the glyphs after 'A' run past the load image");
      return;
    }
    places.Offer({static_cast<uint32_t>(start), kFontSize},
                 FontMismatch(image_.subspan(start).first<kFontSize>()));
  });
  std::string error;
  const std::optional<Candidate> place =
      places.Pick("4,096 bytes of 8 x 16 glyphs with the samples 'A' and 0x82 and the box glyphs", &error);
  if (!place) return Fail(error);
  std::copy_n(image_.begin() + place->offset, kFontSize, data.font.begin());
  Found(data, kFontTable, *place);
  return true;
}

bool Finder::FindPalette(IssueData& data) {
  // The background's CMAP, each 8-bit component shifted right by two.
  const size_t cmap = size_t{background_} + 40;
  if (std::memcmp(archive_.data() + cmap, "CMAP", 4) != 0 || ReadLe32(archive_, cmap + 4) != 0x00030000) {
    return Fail("the contents palette cannot be looked for: the background has no 768-byte CMAP chunk at byte 40");
  }
  std::array<uint8_t, kPaletteSize> palette{};
  // A component of 0xFF becomes 63, and one of 0x80 becomes 32.
  for (size_t i = 0; i < kPaletteSize; ++i) palette[i] = static_cast<uint8_t>(archive_[cmap + 8 + i] >> 2);
  Places places(image_, kPaletteTable);
  ForEachMatch(image_, from_, palette, [&](size_t at) {
    // Only the first match is offered; any later copy holds the same bytes, which Places would
    // merge anyway.
    if (places.passed() == 0) places.Offer({static_cast<uint32_t>(at), kPaletteSize}, {});
  });
  std::string error;
  const std::optional<Candidate> place =
      places.Pick("the background's colours with their components shifted right by two", &error);
  if (!place) return Fail(error);
  data.palette = palette;
  Found(data, kPaletteTable, *place);
  return true;
}

bool Finder::FindButtons(IssueData& data) {
  // 54,432 bytes of colours 1 to 7. Within a longer run, the fifth button's
  // two identical images decide where the table starts.
  Places places(image_, kButtonTable);
  // One image is 84 * 54 = 4,536 bytes; twelve make the 54,432-byte table.
  constexpr size_t kImage = kButtonImageWidth * kButtonImageHeight;
  const auto consider = [&](size_t runStart, size_t runEnd) {
    if (runEnd - runStart < kButtonImagesSize) return;
    const size_t last = runEnd - kButtonImagesSize;
    for (size_t start = runStart; start <= last && places.offered() < kMaxPlaces; ++start) {
      // Images 8 and 9 are the fifth button's pressed and released shapes. In a run longer than
      // the table, only starts where those two are identical pass, and Places merges byte-equal
      // windows.
      const bool fifthSame =
          std::memcmp(image_.data() + start + 8 * kImage, image_.data() + start + 9 * kImage, kImage) == 0;
      const bool exact = runEnd - runStart == kButtonImagesSize;
      places.Offer({static_cast<uint32_t>(start), kButtonImagesSize},
                   exact || fifthSame ? "" : "the run of colours 1 to 7 is longer than the table");
    }
  };
  size_t runStart = from_;
  // Running to at == size lets the run that reaches the image end be considered. A byte outside 1
  // to 7 ends a run, and the next run starts after it.
  for (size_t at = from_; at <= image_.size(); ++at) {
    if (at < image_.size() && image_[at] >= 1 && image_[at] <= 7) continue;
    consider(runStart, at);
    runStart = at + 1;
  }
  std::string error;
  const std::optional<Candidate> place =
      places.Pick("12 images of 84 x 54 pixels in colours 1 to 7 only (54,432 bytes)", &error);
  if (!place) return Fail(error);
  std::copy_n(image_.begin() + place->offset, kButtonImagesSize, data.buttons.begin());
  Found(data, kButtonTable, *place);
  return true;
}

bool Finder::FindCursors(IssueData& data) {
  {
    // Rows 0 to 10 of the arrow are fixed, so their 176 bytes are the search pattern;
    // ArrowCursorMismatch then checks rows 11 to 15.
    std::array<uint8_t, 11 * 16> rows{};
    for (size_t i = 0; i < rows.size(); ++i) {
      const char c = kArrowRows[i / 16][i % 16];
      rows[i] = c == 'o' ? kArrowOutline : c == '#' ? kArrowBody : 0;
    }
    Places places(image_, kArrowCursorTable);
    ForEachMatch(image_, from_, rows, [&](size_t at) {
      if (at + kCursorImageSize > image_.size() || places.offered() >= kMaxPlaces) return;
      places.Offer({static_cast<uint32_t>(at), kCursorImageSize},
                   ArrowCursorMismatch(image_.subspan(at).first<kCursorImageSize>()));
    });
    std::string error;
    const std::optional<Candidate> place =
        places.Pick("a 16 x 16 arrow in colours 0xC5 and 0xFE over a label", &error);
    if (!place) return Fail(error);
    std::copy_n(image_.begin() + place->offset, kCursorImageSize, data.arrowCursor.begin());
    Found(data, kArrowCursorTable, *place);
  }
  {
    // The diskette starts with a row of 16 body pixels over the label's corner.
    Places places(image_, kSaveCursorTable);
    size_t body = 0;
    for (size_t at = from_; at < image_.size(); ++at) {
      // Counts consecutive bytes of the diskette colour. From 16 on, the last 16 are tried as row
      // 0, so a longer run tries each later window.
      body = image_[at] == kDiskBody ? body + 1 : 0;
      if (body < 16) continue;
      const size_t start = at - 15;
      // Bytes 16 and 17 are row 1's body edge and label corner, a cheap test before
      // SaveCursorMismatch.
      if (start + kCursorImageSize > image_.size() || image_[start + 16] != kDiskBody ||
          image_[start + 17] != kDiskLabel || places.offered() >= kMaxPlaces) {
        continue;
      }
      places.Offer({static_cast<uint32_t>(start), kCursorImageSize},
                   SaveCursorMismatch(image_.subspan(start).first<kCursorImageSize>()));
    }
    std::string error;
    const std::optional<Candidate> place =
        places.Pick("a 16 x 16 diskette in colour 0x06 with its label, notch, hub and slot", &error);
    if (!place) return Fail(error);
    std::copy_n(image_.begin() + place->offset, kCursorImageSize, data.saveCursor.begin());
    Found(data, kSaveCursorTable, *place);
  }
  return true;
}

bool Finder::FindMenu(IssueData& data) {
  // The fixed lines of the box, with the two credit lines between them.
  const MusicMenuText blank = MusicMenuLines({});
  const Bytes top = Bytes(blank).first(kMenuLineStride);
  Places places(image_, kMusicMenuTable);
  ForEachMatch(image_, from_, top, [&](size_t at) {
    if (at + kMenuSize > image_.size() || places.offered() >= kMaxPlaces) return;
    const Bytes menu = image_.subspan(at, kMenuSize);
    std::string_view why;
    for (size_t k = 0; k < kMenuLines && why.empty(); ++k) {
      const size_t line = k * kMenuLineStride;
      if (k == 7 || k == 8) {
        const auto same = [&](size_t from, size_t to) {
          return std::equal(menu.begin() + static_cast<ptrdiff_t>(line + from),
                            menu.begin() + static_cast<ptrdiff_t>(line + to),
                            blank.begin() + static_cast<ptrdiff_t>(line + from));
        };
        if (!same(0, kMenuTitleColumn) || !same(kMenuTitleColumn + kModuleTitleLength, kMenuComposerColumn) ||
            !same(kMenuComposerColumn + kModuleComposerLength, kMenuLineStride)) {
          why = "a module line is not framed as the menu's";
        }
      } else if (!std::equal(menu.begin() + static_cast<ptrdiff_t>(line),
                             menu.begin() + static_cast<ptrdiff_t>(line + kMenuLineStride),
                             blank.begin() + static_cast<ptrdiff_t>(line))) {
        why = "the lines after the top of the box are not the menu's";
      }
    }
    places.Offer({static_cast<uint32_t>(at), static_cast<uint32_t>(kMenuSize)}, why);
  });
  std::string error;
  const std::optional<Candidate> place =
      places.Pick("the music menu's 11 lines of 60 characters, each ended by 0", &error);
  if (!place) return Fail(error);
  // Copied from the same columns MusicMenuLines writes them to.
  for (size_t m = 0; m < 2; ++m) {
    const size_t line = place->offset + (7 + m) * kMenuLineStride;
    std::copy_n(image_.begin() + static_cast<ptrdiff_t>(line + kMenuTitleColumn), kModuleTitleLength,
                data.credits[m].Title.begin());
    std::copy_n(image_.begin() + static_cast<ptrdiff_t>(line + kMenuComposerColumn), kModuleComposerLength,
                data.credits[m].Composer.begin());
  }
  Found(data, kMusicMenuTable, *place);
  return true;
}

IssueDataResult Finder::Run() {
  IssueDataResult result;
  IssueData& data = result.data.emplace();
  data.layout = IssueLayout::Original;
  data.language = std::string(kOriginalLanguage);  // the original issue is in Hungarian; nothing records it
  data.locations.resize(kTableCount);
  data.archive = {static_cast<uint32_t>(file_.size()), static_cast<uint32_t>(image_.size()),
                  static_cast<uint32_t>(archive_.size())};
  // Every later step assumes the archive holds the full background member.
  if (archive_.size() < format::kBackgroundMemberSize) {
    return {std::nullopt,
            "issue data: no GP58DATA block in the executable image, and no original layout: the " +
                std::to_string(archive_.size()) + " bytes after the load image cannot hold the background"};
  }
  // Each step relies on the ones before: the rows and the illustrations on
  // the archive the resource table places, the illustrations on the rows'
  // indices and pointers, the palette on the background.
  const bool found = FindResources(data) && FindContents(data) && FindIllustrations(data) && FindFont(data) &&
                     FindPalette(data) && FindButtons(data) && FindCursors(data) && FindMenu(data);
  // The failing step has set error_, through Fail or, for the resource table, directly; the &&
  // chain stopped there.
  if (!found) return {std::nullopt, error_};
  if (std::string error = CheckIssueTables(data, file_); !error.empty()) {
    // The shared checks' message starts with "issue data: "; that prefix is cut and replaced by
    // this layout's longer one.
    return {std::nullopt, "issue data: original layout (no GP58DATA block): " +
                              error.substr(std::string_view("issue data: ").size())};
  }
  return result;
}

}  // namespace

// `imageSize` must be the value ExecutableImageSize accepted; the Finder lives only for this one
// search.
IssueDataResult ParseOriginalLayout(Bytes file, uint64_t imageSize) { return Finder(file, imageSize).Run(); }

}  // namespace gp58::issue
