#pragma once
// The fixed names of the files the reader runs on, in the magazine's folder.
// Plain character arrays: they serve as C strings, string views and path
// pieces alike.
#include <array>
#include <string_view>

namespace gp58::format {

inline constexpr char kProgramFile[] = "GP#58.EXE";
inline constexpr char kConfigFile[] = "GP#58.CFG";
inline constexpr char kModuleFile1[] = "GP_58_1.S3M";
inline constexpr char kModuleFile2[] = "GP_58_2.S3M";
// The two music modules in order: [0] is the first.
inline constexpr std::array<std::string_view, 2> kModuleFiles = {kModuleFile1, kModuleFile2};

}  // namespace gp58::format
