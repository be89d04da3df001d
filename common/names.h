// Names as the tool passes them between its phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/words.h"

namespace trimwell {

// Names in the order they were met, repeats kept as they came. The
// names lie end to end in one buffer: a client has hundreds of thousands of
// them, and a string of its own for each would cost more than the names.
class name_list {
 public:
  name_list() = default;

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The bytes of every name together.
  std::size_t byte_count() const { return bytes_.size(); }

  std::string_view operator[](std::size_t position) const {
    const std::uint32_t begin = position == 0 ? 0 : ends_[position - 1];
    return std::string_view(bytes_.data() + begin, ends_[position] - begin);
  }

  // Memory runs out (std::bad_alloc) for a list past 4 GiB of names.
  void push_back(std::string_view name) {
    if (bytes_.size() + name.size() > UINT32_MAX) throw std::bad_alloc();
    bytes_.append(name);
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  }

  // Room for the given number of names more, and of bytes more.
  void reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(ends_.size() + names);
    bytes_.reserve(bytes_.size() + bytes);
  }

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;
    iterator() = default;
    iterator(const name_list* list, std::size_t position)
        : list_(list), position_(position) {}
    std::string_view operator*() const { return (*list_)[position_]; }
    iterator& operator++() {
      ++position_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++position_;
      return before;
    }
    bool operator==(const iterator&) const = default;

   private:
    const name_list* list_ = nullptr;
    std::size_t position_ = 0;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  bool operator==(const name_list&) const = default;

 private:
  std::string bytes_;                // every name, back to back
  std::vector<std::uint32_t> ends_;  // where each name ends in bytes_
};

// A list of the given names, in order.
name_list make_name_list(const std::vector<std::string_view>& names);

// The name less its extension: the bytes before the last '.', wherever it
// stands; a name without a '.' is its own base name. A view into the name.
std::string_view base_name(std::string_view name);

// Equal but for the letter case of ASCII letters.
bool equal_lowered(std::string_view a, std::string_view b);

}  // namespace trimwell
