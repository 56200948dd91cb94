// Learners' names and their directories. A name is only ever a label: the
// directory of a learner is a generated id, kept in an index beside them,
// so nothing a learner types chooses a path.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/learner_index.h"

namespace serve {

constexpr std::size_t longest_name = 40;  // characters

// The name as it is kept (blanks trimmed and joined), or nullopt with the
// reason in `refusal`.
std::optional<std::string> learner_name(const std::string& typed, std::string& refusal);

// The installation answers of a served session (colour, no snow, sound
// on), exactly as the installation dialogue writes them.
extern const char served_install_answers[];

class LearnerDirectories {
 public:
  // Reads the index in `data` (made when missing).
  explicit LearnerDirectories(std::filesystem::path data);

  // The learner's directory, made with its INSTALL.DBA the first time.
  // Throws std::runtime_error when the data directory cannot be written.
  std::filesystem::path directory_of(const std::string& name);

  // The generated id of a learner known already (for the log).
  std::string id_of(const std::string& name) const;

  // Reads the index again if another program (wardround-report erasing a
  // learner) has replaced it since; true when it did.
  bool refresh();
  // Every learner known, in the order they came.
  const std::vector<records::LearnerEntry>& entries() const { return entries_; }
  // Counts each change of the entries, so a view built on them knows
  // when to build itself anew.
  std::uint64_t generation() const { return generation_; }
  // Keeps this server's copy of a learner the class has given a code:
  // their code's hash, and (when new here) their directory's id. Throws
  // std::runtime_error when the index cannot be written.
  void keep(const records::LearnerEntry& learner);

 private:
  void load();
  // Reads the index afresh under its lock, lets `change` alter it, and
  // writes it back; throws when it cannot.
  template <typename Change>
  void update(Change change);
  const records::LearnerEntry* find(const std::string& name) const;

  std::filesystem::path data_;
  std::vector<records::LearnerEntry> entries_;
  std::map<std::string, std::size_t> by_name_;  // name -> index in entries_
  std::uint64_t generation_ = 0;
  // Which file was read last: a replaced index has another inode.
  ino_t read_inode_ = 0;
  struct timespec read_time_ {};
};

}  // namespace serve
