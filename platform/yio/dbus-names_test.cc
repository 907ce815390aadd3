// Tests of the D-Bus name and signature checks, as tables of valid and
// invalid texts.
#include "yio/dbus-names.h"

#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the name, path and signature rules by running tables of texts through each predicate and
// comparing the result with the expected flag. Each expectation prints its text, so a failure
// names the row. Limits on length and nesting are tested apart from the tables, with generated
// strings.
struct Case {
  const char *text;
  bool valid;
};

TEST(DBusNames, BusNames) {
  const Case cases[] = {
      {"org.example.Name", true},
      {"org.example.Name-2", true},
      {"a.b", true},
      {"a", false},
      {"org..example", false},
      {"org.example.", false},
      {".org.example", false},
      {"org.1example", false},
      {"org.ex ample", false},
      {"", false},
      {":1.42", true},
      {":1.4-2", true},
      {":1", false},
      {":.1", false},
      {"org/example", false},
  };
  for (const auto &c : cases) EXPECT_EQ(bool(y_dbus_is_name(c.text)), c.valid) << c.text;
  EXPECT_FALSE(y_dbus_is_name(nullptr));
  // The text is 2 + 255 = 257 characters long, over the limit of 255, and otherwise well formed,
  // so length alone must reject it.
  EXPECT_FALSE(y_dbus_is_name(("a." + std::string(255, 'b')).c_str()));
}

// A well-known name is a valid bus name but must fail here, because the leading ':' is required.
TEST(DBusNames, UniqueNames) {
  const Case cases[] = {
      {":1.42", true}, {":abc.def", true}, {":1.2.3", true}, {"org.example.Name", false},
      {":1", false},   {":1.", false},     {"", false},
  };
  for (const auto &c : cases) EXPECT_EQ(bool(y_dbus_is_unique_name(c.text)), c.valid) << c.text;
}

// Interface names refuse the hyphen that bus names accept. Member names are a single element, so a
// dot makes them invalid.
TEST(DBusNames, InterfaceAndMemberNames) {
  const Case interfaces[] = {
      {"org.example.Iface", true}, {"org.example.Iface_2", true},
      {"org.exa-mple", false},     {"Iface", false},
      {"org.2x", false},           {"org.example.", false},
  };
  for (const auto &c : interfaces)
    EXPECT_EQ(bool(y_dbus_is_interface_name(c.text)), c.valid) << c.text;
  const Case members[] = {
      {"Ping", true}, {"_ping2", true}, {"2ping", false}, {"Pi.ng", false},
      {"", false},    {"Pi-ng", false}, {"Pi ng", false},
  };
  for (const auto &c : members) EXPECT_EQ(bool(y_dbus_is_member_name(c.text)), c.valid) << c.text;
}

// The client checks paths with the variant rule; this pins it to the wire's.
TEST(DBusNames, ObjectPaths) {
  const Case cases[] = {
      {"/", true},     {"/org/example/Obj", true}, {"/a_1/B2", true}, {"", false},
      {"//", false},   {"/org/", false},           {"org", false},    {"/org//x", false},
      {"/o-x", false},
  };
  for (const auto &c : cases) EXPECT_EQ(bool(y_variant_is_object_path(c.text)), c.valid) << c.text;
}

// Exactly one complete type is wanted: "ss" is two, "()" has no member, and a dictionary entry
// needs an array around it, a basic key and one value.
TEST(DBusNames, Signatures) {
  const Case single[] = {
      {"s", true},     {"a{sv}", true},   {"a(ii)", true}, {"(s(iv)ay)", true}, {"aay", true},
      {"", false},     {"ss", false},     {"a", false},    {"()", false},       {"a{vs}", false},
      {"{sv}", false}, {"a{sss}", false}, {"m", false},    {"(i", false},       {"r", false},
  };
  for (const auto &c : single)
    EXPECT_EQ(bool(y_dbus_is_single_type_signature(c.text)), c.valid) << c.text;
  // 32 nested arrays are the deepest allowed and 33 are one too many. The 33 nested structs make
  // 67 characters, well under the length limit, so it is the depth that fails.
  EXPECT_TRUE(y_dbus_is_single_type_signature((std::string(32, 'a') + "i").c_str()));
  EXPECT_FALSE(y_dbus_is_single_type_signature((std::string(33, 'a') + "i").c_str()));
  EXPECT_FALSE(
      y_dbus_is_single_type_signature((std::string(33, '(') + "i" + std::string(33, ')')).c_str()));
}

}  // namespace
