/*
 * Builds shell command lines that run the gp58-issue tool, with every word single-quoted, standard
 * input taken from a file, and output and errors sent to files in a temporary folder. It then
 * reads those files back into a ToolRun. A second helper copies a program into a folder that any
 * user may enter and read.
 */
#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>

namespace gp58::testing {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote inside the text closes the quoted word, adds an escaped quote and reopens the word, so
  // it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& args, const std::filesystem::path& input) {
  std::string command = ShellQuoted(GP58_ISSUE_TOOL);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  // With no input file, standard input is /dev/null, so the tool reads end of file at once instead
  // of waiting on the terminal.
  command += " <" + ShellQuoted(input.empty() ? "/dev/null" : input.string());
  command += " >" + ShellQuoted((dir / "stdout").string()) + " 2>" + ShellQuoted((dir / "stderr").string());
  const int status = std::system(command.c_str());
  ToolRun run;
  // A run ended by a signal has no exit status and is reported as -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(dir / "stdout");
  const Bytes err = ReadFileBytes(dir / "stderr");
  run.err.assign(err.begin(), err.end());
  return run;
}

std::filesystem::path ProgramCopyForOtherUsers(const TempDir& dir, const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  const fs::perms readAndEnter = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
  const fs::path folder = dir / "programs";
  fs::create_directories(folder);
  fs::permissions(folder, readAndEnter);
  const fs::path copy = folder / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, readAndEnter);
  return copy;
}

}  // namespace gp58::testing
