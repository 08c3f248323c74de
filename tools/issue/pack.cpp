// pack: builds the issue file a source folder describes, checking every
// member as the reader will take it, and reads the result back before
// handing it out.
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>

#include "format/dos_memory.h"
#include "format/issue_data.h"
#include "format/original_layout.h"
#include "format/cp437.h"
#include "tools/codec/font_source.h"
#include "tools/codec/illustration_image.h"
#include "tools/codec/pbm.h"
#include "tools/codec/pcx.h"
#include "tools/codec/png_image.h"
#include "tools/codec/s3m.h"
#include "tools/issue/issue_source.h"
#include "tools/issue/issue_writer.h"
#include "tools/issue/manifest.h"
#include "tools/issue/source_common.h"
#include "tools/issue/source_sheets.h"

namespace gp58::tools {

using namespace source;

namespace {

// Compares byte by byte through std::tolower; strings of different lengths are never equal.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// The reader and the tools refuse an issue file larger than
// issue::kLargestIssueFile before reading it, so pack makes none.
void CheckIssueSize(uint64_t size, const std::string& what) {
  // The limit is inclusive: a size equal to issue::kLargestIssueFile passes.
  if (size > issue::kLargestIssueFile) {
    Fail(what + " " + std::to_string(size) + " bytes; an issue file has at most " +
         std::to_string(issue::kLargestIssueFile) + " bytes (64 MB), or the reader refuses it: pack fewer or smaller "
         "members");
  }
}

// Gives access to files named by manifest paths, all resolved against the canonical root. Every
// lookup refuses paths that lead outside the folder, both by their text and by where symbolic
// links take them.
class SourceFolder {
 public:
  explicit SourceFolder(const fs::path& root) : root_(root) {
    std::error_code error;
    // fs::canonical needs the folder to exist; any error, or a result that is not a directory,
    // stops the pack.
    canonical_ = fs::canonical(root, error);
    if (error || !fs::is_directory(canonical_)) Fail(root.string() + ": not a folder");
  }

  // Whether a path inside the folder names something that exists.
  bool Has(const std::string& path) const {
    std::error_code error;
    // Errors from fs::exists are swallowed, so a path that cannot be checked counts as absent.
    return !Escapes(path) && fs::exists(canonical_ / fs::path(path), error);
  }

  // The file a manifest path names, refused unless it lies inside the folder.
  fs::path Resolve(const std::string& path, const std::string& where) const {
    if (Escapes(path)) {
      Fail(where + ": the path " + path + " leads out of the source folder (use a path inside it, with /)");
    }
    const fs::path full = canonical_ / fs::path(path);
    std::error_code error;
    if (!fs::exists(full, error)) Fail(where + ": " + path + " is missing");
    const fs::path target = fs::canonical(full, error);
    if (error) Fail(where + ": " + path + " cannot be read");
    // After the links are resolved, the target's path components must start with all of the
    // root's. This catches a link inside the folder that points elsewhere, which the text-only
    // Escapes check cannot see.
    const auto [rootEnd, targetAt] = std::mismatch(canonical_.begin(), canonical_.end(), target.begin(), target.end());
    if (rootEnd != canonical_.end()) Fail(where + ": " + path + " leads out of the source folder");
    if (!fs::is_regular_file(target)) Fail(where + ": " + path + " is not a file");
    return target;
  }

  // The manifest path itself is passed on for ReadBytes' messages, not the resolved one.
  Bytes Read(const std::string& path, const std::string& where) const { return ReadBytes(Resolve(path, where), path); }

  IndexedImage Png(const std::string& path, const std::string& where) const {
    const Bytes bytes = Read(path, where);
    try {
      // A PNG error becomes an IssueSourceError through Fail, keeping the decoder's message.
      return ReadIndexedPng(bytes, path);
    } catch (const PngError& error) {
      Fail(error.what());
    }
  }

