/*
 * Builds a static HTML edition of an issue file. It parses the issue's tables, unpacks each
 * article row's text and the two music modules, and then runs the reader headless with a generated
 * input script that walks every contents page, article page and picture, saving a screenshot of
 * each. Index, article and picture pages are then written around those shots, and the staged site
 * is put in place. The parsing and unpacking come before any folder is staged, so a damaged issue
 * fails before anything is created. The script and the HTML both use the same page counts and shot
 * names, so the two must stay in step.
 */
#include "tools/issue/web_edition.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "archive/explode.h"
#include "format/article_pages.h"
#include "format/cp437.h"
#include "format/fixed_names.h"
#include "format/issue_data.h"
#include "input/events.h"
#include "platform/machine/exit.h"
#include "platform/frontend.h"
#include "platform/headless/frontend.h"
#include "platform/headless/script.h"
#include "platform/machine/machine.h"
#include "shell/lifecycle.h"
#include "tools/issue/export_folder.h"

namespace gp58::tools {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Where each page the reader shows starts.
std::vector<uint32_t> PageStarts(const Bytes& buffer) {
  std::vector<uint32_t> starts = format::ScanArticlePages(buffer);
  // The scan can find more pages than the reader shows, so the list is cut to the shown count.
  if (starts.size() > static_cast<size_t>(format::kArticleShownPages)) starts.resize(format::kArticleShownPages);
  return starts;
}

}  // namespace

int ReaderPageCount(std::span<const uint8_t> member) {
  // This counts pages in the article buffer built from the member, which is the same count the
  // tour clicks through.
  return static_cast<int>(PageStarts(format::ArticleBufferOf(member)).size());
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Both quote characters are escaped, so the result can stand in text or in attributes quoted
    // either way. Other bytes, including UTF-8 sequences, pass through unchanged.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Screen places the reader takes clicks at (pixels).
// A button of the bar is clicked in the middle of its press area.
constexpr int kButtonY = (input::kButtonPressTop + input::kButtonPressBottom) / 2;
// Text row 6, at 16 pixels per row, gives the first contents row's top at pixel 96.
constexpr int kFirstRowY = 6 * 16;
// Where the pointer waits while a screen is taken: the bottom-right corner,
// below the buttons, where it hides the least.
constexpr char kPointerAside[] = "move 639 479\nwait 2\n";

std::string ClickButton(int button) {
  // `button` counts from 1, so it must lie between 1 and the bar's size.
  const input::Button& bar = input::ButtonBar[static_cast<size_t>(button - 1)];
  const int x = (bar.pressLeft + bar.pressRight) / 2;
  return "move " + std::to_string(x) + " " + std::to_string(kButtonY) + "\nclick left\n";
}

std::string ClickRow(int index) {
  // Rows 0 to 19 are in the left column and 20 onward in the right, and the click lands mid-row.
  // For example, index 21 gives x 360 and y 96 + 16 + 8 = 120.
  const int x = index < 20 ? 40 : 360;
  const int y = kFirstRowY + 16 * (index % 20) + 8;
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick left\n";
}

std::string Number(int value, int digits) {
  char text[16];
  // %0*d zero-pads to `digits` places: Number(7, 3) gives "007".
  std::snprintf(text, sizeof text, "%0*d", digits, value);
  return text;
}

std::string ArticlePage(int row) { return "article-" + Number(row, 3) + ".html"; }
std::string PicturePage(int row) { return "picture-" + Number(row, 3) + ".html"; }
std::string ContentsShot(int page) { return "contents-" + std::to_string(page + 1); }
// Page numbers are shown counting from 1, so ArticleShot(12, 0) gives "article-012-01". The HTML
// refers to these names with ".png" added.
std::string ArticleShot(int row, int page) { return "article-" + Number(row, 3) + "-" + Number(page + 1, 2); }
std::string PictureShot(int row) { return "picture-" + Number(row, 3); }

// A row's text as the reader shows it, in UTF-8, trailing spaces cut.
std::string RowTitle(const issue::ContentsRow& row) {
  std::string_view text(reinterpret_cast<const char*>(row.RowText.data()), issue::kRowTextLength);
  // The text stops at the first NUL, then spaces are trimmed from both ends. Control bytes are
  // turned into visible glyphs, so "  NEWS  " gives "NEWS".
  text = text.substr(0, std::min(text.find('\0'), text.size()));
  const size_t end = text.find_last_not_of(' ');
  text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);
  const size_t begin = text.find_first_not_of(' ');
  text = text.substr(begin == std::string_view::npos ? text.size() : begin);
  return Cp437ToUtf8(text, cp437::Controls::Glyphs);
}

