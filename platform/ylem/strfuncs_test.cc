// Tests of the string helpers.
#include "ylem/strfuncs.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Checks the string helpers against expected values, with tables for splitting, number formatting
// and UTF-8, and holds the C and C++ split functions to the same expected parts. This helper
// copies a null-terminated vector into C++ strings so that whole vectors can be compared at once;
// a null vector gives an empty result. Returned strings and vectors are mostly held in YCharPtr
// and YStrvPtr, which free them when the test ends.
std::vector<std::string> to_vector(char **v) {
  std::vector<std::string> out;
  for (char **p = v; p && *p; ++p) out.emplace_back(*p);
  return out;
}

TEST(StrFuncs, DupConcatPrintf) {
  YCharPtr a(y_strdup("abc"));
  EXPECT_STREQ(a.get(), "abc");
  EXPECT_EQ(y_strdup(nullptr), nullptr);
  YCharPtr b(y_strndup("abcdef", 3));
  EXPECT_STREQ(b.get(), "abc");
  YCharPtr c(y_strndup("ab", 10));
  EXPECT_STREQ(c.get(), "ab");
  YCharPtr e(y_strdup_printf("%s=%d", "x", 42));
  EXPECT_STREQ(e.get(), "x=42");
  // 2.25 is exact in binary, so the tie rounds to the even digit, 2.2, and zeros pad it to five
  // characters.
  EXPECT_EQ(y_str_printf("%05.1f|%c", 2.25, 'z'), "002.2|z");
  EXPECT_EQ(y_malloc(0), nullptr);
  EXPECT_LT(y_strcmp0(nullptr, ""), 0);
  EXPECT_EQ(y_strcmp0(nullptr, nullptr), 0);
}

TEST(StrFuncsDeathTest, MallocNOverflowAborts) {
  // The true product does not fit in size_t; wrapped, it would look like a smaller, valid size.
  // The pattern matches the message printed before the abort.
  EXPECT_DEATH(y_malloc_n(std::numeric_limits<size_t>::max() / 2, 3), "overflow");
}

TEST(StrFuncs, SplitTable) {
  struct Case {
    const char *text, *delim;
    // Counts parts, not cuts, so 1 leaves the text whole; zero and negative values mean no limit.
    int max;
    std::vector<std::string> parts;
  } cases[] = {
      {"", ":", 0, {}},
      {"a", ":", 0, {"a"}},
      {"a:b:c", ":", 0, {"a", "b", "c"}},
      {"a:b:c", ":", 2, {"a", "b:c"}},
      {"a:b:c", ":", 1, {"a:b:c"}},
      {"a::b:", ":", -1, {"a", "", "b", ""}},
      {":", ":", 0, {"", ""}},
      {"x\n\ny", "\n", 0, {"x", "", "y"}},
      {"a--b---c", "--", 0, {"a", "b", "-c"}},
  };
  for (const Case &c : cases) {
    YStrvPtr v(y_strsplit(c.text, c.delim, c.max));
    EXPECT_EQ(to_vector(v.get()), c.parts) << c.text << " max " << c.max;
    EXPECT_EQ(y_strv_length(v.get()), c.parts.size());
    EXPECT_EQ(y_str_split(c.text, c.delim, c.max), c.parts) << c.text;
  }
}

TEST(StrFuncs, JoinAndVectors) {
  YStrvPtr v(y_strsplit("x,y,z", ",", 0));
  YCharPtr joined(y_strjoinv("/", v.get()));
  EXPECT_STREQ(joined.get(), "x/y/z");
  YCharPtr plain(y_strjoinv(nullptr, v.get()));
  EXPECT_STREQ(plain.get(), "xyz");
  YStrvPtr copy(y_strdupv(v.get()));
  EXPECT_EQ(to_vector(copy.get()), to_vector(v.get()));
  std::vector<std::string> parts{"a", "", "b"};
  EXPECT_EQ(y_str_join(parts, ":"), "a::b");
}

TEST(StrFuncs, PrefixSuffixStrip) {
  EXPECT_TRUE(y_str_has_prefix("schema.xml", "sch"));
  EXPECT_TRUE(y_str_has_prefix("x", ""));
  EXPECT_FALSE(y_str_has_prefix("s", "sch"));
  EXPECT_TRUE(y_str_has_suffix("a.yschema.xml", ".yschema.xml"));
  EXPECT_FALSE(y_str_has_suffix("xml", ".xml"));
  // An array and not a literal, because stripping writes to the string in place.
  char buf[] = " \t mid dle \n";
  EXPECT_STREQ(y_strstrip(buf), "mid dle");
}