 private:
  // A text-only check: it refuses an empty path, an absolute path, a path with a root name such as
  // a drive, any backslash, and any ".." component anywhere in the path.
  static bool Escapes(const std::string& path) {
    const fs::path relative(path);
    bool escapes =
        path.empty() || relative.is_absolute() || relative.has_root_name() || path.find('\\') != std::string::npos;
    for (const fs::path& part : relative) escapes = escapes || part == "..";
    return escapes;
  }

  fs::path root_;
  fs::path canonical_;
};

void CheckSize(const IndexedImage& image, int width, int height, const std::string& path) {
  if (image.width != width || image.height != height) {
    Fail(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels, not " +
         std::to_string(width) + " x " + std::to_string(height));
  }
}

// Pictures shown in the contents palette must use its colours: the reader
// never loads their own.
void CheckContentsColours(const IndexedImage& image, const std::array<uint8_t, 768>& background, bool zeroTransparent,
                          const std::string& path) {
  // Only colours that some pixel actually uses are compared. With `zeroTransparent`, colour 0 is
  // skipped, since it is never drawn.
  std::array<bool, 256> used{};
  for (uint8_t pixel : image.pixels) used[pixel] = true;
  for (size_t c = zeroTransparent ? 1 : 0; c < 256; ++c) {
    if (!used[c]) continue;
    for (size_t k = 0; k < 3; ++k) {
      // Both sides are compared after PaletteTo6Bit, so 8-bit values that reduce to the same
      // stored value count as equal.
      if (PaletteTo6Bit(image.palette[c * 3 + k]) != PaletteTo6Bit(background[c * 3 + k])) {
        const auto rgb = [&](const std::array<uint8_t, 768>& p) {
          return "(" + std::to_string(p[c * 3]) + ", " + std::to_string(p[c * 3 + 1]) + ", " +
                 std::to_string(p[c * 3 + 2]) + ")";
        };
        Fail(path + ": colour " + std::to_string(c) + " is " + rgb(image.palette) + " here but " + rgb(background) +
             " in the contents palette (background.png); the reader shows it in the contents palette");
      }
    }
  }
}

// A picture member as the picture viewer needs it: 640 x 480, 8 bits in one
// plane, 640 bytes a line, with its palette at the end.
void CheckPicturePcx(std::span<const uint8_t> bytes, const std::string& path) {
  IndexedImage image;
  try {
    // A decoding failure is reported with the member's path in front.
    image = ReadPcx(bytes);
  } catch (const PcxError& error) {
    Fail(path + ": " + error.what());
  }
  CheckSize(image, kScreenWidth, kScreenHeight, path);
  // The header is read again because the size check alone does not show the window origin or the
  // line length.
  const PcxHeader header = ParsePcxHeader(bytes);
  if (header.xMin != 0 || header.yMin != 0 || header.bytesPerLine != kScreenWidth) {
    Fail(path + ": the picture viewer needs the window at (0, 0) and 640 bytes per line");
  }
  // Only a vertical resolution of exactly 200 is refused; other values are left as they are.
  if (header.vDpi == 200) Fail(path + ": a vertical resolution of 200 switches the viewer to the 320 x 200 mode");
}

// The extension is lowercased first, so ".PCX" also counts. A PCX file is kept byte for byte after
// the viewer checks; anything else is read as an indexed PNG, checked for the screen size and
// written out as a new PCX.
Bytes PictureMember(const SourceFolder& folder, const std::string& path, const std::string& where) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == ".pcx") {
    Bytes bytes = folder.Read(path, where);
    CheckPicturePcx(bytes, path);
    return bytes;
  }
  const IndexedImage image = folder.Png(path, where);
  CheckSize(image, kScreenWidth, kScreenHeight, path);
  return WritePcx(image);
}

// One entry per member packed with AddMember, kept so that the finished file can be unpacked
// member by member and compared.
struct PlacedMember {
  std::string what;  // for messages
  MemberPlacement placement;
  Bytes unpacked;  // empty for the background, which is stored as it is
};

