/*
 * Checks the string functions by comparing contents, length and terminator after chains of edits.
 * Strings are released both ways: the buffer taken over by a YCharPtr, or freed with the record.
 */
#include "ylem/ystring.h"

#include <gtest/gtest.h>

#include <string>

#include "ylem/strfuncs.h"

namespace {

TEST(YString, BuildAndSteal) {
  YString *s = y_string_new("ab");
  y_string_append(s, "cd");
  y_string_append_c(s, 'e');
  y_string_append_printf(s, "[%d]", 7);
  y_string_prepend(s, ">");
  y_string_insert(s, 1, "__");
  y_string_insert_c(s, -1, '!');
  EXPECT_STREQ(s->str, ">__abcde[7]!");
  EXPECT_EQ(s->len, 12u);
  y_string_erase(s, 1, 2);
  y_string_truncate(s, 6);
  EXPECT_STREQ(s->str, ">abcde");
  YCharPtr buf(y_string_free(s, FALSE));
  EXPECT_STREQ(buf.get(), ">abcde");
}

TEST(YString, BinaryAndGrowth) {
  YString *s = y_string_sized_new(0);
  y_string_append_len(s, "a\0b", 3);
  EXPECT_EQ(s->len, 3u);
  EXPECT_EQ(std::string(s->str, s->len), std::string("a\0b", 3));
  std::string expect(std::string("a\0b", 3));
  // Ends at 3 + 3 * 1000 = 3003 bytes, so the buffer is regrown several times with the embedded
  // zero still in front.
  for (int i = 0; i < 1000; ++i) {
    y_string_append(s, "xyz");
    expect += "xyz";
  }
  EXPECT_EQ(std::string(s->str, s->len), expect);
  EXPECT_EQ(s->str[s->len], '\0');
  EXPECT_EQ(y_string_free(s, TRUE), nullptr);
}

TEST(YString, InsertFromItsOwnBuffer) {
  // The source may lie before, after or across the insertion point.
  struct {
    long pos;
    size_t from, n;
    const char *expect;
  } cases[] = {{0, 3, 2, "deabcdef"}, {6, 0, 2, "abcdefab"}, {2, 1, 3, "abbcdcdef"}};
  // The cases take "de" from behind the insertion point, "ab" from before it and "bcd" from across
  // it, one for each copy branch of y_string_insert_len.
  for (auto &c : cases) {
    YString *s = y_string_new("abcdef");
    y_string_insert_len(s, c.pos, s->str + c.from, static_cast<yssize>(c.n));
    EXPECT_STREQ(s->str, c.expect);
    y_string_free(s, TRUE);
  }
  YString *s = y_string_new("ab");
  // The source is the whole string, measured before the append writes over its terminator.
  y_string_append(s, s->str);
  EXPECT_STREQ(s->str, "abab");
  y_string_free(s, TRUE);
}

}  // namespace
