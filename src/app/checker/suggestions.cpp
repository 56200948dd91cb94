#include "app/checker/suggestions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>
#include <string_view>

namespace checker {

namespace {

constexpr std::size_t most_slips = 3;

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = folded(c);
  return out;
}

// Letters added, dropped, changed or swapped with their neighbour, between
// two texts already folded to one letter case; anything above `limit`
// counts as limit + 1 (measuring stops once every way is over it). Rows of
// the table are kept three at a time.
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit) {
  if (std::max(a.size(), b.size()) - std::min(a.size(), b.size()) > limit) return limit + 1;
  // What both begin or end with costs nothing: only the middles are measured.
  while (!a.empty() && !b.empty() && a.front() == b.front()) a.remove_prefix(1), b.remove_prefix(1);
  while (!a.empty() && !b.empty() && a.back() == b.back()) a.remove_suffix(1), b.remove_suffix(1);
  std::array<std::size_t, 3 * 64> short_rows;  // most names are short: no allocation for them
  std::vector<std::size_t> long_rows(b.size() < 64 ? 0 : 3 * (b.size() + 1));
  std::size_t* before = b.size() < 64 ? short_rows.data() : long_rows.data();
  std::size_t* last = before + b.size() + 1;
  std::size_t* row = last + b.size() + 1;
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
      least = std::min(least, row[j]);
    }
    if (least > limit) return limit + 1;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[b.size()], limit + 1);
}

// The text with each of its letters left out in turn, and whole.
std::vector<std::string> one_left_out(const std::string& text) {
  std::vector<std::string> out{text};
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(0, i) + text.substr(i + 1));
  return out;
}

}  // namespace

NameSuggester::NameSuggester(std::vector<kb::Name> known) : known_(std::move(known)) {
  folded_.reserve(known_.size());
  for (const kb::Name& name : known_) folded_.push_back(folded(name));
}

template <class Places>
std::optional<kb::Name> NameSuggester::closest_of(const Places& places, const kb::Name& name,
                                                  const std::string& name_folded, std::size_t most) const {
  std::optional<kb::Name> best;
  std::size_t best_distance = 0;
  for (const std::size_t place : places) {
    const kb::Name& candidate = known_[place];
    if (candidate == name) continue;
    // A third of the name may be wrong, at least one letter and at most
    // three.
    std::size_t allowed = std::clamp<std::size_t>(std::max(name.size(), candidate.size()) / 3, 1, most_slips);
    allowed = std::min(allowed, most);
    // Only a nearer one than the best so far can take its place: measuring
    // stops as soon as a candidate is not.
    if (best) allowed = std::min(allowed, best_distance - 1);
    const std::size_t d = edit_distance(name_folded, folded_[place], allowed);
    if (d > allowed) continue;
    best = candidate, best_distance = d;
    if (d == 0) break;  // none can be nearer
  }
  return best;
}

std::set<std::size_t> NameSuggester::one_slip_places(const std::string& name_folded) const {
  if (one_out_.empty())
    for (std::size_t place = 0; place < folded_.size(); ++place)
      for (std::string& text : one_left_out(folded_[place])) one_out_[std::move(text)].push_back(place);
  std::set<std::size_t> places;
  for (const std::string& text : one_left_out(name_folded))
    if (const auto found = one_out_.find(text); found != one_out_.end())
      places.insert(found->second.begin(), found->second.end());
  return places;
}

std::optional<kb::Name> NameSuggester::closest(const kb::Name& name) const {
  const std::string name_folded = folded(name);
  // A name one slip away (a letter added, dropped, changed or swapped with
  // its neighbour) and the name in another letter case are the same text as
  // this one once a letter, or none, is left out of each: from the second
  // question on they are looked up, and only when none is found is every
  // name measured.
  if (++asked_ > 1)
    if (auto near = closest_of(one_slip_places(name_folded), name, name_folded, 1)) return near;
  std::vector<std::size_t> every(known_.size());
  std::iota(every.begin(), every.end(), std::size_t{0});
  return closest_of(every, name, name_folded, most_slips);
}

const KeySuggester::Places& KeySuggester::places() const {
  if (places_) return *places_;
  std::map<std::pair<std::size_t, kb::NameList>, std::vector<kb::Name>> names;
  for (const kb::NameList& key : known_)
    for (std::size_t i = 0; i < key.size(); ++i) {
      kb::NameList elsewhere = key;
      elsewhere[i].clear();
      names[{i, std::move(elsewhere)}].push_back(key[i]);
    }
  places_.emplace();
  for (auto& [place, list] : names) places_->emplace(place, NameSuggester(std::move(list)));
  return *places_;
}

std::optional<kb::NameList> KeySuggester::closest(const kb::NameList& key) const {
  for (std::size_t i = 0; i < key.size(); ++i) {
    kb::NameList elsewhere = key;
    elsewhere[i].clear();
    const auto found = places().find({i, std::move(elsewhere)});
    if (found == places().end()) continue;
    if (const auto name = found->second.closest(key[i])) {
      kb::NameList suggestion = key;
      suggestion[i] = *name;
      return suggestion;
    }
  }
  return std::nullopt;
}

}  // namespace checker
