// The window files: WINDOWS.DBA and the two monitor files, color.DBA and
// mono.DBA, of which the installation answers choose one.
#pragma once

#include <string>

#include "app/checker/diagnostics.h"

namespace checker {

void check_window_files(const std::string& dir, Report& report);

}  // namespace checker
