// The direct forms of common values against the general text parser: where
// they take a text they make the same value, and they leave every text with
// a sign, radix, escape, bound or type they do not cover to the parser.
#include "schema-key.h"
#include "schema-value.h"

#include "ylem/error.h"
#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A text of a type, and whether the direct route takes it.
struct Case {
  const char *type, *text;
  bool direct;
};

TEST(SchemaValue, DirectFormsEqualTheParser) {
  const Case cases[] = {
      {"i", "42", true},
      {"i", " \n 7\t ", true},
      {"i", "-2147483648", true},
      {"i", "2147483648", false},
      {"i", "010", false},
      {"i", "0x10", false},
      {"i", "+3", false},
      {"i", "0", true},
      {"i", "-0", true},
      {"u", "-1", false},
      {"u", "4294967295", true},
      {"y", "255", true},
      {"y", "256", false},
      {"n", "-32768", true},
      {"q", "65535", true},
      {"x", "-9223372036854775808", false},
      {"x", "9223372036854775807", true},
      {"t", "18446744073709551615", false},
      {"t", "5", true},
      {"b", "true", true},
      {"b", " false ", true},
      {"b", "True", false},
      {"s", "'medium'", true},
      {"s", "\"it's\"", true},
      {"s", "''", true},
      {"s", "'a\\nb'", false},
      {"s", "'a' 'b'", false},
      {"s", "'\xc3\xa9'", true},
      {"s", "'\xff'", false},
      {"s", "'open", false},
      {"s", "\"'\"", true},
      {"d", "1", false},
      {"as", "['a']", false},
      {"mi", "5", false},
      {"i", "", false},
      {"i", "1 2", false},
      {"h", "1", false},
  };
  for (const Case &c : cases) {
    YVariantPtr direct(schema_value_parse_simple(c.type, c.text));
    EXPECT_EQ(static_cast<bool>(direct), c.direct) << c.type << " " << c.text;
    YErrorHolder error;
    YVariantPtr parsed(
        y_variant_parse(Y_VARIANT_TYPE(c.type), c.text, nullptr, nullptr, error.out()));
    YVariantPtr either(schema_value_parse(c.type, c.text, nullptr));
    EXPECT_EQ(static_cast<bool>(either), static_cast<bool>(parsed)) << c.type << " " << c.text;
    if (direct) {
      ASSERT_TRUE(parsed) << c.type << " " << c.text;
      EXPECT_STREQ(y_variant_get_type_string(direct.get()), c.type);
      EXPECT_TRUE(y_variant_equal(direct.get(), parsed.get())) << c.type << " " << c.text;
    }
  }
}

