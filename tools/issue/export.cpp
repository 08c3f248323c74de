// export: writes an issue file out as a source folder, such that packing the
// folder gives the same issue file again, and says where it would not.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "format/issue_data.h"
#include "format/cp437.h"
#include "tools/codec/font_source.h"
#include "tools/codec/illustration_image.h"
#include "tools/codec/pbm.h"
#include "tools/codec/pcx.h"
#include "tools/issue/export_folder.h"
#include "tools/issue/issue_source.h"
#include "tools/issue/manifest.h"
#include "tools/issue/source_common.h"
#include "tools/issue/source_sheets.h"

namespace gp58::tools {

using namespace source;

namespace {

// The hidden folder an export is written into before it is put in place:
// ".gp58-export-PID-XXXXXX" beside a new folder, or inside an empty one.
constexpr std::string_view kExportTempKind = "export";

// A file name made of a title: lower-case ASCII letters and digits, other
// characters as single hyphens.
std::string Slug(std::string_view cp437Title, std::string_view fallback) {
  // The accented letters 0x80 to 0xA5 without their accents ('.' for the
  // currency signs among them).
  static constexpr std::string_view kPlain[0x26] = {"c", "u", "e", "a", "a",  "a",  "a", "c", "e", "e", "e", "i", "i",
                                                    "i", "a", "a", "e", "ae", "ae", "o", "o", "o", "u", "u", "y", "o",
                                                    "u", ".", ".", ".", ".",  ".",  "a", "i", "o", "u", "n", "n"};
  // Each title byte goes one of three ways: an ASCII letter or digit is kept in lower case, a byte
  // from 0x80 to 0xA5 whose table entry is not "." is replaced by that entry, and anything else
  // becomes a hyphen only when the slug is non-empty and does not already end in one. So "Sunrise,
  // Tramline 9" gives "sunrise-tramline-9", with the comma and space folded into one hyphen.
  std::string slug;
  for (char c : cp437Title) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The range test keeps the index within the table's 0x26 entries; outside it the view stays
    // empty and the byte falls to the hyphen case.
    const std::string_view plain = u >= 0x80 && u < 0xA6 ? kPlain[u - 0x80] : std::string_view{};
    // The u < 0x80 test keeps this branch to ASCII, even where the locale's isalnum would accept
    // high bytes.
    if (std::isalnum(u) && u < 0x80) {
      slug += static_cast<char>(std::tolower(u));
    } else if (!plain.empty() && plain != ".") {
      slug += plain;
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
    // The length is checked after appending, so a multi-letter replacement can leave the slug
    // slightly over 24 characters.
    if (slug.size() >= 24) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // A title with no letters or digits, such as one of only spaces, gives the fallback name.
  return slug.empty() ? std::string(fallback) : slug;
}

// Hands out file paths, each once (compared without case, for folders that
// ignore it).
class PathPool {
 public:
  // Tries stem, stem-2, stem-3 and so on, and returns the first path whose lower-cased form was
  // never handed out. Taking ("pictures", "Title", ".png") and then ("pictures", "title", ".png")
  // gives "pictures/Title.png" and then "pictures/title-2.png". The extension is part of the key,
  // so "x.png" and "x.pcx" do not collide.
  std::string Take(const std::string& folder, const std::string& stem, const std::string& extension) {
    for (int n = 1;; ++n) {
      // Built piece by piece: GCC 12 at -O3 warns (wrongly) about an overlap
      // in "-" + std::to_string(n).
      std::string path = folder + "/" + stem;
      if (n > 1) {
        path += '-';
        path += std::to_string(n);
      }
      path += extension;
      std::string key = path;
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      // insert reports false for a key already in the set, and the loop then moves on to the next
      // number.
      if (taken_.insert(key).second) return path;
    }
  }

 private:
  // The lower-cased form of every path returned so far.
  std::set<std::string> taken_;
};

// The cells the reader draws for a row, as UTF-8.
std::string ShownRow(const issue::ContentsRow& row) {
  // Reading stops at the first NUL, or after kRowText bytes when there is none; highlight switches
  // draw nothing.
  std::string out;
  for (size_t i = 0; i < kRowText; ++i) {
    const uint8_t b = row.RowText[i];
    if (b == 0) break;
    if (b == kHighlightOn || b == kHighlightOff) continue;
    if (b == kMarker) {
      // A marker and the byte after it are both skipped, so neither shows in the listing.
      ++i;
      continue;
    }
    // Glyphs mode turns control bytes into their visible CP437 glyphs instead of dropping them.
    AppendUtf8(out, cp437::ToUnicode(b, cp437::Controls::Glyphs));
  }
  return out;
}

// Pads UTF-8 text to a number of characters.
std::string PadCells(std::string text, size_t cells) {
  // Counts only bytes that are not UTF-8 continuation bytes (10xxxxxx), so a multi-byte character
  // counts as one cell.
  size_t count = 0;
  for (char c : text) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  // Text already wider than the cell count is left as it is, not cut.
  if (count < cells) text.append(cells - count, ' ');
  return text;
}

// Writes a text picture of each contents page: a header, then one line per row pair. The left
// column's row sits at page * kRowsPerPage + line and the right column's row kLinesPerPage further
// on, and the left text is padded to 40 cells.
std::string ContentsListing(const std::array<issue::ContentsRow, issue::kContentsRows>& contents) {
  std::string out;
  for (int page = 0; page < issue::kContentsPages; ++page) {
    char title[64];
    std::snprintf(title, sizeof title, "GLIMMERPOST #58            page %02d/08", page + 1);
    if (page > 0) out += "\n\n";
    out += std::string(32, ' ') + title + "\n\n";
    for (int line = 0; line < kLinesPerPage; ++line) {
      const issue::ContentsRow& left = contents[static_cast<size_t>(page * issue::kRowsPerPage + line)];
      const issue::ContentsRow& right =
          contents[static_cast<size_t>(page * issue::kRowsPerPage + kLinesPerPage + line)];
      std::string text = "    " + PadCells(ShownRow(left), 40) + ShownRow(right);
      // When both cells are empty, find_last_not_of returns npos, npos + 1 wraps to 0, and the
      // whole line of spaces is erased.
      text.erase(text.find_last_not_of(' ') + 1);
      out += text + "\n";
    }
  }
  return out;
}

// The row split back into the manifest's forms, when it follows them.
std::optional<std::string> ArticleRowForm(const RowText& text, const std::string& path) {
  // The last slash splits the title from the nick. The form is accepted only when the nick has no
  // spaces and LeftRight rebuilds exactly the same row bytes, so packing the manifest line would
  // give back this row.
  const std::string_view view = View(text);
  const size_t slash = view.rfind('/');
  if (slash == std::string_view::npos || view.back() == ' ') return std::nullopt;
  const std::string title = RightTrimmed(view.substr(0, slash));
  const std::string nick(view.substr(slash + 1));
  if (nick.find(' ') != std::string::npos || LeftRight(title, "/" + nick) != text) return std::nullopt;
  return "article " + Quote(title) + " " + Quote(nick) + " " + QuotePath(path);
}

// Accepted only when the row ends in the picture tag and the title, set back against the tag,
// rebuilds the same bytes.
std::optional<std::string> PictureRowForm(const RowText& text, const std::string& path) {
  const std::string_view view = View(text);
  if (!view.ends_with(kPictureTag)) return std::nullopt;
  // The title is everything before the place where the tag starts at the end of the kRowText
  // field.
  const std::string title = RightTrimmed(view.substr(0, kRowText - kPictureTag.size()));
  if (LeftRight(title, kPictureTag) != text) return std::nullopt;
  return "picture " + Quote(title) + " " + QuotePath(path);
}

std::optional<std::string> FileRowForm(const RowText& text, const std::string& path) {
  const std::string name = FileRowName(text);
  if (FileNameProblem(name)) return std::nullopt;
  // Text after the file-name field is optional. It is added as a fourth field only when it is not
  // blank after trimming.
  const std::string shown = RightTrimmed(View(text).substr(kFileNameField));
  std::string line = "file " + Quote(name) + " " + QuotePath(path);
  if (!shown.empty()) line += " " + Quote(shown);
  return line;
}

// The fallback spelling for any row the tidy forms cannot reproduce. kKinds is indexed by RowKind,
// so its order must follow the numeric values of the label, article, picture and file kinds; a
// larger value is written as a number.
std::string RawRowForm(const issue::ContentsRow& row, const std::string& path) {
  static constexpr std::string_view kKinds[] = {"label", "article", "picture", "file"};
  std::string line = "row ";
  line += row.RowKind <= issue::kRowFile ? std::string(kKinds[row.RowKind]) : std::to_string(row.RowKind);
  line += " " + Quote(RightTrimmed(View(RowTextOf(row))));
  // Label-like rows have no member, so callers pass an empty path and the field is left out.
  if (!path.empty()) line += " " + QuotePath(path);
  return line;
}

bool IsLabel(const issue::ContentsRow& row) {
  // Any kind other than the three member kinds counts here, including unknown kind numbers, which
  // matters for the label-offset rule in Manifest.
  return row.RowKind != issue::kRowArticle && row.RowKind != issue::kRowPicture && row.RowKind != issue::kRowFile;
}

bool IsBlank(const issue::ContentsRow& row) { return row.RowKind == issue::kRowLabel && RowTextOf(row) == kBlankRow; }

bool IsRule(const issue::ContentsRow& row) { return row.RowKind == issue::kRowLabel && RowTextOf(row) == kRuleRow; }

// The heading text of a centred row, if it is one.
std::optional<std::string> CentredText(const issue::ContentsRow& row) {
  if (row.RowKind != issue::kRowLabel) return std::nullopt;
  const RowText text = RowTextOf(row);
  const std::string_view view = View(text);
  const size_t first = view.find_first_not_of(' ');
  if (first == std::string_view::npos || text == kRuleRow) return std::nullopt;
  const std::string heading = RightTrimmed(view.substr(first));
  if (Centred(heading) != text) return std::nullopt;
  return heading;
}

// Run parses the file and writes the fixed assets, then Manifest walks the rows, and RowLine
// writes each row's member through Picture, Article, Illustration or FileMember. The maps cache
// what has been written, so rows that share a member share one file.
class Exporter {
 public:
  // The exporter keeps only a span of the file, so the caller's bytes must outlive it.
  Exporter(std::span<const uint8_t> file, const fs::path& folder) : file_(file), folder_(folder) {}

  void Run();
  const issue::IssueData& data() const { return data_; }
  std::vector<std::string> warnings;

 private:
  // A member is sliced from its offset up to the background's offset, since Run reads the
  // background from there to the end of the archive.
  Bytes Member(uint32_t offset, const std::string& what) const {
    const uint32_t end = data_.resources[issue::kBackground];
    return Unpack(archive_.subspan(offset, end - offset), what);
  }
  std::string Picture(uint32_t offset, const std::string& stem, const std::string& what);
  std::string Illustration(size_t entry, const std::string& stem);
  std::string Article(const issue::ContentsRow& row, const std::string& title);
  std::string FileMember(const issue::ContentsRow& row);
  std::string RowLine(const issue::ContentsRow& row);
  std::string Manifest();

  std::span<const uint8_t> file_;
  issue::IssueData data_;
  fs::path folder_;
  std::span<const uint8_t> archive_;
  std::array<uint8_t, 768> palette_{};  // the background's, 8-bit
  PathPool paths_;
  // Keyed by member offset. A picture row that reuses the title card's or the cover's offset gets
  // that same file.
  std::map<uint32_t, std::string> pictures_;
  // Keyed by offset and first illustration index together, so one text shown with different
  // illustrations is written as separate articles.
  std::map<std::pair<uint32_t, uint16_t>, std::string> articles_;
  // Holds names without folder or extension, because article texts refer to illustrations that
  // way.
  std::map<size_t, std::string> illustrations_;
  std::map<uint32_t, std::string> files_;
};

// A PCX that fails to read is not fatal here: it is warned about and copied raw.
std::string Exporter::Picture(uint32_t offset, const std::string& stem, const std::string& what) {
  if (const auto found = pictures_.find(offset); found != pictures_.end()) return found->second;
  const Bytes member = Member(offset, what);
  std::optional<IndexedImage> image;
  try {
    image = ReadPcx(member);
  } catch (const PcxError& error) {
    warnings.push_back(what + ": " + error.what() + "; written as it is");
  }
  // A picture that WritePcx gives back byte for byte becomes a PNG; any other
  // is kept as the PCX file it is.
  std::string path;
  // Only a picture that WritePcx rebuilds byte for byte becomes a PNG, so that pack can write it
  // back the same.
  if (image && WritePcx(*image) == member) {
    path = paths_.Take("pictures", stem, ".png");
    WritePng(*image, folder_ / path);
  } else {
    path = paths_.Take("pictures", stem, ".pcx");
    WriteBytes(folder_ / path, member);
  }
  pictures_[offset] = path;
  return path;
}

// Unlike Picture, an unreadable illustration goes to Fail rather than to a warning.
std::string Exporter::Illustration(size_t entry, const std::string& stem) {
  if (const auto found = illustrations_.find(entry); found != illustrations_.end()) return found->second;
  const std::string what = "illustration entry " + std::to_string(entry + 1);
  const Bytes member = Member(data_.illustrations[entry].Offset, what);
  IndexedImage image;
  try {
    image = ReadIllustration(member);
  } catch (const IllustrationError& error) {
    Fail(what + ": " + error.what());
  }
  // Illustrations are given the background's palette, both for the comparison below and for the
  // PNG.
  image.palette = palette_;
  bool same = false;
  try {
    // A throw from WriteIllustration leaves same false, so that entry gets a second warning as
    // well.
    same = WriteIllustration(image) == member;
  } catch (const std::invalid_argument& problem) {
    warnings.push_back(what + ": " + problem.what());
  }
  if (!same) {
    warnings.push_back(what + ": its header or palette block differs from what pack writes (the reader reads neither)");
  }
  const std::string path = paths_.Take("illustrations", stem, ".png");
  WritePng(image, folder_ / path);
  // Only the stem is returned and cached, because the article text names the illustration without
  // its folder.
  const std::string name = fs::path(path).stem().string();
  illustrations_[entry] = name;
  return name;
}

std::string Exporter::Article(const issue::ContentsRow& row, const std::string& title) {
  const auto key = std::make_pair(row.MemberOffset, row.IllustrationIndex);
  if (const auto found = articles_.find(key); found != articles_.end()) return found->second;
  const std::string stem = Slug(title, "article");
  const std::string path = paths_.Take("articles", stem, ".txt");
  const Bytes member = Member(row.MemberOffset, "the article of row \"" + Cp437ToUtf8(title) + "\"");
  const size_t tableSize = data_.illustrations.size();
  const size_t first = row.IllustrationIndex;  // 1-based
  // The article may use every table entry from its first one to the end. With 10 entries and first
  // 4, letters is 7, covering entries 3 to 9 counted from zero. An index of 0, or one past the
  // table, allows none.
  const size_t letters = first == 0 || first > tableSize ? 0 : tableSize - (first - 1);
  const std::string text = FormatArticle(member, letters, [&](size_t letter) {
    // Letter 0 maps to table entry first - 1 and the file stem-a, letter 1 to the next entry and
    // stem-b, and so on. An illustration is written only when FormatArticle asks for its letter.
    return Illustration(first - 1 + letter, stem + "-" + std::string(1, static_cast<char>('a' + letter)));
  });
  WriteText(folder_ / path, text);
  articles_[key] = path;
  return path;
}

std::string Exporter::FileMember(const issue::ContentsRow& row) {
  if (const auto found = files_.find(row.MemberOffset); found != files_.end()) return found->second;
  const std::string name = FileRowName(RowTextOf(row));
  const Bytes member = Member(row.MemberOffset, "the file of row \"" + Cp437ToUtf8(View(RowTextOf(row))) + "\"");
  std::string path;
  // A portable DOS name keeps its stem and extension. Any other name becomes file.bin, and
  // PathPool numbers repeats as file-2.bin and on.
  if (IsPortableFileName(name)) {
    const fs::path dos(name);
    path = paths_.Take("files", dos.stem().string(), dos.extension().string());
  } else {
    path = paths_.Take("files", "file", ".bin");
  }
  WriteBytes(folder_ / path, member);
  files_[row.MemberOffset] = path;
  return path;
}

std::string Exporter::RowLine(const issue::ContentsRow& row) {
  const RowText text = RowTextOf(row);
  if (row.RowKind == issue::kRowArticle) {
    const std::string_view view = View(text);
    const size_t slash = view.rfind('/');
    // The article's title is the text before the last slash, or the whole row when there is none.
    // It names the file even when the tidy form is later rejected.
    const std::string title = RightTrimmed(slash == std::string_view::npos ? view : view.substr(0, slash));
    const std::string path = Article(row, title);
    // The member is written first, so the raw fallback points at the same path.
    return ArticleRowForm(text, path).value_or(RawRowForm(row, path));
  }
  if (row.RowKind == issue::kRowPicture) {
    const std::string_view view = View(text);
    const std::string title =
        RightTrimmed(view.ends_with(kPictureTag) ? view.substr(0, kRowText - kPictureTag.size()) : view);
    const std::string path =
        Picture(row.MemberOffset, Slug(title, "picture"), "the picture of row \"" + Cp437ToUtf8(title) + "\"");
    return PictureRowForm(text, path).value_or(RawRowForm(row, path));
  }
  if (row.RowKind == issue::kRowFile) {
    const std::string path = FileMember(row);
    return FileRowForm(text, path).value_or(RawRowForm(row, path));
  }
  // Blank and rule rows are tested before general labels, because they are label rows too.
  if (IsBlank(row)) return "blank";
  if (IsRule(row)) return "rule";
  if (row.RowKind == issue::kRowLabel) return "label " + Quote(RightTrimmed(View(text)));
  return RawRowForm(row, {});
}

std::string Exporter::Manifest() {
  // Fixed names first, so that no title takes them.
  const std::string titleStem = "title", coverStem = "cover";
  const std::string titleCard =
      Picture(data_.resources[issue::kFirstTitlePicture], titleStem, "the title card (resource entry 4)");
  const std::string cover =
      Picture(data_.resources[issue::kSecondTitlePicture], coverStem, "the cover (resource entry 1)");

  std::string out =
      "# GLIMMERPOST #58 issue source, written by gp58-issue export.\n"
      "# gp58-issue pack turns this folder into the issue file again (docs/issue-source.md).\n\n"
      "font font8x16.txt\n"
      "background background.png\n"
      "buttons buttons.png\n"
      "cursors cursors.png\n"
      "title-card " +
      QuotePath(titleCard) +
      "\n"
      "cover " +
      QuotePath(cover) + "\n";
  // The modules are copied raw under fixed names outside PathPool; no shown row type writes into
  // music/.
  static constexpr const char* kModuleFiles[2] = {"music/one.s3m", "music/two.s3m"};
  for (size_t m = 0; m < 2; ++m) {
    const uint32_t offset = data_.resources[m == 0 ? issue::kModule1 : issue::kModule2];
    WriteBytes(folder_ / kModuleFiles[m], Member(offset, "music module " + std::to_string(m + 1)));
    const issue::ModuleCredit& credit = data_.credits[m];
    // Credit fields are fixed-width byte arrays; the padding is trimmed.
    const std::string title = RightTrimmed({reinterpret_cast<const char*>(credit.Title.data()), credit.Title.size()});
    const std::string composer =
        RightTrimmed({reinterpret_cast<const char*>(credit.Composer.data()), credit.Composer.size()});
    out +=
        "module " + std::to_string(m + 1) + " " + kModuleFiles[m] + " " + Quote(title) + " " + Quote(composer) + "\n";
  }

  out += "language " + data_.language + "\n";

  // Which rule the label rows' offsets follow.
  bool next = true, zero = true;
  uint32_t below = data_.resources[issue::kSecondTitlePicture];
  for (size_t r = issue::kContentsRows; r-- > 0;) {
    const issue::ContentsRow& row = data_.contents[r];
    if (row.RowKind == issue::kRowArticle || row.RowKind == issue::kRowPicture) {
      below = row.MemberOffset;
    } else if (IsLabel(row)) {
      const bool plain = row.PackedLength == 0 && row.IllustrationIndex == 0;
      next = next && plain && row.MemberOffset == below;
      zero = zero && plain && row.MemberOffset == 0;
    }
  }
  if (!next && zero) {
    out += "label-offsets zero\n";
  } else if (!next) {
    warnings.push_back(
        "the label rows carry member offsets (or lengths) that follow no rule pack knows; pack gives them the offset "
        "of the next article or picture row");
  }

  for (int page = 0; page < issue::kContentsPages; ++page) {
    out += "\npage " + std::to_string(page + 1) + "\n";
    // Row i of the page, where 0 to kLinesPerPage - 1 is the left column and the rest is the
    // right.
    const auto rowAt = [&](int i) -> const issue::ContentsRow& {
      return data_.contents[static_cast<size_t>(page * issue::kRowsPerPage + i)];
    };
    const auto lastNonBlank = [&](int from, int to) {
      // Gives from - 1 when the whole range is blank.
      int last = from - 1;
      for (int i = from; i < to; ++i) {
        if (!IsBlank(rowAt(i))) last = i;
      }
      return last;
    };
    const auto emit = [&](int from, int to) {  // rows [from, to)
      for (int i = from; i < to;) {
        // A rule, a centred label and a rule inside the range are folded into one heading line.
        // Otherwise each row is written on its own line.
        if (i + 2 < to && IsRule(rowAt(i)) && IsRule(rowAt(i + 2))) {
          if (const std::optional<std::string> heading = CentredText(rowAt(i + 1))) {
            out += "heading " + Quote(*heading) + "\n";
            i += 3;
            continue;
          }
        }
        out += RowLine(rowAt(i)) + "\n";
        ++i;
      }
    };
    // Blank rows after a column's last non-blank row are not written; on an all-blank page only
    // the page line is.
    const int last = lastNonBlank(0, issue::kRowsPerPage);
    const int lastLeft = lastNonBlank(0, kLinesPerPage);
    // The column marker is needed only when the right column has content and the left one ends
    // early. When the left column's last line is used, rows run straight on into the right column
    // without it.
    if (last >= kLinesPerPage && lastLeft < kLinesPerPage - 1) {
      emit(0, lastLeft + 1);
      out += "column\n";
      emit(kLinesPerPage, last + 1);
    } else {
      emit(0, last + 1);
    }
  }
  return out;
}

void Exporter::Run() {
  issue::IssueDataResult parsed = issue::ParseIssueData(file_);
  if (!parsed.data) Fail(parsed.error);
  data_ = std::move(*parsed.data);
  // Member offsets are counted from the archive start.
  archive_ = file_.subspan(data_.archive.archiveStart);
  const uint32_t backgroundAt = data_.resources[issue::kBackground];

  IndexedImage background;
  try {
    background = ReadPbm(archive_.subspan(backgroundAt));
  } catch (const PbmError& error) {
    Fail(std::string("the background: ") + error.what());
  }
  palette_ = background.palette;
  // Only a warning: the background PNG is still written, and pack will write its own header.
  if (WritePbm(background) != Bytes(archive_.begin() + backgroundAt, archive_.end())) {
    warnings.push_back("the background's header differs from what pack writes");
  }
  // The 768 bytes are 256 entries of three; only the first entry that differs is reported.
  for (size_t i = 0; i < palette_.size(); ++i) {
    if (PaletteTo6Bit(palette_[i]) != data_.palette[i]) {
      warnings.push_back("the contents palette differs from the background's colours at entry " +
                         std::to_string(i / 3) + "; pack takes it from the background");
      break;
    }
  }
  WritePng(background, folder_ / "background.png");

  WritePng(MakeButtonSheet(data_.buttons, palette_), folder_ / "buttons.png");
  WritePng(MakeCursorSheet(data_.arrowCursor, data_.saveCursor, palette_), folder_ / "cursors.png");

  PackedFont font;
  std::copy(data_.font.begin(), data_.font.end(), font.begin());
  WriteText(folder_ / "font8x16.txt", FormatFontSource(font));

  // Manifest also writes every member file, so illustrations_ is complete by the check below.
  WriteText(folder_ / kManifestName, Manifest());
  WriteText(folder_ / kContentsListingName, ContentsListing(data_.contents));

  if (illustrations_.size() < data_.illustrations.size()) {
    warnings.push_back(std::to_string(data_.illustrations.size() - illustrations_.size()) +
                       " illustration entries are not asked for by their articles' texts; they are left out");
  }
}

}  // namespace

std::vector<std::string> ExportIssueSource(std::span<const uint8_t> issueFile, const fs::path& folder) {
  // The folder is settled before any work, and what is checked is where the
  // export goes.
  const ExportFolder target = ResolveExportFolder(folder, [](const std::string& message) { Fail(message); });
  ExportStaging staging(target, kExportTempKind, [](const std::string& message) { Fail(message); });

  Exporter exporter(issueFile, staging.root());
  exporter.Run();
  std::vector<std::string> warnings = std::move(exporter.warnings);
  // Say whether packing the folder gives the same file again (in the
  // original layout: the same tables and archive, wherever the tables
  // stand in the load image).
  try {
    const issue::IssueData& exported = exporter.data();
    // The staged folder is packed again with the parsed layout, to see whether it gives back the
    // same issue.
    const PackResult again = PackIssueSource(staging.root(), exported.layout);
    // For the original layout it is enough that the tables parse the same and the archive bytes
    // from archiveStart to the end match, wherever the tables stand.
    const auto readsTheSame = [&] {
      const issue::IssueDataResult packed = issue::ParseIssueData(again.file);
      return packed.data && issue::SameTables(*packed.data, exported) &&
             std::equal(again.file.begin() + packed.data->archive.archiveStart, again.file.end(),
                        issueFile.begin() + exported.archive.archiveStart, issueFile.end());
    };
    const bool same = again.file == std::vector<uint8_t>(issueFile.begin(), issueFile.end()) ||
                      (exported.layout == issue::IssueLayout::Original && readsTheSame());
    if (!same) {
      warnings.push_back(
          "packing the exported folder gives a different issue file (issues built by other tools "
          "may lay out or pack their members differently)");
    }
  } catch (const IssueSourceError& problem) {
    // A folder that will not pack is still put in place; the problem only becomes a warning.
    warnings.push_back(std::string("the exported folder does not pack as it is: ") + problem.what());
  }
  // The staged folder is moved into place only after the repacking check has run.
  staging.PutInPlace(staging.root());
  return warnings;
}

}  // namespace gp58::tools
