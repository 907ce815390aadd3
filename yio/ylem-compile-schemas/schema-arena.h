// Memory for the key records of a compile: blocks of 1 MiB mapped from the
// system, handed out in order and given back whole as soon as nothing in
// them is in use. The records go, schema by schema, while the file's image
// is laid out, so the two are never both whole in memory; the C library's
// heap would keep the freed pages, scattered among the records that stay.
#pragma once

#include <cstddef>
#include <memory_resource>

class RecordArena final : public std::pmr::memory_resource {
 public:
  static RecordArena &instance();

 private:
  struct Block;
  void *do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void *p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
    return this == &other;
  }
  Block *current_ = nullptr;
};
