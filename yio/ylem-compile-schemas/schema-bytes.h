// Byte strings of a key record in 16 bytes: up to 14 bytes held inline (most
// types, defaults and ranges), longer ones in the record arena; always
// followed by a zero byte. A compile of many schemas holds hundreds of
// thousands of these.
#pragma once

#include "schema-arena.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class CompactBytes {
 public:
  CompactBytes() { raw_[0] = '\0'; }
  explicit CompactBytes(std::string_view bytes) { set(bytes); }
  CompactBytes(const CompactBytes &other) { set(other.view()); }
  CompactBytes &operator=(const CompactBytes &other) {
    if (this != &other) replace(other.view());
    return *this;
  }
  CompactBytes &operator=(std::string_view bytes) {
    replace(bytes);
    return *this;
  }
  ~CompactBytes() { release(); }

  std::size_t size() const { return on_heap() ? heap_size() : tag(); }
  bool empty() const { return size() == 0; }
  const char *data() const { return on_heap() ? heap_data() : raw_; }
  const char *c_str() const { return data(); }
  const char *begin() const { return data(); }
  const char *end() const { return data() + size(); }
  char operator[](std::size_t i) const { return data()[i]; }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool operator==(std::string_view other) const { return view() == other; }
  void clear() { replace({}); }

 private:
  // The last byte says how the other fifteen are used: the length of the
  // bytes held in them (then a zero byte follows), or kHeap for a pointer
  // and a length.
  static constexpr std::uint8_t kHeap = 0xff;
  static constexpr std::size_t kInline = 14;

  std::uint8_t tag() const { return static_cast<std::uint8_t>(raw_[15]); }
  bool on_heap() const { return tag() == kHeap; }
  char *heap_data() const {
    char *p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  std::uint32_t heap_size() const {
    std::uint32_t n;
    std::memcpy(&n, raw_ + sizeof(char *), sizeof n);
    return n;
  }
  void release() {
    if (on_heap()) RecordArena::instance().deallocate(heap_data(), heap_size() + 1, 1);
  }
  void replace(std::string_view bytes) {
    // A copy first: `bytes` may lie in this string.
    CompactBytes fresh(bytes);
    release();
    std::memcpy(raw_, fresh.raw_, sizeof raw_);
    fresh.raw_[15] = 0;
  }
  void set(std::string_view bytes) {
    if (bytes.size() <= kInline) {
      if (!bytes.empty()) std::memcpy(raw_, bytes.data(), bytes.size());
      raw_[bytes.size()] = '\0';
      raw_[15] = static_cast<char>(bytes.size());
      return;
    }
    auto *p = static_cast<char *>(RecordArena::instance().allocate(bytes.size() + 1, 1));
    std::memcpy(p, bytes.data(), bytes.size());
    p[bytes.size()] = '\0';
    auto n = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(raw_, &p, sizeof p);
    std::memcpy(raw_ + sizeof p, &n, sizeof n);
    raw_[15] = static_cast<char>(kHeap);
  }

  alignas(8) char raw_[16];
};

// A byte string that many records share (the string lists of enumerated
// types and of common choices): one copy of each distinct value for the
// whole run, pointed to by 8 bytes.
class InternedBytes {
 public:
  InternedBytes &operator=(std::string_view bytes);

  std::size_t size() const { return view().size(); }
  bool empty() const { return !value_ || value_->empty(); }
  const char *data() const { return view().data(); }
  const char *begin() const { return data(); }
  const char *end() const { return data() + size(); }
  std::string_view view() const { return value_ ? std::string_view(*value_) : std::string_view(); }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  void clear() { value_ = nullptr; }

 private:
  const std::string *value_ = nullptr;
};
