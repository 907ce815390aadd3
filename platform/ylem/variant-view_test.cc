// Tests of reading stored values in place against the decoder.
#include "ylem/variant-view.h"

#include "ylem/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

YVariantPtr parse(const char *type, const char *text) {
  YErrorHolder error;
  YVariant *v = y_variant_parse(Y_VARIANT_TYPE(type), text, nullptr, nullptr, error.out());
  EXPECT_NE(v, nullptr) << text << ": " << (error ? error->message : "");
  return YVariantPtr(v);
}

// The serialised form of `value` wrapped in a "v", as a table stores it.
std::vector<uint8_t> wrapped_bytes(YVariant *value) {
  YVariantPtr wrapper(y_variant_new_variant(value));
  const auto *p = static_cast<const uint8_t *>(y_variant_get_data(wrapper.get()));
  return std::vector<uint8_t>(p, p + y_variant_get_size(wrapper.get()));
}

// The bytes of a "v" holding `type` with content `content` after the
// signature (padding included), written by hand.
std::vector<uint8_t> hand_made(const std::string &type, const std::vector<uint8_t> &content) {
  std::string text(1, static_cast<char>(type.size()));
  text.append(type).append(1, '\0');
  text.append(content.begin(), content.end());
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// Everything the in-place printer takes prints as the tree printer prints
// it, annotations of the first array element included; what it leaves to
// the tree printer leaves the output untouched.
TEST(VariantView, PrintsAsTheDecodedValue) {
  struct Case {
    const char *type, *text;
    bool in_place;
  } cases[] = {
      {"b", "true", true},
      {"y", "7", true},
      {"n", "-12", true},
      {"q", "65535", true},
      {"i", "-2147483648", true},
      {"u", "42", true},
      {"x", "-9000000000", true},
      {"t", "18446744073709551615", true},
      {"h", "3", true},
      {"d", "0.1", true},
      {"d", "1e300", true},
      {"s", "'plain text'", true},
      {"s", "\"it's\"", true},
      {"s", "'both \\' and \"'", true},
      {"s", "'tab\\tnew\\nline \\u00e9 \\u2028 \\U0001f600'", true},
      {"s", "''", true},
      {"o", "'/org/example'", true},
      {"g", "'a{sv}'", true},
      {"as", "['x', 'y z', 'it\\'s']", true},
      {"as", "[]", true},
      {"au", "[1, 2, 3]", true},
      {"ax", "[-1, 5]", true},
      {"ab", "[true, false]", true},
      {"ad", "[0.5, 2.0]", true},
      {"ao", "['/a', '/b']", true},
      {"ay", "[1, 2]", false},
      {"a{sv}", "{'k': <1>}", false},
      {"(is)", "(1, 'a')", false},
      {"ms", "just 'a'", false},
      {"v", "<'a'>", false},
      {"aas", "[['a']]", false},
  };
  for (const Case &c : cases) {
    YVariantPtr value = parse(c.type, c.text);
    std::vector<uint8_t> bytes = wrapped_bytes(value.get());
    std::optional<YVariantView> view = y_variant_view_unwrap(bytes.data(), bytes.size());
    ASSERT_TRUE(view) << c.type;
    EXPECT_EQ(view->type, c.type);
    std::string out = "line ";
    bool printed = y_variant_view_print(*view, true, out);
    EXPECT_EQ(printed, c.in_place) << c.type << " " << c.text;
    EXPECT_EQ(out, printed ? "line " + y_variant_print_string(value.get(), true) : "line ")
        << c.type << " " << c.text;
    YVariantPtr decoded = YVariantPtr::adopt(y_variant_view_get_value(*view));
    ASSERT_TRUE(decoded) << c.type;
    EXPECT_TRUE(y_variant_equal(decoded.get(), value.get())) << c.type << " " << c.text;
  }
}

// A key's compiled form: the members come out in order with their types,
// each readable, and a member that does not fill the tuple exactly fails.
TEST(VariantView, MembersOfATuple) {
  YVariantPtr value =
      parse("(x(y(ii))(yau)s)", "(int64 5, (byte 0x72, (1, 9)), (byte 0x65, [7, 8]), 'end')");
  std::vector<uint8_t> bytes = wrapped_bytes(value.get());
  std::optional<YVariantView> content = y_variant_view_unwrap(bytes.data(), bytes.size());
  ASSERT_TRUE(content);
  YVariantViewMembers members(*content);
  std::vector<YVariantView> seen;
  while (std::optional<YVariantView> member = members.next()) seen.push_back(*member);
  EXPECT_FALSE(members.failed());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].type, "x");
  EXPECT_EQ(seen[1].type, "(y(ii))");
  EXPECT_EQ(seen[2].type, "(yau)");
  EXPECT_EQ(y_variant_view_string(seen[3]).value_or("?"), "end");

  YVariantViewMembers pair(seen[2]);
  std::optional<YVariantView> tag = pair.next(), words = pair.next();
  ASSERT_TRUE(tag && words);
  EXPECT_EQ(y_variant_view_byte(*tag).value_or(0), 'e');
  std::optional<YVariantViewFixedArray> array = y_variant_view_fixed_array(*words);
  ASSERT_TRUE(array);
  ASSERT_EQ(array->count, 2u);
  uint32_t second;
  std::memcpy(&second, array->data + 4, 4);
  EXPECT_EQ(second, 8u);
  EXPECT_FALSE(pair.next());
  EXPECT_FALSE(pair.failed());

  // A member entered is read once, and the cursor goes on after it.
  YVariantViewMembers again(*content);
  ASSERT_TRUE(again.next());
  EXPECT_EQ(again.next_type(), "(y(ii))");
  std::optional<YVariantViewMembers> range = again.enter();
  ASSERT_TRUE(range);
  EXPECT_FALSE(again.leave(*range)) << "left before it was read";
  EXPECT_TRUE(again.failed());
  YVariantViewMembers third(*content);
  third.next();
  range = third.enter();
  ASSERT_TRUE(range && range->next());
  std::optional<YVariantViewMembers> bounds = range->enter();
  ASSERT_TRUE(bounds);
  std::optional<YVariantView> low = bounds->next(), high = bounds->next();
  ASSERT_TRUE(low && high);
  EXPECT_FALSE(bounds->next());
  EXPECT_TRUE(range->leave(*bounds));
  EXPECT_FALSE(range->next());
  EXPECT_TRUE(third.leave(*range));
  YVariantPtr nine = YVariantPtr::adopt(y_variant_view_get_value(*high));
  ASSERT_TRUE(nine);
  EXPECT_EQ(y_variant_get_int32(nine.get()), 9);
  std::optional<YVariantView> flags = third.next();
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->type, "(yau)");

  // One byte more than the members take.
  bytes.push_back(0);
  content = y_variant_view_unwrap(bytes.data(), bytes.size());
  ASSERT_TRUE(content);
  YVariantViewMembers longer(*content);
  while (longer.next()) {
  }
  EXPECT_TRUE(longer.failed());
}

