// Tests of string lists: lookups by nick, value and alias, on hand-made bytes.
#include "yio/strinfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the string list encoding and its lookups against bytes written out by hand.
// red_green_verde() builds the nine-word list that several tests share, and bytes() turns integers
// into a byte string to compare with or to feed in. Damaged lists go through strinfo_words() like
// the good ones, so the lookups get a vector of exactly the length they are told.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Each entry takes 3 words, a number and a block of 2, so the numbers are at words 0, 3 and 6. The
// alias stores 3, the index of green's number, so green has to be appended before it.
std::string red_green_verde() {
  std::string list;
  strinfo_builder_append_item(list, "red", 0);
  strinfo_builder_append_item(list, "green", 1);
  EXPECT_TRUE(strinfo_builder_append_alias(list, "verde", "green"));
  return list;
}

TEST(Strinfo, RedGreenVerdeByteForByte) {
  std::string expected = bytes({0, 0, 0, 0, 0xFF, 'r', 'e', 'd', 0,   0,   0, 0xFF,
                                1, 0, 0, 0, 0xFF, 'g', 'r', 'e', 'e', 'n', 0, 0xFF,
                                3, 0, 0, 0, 0xFE, 'v', 'e', 'r', 'd', 'e', 0, 0xFF});
  EXPECT_EQ(red_green_verde(), expected);
}

// Covers the minimum of 2 words, a string that needs (6 + 6) / 4 = 3, and both sides of the
// longest length that fits.
TEST(Strinfo, BlockSizes) {
  yuint32 words[STRINFO_MAX_WORDS];
  struct Case {
    std::string text;
    yuint words;
  } cases[] = {{"", 2},
               {"ab", 2},
               {"abc", 2},
               {"abcdef", 3},
               {std::string(65, 'x'), 17},
               {std::string(66, 'x'), 0}};
  for (const Case &c : cases) {
    yuint n = strinfo_string_to_words(c.text.c_str(), words, false);
    EXPECT_EQ(n, c.words) << c.text.size();
    // 0 means nothing was written, so words still holds the block of the row before.
    if (n == 0) continue;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(words);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[4 * n - 1], 0xFF);
    // One byte more than the text, to include the NUL.
    EXPECT_EQ(std::memcmp(b + 1, c.text.c_str(), c.text.size() + 1), 0);
  }
  ASSERT_EQ(strinfo_string_to_words("ab", words, true), 2u);
  EXPECT_EQ(reinterpret_cast<const unsigned char *>(words)[0], 0xFE);
}

TEST(Strinfo, Lookups) {
  std::vector<yuint32> w = strinfo_words(red_green_verde());
  const yuint n = static_cast<yuint>(w.size());
  EXPECT_EQ(strinfo_find_string(w.data(), n, "red", false), 0);
  EXPECT_EQ(strinfo_find_string(w.data(), n, "green", false), 3);
  EXPECT_EQ(strinfo_find_string(w.data(), n, "verde", true), 6);
  EXPECT_EQ(strinfo_find_string(w.data(), n, "verde", false), -1);
  // Whole blocks are compared, so case matters and a prefix such as re does not match red.
  EXPECT_EQ(strinfo_find_string(w.data(), n, "Red", false), -1);
  EXPECT_EQ(strinfo_find_string(w.data(), n, "re", false), -1);
  EXPECT_EQ(strinfo_find_string(w.data(), 0, "red", false), -1);
  EXPECT_EQ(strinfo_find_integer(w.data(), n, 0), 0);
  EXPECT_EQ(strinfo_find_integer(w.data(), n, 1), 3);
  EXPECT_EQ(strinfo_find_integer(w.data(), n, 3), -1);  // an alias's number
  EXPECT_TRUE(strinfo_is_string_valid(w.data(), n, "green"));
  EXPECT_FALSE(strinfo_is_string_valid(w.data(), n, "verde"));
  yuint value = 99;
  EXPECT_TRUE(strinfo_enum_from_string(w.data(), n, "green", &value));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(strinfo_enum_from_string(w.data(), n, "blue", &value));
  EXPECT_STREQ(strinfo_string_from_enum(w.data(), n, 0), "red");
  EXPECT_STREQ(strinfo_string_from_enum(w.data(), n, 1), "green");
  EXPECT_EQ(strinfo_string_from_enum(w.data(), n, 7), nullptr);
  EXPECT_STREQ(strinfo_string_from_alias(w.data(), n, "verde"), "green");
  // green is a value, and this lookup searches alias blocks alone.
  EXPECT_EQ(strinfo_string_from_alias(w.data(), n, "green"), nullptr);
  EXPECT_EQ(strinfo_enumerate(w.data(), n), (std::vector<std::string>{"red", "green"}));
}