std::string FieldText(std::span<const uint8_t> field) {
  std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
  const size_t end = text.find_last_not_of(' ');
  // Only trailing spaces are cut here, and NUL bytes are not looked for.
  return Cp437ToUtf8(text.substr(0, end == std::string_view::npos ? 0 : end + 1), cp437::Controls::Glyphs);
}

// The plan for one article or picture row; pictures keep an empty `member` and zero `pages`.
struct RowPlan {
  int index = 0;  // in the table of contents
  uint8_t kind = issue::kRowLabel;
  std::string title;
  Bytes member;    // articles: the unpacked text
  int pages = 0;   // articles: as the reader counts them
};

Bytes Unpack(std::span<const uint8_t> members, uint32_t offset, const std::string& what) {
  // Offsets at or beyond the end are refused before subspan is called, so the stream handed to
  // explode always has at least one byte.
  if (offset >= members.size()) throw WebEditionError(what + ": archive offset " + std::to_string(offset) + " is outside the archive");
  Bytes out;
  if (archive::ExplodeBytes(members.subspan(offset), out) != archive::kExplodeOk) {
    throw WebEditionError(what + " at archive offset " + std::to_string(offset) + " is damaged");
  }
  return out;
}

// The reader's input for the whole tour: past the setup and the cover, every
// contents page, every article page by page and every picture, then quit.
std::string TourScript(const std::vector<RowPlan>& rows) {
  // A first run's setup screen: no music, the VESA adapter. On a run
  // that asks nothing the keys wait unread in the keyboard queue.
  std::string script = "key n\nwait 5\nkey 1\nwait 420\nclick left\nwait 140\n";
  // Page 0 is already on screen after the cover is clicked, so button 2 is clicked only to reach
  // each later page.
  for (int page = 0; page < issue::kContentsPages; ++page) {
    if (page > 0) script += ClickButton(2) + "wait 2\n";
    // The pointer is moved aside before every snapshot.
    script += kPointerAside;
    script += "snapshot " + ContentsShot(page) + "\n";
    for (const RowPlan& row : rows) {
      // Rows are kept in table order, so each page's rows are visited in the order they appear.
      if (row.index / issue::kRowsPerPage != page) continue;
      script += ClickRow(row.index % issue::kRowsPerPage);
      if (row.kind == issue::kRowArticle) {
        for (int p = 0; p < row.pages; ++p) {
          if (p > 0) script += ClickButton(2) + "wait 2\n";
          script += kPointerAside;
          script += "snapshot " + ArticleShot(row.index, p) + "\n";
        }
        // The next row's click follows this directly, so the tour relies on button 3 bringing back
        // the same contents page.
        script += ClickButton(3) + "wait 4\n";
      } else {
        // The screen fades out, the picture is drawn in the dark and fades in.
        script += "wait 400\nsnapshot " + PictureShot(row.index) + "\nclick left\nwait 400\n";
      }
    }
  }
  // Button 6 ends the run, which RunTour counts as success only if the exit code is 0.
  script += ClickButton(6) + "wait 400\n";
  return script;
}