// An article converted for the reader, with its illustration members and, once packed, where it
// landed and its first illustration's table number.
struct ArticleItem {
  std::string path;
  ConvertedArticle text;
  std::vector<Bytes> illustrations;  // members, letter order
  MemberPlacement placement;
  uint16_t firstIllustration = 0;
};

// Rows that point at members: their member paths in order of first use.
std::vector<std::string> DistinctPaths(const Manifest& manifest, uint8_t kind) {
  std::vector<std::string> paths;
  for (const auto& row : manifest.rows) {
    if (!row || row->kind != kind) continue;
    // A path that several rows use becomes one member, in the position of its first row.
    if (std::find(paths.begin(), paths.end(), row->path) == paths.end()) paths.push_back(row->path);
  }
  return paths;
}

// Counts the line starts at or before `offset`, which gives a 1-based line number when lineStarts
// is sorted and begins at 0. For example, starts {0, 10, 25} and offset 12 give 2.
size_t LineOf(const ConvertedArticle& article, size_t offset) {
  const auto after = std::upper_bound(article.lineStarts.begin(), article.lineStarts.end(), offset);
  return static_cast<size_t>(after - article.lineStarts.begin());
}

std::string RowWhere(const RowEntry& row) { return At(kManifestName, row.line); }

// Finds the first row for a path, for messages. Its callers pass paths taken from DistinctPaths of
// the same kind, so a row is always found.
const RowEntry& FirstRowOf(const Manifest& manifest, uint8_t kind, const std::string& path) {
  for (const auto& row : manifest.rows) {
    if (row && row->kind == kind && row->path == path) return *row;
  }
  throw std::logic_error("no row for " + path);
}