// Containers read against their type give the parser's bytes, and leave to
// it every text with a form they do not cover.
TEST(SchemaValue, TypedContainersEqualTheParser) {
  const Case cases[] = {
      {"as", "['a', 'b']", true},
      {"as", "[]", true},
      {"as", " [ 'x' ,\"it's\" ] ", true},
      {"ai", "[1, -2, 3]", true},
      {"ay", "[1, 255, 0]", true},
      {"ax", "[]", true},
      {"ax", "[5]", true},
      {"ab", "[true, false]", true},
      {"aq", "[1, 2, 3]", true},
      {"a(sus)", "[('a', 1, 'b'), ('c', 2, 'd')]", true},
      {"a(sus)", "[]", true},
      {"(ii)", "(1, -2)", true},
      {"(s)", "('one',)", true},
      {"(yx)", "(1, 2)", true},
      {"(s(ii))", "('x', (3, 4))", true},
      {"a{ss}", "{'k': 'v', 'k2': 'v2'}", true},
      {"a{ss}", "{}", true},
      {"a{sx}", "{'a': 1}", true},
      {"a{s(ii)}", "{'a': (1, 2)}", true},
      {"aas", "[['a'], [], ['b', 'c']]", true},
      {"a(ybs)", "[(1, true, 'q'), (2, false, '')]", true},
      {"(yqut)", "(1, 2, 3, 4)", true},
      {"a(xs)", "[(1, 'a')]", true},
      {"a(sus)", "[ (\n'a' , 1 ,'b' ) ]", true},
      {"as", "['say \"hi\"', \"it's\"]", true},
      {"aai", "[[1, 2], [3], []]", true},
      {"a(yi)", "[(1, 2), (3, 4)]", true},
      {"a{yy}", "{ 1 : 2 , 3: 4 }", true},
      {"(a{ss}i)", "({'a': 'b'}, 7)", true},
      {"(yas)", "(1, [])", true},
      {"ax", "[-9223372036854775808]", false},
      // Left to the parser: other types, forms and errors.
      {"(s)", "('one')", false},
      {"as", "['a',]", false},
      {"as", "['a\\n']", false},
      {"ai", "[0x10]", false},
      {"ai", "[+1]", false},
      {"ai", "[int32 1]", false},
      {"ad", "[1.5]", false},
      {"ad", "[]", false},
      {"a(sd)", "[]", false},
      {"a()", "[]", false},
      {"ay", "b'bytes'", false},
      {"ay", "[256]", false},
      {"a{sv}", "{'n': <1>}", false},
      {"ams", "[nothing]", false},
      {"as", "@as []", false},
      {"as", "['a'] x", false},
      {"as", "['a', 1]", false},
      {"(ii)", "(1, 2, 3)", false},
      {"(ii)", "(1)", false},
      {"()", "()", false},
      {"a{ss}", "{'k', 'v'}", false},
      {"ao", "['/a']", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.text);
    std::string typed;
    EXPECT_EQ(schema_value_bytes_typed(c.type, c.text, &typed), c.direct);
    YVariantPtr parsed(y_variant_parse(Y_VARIANT_TYPE(c.type), c.text, nullptr, nullptr, nullptr));
    std::string either;
    EXPECT_EQ(schema_value_parse_bytes(c.type, c.text, &either, nullptr),
              static_cast<bool>(parsed));
    if (!parsed) continue;
    std::string expected(static_cast<const char *>(y_variant_get_data(parsed.get())),
                         y_variant_get_size(parsed.get()));
    EXPECT_EQ(either, expected);
    if (c.direct) {
      EXPECT_EQ(typed, expected);
    }
  }
}

// Range checks compare against the stored bounds, at both ends, for signed
// and unsigned types of every width.
TEST(SchemaValue, RangeChecksAtTheBounds) {
  struct Case {
    const char *type, *min, *max, *value;
    bool inside;
  } cases[] = {
      {"i", "-3", "99", "-4", false},
      {"i", "-3", "99", "-3", true},
      {"i", "-3", "99", "99", true},
      {"i", "-3", "99", "100", false},
      {"y", "1", "9", "0", false},
      {"y", "1", "255", "255", true},
      {"n", "-32768", "-1", "0", false},
      {"n", "-32768", "-1", "-32768", true},
      {"q", "10", "65535", "9", false},
      {"u", "0", "4294967295", "4294967295", true},
      {"x", "-9223372036854775808", "0", "-9223372036854775808", true},
      {"x", "-5", "5", "-6", false},
      {"t", "1", "18446744073709551615", "18446744073709551615", true},
      {"t", "1", "18446744073709551614", "18446744073709551615", false},
      {"d", "-1", "1", "1.5", false},
      {"d", "-1", "1", "-1.0", true},
      {"d", "0.5", "1.5", "nan", false},
      {"d", "-inf", "0", "nan", false},
      {"d", "-inf", "inf", "nan", true},
  };
  for (const Case &c : cases) {
    KeyStatePtr key = key_state_new(c.type, nullptr, false, false, nullptr);
    ASSERT_TRUE(key_state_set_range(*key, c.min, c.max, nullptr)) << c.type << " " << c.min;
    YVariantPtr value(y_variant_parse(Y_VARIANT_TYPE(c.type), c.value, nullptr, nullptr, nullptr));
    ASSERT_TRUE(value) << c.value;
    EXPECT_EQ(key_state_out_of_range(*key, value.get()), !c.inside)
        << c.type << " [" << c.min << ", " << c.max << "] " << c.value;
    std::optional<std::string> text;
    ASSERT_TRUE(key_state_start_default(*key, nullptr, nullptr, &text, nullptr));
    text->append(c.value);
    EXPECT_EQ(key_state_end_default(*key, &text, nullptr), c.inside) << c.type << " " << c.value;
  }
}

}  // namespace
