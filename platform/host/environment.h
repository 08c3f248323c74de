#pragma once
// How host code asks for environment variables, so tests can give their own.
#include <functional>

namespace gp58::platform {

// Looks up an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

}  // namespace gp58::platform