ArticleItem PackArticle(const SourceFolder& folder, const std::string& path, const std::string& where,
                        const std::array<uint8_t, 768>& background, std::vector<std::string>& warnings) {
  ArticleItem item;
  item.path = path;
  const Bytes source = folder.Read(path, where);
  item.text = ConvertArticle(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), path);
  // Conversion warnings are passed on to the caller; they do not stop the pack.
  warnings.insert(warnings.end(), item.text.warnings.begin(), item.text.warnings.end());
  const Bytes& bytes = item.text.bytes;
  if (bytes.size() > kArticleMaxBytes) {
    Fail(path + ": " + std::to_string(bytes.size()) + " bytes as the reader holds it, more than the " +
         std::to_string(kArticleMaxBytes) + " its buffer takes");
  }

  std::vector<IndexedImage> images;
  for (size_t letter = 0; letter < item.text.illustrations.size(); ++letter) {
    const std::string& name = item.text.illustrations[letter];
    // Illustration names map to illustrations/NAME.png in the source folder, in letter order: the
    // first is 'A', the second 'B', and so on.
    const std::string picture = "illustrations/" + name + ".png";
    // Name the line that first asks for it.
    size_t line = 0;
    // Looks for the first marker byte followed by this illustration's letter. If none is found,
    // `line` stays 0 and the message names only the article.
    for (size_t i = 0; i + 1 < bytes.size() && line == 0; ++i) {
      if (bytes[i] == kMarker && bytes[i + 1] == static_cast<uint8_t>('A' + letter)) line = LineOf(item.text, i);
    }
    const std::string asking = At(path, line);
    if (!folder.Has(picture)) Fail(asking + ": no illustration '" + name + "' (" + picture + " is missing)");
    IndexedImage image = folder.Png(picture, asking);
    // Illustrations get no transparent colour: every colour used, 0 included, must match the
    // contents palette.
    CheckContentsColours(image, background, false, picture);
    // The palette is replaced only after the check, so the member's colours agree with the
    // contents palette exactly, not just at 6-bit precision.
    image.palette = background;  // the member carries a copy of the contents palette
    try {
      item.illustrations.push_back(WriteIllustration(image));
    } catch (const std::invalid_argument& problem) {
      Fail(picture + ": " + problem.what());
    }
    // The decoded images are kept to check each drawing position against the image's size below.
    images.push_back(std::move(image));
  }

  // The layout repeats the reader's page breaking to find page count, markers and where each
  // illustration is drawn.
  const ArticleLayout layout = LayOutArticle(bytes);
  if (layout.pages > kArticleMaxPages) {
    Fail(path + ": " + std::to_string(layout.pages) + " pages of 20 lines, more than the reader's " +
         std::to_string(kArticleMaxPages));
  }
  if (!layout.markerWithoutLetter.empty()) {
    Fail(At(path, LineOf(item.text, layout.markerWithoutLetter.front())) +
         ": the byte 0xFD ends its line, so the reader would take the line end as the illustration's letter");
  }
  for (const IllustrationUse& use : layout.uses) {
    const std::string line = At(path, LineOf(item.text, use.offset));
    const size_t letter = static_cast<size_t>(use.letter - 'A');
    // A letter outside 'A' up to the last illustration's letter is refused; with two
    // illustrations, a marker asking for 'C' fails.
    if (use.letter < 'A' || letter >= images.size()) {
      Fail(line + ": the byte 0xFD asks for illustration '" +
           Cp437ToUtf8(std::string(1, static_cast<char>(use.letter)), cp437::Controls::Glyphs) +
           "', but the article has " + std::to_string(images.size()) + " illustration" +
           (images.size() == 1 ? "" : "s"));
    }
    const IndexedImage& image = images[letter];
    const std::string name = "illustration '" + item.text.illustrations[letter] + "' (" + std::to_string(image.width) +
                             " x " + std::to_string(image.height) + ") drawn at x " + std::to_string(use.x) + ", y " +
                             std::to_string(use.y);
    // The right edge is exclusive: an image ending exactly at x 640 fits.
    if (use.x + image.width > kScreenWidth) {
      Fail(line + ": " + name + " reaches past the right edge of the screen (" + std::to_string(use.x + image.width) +
           " > 640); put fewer spaces before the marker");
    }
    // The image's bottom may reach kTextAreaBottom but not pass it, so it stays within the page's
    // 20 text rows.
    if (use.y + image.height > kTextAreaBottom) {
      Fail(line + ": " + name + " reaches below the page's 20 text rows (" + std::to_string(use.y + image.height) +
           " > 416); it stands on row " + std::to_string(use.row + 1) + " of its page");
    }
  }
  return item;
}

}  // namespace

