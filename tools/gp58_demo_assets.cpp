// gp58-demo-assets: writes the demo issue's generated artwork and music into
// a folder in the issue source layout (docs/issue-source.md), for the pack
// command to take together with the demo's texts.
//
//   gp58-demo-assets OUTDIR
//
// Exit codes: 0 done, 1 a file could not be written, 2 a wrong command line.
#include <exception>
#include <iostream>
#include <string_view>

#include "tools/issue_source.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).starts_with("-")) {
    std::cerr << "usage: gp58-demo-assets OUTDIR\n"
                 "writes background.png, buttons.png, cursors.png, pictures/, illustrations/ and music/ into OUTDIR\n";
    return 2;
  }
  try {
    gp58::tools::WriteDemoAssets(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "gp58-demo-assets: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
