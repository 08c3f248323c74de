#pragma once
// The base of the errors the tools throw for bad input or a file they cannot
// read or write: the codecs' (PcxError, PbmError, PngError, S3mError,
// IllustrationError) and the issue maker's (IssueSourceError,
// WebEditionError). what() is a whole message for the user, naming the file
// or member and the problem; the programs print it after their own name.
// Misuse of a writer by its caller stays std::invalid_argument.
#include <stdexcept>

namespace gp58::tools {

class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace gp58::tools
