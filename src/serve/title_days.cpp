#include "serve/title_days.h"

#include <fstream>

#include "serve/replace_file.h"

namespace serve {

namespace {
constexpr const char* day_file = "TITLES.DAY";
}

std::string local_day(std::time_t when) {
  std::tm tm{};
  char text[16] = "";
  if (!localtime_r(&when, &tm) || !std::strftime(text, sizeof text, "%Y-%m-%d", &tm)) return "";
  return text;
}

bool titles_seen_on(const std::filesystem::path& directory, const std::string& day) {
  if (day.empty()) return false;
  std::string seen;
  std::ifstream(directory / day_file) >> seen;
  if (seen == day) return true;
  std::string ignored;
  replace_file(directory / day_file, day + "\n", ignored);
  return false;
}

}  // namespace serve
