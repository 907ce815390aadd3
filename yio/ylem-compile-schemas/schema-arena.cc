// The record arena: 1 MiB blocks mapped and unmapped whole, so the memory
// of schemas already written goes back to the system during output.
#include "schema-arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define YLEM_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YLEM_LEAK_CHECKED 1
#endif
#endif
#ifdef YLEM_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr std::size_t kBlockSize = 1 << 20;
// Larger requests come from the heap: a block holds many records.
constexpr std::size_t kLargest = kBlockSize / 16;

}  // namespace

// At the start of each block: how much of it is handed out, and how many
// of those pieces are still in use.
struct RecordArena::Block {
  std::size_t used;
  std::size_t live;
};

RecordArena &RecordArena::instance() {
  static RecordArena *arena = new RecordArena;  // lives to the end of the run
  return *arena;
}

namespace {

// A block at an address that is a multiple of its size, so that any piece
// finds its block by rounding down.
void *map_aligned_block() {
  void *area =
      mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(area);
  std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
  if (aligned > start) munmap(area, aligned - start);
  std::uintptr_t end = start + 2 * kBlockSize;
  if (end > aligned + kBlockSize)
    munmap(reinterpret_cast<void *>(aligned + kBlockSize), end - (aligned + kBlockSize));
#ifdef YLEM_LEAK_CHECKED
  // Records point into the heap from here: the leak checker looks here too.
  __lsan_register_root_region(reinterpret_cast<void *>(aligned), kBlockSize);
#endif
  return reinterpret_cast<void *>(aligned);
}

void unmap_block(void *block) {
#ifdef YLEM_LEAK_CHECKED
  __lsan_unregister_root_region(block, kBlockSize);
#endif
  munmap(block, kBlockSize);
}

}  // namespace

void *RecordArena::do_allocate(std::size_t bytes, std::size_t alignment) {
  if (bytes > kLargest || alignment > alignof(std::max_align_t)) {
    void *p =
        std::aligned_alloc(alignof(std::max_align_t), (bytes + alignof(std::max_align_t) - 1) &
                                                          ~(alignof(std::max_align_t) - 1));
    if (!p) throw std::bad_alloc();
    return p;
  }
  std::size_t offset = current_ ? (current_->used + alignment - 1) & ~(alignment - 1) : kBlockSize;
  if (offset + bytes > kBlockSize) {
    if (current_ && current_->live == 0) {
      current_->used = sizeof(Block);  // nothing in it is in use: start it again
    } else {
      current_ = new (map_aligned_block()) Block{sizeof(Block), 0};
    }
    offset = (current_->used + alignment - 1) & ~(alignment - 1);
  }
  current_->used = offset + bytes;
  current_->live++;
  return reinterpret_cast<char *>(current_) + offset;
}

void RecordArena::do_deallocate(void *p, std::size_t bytes, std::size_t alignment) {
  if (bytes > kLargest || alignment > alignof(std::max_align_t)) {
    std::free(p);
    return;
  }
  auto *block = reinterpret_cast<Block *>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1));
  if (--block->live == 0 && block != current_) unmap_block(block);
}
