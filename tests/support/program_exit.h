#pragma once
// Runs a piece of the program that is expected to end it, and returns the
// exit code it ended with (-1, with a test failure, when it returned instead).
#include <gtest/gtest.h>

#include <utility>

#include "platform/machine/exit.h"

namespace gp58::testing {

template <class Body>
int ExitCodeOf(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

}  // namespace gp58::testing
