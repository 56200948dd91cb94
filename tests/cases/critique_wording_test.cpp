// The critiques of the bundled sets and the minimal example read as a
// learner should read them: a right answer shows no "(0)", which learners
// take for no marks, and a step left out is named with why it matters,
// never the bare "Not done: ..." of a generated line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Critique {
  std::string where;  // file:line of its key line
  std::string key;
  std::vector<std::string> lines;
};

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<Critique> critiques_of(const std::filesystem::path& file) {
  std::vector<Critique> all;
  std::ifstream in(file);
  std::string line;
  bool inside = false;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string text = trimmed(line);
    if (!text.empty() && text[0] == '[') {
      inside = text.rfind("[critique", 0) == 0;
      if (inside) all.push_back({file.filename().string() + ":" + std::to_string(number), text, {}});
    } else if (inside && !text.empty()) {
      all.back().lines.push_back(text);
    }
  }
  return all;
}

TEST(CritiqueWording, RightAnswersShowNoPointsAndMissedStepsSayWhyTheyMatter) {
  int read = 0;
  for (const char* set : {"cases", "cases-2", "docs/examples/minimal"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(WARDROUND_SOURCE_DIR) + "/" + set)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("TEXT", 0) != 0 || name == "TEXTALL.TXT" || name == "TEXTEDIT") continue;
      for (const auto& critique : critiques_of(entry.path())) {
        if (critique.lines.empty()) continue;
        ++read;
        const std::string& last = critique.lines.back();
        if (critique.lines.front()[0] == '+') {
          EXPECT_FALSE(last.size() >= 3 && last.compare(last.size() - 3, 3, "(0)") == 0)
              << set << "/" << critique.where << " " << critique.key;
        }
        EXPECT_NE(critique.lines.front().rfind("- Not done:", 0), 0u)
            << set << "/" << critique.where << " " << critique.key << ": say what was missed and why it matters";
      }
    }
  }
  EXPECT_GT(read, 500) << "the critiques were found";
}

}  // namespace
