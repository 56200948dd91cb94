// The index of a server's learners, kept beside their directories in the
// data directory: which generated directory is whose, and the hash of
// each learner's resume code. wardround-serve adds to it; wardround-report
// removes a learner from it. Both change it only under its lock, by
// reading it afresh and replacing it whole, so neither undoes the other.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace records {

constexpr char learner_index_file[] = "learners.txt";

struct LearnerEntry {
  std::string id;           // the directory's name: "learner-" and 16 hex digits
  std::string name;         // as the learner is shown and recorded
  std::string secret_hash;  // SHA-256 of the resume code, hex; empty: none given yet
};

// Whether `id` is a directory name the index makes (so it never names a
// path outside the data directory).
bool valid_learner_id(const std::string& id);

// The index's entries in file order; an empty list when there is no index.
// Lines that are not whole entries are no learner's. Nothing (with `error`)
// when the file is there but cannot be read.
std::optional<std::vector<LearnerEntry>> read_learner_index(const std::filesystem::path& data, std::string& error);

// Replaces the index with `entries` (written beside it, flushed, renamed
// over it): a failure leaves the old index whole.
bool write_learner_index(const std::filesystem::path& data, const std::vector<LearnerEntry>& entries,
                         std::string& error);

// The index's lock (an exclusive flock on the data directory) while it lives.
class LearnerIndexLock {
 public:
  explicit LearnerIndexLock(const std::filesystem::path& data);
  ~LearnerIndexLock();
  LearnerIndexLock(const LearnerIndexLock&) = delete;
  LearnerIndexLock& operator=(const LearnerIndexLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace records
