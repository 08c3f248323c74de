#pragma once
// The fixed names of the files the reader runs on, in the magazine's folder.
#include <string_view>

namespace gp58::format {

constexpr std::string_view kProgramFile = "GP#58.EXE";
constexpr std::string_view kConfigFile = "GP#58.CFG";
constexpr std::string_view kModuleFile1 = "GP_58_1.S3M";
constexpr std::string_view kModuleFile2 = "GP_58_2.S3M";

}  // namespace gp58::format
