// Names as the tool passes them between its phases.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/words.h"

namespace trimwell {

// Names in the order they were met, repeats kept as they came. The
// names lie end to end in one buffer: a client has hundreds of thousands of
// them, and a string of its own for each would cost more than the names.
// The buffer grows by realloc, which moves a large one by remapping its
// pages where the C library can, as glibc does: a string would copy it,
// and hold the old and the new at once, twice the names' bytes, at a count
// just past a power of two.
class name_list {
 public:
  name_list() = default;
  name_list(const name_list& other) { *this = other; }
  name_list& operator=(const name_list& other) {
    if (this == &other) return *this;
    ends_ = other.ends_;
    if (other.byte_count_ > capacity_) room_for(other.byte_count_);
    if (other.byte_count_ > 0)
      std::memcpy(bytes_.get(), other.bytes_.get(), other.byte_count_);
    byte_count_ = other.byte_count_;
    return *this;
  }
  // A list moved from is empty, its room gone with its buffer.
  name_list(name_list&& other) noexcept { *this = std::move(other); }
  name_list& operator=(name_list&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    byte_count_ = std::exchange(other.byte_count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    ends_ = std::move(other.ends_);
    other.ends_.clear();
    return *this;
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The bytes of every name together.
  std::size_t byte_count() const { return byte_count_; }

  std::string_view operator[](std::size_t position) const {
    const std::uint32_t begin = position == 0 ? 0 : ends_[position - 1];
    return std::string_view(bytes_.get() + begin, ends_[position] - begin);
  }

  // Memory runs out (std::bad_alloc) for a list past 4 GiB of names.
  void push_back(std::string_view name) {
    if (byte_count_ + name.size() > UINT32_MAX) throw std::bad_alloc();
    if (byte_count_ + name.size() > capacity_)
      room_for(std::max(byte_count_ + name.size(), 2 * capacity_));
    if (!name.empty())
      std::memcpy(bytes_.get() + byte_count_, name.data(), name.size());
    byte_count_ += name.size();
    ends_.push_back(static_cast<std::uint32_t>(byte_count_));
  }

  // Room for the given number of names more, and of bytes more.
  void reserve(std::size_t names, std::size_t bytes) {
    ends_.reserve(ends_.size() + names);
    if (byte_count_ + bytes > capacity_) room_for(byte_count_ + bytes);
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

  bool operator==(const name_list& other) const {
    return ends_ == other.ends_ &&
           std::string_view(bytes_.get(), byte_count_) ==
               std::string_view(other.bytes_.get(), other.byte_count_);
  }

 private:
  // A buffer of at least so many bytes, the names kept.
  void room_for(std::size_t bytes) {
    void* grown = std::realloc(bytes_.get(), bytes == 0 ? 1 : bytes);
    if (!grown) throw std::bad_alloc();
    static_cast<void>(bytes_.release());
    bytes_.reset(static_cast<char*>(grown));
    capacity_ = bytes;
  }
  struct freed {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char, freed> bytes_;  // every name, back to back
  std::size_t byte_count_ = 0;
  std::size_t capacity_ = 0;
  std::vector<std::uint32_t> ends_;  // where each name ends in the bytes
};

// A list of the given names, in order.
name_list make_name_list(const std::vector<std::string_view>& names);

// The name less its extension: the bytes before the last '.', wherever it
// stands; a name without a '.' is its own base name. A view into the name.
std::string_view base_name(std::string_view name);

// Equal but for the letter case of ASCII letters.
bool equal_lowered(std::string_view a, std::string_view b);

}  // namespace trimwell
