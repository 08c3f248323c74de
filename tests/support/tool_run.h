#pragma once
// Runs the built gp58-issue command in a shell and collects what it did.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_issue.h"

namespace gp58::testing {

struct ToolRun {
  int exitCode = -1;
  Bytes out;
  std::string err;
};

// The text as one word for the shell.
std::string ShellQuoted(const std::string& text);

// Runs gp58-issue with the arguments, standard input from a file (or empty);
// its output is kept in `dir`.
ToolRun RunTool(const TempDir& dir, const std::vector<std::string>& args, const std::filesystem::path& input = {});

// A copy of a built program that another user may run, made in `dir`. The
// build folder may lie in a folder only its owner can enter (root's home, a
// `mktemp -d` folder), so a test that runs a program as another user runs
// this copy instead of the one in the build folder.
std::filesystem::path ProgramCopyForOtherUsers(const TempDir& dir, const std::filesystem::path& program);

}  // namespace gp58::testing
