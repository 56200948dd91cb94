// Replacing a small file whole, so that a reader (or the next start) sees
// the old contents or the new, never a part of either: a full disk or a
// crash halfway leaves the old file as it was.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace serve {

// Writes `bytes` to a new file beside `file`, syncs it, renames it over
// `file` and syncs the directory. False with the system's message in
// `error` when any step fails; `file` is then unchanged.
bool replace_file(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace serve
