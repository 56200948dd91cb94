// Retrieval from the text store: a text is every `t` line whose key equals
// the given key (same length, equal names), in store order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kb/fact_store.h"
#include "kb/facts.h"

namespace caserun {

// The lines of one text as the store holds them, in store order: read in
// place, or copied out as a vector of strings. Valid until the `t` facts
// change.
class TextLines {
  using Facts = std::vector<const kb::t*>;

 public:
  explicit TextLines(const Facts& facts) : facts_(&facts) {}

  class iterator {
   public:
    using value_type = kb::Text;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(Facts::const_iterator at) : at_(at) {}
    const kb::Text& operator*() const { return (*at_)->line; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    Facts::const_iterator at_;
  };
  using const_iterator = iterator;
  using value_type = kb::Text;

  iterator begin() const { return iterator(facts_->begin()); }
  iterator end() const { return iterator(facts_->end()); }
  std::size_t size() const { return facts_->size(); }
  bool empty() const { return facts_->empty(); }
  const kb::Text& front() const { return facts_->front()->line; }

  operator std::vector<std::string>() const {
    std::vector<std::string> lines;
    lines.reserve(size());  // the iterator cannot tell the vector how many
    for (const kb::Text& line : *this) lines.emplace_back(line.view());
    return lines;
  }
  bool operator==(const std::vector<std::string>& lines) const {
    return std::equal(begin(), end(), lines.begin(), lines.end());
  }

 private:
  const Facts* facts_;
};

// The lines of the text under key; empty when there is none.
TextLines text_lines(const kb::FactStore& store, const kb::NameList& key);

// Lines copied out of the store into memory the caller keeps, so that they
// stay valid whatever the store does next: the bytes of every line one
// after another in one string, and where each line ends. Both are reused
// from copy to copy, so a copy allocates nothing once the buffer has held a
// text as long.
class CopiedLines {
 public:
  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const CopiedLines* lines, std::size_t at) : lines_(lines), at_(at) {}
    std::string_view operator*() const { return (*lines_)[at_]; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    const CopiedLines* lines_ = nullptr;
    std::size_t at_ = 0;
  };
  using const_iterator = iterator;
  using value_type = std::string_view;

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t at) const {
    const std::size_t start = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(bytes_.get() + start, ends_[at] - start);
  }
  std::string_view front() const { return (*this)[0]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // Replaces the lines held with these.
  void assign(const TextLines& lines);
  void clear() { ends_.clear(); }

  bool operator==(const std::vector<std::string>& lines) const {
    return std::equal(begin(), end(), lines.begin(), lines.end());
  }

 private:
  std::unique_ptr<char[]> bytes_;  // the lines' bytes, capacity_ of them; only grows
  std::size_t capacity_ = 0;
  std::vector<std::size_t> ends_;  // one past each line's last byte in bytes_
};

// Copies the lines of the text under key into lines (none when there is no
// text).
void copy_text_lines(const kb::FactStore& store, const kb::NameList& key, CopiedLines& lines);

bool has_text(const kb::FactStore& store, const kb::NameList& key);

// The longest prefix of key, key itself and the empty key included, that has
// a text; none when no prefix has one.
std::optional<kb::NameList> nearest_text_key(const kb::FactStore& store, const kb::NameList& key);

}  // namespace caserun
