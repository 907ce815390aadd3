// The key tuple made straight as bytes is the one built as a value.
#include "schema-key.h"

#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Fills a new key the way the element callbacks do.
using Fill = std::function<void(KeyState &)>;

KeyStatePtr make_key(const char *type, const std::string *strinfo, bool is_enum, const Fill &fill,
                     const char *default_text, const char *l10n = nullptr,
                     const char *context = nullptr) {
  KeyStatePtr key = key_state_new(type, "domain", is_enum, false, strinfo);
  if (fill) fill(*key);
  std::optional<std::string> text;
  EXPECT_TRUE(key_state_start_default(*key, l10n, context, &text, nullptr));
  text->append(default_text);
  EXPECT_TRUE(key_state_end_default(*key, &text, nullptr)) << default_text;
  return key;
}

TEST(KeyBytes, SameAsTheBuiltTuple) {
  auto range = [](const char *min, const char *max) {
    return [=](KeyState &k) { EXPECT_TRUE(key_state_set_range(k, min, max, nullptr)); };
  };
  auto choices = [](KeyState &k) {
    EXPECT_TRUE(key_state_start_choices(k, nullptr));
    for (const char *c : {"auto", "manual", "off"})
      EXPECT_TRUE(key_state_add_choice(k, c, nullptr));
    EXPECT_TRUE(key_state_end_choices(k, nullptr));
  };
  std::string levels;
  {
    KeyStatePtr probe = key_state_new("s", nullptr, false, false, nullptr);
    choices(*probe);
    levels = probe->strinfo;
  }
  struct Case {
    const char *type;
    const char *text;
    Fill fill;
    const std::string *strinfo = nullptr;
    bool is_enum = false;
    const char *l10n = nullptr;
    const char *context = nullptr;
  };
  const Case cases[] = {
      {"b", "true", nullptr},
      {"s", "'plain'", nullptr},
      {"a{sv}", "{'a': <(byte 1, int64 2)>}", nullptr},
      {"(yx)", "(3, 4)", nullptr},
      {"ay", "[byte 1, 2, 3]", nullptr},
      {"y", "7", range("1", "9")},
      {"n", "-3", range(nullptr, "4")},
      {"i", "5", range("0", "1000")},
      {"x", "-8", range(nullptr, nullptr)},
      {"t", "8", range("2", nullptr)},
      {"d", "2.5", range("-1", "3")},
      {"s", "'manual'", choices},
      {"as", "['auto', 'off']", choices},
      {"s", "'off'", nullptr, &levels, true},
      {"s", " 'Label 1' ", nullptr, nullptr, false, "messages", "label"},
      {"i", "3", range("0", "9"), nullptr, false, "time"},
      {"s", "'auto'", choices, nullptr, false, "messages"},
  };
  for (const Case &c : cases) {
    KeyStatePtr built = make_key(c.type, c.strinfo, c.is_enum, c.fill, c.text, c.l10n, c.context);
    KeyStatePtr direct = make_key(c.type, c.strinfo, c.is_enum, c.fill, c.text, c.l10n, c.context);
    YVariantPtr value = YVariantPtr::adopt(key_state_serialise(*built));
    std::string type;
    std::vector<std::uint8_t> bytes;
    key_state_serialise_bytes(*direct, &type, &bytes);
    EXPECT_EQ(type, y_variant_get_type_string(value.get())) << c.type << " " << c.text;
    const auto *data = static_cast<const std::uint8_t *>(y_variant_get_data(value.get()));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(data, data + y_variant_get_size(value.get())))
        << c.type << " " << c.text;
  }
}

// A later <default> replaces the text; without l10n attributes of its own it
// keeps the category and the context of the first.
TEST(KeyBytes, LaterDefaultReplacesTheLocalisedText) {
  struct Case {
    const char *l10n, *context;
    char category;
    const char *stored;
  } cases[] = {
      {nullptr, nullptr, 'm', "ctx\004'y'"},
      {"time", nullptr, 't', "'y'"},
      {"messages", "other", 'm', "other\004'y'"},
  };
  for (const Case &c : cases) {
    KeyStatePtr key = make_key("s", nullptr, false, nullptr, "'x'", "messages", "ctx");
    std::optional<std::string> text;
    ASSERT_TRUE(key_state_start_default(*key, c.l10n, c.context, &text, nullptr));
    text->append(" 'y' ");
    ASSERT_TRUE(key_state_end_default(*key, &text, nullptr));
    EXPECT_EQ(key->l10n, c.category);
    EXPECT_EQ(key->l10n_text, c.stored);
  }
}

}  // namespace