TEST(Strinfo, BuilderQueries) {
  std::string list = red_green_verde();
  EXPECT_TRUE(strinfo_builder_contains(list, "red"));
  EXPECT_TRUE(strinfo_builder_contains(list, "verde"));
  EXPECT_FALSE(strinfo_builder_contains(list, "blue"));
  EXPECT_TRUE(strinfo_builder_contains_value(list, 1));
  // 3 is in the list as verde's number, but that is an index and not a value.
  EXPECT_FALSE(strinfo_builder_contains_value(list, 3));
  std::string before = list;
  EXPECT_FALSE(strinfo_builder_append_alias(list, "rosso", "verde"));  // alias of an alias
  EXPECT_EQ(list, before);
}

// Values are 32-bit patterns: -5 is stored as 0xFFFFFFFB, lowest byte first, and the cast to a
// signed type brings it back.
TEST(Strinfo, NegativeAndLargeValues) {
  std::string list;
  strinfo_builder_append_item(list, "minus", static_cast<yuint>(-5));
  strinfo_builder_append_item(list, "big", 0x80000000u);
  std::vector<yuint32> w = strinfo_words(list);
  const yuint n = static_cast<yuint>(w.size());
  yuint value = 0;
  ASSERT_TRUE(strinfo_enum_from_string(w.data(), n, "minus", &value));
  EXPECT_EQ(static_cast<yint32>(value), -5);
  EXPECT_STREQ(strinfo_string_from_enum(w.data(), n, 0x80000000u), "big");
  EXPECT_EQ(list.substr(0, 4), bytes({0xFB, 0xFF, 0xFF, 0xFF}));
}

// Lists from a compiled file are outside input: no lookup may read past them.
TEST(Strinfo, HostileListsStayInBounds) {
  std::string full = red_green_verde();
  // Cuts the 36 bytes at each word boundary, from an empty list to the full one. The results are
  // not looked at; what counts is that the calls stay within n words.
  for (ysize cut = 0; cut <= full.size(); cut += 4) {
    std::vector<yuint32> w = strinfo_words(full.substr(0, cut));
    const yuint n = static_cast<yuint>(w.size());
    strinfo_find_string(w.data(), n, "green", false);
    strinfo_string_from_enum(w.data(), n, 1);
    strinfo_string_from_alias(w.data(), n, "verde");
    strinfo_enumerate(w.data(), n);
  }
  // An alias pointing past the end, and a block without its NUL.
  std::string bad = bytes({0x40, 0, 0, 0, 0xFE, 'a', 'b', 0, 0, 0, 0, 0xFF});
  std::vector<yuint32> w = strinfo_words(bad);
  // The alias is found at word 0, but its target 0x40 = 64 is not below the length 3.
  EXPECT_EQ(strinfo_string_from_alias(w.data(), 3, "ab"), nullptr);
  std::string open = bytes({1, 0, 0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 0xFF});
  w = strinfo_words(open);
  // The number 1 is found, since a value marker follows it, but the search for the NUL reaches the
  // end of the list, so there is no string to return.
  EXPECT_EQ(strinfo_string_from_enum(w.data(), 3, 1), nullptr);
  EXPECT_TRUE(strinfo_enumerate(w.data(), 3).empty());
  // A null list counts as empty even when the length says 5.
  EXPECT_EQ(strinfo_string_from_enum(nullptr, 5, 1), nullptr);
}

}  // namespace
