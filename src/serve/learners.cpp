#include "serve/learners.h"

#include <fstream>
#include <stdexcept>
#include <utility>

#include "serve/random_token.h"

namespace serve {

namespace {

// A code point that changes how the text around it is shown: C0 and C1
// controls, line and paragraph separators, bidirectional marks, embeddings
// and isolates (which could make one name look like another), and the
// byte order mark.
bool hidden_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The code point starting at `i` of valid UTF-8 (shortest form, no
// surrogates, at most U+10FFFF), and its length; length 0 when invalid.
std::pair<char32_t, std::size_t> decode_one(const std::string& text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return {b, 1};
  const std::size_t length = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return {0, 0};
  char32_t c = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next >> 6) != 2) return {0, 0};
    c = (c << 6) | (next & 0x3F);
  }
  static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < shortest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {0, 0};
  return {c, length};
}

// Code points of valid UTF-8 without hidden controls; -1 otherwise.
long printable_length(const std::string& text) {
  long count = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = decode_one(text, i);
    if (length == 0 || hidden_control(c)) return -1;
    i += length;
    ++count;
  }
  return count;
}

}  // namespace

const char served_install_answers[] = "video(\"cga\",\"color\",\"off\")\r\nsound_effects(\"on\")\r\n";

std::optional<std::string> learner_name(const std::string& typed, std::string& refusal) {
  if (typed.size() > longest_name * 4) {
    refusal = "That name is too long: use at most " + std::to_string(longest_name) + " characters.";
    return std::nullopt;
  }
  std::string name;
  bool blank = false;
  for (const char c : typed) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !name.empty()) name += ' ';
    blank = false;
    name += c;
  }
  const long length = printable_length(name);
  if (length < 0) {
    refusal = "A name may not hold control characters.";
    return std::nullopt;
  }
  if (length == 0) {
    refusal = "Please type your name.";
    return std::nullopt;
  }
  if (static_cast<std::size_t>(length) > longest_name) {
    refusal = "That name is too long: use at most " + std::to_string(longest_name) + " characters.";
    return std::nullopt;
  }
  return name;
}

LearnerDirectories::LearnerDirectories(std::filesystem::path data) : data_(std::move(data)) {
  std::filesystem::create_directories(data_);
  load();
}

void LearnerDirectories::load() {
  struct stat seen {};
  if (::stat((data_ / records::learner_index_file).c_str(), &seen) != 0) seen = {};
  std::string error;
  auto entries = records::read_learner_index(data_, error);
  if (!entries) throw std::runtime_error(error);
  entries_.clear();
  by_name_.clear();
  for (auto& entry : *entries) {
    // The first line of a name counts, as the index was always read.
    if (by_name_.count(entry.name)) continue;
    by_name_.emplace(entry.name, entries_.size());
    entries_.push_back(std::move(entry));
  }
  read_inode_ = seen.st_ino;
  read_time_ = seen.st_mtim;
  ++generation_;
}

bool LearnerDirectories::refresh() {
  struct stat now {};
  if (::stat((data_ / records::learner_index_file).c_str(), &now) != 0) now = {};
  if (now.st_ino == read_inode_ && now.st_mtim.tv_sec == read_time_.tv_sec && now.st_mtim.tv_nsec == read_time_.tv_nsec)
    return false;
  load();
  return true;
}

const records::LearnerEntry* LearnerDirectories::find(const std::string& name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : &entries_[found->second];
}

std::string LearnerDirectories::id_of(const std::string& name) const {
  const auto* entry = find(name);
  return entry ? entry->id : std::string();
}

template <typename Change>
void LearnerDirectories::update(Change change) {
  const records::LearnerIndexLock lock(data_);
  if (!lock.held()) throw std::runtime_error("cannot lock the learner index in " + data_.string());
  load();
  std::vector<records::LearnerEntry> entries = entries_;
  change(entries);
  std::string error;
  if (!records::write_learner_index(data_, entries, error)) throw std::runtime_error(error);
  load();
}

void LearnerDirectories::keep(const records::LearnerEntry& learner) {
  if (!records::valid_learner_id(learner.id)) throw std::runtime_error("not a learner's directory id: " + learner.id);
  update([&](std::vector<records::LearnerEntry>& entries) {
    for (auto& entry : entries)
      if (entry.name == learner.name) {
        entry.secret_hash = learner.secret_hash;
        return;
      }
    entries.push_back(learner);
  });
}

std::filesystem::path LearnerDirectories::directory_of(const std::string& name) {
  refresh();
  if (!find(name))
    update([&](std::vector<records::LearnerEntry>& entries) {
      for (const auto& entry : entries)
        if (entry.name == name) return;
      entries.push_back({"learner-" + random_token(8), name, ""});
    });
  const std::filesystem::path dir = data_ / find(name)->id;
  std::filesystem::create_directories(dir);
  if (!std::filesystem::exists(dir / "INSTALL.DBA")) {
    std::ofstream install(dir / "INSTALL.DBA", std::ios::binary);
    install << served_install_answers;
    if (!install.flush()) throw std::runtime_error("cannot write " + (dir / "INSTALL.DBA").string());
  }
  return dir;
}

}  // namespace serve
