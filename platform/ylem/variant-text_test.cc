// Tests of the variant text parser: values, errors and their byte ranges.
#include "ylem/variant.h"

#include "ylem/error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Feeds short texts to y_variant_parse and checks the value, the printed form or the error that
// comes back. Most tests walk a table of Case rows, and failure messages usually name the row's
// text. Tests that need only a value and a message go through parse, which bundles both into a
// Parsed; those that check error codes, limits, end pointers or error context call y_variant_parse
// directly with their own YErrorHolder. Values are checked by printing them, and the round-trip
// tests also parse the printed text again and compare the two variants.
struct Parsed {
  YVariantPtr value;
  std::string error;
};

// A null type means no context, so the text alone must settle the type. The message is copied into
// the result because the error holder is gone once this returns.
Parsed parse(const char *type, const char *text) {
  YErrorHolder error;
  // With neither a limit nor an end pointer, the text must be one value up to its nul; trailing
  // input such as the "2" in "1 2" is an error.
  YVariant *v =
      y_variant_parse(type ? Y_VARIANT_TYPE(type) : nullptr, text, nullptr, nullptr, error.out());
  Parsed p{YVariantPtr(v), error ? error->message : ""};
  if (v) {
    // A value and an error must not arrive together; checking it here covers the successful parses
    // of all callers.
    EXPECT_FALSE(error);
  }
  return p;
}

}  // namespace