// Runs in a fixed order. The manifest is parsed, then the background and palette, font, buttons,
// cursors and modules are read; every member is converted and checked; the archive is built; the
// contents rows and their label offsets are set; the file is built in the requested layout; and
// finally the file is parsed back and each packed member is unpacked and compared.
PackResult PackIssueSource(const fs::path& source, issue::IssueLayout layout) {
  PackResult result;
  std::vector<std::string>& warnings = result.warnings;
  const SourceFolder folder(source);
  const Bytes manifestBytes = folder.Read(std::string(kManifestName), source.string());
  const Manifest manifest =
      ParseManifest(std::string_view(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size()));
  const auto where = [](const DataFile& file) { return At(kManifestName, file.line); };

  issue::IssueData tables;

  // The background, and the contents palette that comes with it.
  IndexedImage background = folder.Png(manifest.background.path, where(manifest.background));
  CheckSize(background, kScreenWidth, kScreenHeight, manifest.background.path);
  // The contents palette is the background's own palette reduced by PaletteTo6Bit; every later
  // colour check compares against it.
  for (size_t i = 0; i < tables.palette.size(); ++i) tables.palette[i] = PaletteTo6Bit(background.palette[i]);
  // The background member is a PBM image stored unpacked at the end of the archive.
  const Bytes backgroundMember = WritePbm(background);

  {
    const Bytes text = folder.Read(manifest.font.path, where(manifest.font));
    std::string error;
    const std::optional<PackedFont> font =
        ParseFontSource(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &error);
    if (!font) Fail(manifest.font.path + ": " + error);
    tables.font = *font;
  }
  {
    const IndexedImage buttons = folder.Png(manifest.buttons.path, where(manifest.buttons));
    CheckSize(buttons, kButtonSheetWidth, kButtonSheetHeight, manifest.buttons.path);
    for (int y = 0; y < buttons.height; ++y) {
      for (int x = 0; x < buttons.width; ++x) {
        const uint8_t colour = buttons.at(x, y);
        // Every button pixel must use colours 1 to 7; colour 0 is refused as well.
        if (colour < 1 || colour > 7) {
          Fail(manifest.buttons.path + ": the pixel at (" + std::to_string(x) + ", " + std::to_string(y) +
               ") has colour " + std::to_string(colour) + "; the buttons use colours 1 to 7 only");
        }
      }
    }
    CheckContentsColours(buttons, background.palette, false, manifest.buttons.path);
    tables.buttons = CutButtonSheet(buttons);
  }
  {
    const IndexedImage cursors = folder.Png(manifest.cursors.path, where(manifest.cursors));
    CheckSize(cursors, kCursorSheetWidth, kCursorSheetHeight, manifest.cursors.path);
    // Cursor colour 0 is not checked against the palette, since it is left out as transparent.
    CheckContentsColours(cursors, background.palette, true, manifest.cursors.path);
    const CursorImages shapes = CutCursorSheet(cursors);
    tables.arrowCursor = shapes.arrow;
    tables.saveCursor = shapes.save;
  }
  std::array<Bytes, 2> modules;
  for (size_t m = 0; m < 2; ++m) {
    const ModuleEntry& entry = manifest.modules[m];
    modules[m] = folder.Read(entry.file.path, where(entry.file));
    // The reader loads a module whole into the DOS memory it leaves free
    // (format/dos_memory.h): a larger one would stop it on a typical machine.
    if (modules[m].size() > format::kLargestModuleSize) {
      Fail(entry.file.path + ": " + std::to_string(modules[m].size()) +
           " bytes; the reader has DOS memory for modules of at most " + std::to_string(format::kLargestModuleSize) +
           " bytes");
    }
    try {
      const S3mModule module = ParseS3m(modules[m]);
      // Only a module that parses and has global volume 64 is accepted; parse errors are reported
      // with the module's path.
      if (module.globalVolume != 64) {
        Fail(entry.file.path + ": global volume " + std::to_string(module.globalVolume) +
             "; the reader's music fades start from 64");
      }
    } catch (const S3mError& error) {
      Fail(entry.file.path + ": " + error.what());
    }
    tables.credits[m] = MakeModuleCredit(entry.title, entry.composer);
    // The menu line puts "from" right after the title's field: a title that
    // fills the field runs into it ("Tramline 9from").
    if (entry.title.size() == issue::kModuleTitleLength) {
      warnings.push_back(At(kManifestName, entry.file.line) + ": the title of module " + std::to_string(m + 1) +
                         " fills all " + std::to_string(issue::kModuleTitleLength) +
                         " characters; the music menu shows it run into the word \"from\" after it (give it at "
                         "most " + std::to_string(issue::kModuleTitleLength - 1) + ")");
    }
  }

  // The members, converted and checked before anything is packed.
  std::vector<ArticleItem> articles;
  // Article members follow the first-use order of their paths among the rows; pictures and files
  // below do the same.
  for (const std::string& path : DistinctPaths(manifest, issue::kRowArticle)) {
    articles.push_back(PackArticle(folder, path, RowWhere(FirstRowOf(manifest, issue::kRowArticle, path)),
                                   background.palette, warnings));
  }
  std::vector<std::pair<std::string, Bytes>> pictures;
  for (const std::string& path : DistinctPaths(manifest, issue::kRowPicture)) {
    pictures.emplace_back(path, PictureMember(folder, path, RowWhere(FirstRowOf(manifest, issue::kRowPicture, path))));
  }
  std::vector<std::pair<std::string, Bytes>> files;
  for (const std::string& path : DistinctPaths(manifest, issue::kRowFile)) {
    files.emplace_back(path, folder.Read(path, RowWhere(FirstRowOf(manifest, issue::kRowFile, path))));
  }
  // The cover and the title card pass the same checks and conversion as picture rows.
  const Bytes cover = PictureMember(folder, manifest.cover.path, where(manifest.cover));
  const Bytes titleCard = PictureMember(folder, manifest.titleCard.path, where(manifest.titleCard));

  // The archive: articles each followed by its illustrations, pictures, files,
  // the cover, the two modules, the title card, and the background last.
  ArchiveBuilder archive;
  std::vector<PlacedMember> placed;
  // Each member is packed and the archive size is checked at once, so an oversized issue stops
  // before more is packed. The unpacked bytes are kept for the final unpack check.
  const auto add = [&](std::string what, const Bytes& unpacked, const ImplodeOptions& coding) {
    const MemberPlacement placement = archive.AddMember(unpacked, coding);
    CheckIssueSize(archive.size(), "the packed members already take");
    placed.push_back({std::move(what), placement, unpacked});
    return placement;
  };
  std::map<std::string, std::pair<MemberPlacement, uint16_t>> articleAt;
  for (ArticleItem& article : articles) {
    article.placement = add(article.path, article.text.bytes, kTextCoding);
    if (!article.illustrations.empty()) {
      // Table numbers are 1-based, and 0 means the article has none. For example, if the first
      // article has two illustrations, they get 1 and 2, and the next article's first gets 3.
      article.firstIllustration = static_cast<uint16_t>(tables.illustrations.size() + 1);
    }
    for (size_t i = 0; i < article.illustrations.size(); ++i) {
      const MemberPlacement at =
          add("illustrations/" + article.text.illustrations[i] + ".png", article.illustrations[i], kBinaryCoding);
      tables.illustrations.push_back({at.offset, at.packedLength});
    }
    articleAt[article.path] = {article.placement, article.firstIllustration};
  }
  std::map<std::string, MemberPlacement> pictureAt, fileAt;
  for (const auto& [path, bytes] : pictures) pictureAt[path] = add(path, bytes, kBinaryCoding);
  for (const auto& [path, bytes] : files) fileAt[path] = add(path, bytes, kBinaryCoding);
  // Only offsets go into the resources table; these members' lengths are not stored there.
  tables.resources[issue::kSecondTitlePicture] = add(manifest.cover.path, cover, kBinaryCoding).offset;
  tables.resources[issue::kModule1] = add(manifest.modules[0].file.path, modules[0], kBinaryCoding).offset;
  tables.resources[issue::kModule2] = add(manifest.modules[1].file.path, modules[1], kBinaryCoding).offset;
  tables.resources[issue::kFirstTitlePicture] = add(manifest.titleCard.path, titleCard, kBinaryCoding).offset;
  // The background is added with AddRaw last. It is not put in `placed`, so the unpack check skips
  // it; the whole-file size check below still covers it.
  tables.resources[issue::kBackground] = archive.AddRaw(backgroundMember).offset;

  // The contents rows. A label row points where the next article or picture
  // row points, or at the cover after the last one (or nowhere, when the
  // manifest says so).
  for (size_t r = 0; r < issue::kContentsRows; ++r) {
    // An empty slot becomes a default RowEntry, a blank label row with no member.
    const RowEntry entry = manifest.rows[r].value_or(RowEntry{});
    MemberPlacement member;
    uint16_t illustration = 0;
    if (entry.kind == issue::kRowArticle) {
      // Every member row's path was packed above, so these lookups find it.
      std::tie(member, illustration) = articleAt.at(entry.path);
    } else if (entry.kind == issue::kRowPicture) {
      member = pictureAt.at(entry.path);
    } else if (entry.kind == issue::kRowFile) {
      member = fileAt.at(entry.path);
    }
    tables.contents[r] = MakeContentsRow(View(entry.text), entry.kind, member, illustration);
  }
  // A backward pass over the rows. `next` starts at the cover's offset and takes the offset of
  // each article or picture row it passes. Every other row except a file row, including numeric
  // kinds, gets `next`, or 0 under label-offsets zero. For example, rows label, article at 100,
  // label, picture at 300, label give the labels 100, 300 and the cover's offset.
  uint32_t next = tables.resources[issue::kSecondTitlePicture];
  for (size_t r = issue::kContentsRows; r-- > 0;) {
    issue::ContentsRow& row = tables.contents[r];
    if (row.RowKind == issue::kRowArticle || row.RowKind == issue::kRowPicture) {
      next = row.MemberOffset;
    } else if (row.RowKind != issue::kRowFile) {
      row.MemberOffset = manifest.labelOffsets == LabelOffsets::Zero ? 0 : next;
    }
  }

  tables.language = manifest.language;
  if (layout == issue::IssueLayout::Original) {
    // The original layout has no place for a language: its issues read as
    // Hungarian.
    if (manifest.languageLine != 0 && !EqualsIgnoringCase(manifest.language, issue::kOriginalLanguage)) {
      warnings.push_back(At(kManifestName, manifest.languageLine) + ": the original layout carries no language; " +
                         "readers take the issue as " + std::string(issue::kOriginalLanguage) + ", not " +
                         manifest.language);
    }
    tables.language = std::string(issue::kOriginalLanguage);
    // The original layout is found by the original's fixed display data.
    if (const std::string_view why = issue::original::FontMismatch(tables.font); !why.empty()) {
      Fail(manifest.font.path + ": " + std::string(why) + "; the original layout needs the original's kind of font");
    }
    if (const std::string_view why = issue::original::ArrowCursorMismatch(tables.arrowCursor); !why.empty()) {
      Fail(manifest.cursors.path + ": the arrow cursor: " + std::string(why) +
           "; the original layout needs the original's cursor shapes");
    }
    if (const std::string_view why = issue::original::SaveCursorMismatch(tables.saveCursor); !why.empty()) {
      Fail(manifest.cursors.path + ": the save cursor: " + std::string(why) +
           "; the original layout needs the original's cursor shapes");
    }
    try {
      // A table that does not fit the load image or overlaps another is reported as a pack error.
      result.file = BuildOriginalIssueFile(tables, archive.bytes());
    } catch (const std::invalid_argument& error) {
      Fail(error.what());
    }
  } else {
    result.file = BuildIssueFile(tables, archive.bytes());
  }
  // The limit is checked again on the whole file, which also counts the tables and the raw
  // background.
  CheckIssueSize(result.file.size(), "the packed issue is");

  // Read back what was built, as the reader will.
  const issue::IssueDataResult readBack = issue::ParseIssueData(result.file);
  if (!readBack.data) Fail("the packed issue does not load: " + readBack.error);
  // The writers store minus the archive size in this entry, so the expected tables get the same
  // value. For example, a 1000-byte archive gives 0xFFFFFC18.
  tables.resources[issue::kArchiveDistance] = static_cast<uint32_t>(-static_cast<int64_t>(archive.size()));
  // The archive location is taken from the parsed file, so the comparison looks only at the
  // tables.
  tables.archive = readBack.data->archive;
  if (!issue::SameTables(*readBack.data, tables)) Fail("the packed issue does not read back the tables packed");
  const std::span<const uint8_t> archiveBytes =
      std::span<const uint8_t>(result.file).subspan(readBack.data->archive.archiveStart);
  for (const PlacedMember& member : placed) {
    // Each member packed with AddMember is unpacked from its offset in the finished file and must
    // match its unpacked bytes exactly.
    const Bytes unpacked = Unpack(archiveBytes.subspan(member.placement.offset), member.what + " in the packed issue");
    if (unpacked != member.unpacked) Fail(member.what + ": the packed member does not unpack to what was packed");
  }
  return result;
}

}  // namespace gp58::tools
