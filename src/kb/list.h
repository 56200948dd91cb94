// The list fields of a fact (a key, a menu's items, a rule's conditions): a
// sequence used like a vector, in sixteen bytes. As with texts, a list owns
// its elements except in the store, where the lists a fact file brought in
// sit in their group's arena; copying a list always makes one that owns
// its elements, and changing a list that does not own them copies them
// first.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "kb/arena.h"

namespace kb {

template <class T>
class List;
template <class T>
inline constexpr bool is_list = false;
template <class T>
inline constexpr bool is_list<List<T>> = true;

// What may lie in an arena, where nothing is destroyed: values that own
// nothing, and lists of them (stored_in puts an inner list there too).
template <class T>
inline constexpr bool arena_storable = std::is_trivially_destructible_v<T>;
template <class T>
inline constexpr bool arena_storable<List<T>> = arena_storable<T>;

template <class T>
class List {
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  List() noexcept = default;
  List(std::initializer_list<T> items) : List(items.begin(), items.end()) {}
  template <std::input_iterator It>
  List(It first, It last) {
    assign(first, last);
  }
  List(const std::vector<T>& items) : List(items.begin(), items.end()) {}
  List(const List& other) : List(other.begin(), other.end()) {}
  List(List&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  List& operator=(const List& other) {
    if (this != &other) {
      List copy(other);
      swap(copy);
    }
    return *this;
  }
  List& operator=(List&& other) noexcept {
    List taken(std::move(other));
    swap(taken);
    return *this;
  }
  List& operator=(std::initializer_list<T> items) { return *this = List(items); }
  ~List() { free(); }

  // A list whose elements are moved into arena; it must not outlive the
  // arena's next release. Nothing in an arena is ever destroyed, so an
  // element that is a list owning its elements is stored there first, and
  // an element that would own memory of its own (a text) cannot be stored.
  static List stored_in(Arena& arena, std::span<T> items) {
    static_assert(arena_storable<T>,
                  "an element that owns memory cannot be stored in an arena: nothing there is ever destroyed");
    List stored;
    if (items.empty()) return stored;
    T* room = static_cast<T*>(arena.allocate(items.size() * sizeof(T), alignof(T)));
    if constexpr (is_list<T>) {
      for (T& list : items)
        if (list.owns()) list = T::stored_in(arena, std::span(list.begin(), list.end()));
    }
    std::uninitialized_move(items.begin(), items.end(), room);
    stored.data_ = room;
    stored.size_ = checked(items.size());
    return stored;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return data_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* cbegin() const { return begin(); }
  const T* cend() const { return end(); }
  auto rbegin() const { return std::make_reverse_iterator(end()); }
  auto rend() const { return std::make_reverse_iterator(begin()); }
  const T& operator[](std::size_t at) const { return data_[at]; }
  const T& front() const { return data_[0]; }
  const T& back() const { return data_[size_ - 1]; }
  const T& at(std::size_t index) const {
    if (index >= size_) throw std::out_of_range("list index");
    return data_[index];
  }

  // Changing access: the list owns its elements from here on.
  T* data() { return own(), data_; }
  T* begin() { return own(), data_; }
  T* end() { return own(), data_ + size_; }
  T& operator[](std::size_t at) { return own(), data_[at]; }
  T& front() { return own(), data_[0]; }
  T& back() { return own(), data_[size_ - 1]; }

  void reserve(std::size_t wanted) {
    if (wanted == 0 && size_ == 0) return;
    if (wanted > capacity_ || !owns()) move_to(std::max<std::size_t>(wanted, size_));
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (owns() && size_ < capacity_) {
      new (data_ + size_) T(std::forward<Args>(args)...);
    } else {
      T value(std::forward<Args>(args)...);  // args may name an element
      move_to(std::max<std::size_t>(4, 2 * std::size_t{size_} + 1));
      new (data_ + size_) T(std::move(value));
    }
    return data_[size_++];
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void pop_back() {
    own();
    data_[--size_].~T();
  }
  T* insert(const T* at, T value) {
    const std::size_t index = static_cast<std::size_t>(at - data_);
    emplace_back(std::move(value));
    std::rotate(data_ + index, data_ + size_ - 1, data_ + size_);
    return data_ + index;
  }
  template <std::input_iterator It>
  T* insert(const T* at, It first, It last) {
    const std::size_t index = static_cast<std::size_t>(at - data_);
    const std::vector<T> added(first, last);  // the range may lie in this list
    const std::size_t old_size = size_;
    reserve(old_size + added.size());
    for (const T& value : added) emplace_back(value);
    std::rotate(data_ + index, data_ + old_size, data_ + size_);
    return data_ + index;
  }
  T* erase(const T* at) { return erase(at, at + 1); }
  T* erase(const T* first, const T* last) {
    const auto from = static_cast<std::size_t>(first - data_);
    const auto to = static_cast<std::size_t>(last - data_);
    own();
    std::move(data_ + to, data_ + size_, data_ + from);
    const std::size_t new_size = size_ - (to - from);
    std::destroy(data_ + new_size, data_ + size_);
    size_ = checked(new_size);
    return data_ + from;
  }
  void resize(std::size_t wanted) {
    if (wanted < size_) erase(begin() + wanted, end());
    reserve(wanted);
    while (size_ < wanted) emplace_back();
  }
  void clear() {
    free();
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    List fresh;
    if constexpr (std::forward_iterator<It>) fresh.reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) fresh.emplace_back(*first);
    swap(fresh);
  }
  void swap(List& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  friend bool operator==(const List& a, const List& b) { return std::ranges::equal(a, b); }
  friend auto operator<=>(const List& a, const List& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

  // Whether the elements are the list's own; a list with no room of its own
  // keeps them elsewhere (in an arena), or has none.
  bool owns() const { return capacity_ != 0; }

 private:
  void own() {
    if (!owns() && size_ != 0) move_to(size_);
  }

  static std::uint32_t checked(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a list of over 4G elements");
    return static_cast<std::uint32_t>(count);
  }

  // Into new room of this capacity: moved when they are the list's own,
  // copied when they are not.
  void move_to(std::size_t capacity) {
    std::allocator<T> allocator;
    T* room = allocator.allocate(capacity);
    if (owns()) {
      std::uninitialized_move(data_, data_ + size_, room);
    } else {
      try {
        std::uninitialized_copy(data_, data_ + size_, room);  // an inner list's copy may fail
      } catch (...) {
        allocator.deallocate(room, capacity);
        throw;
      }
    }
    free();
    data_ = room;
    capacity_ = checked(capacity);
  }

  void free() {
    if (!owns()) return;
    std::destroy(data_, data_ + size_);
    std::allocator<T>{}.deallocate(data_, capacity_);
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;  // 0: the elements are not this list's own
};

}  // namespace kb