// Every form of the grammar: the type it yields without context and its
// plain and annotated printed forms.
TEST(VariantText, GrammarTable) {
  // A null type marks a text that must fail to parse, as two adjacent strings do. Annotated forms
  // name a type only where the text would otherwise read differently: "[1, int64 2]" prints as
  // "[int64 1, 2]", since one marked element settles the whole array, while "[1, 2]" needs no mark
  // for "ai".
  struct Case {
    const char *text, *type, *plain, *annotated;
  } cases[] = {
      {"true", "b", "true", "true"},
      {"false", "b", "false", "false"},
      {"42", "i", "42", "42"},
      {"-0x10", "i", "-16", "-16"},
      {"010", "i", "8", "8"},
      {"+3", "i", "3", "3"},
      {"1.5", "d", "1.5", "1.5"},
      {"1e-3", "d", "0.001", "0.001"},
      {"-2.", "d", "-2.0", "-2.0"},
      {"inf", "d", "inf", "inf"},
      {"-inf", "d", "-inf", "-inf"},
      {"nan", "d", "nan", "nan"},
      {"double 3", "d", "3.0", "3.0"},
      {"byte 7", "y", "0x07", "byte 0x07"},
      {"int16 -3", "n", "-3", "int16 -3"},
      {"uint16 3", "q", "3", "uint16 3"},
      {"int32 3", "i", "3", "3"},
      {"uint32 7", "u", "7", "uint32 7"},
      {"int64 -1", "x", "-1", "int64 -1"},
      {"uint64 18446744073709551615", "t", "18446744073709551615", "uint64 18446744073709551615"},
      {"handle 2", "h", "2", "handle 2"},
      {"objectpath '/a'", "o", "'/a'", "objectpath '/a'"},
      {"signature 'as'", "g", "'as'", "signature 'as'"},
      {"'it''s'", nullptr, nullptr, nullptr},
      {"\"it's\"", "s", "\"it's\"", "\"it's\""},
      {"'a\\n\\t\\\\\\'\\u00e9\\U0001F600'", "s", "\"a\\n\\t\\\\'é😀\"", "\"a\\n\\t\\\\'é😀\""},
      {"'\\u0001'", "s", "'\\u0001'", "'\\u0001'"},
      {"b'ab\\001'", "ay", "b'ab\\001'", "b'ab\\001'"},
      {"b\"\"", "ay", "b''", "b''"},
      {"b'\\377'", "ay", "b'\\377'", "b'\\377'"},
      {"'\\U0010FFFF'", "s", "'\xF4\x8F\xBF\xBF'", "'\xF4\x8F\xBF\xBF'"},
      {"[1, 2]", "ai", "[1, 2]", "[1, 2]"},
      {"[int64 1, 2]", "ax", "[1, 2]", "[int64 1, 2]"},
      {"[1, int64 2]", "ax", "[1, 2]", "[int64 1, 2]"},
      {"[byte 1, 2]", "ay", "[0x01, 0x02]", "[byte 0x01, 0x02]"},
      {"@as []", "as", "[]", "@as []"},
      {"[[], [1]]", "aai", "[[], [1]]", "[@ai [], [1]]"},
      {"(1, 'a')", "(is)", "(1, 'a')", "(1, 'a')"},
      {"(1,)", "(i)", "(1,)", "(1,)"},
      {"(1)", "i", "1", "1"},
      {"()", "()", "()", "()"},
      {"{'a': 1, 'b': 2}", "a{si}", "{'a': 1, 'b': 2}", "{'a': 1, 'b': 2}"},
      {"{1: 'a'}", "a{is}", "{1: 'a'}", "{1: 'a'}"},
      {"@a{sv} {}", "a{sv}", "{}", "@a{sv} {}"},
      {"{'k', 2}", "{si}", "{'k', 2}", "{'k', 2}"},
      {"<uint32 5>", "v", "<uint32 5>", "<uint32 5>"},
      {"<<1>>", "v", "<<1>>", "<<1>>"},
      {"@ms nothing", "ms", "nothing", "@ms nothing"},
      {"just 'x'", "ms", "'x'", "@ms 'x'"},
      {"just just 1", "mmi", "just 1", "@mmi just 1"},
      {"@mmi just nothing", "mmi", "just nothing", "@mmi just nothing"},
      {"[just 1, nothing, 3]", "ami", "[1, nothing, 3]", "[@mi 1, nothing, 3]"},
      {"[(1, 'a'), (uint32 2, 'b')]", "a(us)", "[(1, 'a'), (2, 'b')]",
       "[(uint32 1, 'a'), (2, 'b')]"},
      {"[(byte 1, 'a'), (2, 'b')]", "a(ys)", "[(0x01, 'a'), (0x02, 'b')]",
       "[(byte 0x01, 'a'), (0x02, 'b')]"},
      {"{'x': [1.5, 2]}", "a{sad}", "{'x': [1.5, 2.0]}", "{'x': [1.5, 2.0]}"},
      {"  [ 1 ,2 ]  ", "ai", "[1, 2]", "[1, 2]"},
      {"@(ia{sv}) (1, {})", "(ia{sv})", "(1, {})", "(1, @a{sv} {})"},
  };
  for (const auto &c : cases) {
    Parsed p = parse(nullptr, c.text);
    // The other expectations in such a row are null too, so the loop must move on before comparing
    // against them.
    if (!c.type) {
      EXPECT_FALSE(p.value) << c.text;
      continue;
    }
    // This has to be an ASSERT, because the following lines use the value. It ends the whole test,
    // so later rows do not run after such a failure.
    ASSERT_TRUE(p.value) << c.text << ": " << p.error;
    EXPECT_STREQ(y_variant_get_type_string(p.value.get()), c.type) << c.text;
    std::string plain = y_variant_print_string(p.value.get(), false);
    std::string annotated = y_variant_print_string(p.value.get(), true);
    EXPECT_EQ(plain, c.plain) << c.text;
    EXPECT_EQ(annotated, c.annotated) << c.text;
    // Annotated text keeps its type alone; plain text with the type as context.
    Parsed again = parse(nullptr, annotated.c_str());
    // Printing may change the spelling, for example "010" becomes "8", so the round trip compares
    // values and not the original text.
    ASSERT_TRUE(again.value) << annotated << ": " << again.error;
    EXPECT_TRUE(y_variant_equal(p.value.get(), again.value.get())) << annotated;
    // Plain text can lose the type: "[int64 1, 2]" prints as "[1, 2]", which alone would read as
    // "ai". Passing "ax" as context brings the 64-bit elements back.
    Parsed typed = parse(c.type, plain.c_str());
    ASSERT_TRUE(typed.value) << plain << ": " << typed.error;
    EXPECT_TRUE(y_variant_equal(p.value.get(), typed.value.get())) << plain;
  }
}

// Here the expected type steers the parse, so "7" becomes a uint32 under "u" and 7.0 under "d".
// Wildcard types such as "r", "*" and "?" only restrict the result; the text still decides the
// actual type, so "(1, 2)" under "r" keeps its int32 members.
TEST(VariantText, TypedParsing) {
  struct Case {
    const char *type, *text, *printed;
  } cases[] = {
      {"u", "7", "uint32 7"},
      {"d", "7", "7.0"},
      {"mi", "5", "@mi 5"},
      {"mmi", "nothing", "@mmi nothing"},
      {"o", "'/x'", "objectpath '/x'"},
      {"as", "[]", "@as []"},
      {"a{sv}", "{}", "@a{sv} {}"},
      {"r", "(1, 2)", "(1, 2)"},
      {"*", "'s'", "'s'"},
      {"?", "uint16 1", "uint16 1"},
      {"(ay)", "(b'x',)", "(b'x',)"},
      // A byte string fills any array of (maybe) bytes, one element per
      // byte, its closing zero byte included as in "ay".
      {"amy", "b'ab'", "[@my 0x61, 0x62, 0x00]"},
      {"ammy", "b'a'", "[@mmy just 0x61, just 0x00]"},
      {"amy", "b''", "[@my 0x00]"},
      {"may", "b'ab'", "@may b'ab'"},
      // Dictionary entries inside maybes.
      {"am{sv}", "{'a': <1>}", "[@m{sv} {'a', <1>}]"},
      {"amm{si}", "{'a': 1, 'b': 2}", "[@mm{si} just {'a', 1}, just {'b', 2}]"},
      {"y", "255", "byte 0xff"},
      {"n", "-32768", "int16 -32768"},
      {"x", "-9223372036854775808", "int64 -9223372036854775808"},
  };
  for (const auto &c : cases) {
    Parsed p = parse(c.type, c.text);
    ASSERT_TRUE(p.value) << c.type << " " << c.text << ": " << p.error;
    // The annotated form is compared because it shows the type as well; plain "7" would look the
    // same for "u" and "i".
    EXPECT_EQ(y_variant_print_string(p.value.get(), true), c.printed) << c.text;
  }
}

