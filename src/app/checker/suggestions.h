// The known name or key nearest to a misspelt one, for "did you mean".
// Built once from what is known and asked once for every problem, so a
// part with thousands of faulty facts is checked in linear time: a key is
// compared only with the known keys equal to it in all names but one,
// found by a lookup; a name is first looked up among the known ones a
// slip away, and measured against each known one, only as far as it can
// still be close enough, when none is.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kb/facts.h"

namespace checker {

class NameSuggester {
 public:
  explicit NameSuggester(std::vector<kb::Name> known);
  // The first known name at the least distance (letter case alone is no
  // distance; a third of the name may be wrong, at least one letter and at
  // most three), never the name itself; none when no name is that close.
  std::optional<kb::Name> closest(const kb::Name& name) const;

 private:
  // The same among the names at these places, in order, and no farther
  // than most.
  template <class Places>
  std::optional<kb::Name> closest_of(const Places& places, const kb::Name& name, const std::string& name_folded,
                                     std::size_t most) const;
  // The places of the names one slip away or less, and maybe a few more.
  std::set<std::size_t> one_slip_places(const std::string& name_folded) const;

  std::vector<kb::Name> known_;
  std::vector<std::string> folded_;  // the same in one letter case
  // Every folded name with one letter or none left out -> the places of
  // the names that give it; made at the second question.
  mutable std::unordered_map<std::string, std::vector<std::size_t>> one_out_;
  mutable std::size_t asked_ = 0;
};

// Keeps a reference to the known keys, which must outlive it; they are
// sorted by place on the first question.
class KeySuggester {
 public:
  explicit KeySuggester(const std::set<kb::NameList>& known) : known_(known) {}
  // The known key that differs from this one in a single, misspelt name:
  // the first name of the key that has a close one among the known keys
  // equal to it everywhere else.
  std::optional<kb::NameList> closest(const kb::NameList& key) const;

 private:
  using Places = std::map<std::pair<std::size_t, kb::NameList>, NameSuggester>;
  // (position, the key with that position emptied) -> the names the known
  // keys have there, in the order of the known keys.
  const Places& places() const;

  const std::set<kb::NameList>& known_;
  mutable std::optional<Places> places_;
};

}  // namespace checker
