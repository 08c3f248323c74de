#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>

namespace gp58::testing {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& args, const std::filesystem::path& input) {
  std::string command = ShellQuoted(GP58_ISSUE_TOOL);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " <" + ShellQuoted(input.empty() ? "/dev/null" : input.string());
  command += " >" + ShellQuoted((dir / "stdout").string()) + " 2>" + ShellQuoted((dir / "stderr").string());
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(dir / "stdout");
  const Bytes err = ReadFileBytes(dir / "stderr");
  run.err.assign(err.begin(), err.end());
  return run;
}

}  // namespace gp58::testing