// Failures carry the byte range that failed.
TEST(VariantText, ErrorsWithRanges) {
  // The prefix is the start and end byte offset, end exclusive, then a colon. In "[1, 'x']" the 1
  // occupies byte 1 and the string bytes 4 to 6, so two clashing elements give "1-2,4-7:". An
  // error at the end of input has an empty range, such as "3-3:" for "[1,".
  struct Case {
    const char *type, *text;
    YVariantParseError code;
    const char *prefix;
  } cases[] = {
      {"y", "256", Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE, "0-3:"},
      {"u", "-1", Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE, "0-2:"},
      {"i", "2147483648", Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE, "0-10:"},
      {nullptr, "99999999999999999999999", Y_VARIANT_PARSE_ERROR_NUMBER_TOO_BIG, "0-23:"},
      {"i", "'x'", Y_VARIANT_PARSE_ERROR_TYPE_ERROR, "0-3:"},
      {"ms", "just nothing", Y_VARIANT_PARSE_ERROR_TYPE_ERROR, "0-12:"},
      {"(ms)", "(just nothing,)", Y_VARIANT_PARSE_ERROR_TYPE_ERROR, "0-15:"},
      {"i", "1.5", Y_VARIANT_PARSE_ERROR_TYPE_ERROR, "0-3:"},
      {nullptr, "[1, 'x']", Y_VARIANT_PARSE_ERROR_NO_COMMON_TYPE, "1-2,4-7:"},
      {nullptr, "[1, foo]", Y_VARIANT_PARSE_ERROR_UNKNOWN_KEYWORD, "4-7:"},
      {nullptr, "'abc", Y_VARIANT_PARSE_ERROR_UNTERMINATED_STRING_CONSTANT, "0-4:"},
      {nullptr, "[]", Y_VARIANT_PARSE_ERROR_CANNOT_INFER_TYPE, "0-2:"},
      {nullptr, "nothing", Y_VARIANT_PARSE_ERROR_CANNOT_INFER_TYPE, "0-7:"},
      {nullptr, "1 2", Y_VARIANT_PARSE_ERROR_INPUT_NOT_AT_END, "2-3:"},
      {nullptr, "", Y_VARIANT_PARSE_ERROR_VALUE_EXPECTED, "0-0:"},
      {nullptr, "[1,", Y_VARIANT_PARSE_ERROR_VALUE_EXPECTED, "3-3:"},
      {nullptr, "(1 2)", Y_VARIANT_PARSE_ERROR_UNEXPECTED_TOKEN, "3-4:"},
      {"o", "'a'", Y_VARIANT_PARSE_ERROR_INVALID_OBJECT_PATH, "0-3:"},
      {"g", "'mi'", Y_VARIANT_PARSE_ERROR_INVALID_SIGNATURE, "0-4:"},
      {nullptr, "@zz 1", Y_VARIANT_PARSE_ERROR_INVALID_TYPE_STRING, "0-3:"},
      {nullptr, "'\\ud800'", Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, "1-7:"},
      {nullptr, "'\\U00110000'", Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, "1-11:"},
      {nullptr, "[1, 2,]", Y_VARIANT_PARSE_ERROR_UNEXPECTED_TOKEN, "6-7:"},
      {nullptr, "b'\\400'", Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE, "2-6:"},
      {nullptr, "{[1]: 2}", Y_VARIANT_PARSE_ERROR_BASIC_TYPE_EXPECTED, "1-4:"},
      {"(ii)", "(1, 2, 3)", Y_VARIANT_PARSE_ERROR_TYPE_ERROR, "0-9:"},
      {nullptr, "uint32 'x'", Y_VARIANT_PARSE_ERROR_TYPE_ERROR, "7-10:"},
  };
  for (const auto &c : cases) {
    // Each row gets a fresh holder, so an error left by one row cannot satisfy the next. The parse
    // helper would not do here, as it keeps the message but drops the code.
    YErrorHolder error;
    YVariant *v = y_variant_parse(c.type ? Y_VARIANT_TYPE(c.type) : nullptr, c.text, nullptr,
                                  nullptr, error.out());
    EXPECT_EQ(v, nullptr) << c.text;
    ASSERT_TRUE(error) << c.text;
    EXPECT_TRUE(y_error_matches(error.get(), Y_VARIANT_PARSE_ERROR, c.code))
        << c.text << ": " << error->message;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with the prefix. The closing colon keeps "0-3:" from matching a longer number
    // such as "0-32:".
    EXPECT_EQ(std::string(error->message).rfind(c.prefix, 0), 0u)
        << c.text << ": " << error->message;
  }
  // A thousand open brackets must run into the nesting limit before the end of the text, where the
  // complaint would be a missing value instead. A limit of 1000 or more would need a longer string
  // here.
  std::string deep(1000, '[');
  YErrorHolder error;
  EXPECT_EQ(y_variant_parse(nullptr, deep.c_str(), nullptr, nullptr, error.out()), nullptr);
  EXPECT_TRUE(y_error_matches(error.get(), Y_VARIANT_PARSE_ERROR, Y_VARIANT_PARSE_ERROR_RECURSION));
}