TEST(StrFuncs, StrerrorIsStableAndKeepsErrno) {
  // A value other than ENOENT, so that an errno changed by the lookup would show.
  errno = EINTR;
  const char *text = y_strerror(ENOENT);
  EXPECT_EQ(errno, EINTR);
  EXPECT_STREQ(text, strerror(ENOENT));
  // Compares the pointers, not the text: the second call must return the same stored string.
  EXPECT_EQ(y_strerror(ENOENT), text);
}

TEST(StrFuncs, AsciiHelpers) {
  EXPECT_TRUE(y_ascii_isalpha('q'));
  EXPECT_FALSE(y_ascii_isalpha(static_cast<char>(0xe9)));
  EXPECT_TRUE(y_ascii_isxdigit('F'));
  EXPECT_EQ(y_ascii_tolower('Q'), 'q');
  EXPECT_EQ(y_ascii_toupper('1'), '1');
  // With n at 3, the differing fourth characters are never compared.
  EXPECT_EQ(y_ascii_strncasecmp("abcX", "ABCy", 3), 0);
}

TEST(StrFuncs, AsciiNumbersIgnoreLocale) {
  // A locale with a decimal comma must not change what we read or write.
  const char *old = setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string that old points to.
  std::string saved = old ? old : "C";
  // If this locale is not installed, the checks still run under the current one.
  bool have_comma_locale = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  char *end = nullptr;
  EXPECT_DOUBLE_EQ(y_ascii_strtod("1.5e3x", &end), 1500.0);
  EXPECT_STREQ(end, "x");
  EXPECT_EQ(y_ascii_strtoll("-0x1F", &end, 16), -31);
  // Base 0 takes the base from the prefix, so the leading zero makes this octal, 493 in decimal.
  EXPECT_EQ(y_ascii_strtoll("0755", &end, 0), 0755);
  struct {
    double d;
    const char *text;
  } cases[] = {{0.1, "0.1"},         {1e20, "1e+20"},
               {-2.5, "-2.5"},       {3.0, "3"},
               {HUGE_VAL, "inf"},    {1.0 / 3.0, "0.3333333333333333"},
               {100000.0, "100000"}, {1e15, "1000000000000000"},
               {1e16, "1e+16"},      {0.0001, "0.0001"},
               {1e-5, "1e-05"},      {-0.0, "-0"},
               {5e-324, "5e-324"},   {1.7976931348623157e308, "1.7976931348623157e+308"}};
  for (auto &c : cases) {
    char buf[Y_ASCII_DTOSTR_BUF_SIZE];
    EXPECT_STREQ(y_ascii_dtostr(buf, sizeof buf, c.d), c.text);
    // Requires an exact round trip. Since -0.0 equals 0.0, only the text comparison above checks
    // the sign of zero.
    EXPECT_EQ(y_ascii_strtod(buf, nullptr), c.d) << c.text;
  }
  if (have_comma_locale) setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StrFuncs, Utf8ValidateTable) {
  struct {
    std::string bytes;
    bool valid;
    // Offset that end must reach: the full length for valid text, otherwise the start of the first
    // bad sequence.
    size_t stop;
  } cases[] = {
      {"plain", true, 5},
      {"\xc3\xa9t\xc3\xa9", true, 5},
      {"\xe2\x80\xa6", true, 3},
      {"\xf0\x9f\x98\x80", true, 4},
      {"a\xc3", false, 1},             // truncated
      {"\xc0\xaf", false, 0},          // overlong
      {"\xed\xa0\x80", false, 0},      // surrogate
      {"\xf4\x90\x80\x80", false, 0},  // above U+10FFFF
      {"ab\xff", false, 2},
      {std::string("a\0b", 3), false, 1},  // zero byte inside an explicit length
  };
  for (auto &c : cases) {
    const char *end = nullptr;
    EXPECT_EQ(static_cast<bool>(
                  y_utf8_validate(c.bytes.data(), static_cast<yssize>(c.bytes.size()), &end)),
              c.valid)
        << c.bytes;
    EXPECT_EQ(static_cast<size_t>(end - c.bytes.data()), c.stop) << c.bytes;
  }
  EXPECT_TRUE(y_utf8_validate("\xc3\xa9", -1, nullptr));
  // The lone lead byte is followed by the literal's terminator, which must count as a broken
  // sequence and not be skipped.
  EXPECT_FALSE(y_utf8_validate("\xc3", -1, nullptr));
}

}  // namespace
