// The bundled case directory, copied into a scripted platform's files.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/scripted_platform.h"

inline void load_bundled_cases(console::ScriptedPlatform& platform) {
  for (const auto& entry : std::filesystem::directory_iterator(WARDROUND_CASES_DIR)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    platform.files[entry.path().filename().string()] = data.str();
  }
}
