// gp58-issue: looks into issue files and works with their packed streams.
//
//   gp58-issue info FILE                  what an issue file holds
//   gp58-issue extract FILE OFFSET OUT    unpacks the member at an archive offset (OUT - for stdout)
//   gp58-issue explode                    unpacks a stream, stdin to stdout
//   gp58-issue implode [OPTIONS]          packs stdin to stdout
//   gp58-issue pack [--layout L] SRC OUT  builds an issue file from a source folder (OUT - for stdout)
//   gp58-issue export ISSUE DIR           writes an issue file out as a source folder
//   gp58-issue export --html ISSUE DIR    writes a web edition of an issue file
//
// Exit codes: 0 done, 1 the input is bad or a file could not be read or
// written, 2 the command line is wrong.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/explode.h"
#include "format/cp437.h"
#include "format/issue_data.h"
#include "platform/host/temp_files.h"
#include "tools/issue/export_folder.h"
#include "tools/issue/implode.h"
#include "tools/issue/issue_source.h"
#include "tools/issue/web_edition.h"
#include "tools/tool_error.h"

namespace gp58::tools {
namespace {

using Bytes = std::vector<uint8_t>;
using Args = std::vector<std::string_view>;

// Main and the commands return these. Each command returns kExitOk itself and reaches the other
// two only by throwing, which Main turns into 1 or 2.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Printed to standard output for --help. It goes to standard error, after the message, for any
// usage error or an empty command line.
constexpr char kUsage[] =
    "usage: gp58-issue COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  info FILE                 show what an issue file holds\n"
    "  extract FILE OFFSET OUT   unpack the member at an archive offset (decimal or 0x-hex) to OUT\n"
    "                            (- for standard output)\n"
    "  explode                   unpack an implode stream from stdin to stdout\n"
    "  implode [--ascii|--binary] [--dict 1024|2048|4096]\n"
    "                            pack stdin to stdout (default: --binary --dict 4096)\n"
    "  pack [--layout gp58|original] SRC OUT\n"
    "                            build the issue file OUT from the source folder SRC\n"
    "                            (docs/issue-source.md); gp58 (the default) puts the\n"
    "                            tables in a GP58DATA block, original lays the file\n"
    "                            out as the original issue (docs/issue-file.md);\n"
    "                            - for standard output\n"
    "  export ISSUE DIR          write the issue file ISSUE out as a source folder DIR (new,\n"
    "                            or an empty folder, which is filled where it stands)\n"
    "  export --html ISSUE DIR   write a web edition of ISSUE (static pages, no script) into\n"
    "                            DIR (new, or an empty folder)\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "OUT is written whole or not at all, through a hidden temporary file beside it\n"
    "(.gp58-issue-PID-XXXXXX) that is renamed into place; an existing OUT must be a\n"
    "regular file. Ctrl+C or SIGTERM removes what the command has staged; a later\n"
    "run removes such files left by a run that was killed outright.\n";

// Printed to standard output by --version. GP58_VERSION must expand to a string literal, because
// it is joined to its neighbours by literal concatenation.
constexpr char kVersion[] =
    "gp58-issue " GP58_VERSION "\n"
    "Copyright (c) 2026 the gp58 developers\n"
    "Released under the MIT licence: free software with no warranty.\n";

// Thrown for a command line that does not fit the command: reported with the
// usage text and exit code 2.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
};

// Thrown for a failure of the command itself (a file it cannot read or
// write, input it cannot use).
class Failure : public ToolError {
 public:
  using ToolError::ToolError;
};

// Reads the whole stream, up to end of file, into memory with no size limit. Explode and implode
// take their input this way.
Bytes ReadStream(std::istream& in) {
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads an issue file, checking its size before reading it: a file larger
// than any issue file is refused at once, and a stream that is not a regular
// file is read no further than that size.
Bytes ReadIssueFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure{"cannot open " + path + ": " + std::strerror(errno)};
  // Closes the descriptor and builds the error for the caller to throw, so neither size check
  // leaves the descriptor open.
  const auto tooLarge = [&](const std::string& size) {
    ::close(fd);
    return Failure{path + ": the file is too large to be an issue file (" + size + "; an issue file has at most " +
                   std::to_string(issue::kLargestIssueFile) + " bytes)"};
  };
  struct stat status {};
  // The size is checked up front only for a regular file whose fstat works. A pipe, a device or a
  // failing fstat falls through to the capped read loop below.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<uint64_t>(status.st_size) > issue::kLargestIssueFile) {
    throw tooLarge(std::to_string(status.st_size) + " bytes");
  }
  Bytes bytes;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than reported.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is saved first because the close below may change it.
      const int error = errno;
      ::close(fd);
      throw Failure{"cannot read " + path + ": " + std::strerror(error)};
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
    // The cap is checked after each chunk, so up to one buffer (65536 bytes) past the limit is
    // read before the file is refused.
    if (bytes.size() > issue::kLargestIssueFile) throw tooLarge("more bytes");
  }
  ::close(fd);
  return bytes;
}

