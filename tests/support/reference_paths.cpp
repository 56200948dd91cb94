#include "support/reference_paths.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/case_driver.h"

std::vector<ReferencePath> reference_paths(const std::string& guides_dir) {
  std::vector<ReferencePath> paths;
  const std::regex heading(R"(^\*\*Case (\d+), part (\d+), (\w+) path: (-?\d+) points \((\w+)\)\*\*)");
  const std::regex set_line(R"(^Case set: `([A-Za-z0-9_-]+)`)");
  for (const auto& entry : std::filesystem::directory_iterator(guides_dir)) {
    std::ifstream in(entry.path());
    std::string line, set = "cases";
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (std::regex_search(line, m, set_line)) set = m[1];
      if (!std::regex_search(line, m, heading)) continue;
      ReferencePath path{entry.path().filename().string() + ":" + std::to_string(number),
                         set,
                         std::stoi(m[1]),
                         std::stoi(m[2]),
                         m[3],
                         std::stoi(m[4]),
                         m[5],
                         {}};
      while (std::getline(in, line) && line.rfind("```", 0) != 0) ++number;
      while (std::getline(in, line) && line.rfind("```", 0) != 0) {
        ++number;
        if (!line.empty()) path.orders.push_back(order_keys(line).front());
      }
      paths.push_back(path);
    }
  }
  return paths;
}
