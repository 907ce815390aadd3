// After y_exit_on_out_of_memory, an allocation that cannot be met ends the
// process with a message and status 1, whether it came through `new` or
// y_malloc; without it the library keeps its abort.
#include "ylem/oom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "ylem/log.h"
#include "ylem/strfuncs.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// More than any machine has, but not so much that the size overflows.
constexpr std::size_t kTooMuch = std::size_t(1) << 62;

TEST(OutOfMemory, ToolsEndWithAMessageAndStatusOne) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator reports huge requests itself";
  struct Case {
    const char *name;
    void (*allocate)();
  } cases[] = {
      {"new",
       [] {
         // Kept in a volatile so the compiler cannot leave the request out.
         void *volatile p = ::operator new(kTooMuch);
         ::operator delete(p);
       }},
      {"y_malloc", [] { y_free(y_malloc(kTooMuch)); }},
      {"y_realloc", [] { y_free(y_realloc(nullptr, kTooMuch)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          y_set_prgname("oom-test");
          y_exit_on_out_of_memory();
          c.allocate();
        },
        testing::ExitedWithCode(1), "oom-test: Out of memory\n");
  }
}

TEST(OutOfMemory, LibraryCallersKeepTheAbort) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's allocator reports huge requests itself";
  EXPECT_DEATH(y_free(y_malloc(kTooMuch)), "failed to allocate");
}

}  // namespace