void WriteStdout(std::span<const uint8_t> bytes) {
  std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing here makes a write error show up in the stream state checked next, before the command
  // can report success.
  std::cout.flush();
  if (!std::cout) throw Failure{"cannot write to standard output"};
}

// Temporary files of this tool: ".gp58-issue-PID-XXXXXX" beside the output.
constexpr std::string_view kTempKind = "issue";

// An output file may be new or replace a regular file; anything else at its
// name (a link, a device, a FIFO, a folder) is left alone.
void CheckOutputFile(const std::string& path) {
  // Callers run this before any work is done, so a bad output name fails before the issue is read,
  // packed or unpacked.
  if (platform::NotARegularFile(path)) {
    throw Failure{path + " exists and is not a regular file; give a new name, or - for standard output"};
  }
}

// Writes the file whole or not at all (platform::WriteFileWhole): a signal
// that ends the tool meanwhile removes what it staged. "-" is standard output.
void WriteOutput(const std::string& path, std::span<const uint8_t> bytes) {
  // "-" skips the regular-file check and the temporary file and writes straight to standard
  // output.
  if (path == "-") {
    WriteStdout(bytes);
    return;
  }
  CheckOutputFile(path);
  // WriteFileWhole returns a message on failure and nothing on success; that message becomes the
  // Failure text as it stands.
  if (const std::optional<std::string> problem = platform::WriteFileWhole(path, kTempKind, bytes, platform::Replace::RegularFileOnly)) throw Failure{*problem};
}

// Any code not listed here reads "unknown result"; callers still print the number itself beside
// this text.
std::string_view ExplodeResultText(uint16_t result) {
  switch (result) {
    case archive::kExplodeBadDictionarySize: return "bad dictionary size";
    case archive::kExplodeBadLiteralCoding: return "bad literal coding";
    case archive::kExplodeShortInput: return "input too short";
    case archive::kExplodeCorrupt: return "corrupt data";
    default: return "unknown result";
  }
}

int CommandExplode(const Args& args) {
  if (!args.empty()) throw UsageError{"explode takes no arguments"};
  const Bytes input = ReadStream(std::cin);
  Bytes output;
  // ExplodeBytes reports failure through its result rather than by throwing. Output is written
  // only when it returns kExplodeOk, so a damaged stream leaves standard output empty.
  const uint16_t result = archive::ExplodeBytes(input, output);
  if (result != archive::kExplodeOk) {
    throw Failure{"the stream is damaged (explode result " + std::to_string(result) + ": " +
                  std::string(ExplodeResultText(result)) + ")"};
  }
  WriteStdout(output);
  return kExitOk;
}

int CommandImplode(const Args& args) {
  // Starts from ImplodeOptions' own defaults. Each option overrides them and a later option wins,
  // e.g. "--ascii --binary" ends with plain coding.
  ImplodeOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Reset on each pass, so the size check below runs only for an argument that gave a dictionary
    // size.
    std::optional<std::string_view> dictionary;
    if (arg == "--ascii") {
      options.coding = LiteralCoding::Ascii;
    } else if (arg == "--binary") {
      options.coding = LiteralCoding::Plain;
    } else if (arg == "--dict") {
      if (i + 1 >= args.size()) throw UsageError{"--dict needs a size"};
      // The separate form consumes the next argument as its value, so "--dict 2048" is two
      // arguments but one option.
      dictionary = args[++i];
    } else if (arg.starts_with("--dict=")) {
      // 7 is the length of "--dict=", so "--dict=1024" yields "1024".
      dictionary = arg.substr(7);
    } else {
      throw UsageError{"implode: unknown option " + std::string(arg)};
    }
    if (dictionary) {
      // Only these exact strings are accepted; "01024" or "4k" is a usage error.
      if (*dictionary == "1024") {
        options.dictionarySize = 1024;
      } else if (*dictionary == "2048") {
        options.dictionarySize = 2048;
      } else if (*dictionary == "4096") {
        options.dictionarySize = 4096;
      } else {
        throw UsageError{"the dictionary size is 1024, 2048 or 4096, not " + std::string(*dictionary)};
      }
    }
  }
  // All options are checked before standard input is read, so a bad option never consumes the
  // input.
  const Bytes input = ReadStream(std::cin);
  WriteStdout(Implode(input, options));
  return kExitOk;
}

