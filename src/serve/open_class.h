// An open class (--open-class): learners sign in with a name they type.
// The first sign-in of a name gives its learner a resume code; the name is
// theirs from then on, and going on as them needs that code (from the
// cookie of their browser, or typed). Names are compared as typed_names.h
// says; a class list (--class-list) limits the names to the teacher's.
// Who the class's learners are is the records database's to say (see
// class_learners.h): this judges a sign-in by the learners last read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/learner_index.h"

namespace serve {

// The names of a class list: one a line; blank lines and lines starting
// with '#' are skipped, and what follows a tab is not part of the name.
// Nothing (with `error` naming the file and line) when the file cannot be
// read or a name could not be a learner's.
std::optional<std::vector<std::string>> read_class_list(const std::filesystem::path& file, std::string& error);

enum class Admission {
  returning,   // the learner, with their code
  first_time,  // a name nobody has yet: new_class_learner() gives it its code
  wrong_code,  // someone else's name, without its code
  refused,     // a name that cannot be used here
};

struct Admitted {
  Admission kind;
  std::string name;     // the learner's name as kept (the class list's spelling)
  std::string message;  // why, for wrong_code and refused
};

// A new learner of the class named `name` with the resume code `code`: a
// new directory id and the code's hash, for the class to claim.
records::LearnerEntry new_class_learner(const std::string& name, const std::string& code);

class OpenClass {
 public:
  explicit OpenClass(const std::vector<std::string>& class_list);

  // The class's learners as the records database has them now.
  void know(std::vector<records::LearnerEntry> learners);
  // A learner the class has just given a code (new, or from before codes).
  void admitted(const records::LearnerEntry& learner);

  // Who signs in as `name` (as learner_name keeps it) with the resume code
  // `code` (typed or from the cookie; empty: none).
  Admitted identify(const std::string& name, const std::string& code);
  // Whether `code` (as typed_resume_code keeps it) is the learner's.
  bool holds_code(const std::string& name, const std::string& code) const;
  // The learner named exactly `name`; null when the class has none.
  const records::LearnerEntry* learner(const std::string& name) const;

 private:
  void rebuild();

  std::vector<records::LearnerEntry> learners_;
  std::map<std::string, std::string> class_list_;           // key -> the list's spelling
  std::map<std::string, std::vector<std::size_t>> by_key_;  // key -> learners' entries
  std::map<std::string, std::string> by_skeleton_;          // skeleton -> key
  // Each name's key and skeleton, made once: a class of thousands is
  // indexed anew after each new learner without asking ICU again.
  std::map<std::string, std::pair<std::string, std::string>> forms_;
};

}  // namespace serve
