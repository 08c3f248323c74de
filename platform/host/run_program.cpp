#include "platform/host/run_program.h"

#include "platform/machine/exit.h"
#include "platform/frontend.h"
#include "shell/lifecycle.h"

namespace gp58::host {

RunResult RunProgram(platform::Machine& machine) {
  platform::ActiveMachine active(machine);
  try {
    try {
      shell::RunReader();
    } catch (const platform::QuitRequested&) {
      // The window was closed, or a quit signal came: leave the way the quit
      // button does.
      shell::Shutdown();
    }
  } catch (const platform::ProgramExit& exit) {
    return {exit.code, {}};
  } catch (const platform::InputExhausted& ended) {
    return {kExitInputEnded, ended.why};
  } catch (const platform::FrontEndFailure& failure) {
    return {kExitFrontEndFailed, failure.what()};
  }
}

std::string IssueFileProblem(std::span<const uint8_t> issueFile) { return shell::IssueFileProblem(issueFile); }

}  // namespace gp58::host