// Reads and checks an issue file, in either layout.
issue::IssueData LoadIssueFile(const std::string& path, Bytes& file) {
  // The raw bytes are handed back through file because callers such as extract read them at
  // offsets taken from the parsed data.
  file = ReadIssueFile(path);
  issue::IssueDataResult parsed = issue::ParseIssueData(file);
  // ParseIssueData gives either data or an error message; the message is prefixed with the path.
  if (!parsed.data) throw Failure{path + ": " + parsed.error};
  return std::move(*parsed.data);
}

// A space-padded CP437 field as UTF-8, the padding cut.
std::string FieldText(std::span<const uint8_t> field) {
  std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
  // Only trailing spaces are cut. A field of nothing but spaces gives npos and so an empty string;
  // "Song  " becomes "Song".
  const size_t end = text.find_last_not_of(' ');
  return Cp437ToUtf8(text.substr(0, end == std::string_view::npos ? 0 : end + 1), cp437::Controls::Glyphs);
}

// Uppercase with a 0x prefix, e.g. 255 gives "0xFF". Sixteen characters hold the longest result,
// "0xFFFFFFFF", and its terminator.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

int CommandInfo(const Args& args) {
  if (args.size() != 1) throw UsageError{"info takes one issue file"};
  const std::string path(args[0]);
  Bytes file;
  const issue::IssueData data = LoadIssueFile(path, file);
  const issue::ArchivePlacement& placement = data.archive;
  // Whether any table is named "language". Below, this decides whether a gp58-layout file gets the
  // note that the default language is shown.
  const bool languageTable = std::any_of(data.locations.begin(), data.locations.end(),
                                         [](const issue::TableLocation& table) { return table.name == "language"; });
  // The language note has three cases. The original layout always gets its fixed note, a gp58 file
  // with a language table gets none, and one without it gets the default note.
  std::cout << "file:          " << path << "\n"
            << "layout:        "
            << (data.layout == issue::IssueLayout::Original ? "original (tables found in the load image by their structure)"
                                                           : "gp58 (tables in the GP58DATA block)")
            << "\n"
            << "language:      " << data.language
            << (data.layout == issue::IssueLayout::Original ? " (the original layout records none; its issue is Hungarian)"
                : languageTable                              ? ""
                                                             : " (no language table: the default)")
            << "\n"
            << "file size:     " << placement.fileSize << " bytes\n"
            << "archive start: " << placement.archiveStart << " (" << Hex(placement.archiveStart) << ")\n"
            << "archive size:  " << placement.archiveSize << " bytes\n"
            << "tables (file offset, bytes):\n";
  for (const issue::TableLocation& table : data.locations) {
    // Pads names to a 20-column field. A name of 20 characters or more gets a single space, so it
    // never runs into the numbers; "language" gets 12 spaces.
    std::cout << "  " << table.name << std::string(table.name.size() < 20 ? 20 - table.name.size() : 1, ' ');
    // A table with zero length is listed as "none" instead of an offset.
    if (table.length == 0) {
      std::cout << "none\n";
    } else {
      std::cout << table.fileOffset << " (" << Hex(table.fileOffset) << "), " << table.length << "\n";
    }
  }
  std::cout << "resource entries:\n";
  // Labels for the six resource entries, by index.
  static constexpr const char* kResourceNames[6] = {"distance from the end of the file to the archive",
                                                    "second title picture",
                                                    "music module 1",
                                                    "music module 2",
                                                    "first title picture",
                                                    "background"};
  // Entry 0 is printed as a signed 32-bit number and without hex, unlike entries 1 to 5.
  std::cout << "  0  " << static_cast<int32_t>(data.resources[0]) << "  " << kResourceNames[0] << "\n";
  for (size_t i = 1; i < 6; ++i) {
    std::cout << "  " << i << "  " << data.resources[i] << " (" << Hex(data.resources[i]) << ")  " << kResourceNames[i]
              << "\n";
  }
  // One counter per row kind, indexed by the kind value itself. Any kind above kRowFile is counted
  // under kRowLabel, which keeps the index inside the array.
  size_t counts[4] = {};
  for (const issue::ContentsRow& row : data.contents) {
    // Any kind the reader does not know behaves like a label.
    ++counts[row.RowKind <= issue::kRowFile ? row.RowKind : uint8_t{issue::kRowLabel}];
  }
  // The total shown is the constant kContentsRows, while the per-kind counts come from the rows in
  // data.contents.
  std::cout << "contents rows: " << issue::kContentsRows << " (" << counts[issue::kRowArticle] << " articles, "
            << counts[issue::kRowPicture] << " pictures, " << counts[issue::kRowFile] << " files, "
            << counts[issue::kRowLabel] << " labels)\n"
            << "illustrations: " << data.illustrations.size() << "\n";
  // One line per credits entry, numbered from 1.
  for (size_t m = 0; m < data.credits.size(); ++m) {
    std::cout << "module " << m + 1 << ":      \"" << FieldText(data.credits[m].Title) << "\" by "
              << FieldText(data.credits[m].Composer) << "\n";
  }
  return kExitOk;
}