// Runs the reader on the issue in `runFolder`, headless, writing the screens
// the script asks for into `shots`.
void RunTour(std::span<const uint8_t> issueFile, const fs::path& runFolder, const fs::path& shots,
             const std::string& scriptText) {
  {
    // The inner block closes the stream before the reader is started on the folder.
    std::ofstream out(runFolder / format::kProgramFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(issueFile.data()), static_cast<std::streamsize>(issueFile.size()));
    if (!out) throw WebEditionError("cannot write the issue into " + runFolder.string());
  }
  std::string error;
  std::optional<headless::Script> script = headless::Script::Parse(scriptText, &error);
  if (!script) throw WebEditionError("the reader's tour script is wrong: " + error);
  platform::MachineConfig config;
  config.directory = runFolder;
  // The front end feeds the script to the reader and writes snapshots into `shots`.
  headless::HeadlessFrontEnd frontEnd(std::move(*script), shots);
  platform::Machine machine(config);
  machine.AttachFrontEnd(&frontEnd);
  // `active` lives until RunTour returns, so it spans the RunReader call below.
  platform::ActiveMachine active(machine);
  std::string failure;
  try {
    // A normal return, or an exit with code 0, counts as success. Running out of input means the
    // reader's screens did not match what the script expected.
    shell::RunReader();
  } catch (const platform::ProgramExit& exit) {
    if (exit.code != 0) failure = "the reader ended with exit code " + std::to_string(exit.code);
  } catch (const platform::InputExhausted& ended) {
    failure = std::string("the reader did not follow the tour: ") + ended.why;
  } catch (const headless::SnapshotError& snapshot) {
    failure = snapshot.what();
  }
  if (!failure.empty()) {
    // The reader's console output is added to the error when there is any.
    const std::string said = machine.consoleLog();
    throw WebEditionError(failure + (said.empty() ? "" : " (it said: " + said + ")"));
  }
}

// Pixelated rendering keeps the 640 x 480 shots sharp when they are scaled, and max-width lets
// them shrink on narrow screens.
constexpr char kStyle[] =
    "<style>\n"
    "body{background:#000;color:#ddd;font-family:sans-serif;margin:1em auto;max-width:680px}\n"
    "a{color:#9cf}\n"
    "img.screen{display:block;width:640px;max-width:100%;height:auto;image-rendering:pixelated}\n"
    "pre{white-space:pre-wrap;font-family:monospace;font-size:14px;color:#ccc}\n"
    "nav a{margin-right:.6em}\n"
    "ul.rows{columns:2;font-family:monospace;padding-left:1.2em}\n"
    "</style>\n";

std::string Head(const std::string& title) {
  // The title is escaped, and the style is repeated inline in every page.
  return "<!DOCTYPE html>\n<html lang=\"hu\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + HtmlEscape(title) + "</title>\n" + kStyle + "</head>\n<body>\n";
}

constexpr char kTail[] = "</body>\n</html>\n";

void WriteText(const fs::path& file, const std::string& text) {
  // Unlike source::WriteText, this makes no folders; ExportWebEdition creates them before writing.
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw WebEditionError("cannot write " + file.string());
}

