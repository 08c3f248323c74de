#include "tests/support/tool_run.h"

#include <sys/wait.h>

#include <cstdlib>

namespace gp58::testing {

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& args, const std::filesystem::path& input) {
  std::string command = Quoted(GP58_ISSUE_TOOL);
  for (const std::string& arg : args) command += " " + Quoted(arg);
  command += " <" + Quoted(input.empty() ? "/dev/null" : input.string());
  command += " >" + Quoted((dir / "stdout").string()) + " 2>" + Quoted((dir / "stderr").string());
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(dir / "stdout");
  const Bytes err = ReadFileBytes(dir / "stderr");
  run.err.assign(err.begin(), err.end());
  return run;
}

}  // namespace gp58::testing
