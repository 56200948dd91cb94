#include "serve/open_class.h"

#include <algorithm>
#include <fstream>

#include "serve/learners.h"
#include "serve/random_token.h"
#include "serve/resume_code.h"
#include "serve/typed_names.h"

namespace serve {

namespace {

constexpr std::size_t longest_class_list = 100000;  // names

const char taken[] =
    "A learner of that name is in this class already. If it is you, type the resume code you were given when "
    "you first signed in. If not, please add your surname or an initial.";
const char looks_alike[] =
    "That name looks too much like the name of another learner in this class: please add your surname or an "
    "initial.";

// Whether a name's key is one a platform's or provider's learner is kept
// under ("lti-" or "oidc-" and 24 hex digits): typed, it would take their
// records, since they have no resume code.
bool signed_in_elsewhere(const std::string& key) {
  for (const std::string prefix : {"lti-", "oidc-"})
    if (key.size() == prefix.size() + 24 && key.rfind(prefix, 0) == 0 &&
        key.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos)
      return true;
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> read_class_list(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the class list " + file.string();
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::map<std::string, int> line_of_key;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, line.find('\t'));
    if (line.find_first_not_of(' ') == std::string::npos || line[line.find_first_not_of(' ')] == '#') continue;
    std::string refusal;
    const auto name = learner_name(line, refusal);
    if (!name) {
      error = where + refusal;
      return std::nullopt;
    }
    if (const std::string problem = name_problem(*name); !problem.empty()) {
      error = where + problem;
      return std::nullopt;
    }
    const auto [at, added] = line_of_key.emplace(name_key(*name), number);
    if (!added) {
      error = where + "the same name as line " + std::to_string(at->second);
      return std::nullopt;
    }
    names.push_back(*name);
    if (names.size() > longest_class_list) {
      error = where + "more than " + std::to_string(longest_class_list) + " names";
      return std::nullopt;
    }
  }
  if (in.bad()) {
    error = "cannot read the class list " + file.string();
    return std::nullopt;
  }
  if (names.empty()) {
    error = "the class list " + file.string() + " names nobody";
    return std::nullopt;
  }
  return names;
}

records::LearnerEntry new_class_learner(const std::string& name, const std::string& code) {
  return {"learner-" + random_token(8), name, resume_code_hash(code)};
}

OpenClass::OpenClass(const std::vector<std::string>& class_list) {
  for (const auto& name : class_list) class_list_.emplace(name_key(name), name);
}

void OpenClass::know(std::vector<records::LearnerEntry> learners) {
  const auto same = [](const records::LearnerEntry& a, const records::LearnerEntry& b) {
    return a.id == b.id && a.name == b.name && a.secret_hash == b.secret_hash;
  };
  if (std::equal(learners.begin(), learners.end(), learners_.begin(), learners_.end(), same)) return;
  learners_ = std::move(learners);
  rebuild();
}

void OpenClass::admitted(const records::LearnerEntry& learner) {
  for (auto& known : learners_)
    if (known.name == learner.name) {
      known = learner;
      return rebuild();
    }
  learners_.push_back(learner);
  rebuild();
}

void OpenClass::rebuild() {
  by_key_.clear();
  by_skeleton_.clear();
  const auto& entries = learners_;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto form = forms_.find(entries[i].name);
    if (form == forms_.end()) {
      std::string key = name_key(entries[i].name);
      std::string skeleton = name_skeleton(key);
      form = forms_.emplace(entries[i].name, std::pair(std::move(key), std::move(skeleton))).first;
    }
    const auto& [key, skeleton] = form->second;
    by_key_[key].push_back(i);
    by_skeleton_.emplace(skeleton, key);
  }
}

Admitted OpenClass::identify(const std::string& typed, const std::string& code) {
  if (const std::string problem = name_problem(typed); !problem.empty()) return {Admission::refused, "", problem};
  const std::string key = name_key(typed);
  if (key.empty()) return {Admission::refused, "", "Please type your name."};
  if (signed_in_elsewhere(key)) return {Admission::refused, "", "That is not a name: please type your own name."};
  std::string name = typed;
  if (!class_list_.empty()) {
    const auto listed = class_list_.find(key);
    if (listed == class_list_.end())
      return {Admission::refused, "",
              "That name is not on this class's list. Please type your name as your teacher has it."};
    name = listed->second;
  }
  if (const auto known = by_key_.find(key); known != by_key_.end()) {
    // The learner of exactly this spelling, or the first of this key.
    const auto& entries = learners_;
    const records::LearnerEntry* learner = &entries[known->second.front()];
    for (const std::size_t i : known->second)
      if (entries[i].name == name) learner = &entries[i];
    // A learner from before resume codes: their next sign-in gives them one.
    if (learner->secret_hash.empty()) return {Admission::first_time, learner->name, ""};
    const std::string symbols = typed_resume_code(code);
    if (!symbols.empty() && same_secret(resume_code_hash(symbols), learner->secret_hash))
      return {Admission::returning, learner->name, ""};
    return {Admission::wrong_code, "", taken};
  }
  // The teacher's list may hold two names that look alike: each is a
  // learner the teacher means.
  if (class_list_.empty()) {
    const auto alike = by_skeleton_.find(name_skeleton(key));
    if (alike != by_skeleton_.end() && alike->second != key) return {Admission::refused, "", looks_alike};
  }
  return {Admission::first_time, name, ""};
}

const records::LearnerEntry* OpenClass::learner(const std::string& name) const {
  for (const auto& entry : learners_)
    if (entry.name == name) return &entry;
  return nullptr;
}

bool OpenClass::holds_code(const std::string& name, const std::string& code) const {
  if (code.empty()) return false;
  for (const auto& entry : learners_)
    if (entry.name == name) return !entry.secret_hash.empty() && same_secret(resume_code_hash(code), entry.secret_hash);
  return false;
}

}  // namespace serve
