// Tests of XML escaping of text and of printf-style markup.
#include "ylem/error.h"
#include "ylem/markup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Copies the result and frees it, so that a check can be a single expression without a leak. A
// null result turns into visible text, as std::string cannot be built from null.
std::string take(char *s) {
  std::string out = s ? s : "<null>";
  free(s);
  return out;
}

// The input is a std::string so that a case can hold a NUL and be passed with its length. In the
// UTF-8 case only c2 85, a C1 control, becomes a reference; the no-break space c2 a0 and the
// letter c3 a9 pass through.
TEST(MarkupEscape, Text) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
      {"'q' \"dq\"", "&apos;q&apos; &quot;dq&quot;"},
      {"tab\tnl\ncr\r", "tab\tnl\ncr\r"},
      {"\x01\x1f\x7f", "&#x1;&#x1f;&#x7f;"},
      {"\xc2\x85 \xc2\xa0 \xc3\xa9", "&#x85; \xc2\xa0 \xc3\xa9"},
      {std::string("nul\0here", 8), "nulhere"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(take(y_markup_escape_text(c.in.data(), c.in.size())), c.out) << c.in;
  // A negative length means up to the NUL, while a length of 1 cuts the input before the character
  // that needs escaping.
  EXPECT_EQ(take(y_markup_escape_text("a<b", -1)), "a&lt;b");
  EXPECT_EQ(take(y_markup_escape_text("a<b", 1)), "a");
}

TEST(MarkupEscape, PrintfEscapesEveryArgument) {
  EXPECT_EQ(take(y_markup_printf_escaped("<case path=\"%s\">%s</case>", "/a&b", "<x>")),
            "<case path=\"/a&amp;b\">&lt;x&gt;</case>");
  // The precision in %.3s cuts four characters to three before they are escaped, so three whole
  // references come out rather than the first three bytes of one.
  EXPECT_EQ(take(y_markup_printf_escaped("%d|%5.2f|%-4s|%c|%%|%lu|%lld|%x|%.3s", -7, 3.14159, "ab",
                                         '&', 42ul, -5ll, 255u, "<<<<")),
            "-7| 3.14|ab  |&amp;|%|42|-5|ff|&lt;&lt;&lt;");
  // A star uses up an argument of its own: 4 pads the 9 with three blanks, and 2 keeps two of the
  // three quotes.
  EXPECT_EQ(take(y_markup_printf_escaped("%*d|%.*s|%zu|%s", 4, 9, 2, "'''", size_t{3}, "")),
            "   9|&apos;&apos;|3|");
  // 1000 bytes do not fit the formatter's 128-byte buffer, which forces its second pass through a
  // heap string.
  std::string long_arg(1000, '<');
  std::string expected;
  for (int i = 0; i < 1000; i++) expected += "&lt;";
  EXPECT_EQ(take(y_markup_printf_escaped("[%s]", long_arg.c_str())), "[" + expected + "]");
}

TEST(MarkupCollect, ReadsListedAttributes) {
  const char *names[] = {"name", "type", "compressed", nullptr};
  const char *values[] = {"volume", "i", "yes", nullptr};
  const char *name = nullptr;
  char *type = nullptr;
  yboolean compressed = FALSE;
  int tristate = 7;
  // This pointer must never reach free: the test holds only if the collector clears a copy target
  // without releasing what it held. The 7 above likewise shows that an absent tristate is set to
  // -1.
  char *absent = reinterpret_cast<char *>(1);
  YErrorHolder error;
  ASSERT_TRUE(y_markup_collect_attributes(
      "key", names, values, error.out(), Y_MARKUP_COLLECT_STRING, "name", &name,
      Y_MARKUP_COLLECT_STRDUP | Y_MARKUP_COLLECT_OPTIONAL, "type", &type, Y_MARKUP_COLLECT_BOOLEAN,
      "compressed", &compressed, Y_MARKUP_COLLECT_TRISTATE, "flag", &tristate,
      Y_MARKUP_COLLECT_STRDUP | Y_MARKUP_COLLECT_OPTIONAL, "enum", &absent,
      Y_MARKUP_COLLECT_INVALID));
  // Equal pointers show that the string kind borrows the value, whereas the copy kind checked
  // below must not.
  EXPECT_EQ(name, values[0]);
  EXPECT_STREQ(type, "i");
  EXPECT_NE(type, values[1]);
  EXPECT_TRUE(compressed);
  EXPECT_EQ(tristate, -1);
  EXPECT_EQ(absent, nullptr);
  free(type);
}

TEST(MarkupCollect, FailuresNameElementAndAttribute) {
  struct Case {
    std::vector<const char *> names, values;
    int code;
    const char *message;
  } cases[] = {
      {{"type"},
       {"s"},
       Y_MARKUP_ERROR_MISSING_ATTRIBUTE,
       "element “key” requires attribute “name”"},
      {{"name", "colour"},
       {"a", "red"},
       Y_MARKUP_ERROR_UNKNOWN_ATTRIBUTE,
       "attribute “colour” invalid for element “key”"},
      {{"name", "name"},
       {"a", "b"},
       Y_MARKUP_ERROR_INVALID_CONTENT,
       "attribute “name” given multiple times for element “key”"},
      {{"name", "flag"},
       {"a", "maybe"},
       Y_MARKUP_ERROR_INVALID_CONTENT,
       "element “key”, attribute “flag”, value “maybe” cannot be parsed as a boolean value"},
  };
  for (Case &c : cases) {
    // The collector finds the end of the attributes by the null name.
    c.names.push_back(nullptr);
    c.values.push_back(nullptr);
    char *name = nullptr;
    // Starts as TRUE so that the clearing shows. In the last case name is copied before flag
    // fails, so the final null check covers a copy that was made and then released.
    yboolean flag = TRUE;
    YErrorHolder error;
    EXPECT_FALSE(y_markup_collect_attributes(
        "key", c.names.data(), c.values.data(), error.out(), Y_MARKUP_COLLECT_STRDUP, "name", &name,
        Y_MARKUP_COLLECT_BOOLEAN | Y_MARKUP_COLLECT_OPTIONAL, "flag", &flag,
        Y_MARKUP_COLLECT_STRING | Y_MARKUP_COLLECT_OPTIONAL, "type", nullptr,
        Y_MARKUP_COLLECT_INVALID));
    ASSERT_TRUE(error) << c.message;
    EXPECT_TRUE(y_error_matches(error.get(), Y_MARKUP_ERROR, c.code)) << c.message;
    EXPECT_STREQ(error->message, c.message);
    EXPECT_EQ(name, nullptr);  // a failure leaves no copy behind
    EXPECT_FALSE(flag);
  }
}

// Runs the 42 pairs of seven true and six false spellings. An unknown spelling makes the call
// return FALSE, so checking the result covers the false words too, whose value is the same as the
// cleared state.
TEST(MarkupCollect, BooleanSpellings) {
  for (const char *t : {"true", "TRUE", "yes", "y", "t", "1", "on"}) {
    for (const char *f : {"false", "No", "n", "f", "0", "off"}) {
      const char *names[] = {"a", "b", nullptr};
      const char *values[] = {t, f, nullptr};
      yboolean a = FALSE, b = TRUE;
      EXPECT_TRUE(y_markup_collect_attributes("e", names, values, nullptr, Y_MARKUP_COLLECT_BOOLEAN,
                                              "a", &a, Y_MARKUP_COLLECT_BOOLEAN, "b", &b,
                                              Y_MARKUP_COLLECT_INVALID));
      EXPECT_TRUE(a) << t;
      EXPECT_FALSE(b) << f;
    }
  }
}

}  // namespace
