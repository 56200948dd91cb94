// The bundled case sets, copied into a scripted platform's files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/scripted_platform.h"

// A case set's directory (one of the source tree's `cases`, `cases-2`),
// copied into a scripted platform's files.
inline void load_case_set(console::ScriptedPlatform& platform, const std::string& set) {
  for (const auto& entry : std::filesystem::directory_iterator(std::string(WARDROUND_SOURCE_DIR) + "/" + set)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    platform.files[entry.path().filename().string()] = data.str();
  }
}

inline void load_bundled_cases(console::ScriptedPlatform& platform) { load_case_set(platform, "cases"); }
