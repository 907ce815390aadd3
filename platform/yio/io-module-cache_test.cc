// Tests of the module cache reader: the lines it takes, those it skips and
// why.
#include "yio/io-module-cache.h"

#include <gtest/gtest.h>

TEST(ModuleCache, TakesOnlyWellFormedLinesOfTheDirectory) {
  struct Case {
    const char *text;
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    // Expected number of reports, one for each line skipped; blank lines add none.
    size_t problems;
  } cases[] = {
      {"libfoo.so: a,b\nlibbar.so: \n", {{"libfoo.so", {"a", "b"}}, {"libbar.so", {}}}, 0},
      {"libfoo.so: a", {{"libfoo.so", {"a"}}}, 0},  // no final line feed
      {"\n\nlibfoo.so: a\n", {{"libfoo.so", {"a"}}}, 0},
      {"../libfoo.so: a\n/abs/libfoo.so: a\nsub/libfoo.so: a\n", {}, 3},
      {"foo.so: a\nlibfoo.so.1: a\nlibfoo.sox: a\n", {}, 3},
      {"libfoo.so a\nlibfoo.so:a\n", {}, 2},
      {"libfoo.so: a,,b\nlibfoo.so: a,\nlibfoo.so: a b\n", {}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> problems;
    auto entries = y_io_module_cache_parse(c.text, &problems);
    // An assertion, not an expectation, because the loop below indexes both lists by the same
    // count.
    ASSERT_EQ(entries.size(), c.entries.size());
    for (size_t i = 0; i < entries.size(); i++) {
      EXPECT_EQ(entries[i].file_name, c.entries[i].first);
      EXPECT_EQ(entries[i].points, c.entries[i].second);
    }
    EXPECT_EQ(problems.size(), c.problems);
  }
}

TEST(ModuleCache, ANulByteCannotHideAPath) {
  // The length is given because a constructor from a C string would stop at the first NUL. The
  // first line then fails on its file name and the second on its point "p\0q".
  std::string text("libok.so\0/../evil: a\nlibx.so: p\0q\n", 34);
  std::vector<std::string> problems;
  auto entries = y_io_module_cache_parse(text, &problems);
  ASSERT_EQ(entries.size(), 0u);
  EXPECT_EQ(problems.size(), 2u);
}