// Asking for an end pointer permits text after the value. "[1, 2]" takes six bytes, so the pointer
// lands on the space before "rest", which shows that trailing blanks are not consumed.
TEST(VariantText, LimitAndEndPointer) {
  const char *text = "[1, 2] rest";
  const char *end = nullptr;
  YErrorHolder error;
  YVariantPtr v(y_variant_parse(nullptr, text, nullptr, &end, error.out()));
  ASSERT_TRUE(v);
  EXPECT_STREQ(end, " rest");
  // The limit is exclusive: text + 6 points just past the closing bracket. The parser therefore
  // sees the end of input there and accepts the value without an end pointer.
  YVariantPtr limited(y_variant_parse(nullptr, text, text + 6, nullptr, error.out()));
  ASSERT_TRUE(limited);
  EXPECT_EQ(y_variant_print_string(limited.get(), false), "[1, 2]");
}

// For each range the context repeats the source line, indented by two spaces, with carets below
// the failing bytes. In the two-line text, byte 7 lies three bytes into a line that starts at byte
// 4, so the caret follows 2 + 3 = 5 spaces. An empty range still gets one caret.
TEST(VariantText, ErrorContext) {
  struct Case {
    const char *text, *shown;
  } cases[] = {
      {"[1, foo]", "4-7:unknown keyword\n  [1, foo]\n      ^^^\n"},
      {"[1, 'x']",
       "1-2,4-7:unable to find a common type\n  [1, 'x']\n   ^\n  [1, 'x']\n      ^^^\n"},
      {"(1,\n 2 3)", "7-8:expected ',' or ')'\n   2 3)\n     ^\n"},
      {"[1,", "3-3:expected value\n  [1,\n     ^\n"},
  };
  for (const auto &c : cases) {
    YErrorHolder error;
    EXPECT_EQ(y_variant_parse(nullptr, c.text, nullptr, nullptr, error.out()), nullptr);
    ASSERT_TRUE(error);
    // The text passed here must be the one that was parsed, because the error carries offsets into
    // it. The returned string belongs to the caller and is released with free.
    char *shown = y_variant_parse_error_print_context(error.get(), c.text);
    EXPECT_STREQ(shown, c.shown) << c.text;
    free(shown);
  }
  // An error from another domain has no ranges to draw, so its message must come back unchanged.
  // This error is held by a raw pointer and needs its own y_error_free.
  YError *other = y_error_new_literal(Y_IO_ERROR, 0, "plain");
  char *shown = y_variant_parse_error_print_context(other, "x");
  EXPECT_STREQ(shown, "plain");
  free(shown);
  y_error_free(other);
}

// Doubles print in the shortest form that reads back to the same bits.
TEST(VariantText, DoublesRoundTripExactly) {
  // The values cover fractions with no exact binary form, large and small exponents, the smallest
  // subnormal (5e-324) and negative zero, whose sign must survive. The whole numbers matter
  // because their text must still read as a double.
  for (double d : {0.1, 1.0 / 3, 1e300, -1e-300, 5e-324, 123456789.0, -0.0, 2.0}) {
    YVariantPtr v(y_variant_new_double(d));
    std::string text = y_variant_print_string(v.get(), false);
    // No type is passed, so 2.0 has to print with its decimal part; a bare "2" would come back as
    // an int32 and compare unequal.
    Parsed back = parse(nullptr, text.c_str());
    ASSERT_TRUE(back.value) << text;
    EXPECT_TRUE(y_variant_equal(v.get(), back.value.get())) << text;
  }
}