// Takes decimal, or hex after a 0x or 0X prefix, with digits only and no sign or spaces. With at
// most 10 digits the value cannot overflow uint64 while parsing, and the UINT32_MAX check then
// refuses anything larger. For example, "0x1A" gives 26 and "4294967296" is refused.
std::optional<uint32_t> ParseOffset(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // A bare "0x" leaves an empty text and is refused.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

int CommandExtract(const Args& args) {
  if (args.size() != 3) throw UsageError{"extract takes an issue file, an archive offset and an output file"};
  const std::optional<uint32_t> offset = ParseOffset(args[1]);
  if (!offset) throw UsageError{"not an archive offset: " + std::string(args[1])};
  // The output is checked before the issue is loaded and unpacked, so a bad output name fails
  // without that work.
  if (args[2] != "-") CheckOutputFile(std::string(args[2]));
  Bytes file;
  const issue::IssueData data = LoadIssueFile(std::string(args[0]), file);
  // resources[kBackground] is taken as the archive offset where the packed members end. An offset
  // at or past it is refused before anything is unpacked.
  const uint32_t background = data.resources[issue::kBackground];
  if (*offset >= background) {
    throw Failure{"archive offset " + std::to_string(*offset) + " is not inside the packed members (they end at " +
                  std::to_string(background) + ")"};
  }
  // The offset the user gives counts from the archive start, not the file start. With archiveStart
  // 1000 and offset 0x10, exploding begins at file byte 1016.
  const std::span<const uint8_t> members = std::span<const uint8_t>(file).subspan(data.archive.archiveStart);
  Bytes output;
  // No member length is passed: ExplodeBytes is given everything from the offset to the end of the
  // file.
  const uint16_t result = archive::ExplodeBytes(members.subspan(*offset), output);
  if (result != archive::kExplodeOk) {
    throw Failure{"member at archive offset " + std::to_string(*offset) + " is damaged (explode result " +
                  std::to_string(result) + ": " + std::string(ExplodeResultText(result)) + ")"};
  }
  // Written only after a successful explode, so a damaged member leaves OUT untouched.
  WriteOutput(std::string(args[2]), output);
  return kExitOk;
}

void PrintWarnings(std::string_view command, const std::vector<std::string>& warnings) {
  // Warnings go to standard error and never change the exit code.
  for (const std::string& warning : warnings) std::cerr << "gp58-issue " << command << ": warning: " << warning << "\n";
}

int CommandPack(const Args& all) {
  // Without --layout the gp58 layout is used.
  issue::IssueLayout layout = issue::IssueLayout::Ours;
  Args args;
  // Options may come before, between or after the two positional arguments. Everything else is
  // kept, in order, as a positional argument.
  for (size_t i = 0; i < all.size(); ++i) {
    std::optional<std::string_view> value;
    if (all[i] == "--layout") {
      if (i + 1 >= all.size()) throw UsageError{"--layout needs gp58 or original"};
      value = all[++i];
    } else if (all[i].starts_with("--layout=")) {
      // 9 is the length of "--layout=".
      value = all[i].substr(9);
    } else {
      args.push_back(all[i]);
      continue;
    }
    if (*value == "gp58") {
      layout = issue::IssueLayout::Ours;
    } else if (*value == "original") {
      layout = issue::IssueLayout::Original;
    } else {
      throw UsageError{"the layout is gp58 or original, not " + std::string(*value)};
    }
  }
  if (args.size() != 2) throw UsageError{"pack takes a source folder and an output file"};
  if (args[1] != "-") CheckOutputFile(std::string(args[1]));
  // Warnings are printed before the output is written, so they appear even if the write then
  // fails.
  const PackResult result = PackIssueSource(std::filesystem::path(args[0]), layout);
  PrintWarnings("pack", result.warnings);
  WriteOutput(std::string(args[1]), result.file);
  return kExitOk;
}

// The export's folder, looked at before anything else is done: an empty
// name is a usage error, a folder the export cannot go to a failure.
void CheckExportFolder(std::string_view dir) {
  if (dir.empty()) throw UsageError{"export needs a folder name, and the one given is empty"};
  // ResolveExportFolder reports problems through this callback. Throwing from it turns the first
  // problem into a Failure and leaves ResolveExportFolder at that point.
  ResolveExportFolder(std::filesystem::path(dir), [](const std::string& message) { throw Failure{message}; });
}

int CommandExportHtml(const Args& args) {
  if (args.size() != 2) throw UsageError{"export --html takes an issue file and a folder to create"};
  // The folder is checked before the issue file is read, so a wrong folder is reported without
  // reading the file.
  CheckExportFolder(args[1]);
  // The raw bytes go to ExportWebEdition unparsed, unlike info and extract, which parse through
  // LoadIssueFile.
  const Bytes file = ReadIssueFile(std::string(args[0]));
  try {
    ExportWebEdition(file, std::filesystem::path(args[1]),
                     [](const std::string& line) { std::cerr << "gp58-issue export: " << line << "\n"; });
  } catch (const WebEditionError& error) {
    // The library's message gets the issue path as a prefix, so the report names the file.
    throw Failure{std::string(args[0]) + ": " + error.what()};
  }
  return kExitOk;
}

int CommandExport(const Args& args) {
  // Only a leading --html selects the web edition; it is removed before the remaining arguments
  // are passed on.
  if (!args.empty() && args[0] == "--html") return CommandExportHtml(Args(args.begin() + 1, args.end()));
  if (args.size() != 2) throw UsageError{"export takes an issue file and a folder to create"};
  CheckExportFolder(args[1]);
  const Bytes file = ReadIssueFile(std::string(args[0]));
  try {
    // ExportIssueSource returns its warnings, which are printed once the export has finished.
    PrintWarnings("export", ExportIssueSource(file, std::filesystem::path(args[1])));
  } catch (const IssueSourceError& error) {
    throw Failure{std::string(args[0]) + ": " + error.what()};
  }
  return kExitOk;
}

// A command's name and the function that runs it with the arguments that follow the name.
struct Command {
  std::string_view name;
  std::function<int(const Args&)> run;
};

// Main searches this table by exact name, in order. A new command needs a row here and a line in
// kUsage.
const Command kCommands[] = {
    {"info", CommandInfo},
    {"extract", CommandExtract},
    {"explode", CommandExplode},
    {"implode", CommandImplode},
    {"pack", CommandPack},
    {"export", CommandExport},
};

int Main(int argc, char** argv) {
  // argv[0], the program name, is skipped.
  const Args all(argv + 1, argv + argc);
  // An empty command line prints the usage to standard error and exits 2, whereas --help prints it
  // to standard output and exits 0.
  if (all.empty()) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (all[0] == "--help" || all[0] == "-h" || all[0] == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  // --version counts only as the first argument; "info --version" passes it to info as a file
  // name.
  if (all[0] == "--version") {
    std::cout << kVersion;
    return kExitOk;
  }
  // The lookup happens outside the try block, but an unknown name is thrown inside it, so it goes
  // through the usage-error path.
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& c) { return c.name == all[0]; });
  // Every failure is reported here, one way: "gp58-issue COMMAND: message".
  const auto failed = [&](std::string_view message) {
    // all[0] is the command as typed, so messages read "gp58-issue extract: ...".
    std::cerr << "gp58-issue " << all[0] << ": " << message << "\n";
    return kExitFailed;
  };
  try {
    if (command == std::end(kCommands)) throw UsageError{"unknown command " + std::string(all[0])};
    return command->run(Args(all.begin() + 1, all.end()));
  } catch (const UsageError& error) {
    std::cerr << "gp58-issue: " << error.what() << "\n\n" << kUsage;
    return kExitUsage;
  } catch (const ToolError& error) {
    // This program's own failures and the tools libraries' errors.
    return failed(error.what());
  } catch (const std::exception& error) {
    // The standard library's: the file system, memory.
    return failed(error.what());
  }
}

}  // namespace
}  // namespace gp58::tools

int main(int argc, char** argv) { return gp58::tools::Main(argc, argv); }
