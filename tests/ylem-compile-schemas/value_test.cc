// The direct forms of common values against the general text parser: where
// they take a text they make the same value, and they leave every text with
// a sign, radix, escape, bound or type they do not cover to the parser.
#include "schema-key.h"
#include "schema-value.h"

#include "ylem/error.h"
#include "ylem/variant.h"

#include <gtest/gtest.h>

namespace {

TEST(SchemaValue, DirectFormsEqualTheParser) {
  struct Case {
    const char *type, *text;
    bool direct;
  } cases[] = {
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