std::string IndexPage(const std::vector<RowPlan>& rows, const std::array<issue::ModuleCredit, 2>& credits) {
  std::string html = Head("GLIMMERPOST #58");
  html += "<h1>GLIMMERPOST #58</h1>\n<nav>Contents:";
  for (int page = 0; page < issue::kContentsPages; ++page) {
    html += " <a href=\"#page-" + std::to_string(page + 1) + "\">" + std::to_string(page + 1) + "</a>";
  }
  html += " <a href=\"#music\">Music</a></nav>\n";
  for (int page = 0; page < issue::kContentsPages; ++page) {
    const std::string number = std::to_string(page + 1);
    html += "<section id=\"page-" + number + "\">\n<h2>Contents, page " + number + " of 8</h2>\n";
    html += "<img class=\"screen\" src=\"img/" + ContentsShot(page) + ".png\" width=\"640\" height=\"480\" usemap=\"#map-" +
            number + "\" alt=\"Contents page " + number + " as the reader shows it\">\n";
    html += "<map name=\"map-" + number + "\">\n";
    std::string list;
    for (const RowPlan& row : rows) {
      if (row.index / issue::kRowsPerPage != page) continue;
      const int i = row.index % issue::kRowsPerPage;
      // The map areas repeat ClickRow's layout, each 312 x 16 pixels. For example, row 21 gives
      // the coordinates 320,112,631,127.
      const int left = i < 20 ? 8 : 320;
      const int top = kFirstRowY + 16 * (i % 20);
      const std::string href = row.kind == issue::kRowArticle ? ArticlePage(row.index) : PicturePage(row.index);
      html += "<area shape=\"rect\" coords=\"" + std::to_string(left) + "," + std::to_string(top) + "," +
              std::to_string(left + 311) + "," + std::to_string(top + 15) + "\" href=\"" + href + "\" alt=\"" +
              HtmlEscape(row.title) + "\">\n";
      list += "<li><a href=\"" + href + "\">" + HtmlEscape(row.title) + "</a>" +
              (row.kind == issue::kRowPicture ? " (picture)" : "") + "</li>\n";
    }
    html += "</map>\n";
    // A page with no article or picture rows gets only its screenshot, with no list.
    if (!list.empty()) html += "<ul class=\"rows\">\n" + list + "</ul>\n";
    html += "</section>\n";
  }
  html += "<section id=\"music\">\n<h2>Music</h2>\n<ul>\n";
  for (size_t m = 0; m < credits.size(); ++m) {
    const std::string file(format::kModuleFiles[m]);
    // Each module's file name is used both as the download link and as the text shown.
    html += "<li><a href=\"music/" + file + "\" download>" + HtmlEscape(FieldText(credits[m].Title)) +
            "</a> by " + HtmlEscape(FieldText(credits[m].Composer)) + " (" + file +
            ", Scream Tracker 3)</li>\n";
  }
  html += "</ul>\n</section>\n";
  return html + kTail;
}

std::string BackLink(const RowPlan& row) {
  // Links back to the contents page that holds the row, counting pages from 1.
  return "<nav><a href=\"index.html#page-" + std::to_string(row.index / issue::kRowsPerPage + 1) +
         "\">Back to the contents</a></nav>\n";
}

std::string ArticleHtml(const RowPlan& row) {
  std::string html = Head(row.title + " \u2014 GLIMMERPOST #58");
  html += BackLink(row) + "<h1>" + HtmlEscape(row.title) + "</h1>\n";
  const std::vector<std::vector<std::string>> texts = ArticlePageTexts(row.member);
  for (int p = 0; p < row.pages; ++p) {
    const std::string number = std::to_string(p + 1);
    html += "<section id=\"p" + number + "\">\n<h2>Page " + number + " of " + std::to_string(row.pages) + "</h2>\n";
    html += "<img class=\"screen\" src=\"img/" + ArticleShot(row.index, p) +
            ".png\" width=\"640\" height=\"480\" alt=\"Page " + number + " as the reader shows it; its text follows\">\n";
    html += "<pre>";
    // If the text splits into fewer pages than the reader showed, the extra sections keep an empty
    // pre.
    if (static_cast<size_t>(p) < texts.size()) {
      for (const std::string& line : texts[static_cast<size_t>(p)]) html += HtmlEscape(line) + "\n";
    }
    html += "</pre>\n</section>\n";
  }
  html += BackLink(row);
  return html + kTail;
}

std::string PictureHtml(const RowPlan& row) {
  std::string html = Head(row.title + " \u2014 GLIMMERPOST #58");
  html += BackLink(row) + "<h1>" + HtmlEscape(row.title) + "</h1>\n";
  html += "<img class=\"screen\" src=\"img/" + PictureShot(row.index) + ".png\" width=\"640\" height=\"480\" alt=\"" +
          HtmlEscape(row.title) + "\">\n";
  return html + kTail;
}