// Wherever the decoder would put a default in place of the bytes, or give
// up, the in-place readers decline; none reads past the bytes.
TEST(VariantView, DeclinesWhatIsNotTheNormalForm) {
  struct Case {
    const char *what;
    std::string type;
    std::vector<uint8_t> content;  // after the signature
  } cases[] = {
      {"a boolean other than 0 or 1", "b", {2}},
      // One-letter signatures end at 3: a padding byte, then the length.
      {"a string without its nul", "s", {0, 1, 0, 0, 0, 'a', 'b'}},
      {"a string that is not UTF-8", "s", {0, 1, 0, 0, 0, 0xff, 0}},
      {"a length past the end", "s", {0, 9, 0, 0, 0, 'a', 0}},
      {"padding that is not zero", "i", {1, 5, 0, 0, 0}},
      {"no bytes at all", "u", {}},
      {"an array cut short", "au", {8, 0, 0, 0, 1, 0, 0, 0}},
      {"an array of part of an element", "au", {3, 0, 0, 0, 1, 0, 0}},
      {"a string array element without its nul", "as", {6, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'}},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = hand_made(c.type, c.content);
    std::optional<YVariantView> view = y_variant_view_unwrap(bytes.data(), bytes.size());
    ASSERT_TRUE(view) << c.what;
    std::string out;
    EXPECT_FALSE(y_variant_view_print(*view, true, out)) << c.what;
    EXPECT_EQ(out, "") << c.what;
    EXPECT_FALSE(y_variant_view_string(*view)) << c.what;
    EXPECT_FALSE(y_variant_view_fixed_array(*view)) << c.what;
  }
  for (const std::string &sig :
       {std::string("r"), std::string("a"), std::string(""), std::string("ii")}) {
    std::vector<uint8_t> bytes = hand_made(sig, {0, 0, 0, 0});
    EXPECT_FALSE(y_variant_view_unwrap(bytes.data(), bytes.size())) << sig;
  }
  std::vector<uint8_t> unterminated{1, 's', 'x'};
  EXPECT_FALSE(y_variant_view_unwrap(unterminated.data(), unterminated.size()));
  EXPECT_FALSE(y_variant_view_unwrap(nullptr, 0));
}