// The site is built in ".gp58-web-PID-XXXXXX" (beside a new folder, inside
// an empty one): the site itself in "site", the reader's run in "run".
constexpr std::string_view kWebTempKind = "web";

// This is the failure handler passed to ResolveExportFolder and ExportStaging, so their errors
// arrive as WebEditionError.
[[noreturn]] void FailWith(const std::string& message) { throw WebEditionError(message); }

}  // namespace

void ExportWebEdition(std::span<const uint8_t> issueFile, const fs::path& folder,
                      const std::function<void(const std::string&)>& progress) {
  // `progress` may be empty, in which case messages are dropped.
  auto say = [&](const std::string& line) {
    if (progress) progress(line);
  };
  // The folder is settled before any work, and what is checked is where the
  // site goes.
  const ExportFolder target = ResolveExportFolder(folder, FailWith);
  // The tables as a value: the reader's own copies are set only by its run.
  const issue::IssueDataResult parsed = issue::ParseIssueData(issueFile);
  if (!parsed.data) throw WebEditionError("not a usable issue file: " + parsed.error);
  const issue::IssueData& data = *parsed.data;
  // Member offsets in the contents and resource tables count from the start of the archive.
  const std::span<const uint8_t> members = issueFile.subspan(data.archive.archiveStart);

  std::vector<RowPlan> rows;
  int screens = issue::kContentsPages;
  for (int i = 0; i < issue::kContentsRows; ++i) {
    const issue::ContentsRow& row = data.contents[static_cast<size_t>(i)];
    // Only article and picture rows get pages and shots; label rows and other kinds are skipped.
    if (row.RowKind != issue::kRowArticle && row.RowKind != issue::kRowPicture) continue;
    RowPlan plan;
    plan.index = i;
    plan.kind = row.RowKind;
    plan.title = RowTitle(row);
    if (row.RowKind == issue::kRowArticle) {
      plan.member = Unpack(members, row.MemberOffset, "the article of contents row " + std::to_string(i));
      plan.pages = ReaderPageCount(plan.member);
      // `screens` counts the contents pages, each article page and one shot per picture. It is
      // used only in the progress message.
      screens += plan.pages;
    } else {
      ++screens;
    }
    rows.push_back(std::move(plan));
  }
  const std::string index = IndexPage(rows, data.credits);
  // The modules are unpacked before staging, so a damaged module fails before any folder is made.
  Bytes modules[2] = {Unpack(members, data.resources[issue::kModule1], "music module 1"),
                      Unpack(members, data.resources[issue::kModule2], "music module 2")};

  ExportStaging staging(target, kWebTempKind, FailWith);
  const fs::path site = staging.root() / "site";
  const fs::path run = staging.root() / "run";
  std::error_code ec;
  fs::create_directories(site / "img", ec);
  // Each step runs only if the previous one succeeded, and the first error is reported.
  if (!ec) fs::create_directories(site / "music", ec);
  if (!ec) fs::create_directories(run, ec);
  if (ec) throw WebEditionError("cannot make " + staging.root().string() + ": " + ec.message());
  say("taking " + std::to_string(screens) + " screens with the reader");
  // The tour writes its shots straight into the site's img folder.
  RunTour(issueFile, run, site / "img", TourScript(rows));

  // The count includes index.html along with one page per row.
  say("writing " + std::to_string(rows.size() + 1) + " pages");
  WriteText(site / "index.html", index);
  for (const RowPlan& row : rows) {
    if (row.kind == issue::kRowArticle) {
      WriteText(site / ArticlePage(row.index), ArticleHtml(row));
    } else {
      WriteText(site / PicturePage(row.index), PictureHtml(row));
    }
  }
  for (int m = 0; m < 2; ++m) {
    WriteText(site / "music" / format::kModuleFiles[m],
              std::string(modules[m].begin(), modules[m].end()));
  }
  // The site is handed to PutInPlace only after every page and module has been written.
  staging.PutInPlace(site);
}

}  // namespace gp58::tools
