// Vendor override files: matching, parsing and checking of entries, the
// messages with and without "--strict", and the order of files.
#include "schema-cli.h"

#include "yio/yvdb.h"
#include "ylem/error.h"
#include "ylem/variant.h"

#include <gtest/gtest.h>

namespace {

using schema_cli::compile;
using schema_cli::schemalist;

const char *const kSchemas = R"(
  <enum id='e'><value nick='red' value='0'/><value nick='green' value='1'/></enum>
  <schema id='s' gettext-domain='dom'>
    <key name='n' type='i'><range min='0' max='10'/><default>1</default></key>
    <key name='ratio' type='d'><range min='0.5' max='1.5'/><default>1.0</default></key>
    <key name='c' type='s'>
      <choices><choice value='a'/><choice value='b'/></choices>
      <aliases><alias value='z' target='a'/></aliases>
      <default>'a'</default>
    </key>
    <key name='color' enum='e'><default>'red'</default></key>
    <key name='text' type='s'><default l10n='messages'>'Hello'</default></key>
    <child name='kid' schema='s'/>
  </schema>
  <schema id='t' extends='s'><override name='n'>2</override></schema>
)";

class Overrides : public ::testing::Test {
 protected:
  void SetUp() override { cli::write_file(dir_.file("a.yschema.xml"), schemalist(kSchemas)); }

  cli::Result run(const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args = extra;
    args.push_back(dir_.path());
    return compile(args);
  }

  YVariantPtr stored(const char *schema, const char *key) {
    YErrorHolder error;
    YvdbTablePtr root(yvdb_table_new(dir_.file("yschemas.compiled").c_str(), false, error.out()));
    if (!root) return {};
    YvdbTablePtr table(yvdb_table_get_table(root.get(), schema));
    if (!table) return {};
    return YVariantPtr::adopt(yvdb_table_get_value(table.get(), key));
  }

  // The key's default as text.
  std::string first_member(const char *schema, const char *key) {
    YVariantPtr tuple = stored(schema, key);
    if (!tuple) return "<none>";
    YVariantPtr first = YVariantPtr::adopt(y_variant_get_child_value(tuple.get(), 0));
    return y_variant_print_string(first.get(), false);
  }

  bool value_is(const char *schema, const char *key, const char *type, const char *text) {
    YVariantPtr tuple = stored(schema, key);
    YVariantPtr expected(y_variant_parse(Y_VARIANT_TYPE(type), text, nullptr, nullptr, nullptr));
    return tuple && expected && y_variant_equal(tuple.get(), expected.get());
  }

  cli::TempDir dir_;
};

struct EntryCase {
  const char *name;
  std::string entry;    // lines of group [s]
  std::string message;  // without its ending
  bool no_such_key;     // ends like the "No such key" message
};

const EntryCase kRejected[] = {
    {"UnknownKey", "zz=1", "No such key 'zz' in schema 's' as specified in override file '%F'",
     true},
    {"ChildEntry", "kid/='t'",
     "No such key 'kid/' in schema 's' as specified in override file '%F'", true},
    {"OutOfRange", "n=11",
     "override for key 'n' in schema 's' in override file '%F' is outside the range given in the "
     "schema",
     true},
    {"NaNOutOfRange", "ratio=nan",
     "override for key 'ratio' in schema 's' in override file '%F' is outside the range given in "
     "the schema",
     true},
    {"NotAChoice", "c='q'",
     "override for key 'c' in schema 's' in override file '%F' is not in the list of valid choices",
     true},
    {"AliasIsNoChoice", "c='z'",
     "override for key 'c' in schema 's' in override file '%F' is not in the list of valid choices",
     true},
    {"NotInEnum", "color='blue'",
     "override for key 'color' in schema 's' in override file '%F' is not in the list of valid "
     "choices",
     true},
};

std::string with_file(std::string text, const std::string &file) {
  for (ysize at; (at = text.find("%F")) != std::string::npos;) text.replace(at, 2, file);
  return text;
}

TEST_F(Overrides, RejectedEntries) {
  for (const EntryCase &c : kRejected) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.file("v.yschema.override");
    cli::write_file(file, "[s]\n" + c.entry + "\n");
    std::string message = with_file(c.message, file);
    cli::Result r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, message + "; ignoring override for this key.\n");
    EXPECT_EQ(first_member("s", "n"), "1");
    EXPECT_EQ(first_member("s", "c"), "'a'");
    r = run({"--strict"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, message + " and --strict was specified; exiting.\n");
  }
}

TEST_F(Overrides, UnparsableValue) {
  const std::string file = dir_.file("v.yschema.override");
  cli::write_file(file, "[s]\nn='text'\n");
  const std::string head =
      "error parsing key 'n' in schema 's' as specified in override file '" + file + "': ";
  cli::Result r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  const std::string tail = ".Ignoring override for this key.\n";
  ASSERT_GT(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  EXPECT_EQ(first_member("s", "n"), "1");
  r = run({"--strict"});
  EXPECT_EQ(r.status, 1);
  const std::string strict_tail = ".--strict was specified; exiting.\n";
  EXPECT_EQ(r.err.substr(r.err.size() - strict_tail.size()), strict_tail);
}

TEST_F(Overrides, UnloadableFile) {
  const std::string file = dir_.file("v.yschema.override");
  cli::write_file(file, "this is no key file\n");
  cli::Result r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind(file + ": ", 0), 0u) << r.err;
  const std::string tail = ".  Ignoring this file.\n";
  ASSERT_GT(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  std::remove(dir_.file("yschemas.compiled").c_str());
  r = run({"--strict"});
  EXPECT_EQ(r.status, 1);
  const std::string strict_tail = ".  --strict was specified; exiting.\n";
  EXPECT_EQ(r.err.substr(r.err.size() - strict_tail.size()), strict_tail);
  EXPECT_FALSE(cli::file_exists(dir_.file("yschemas.compiled")));
}

TEST_F(Overrides, AcceptedEntriesAndFileOrder) {
  cli::write_file(dir_.file("a.yschema.override"),
                  "[s]\nn=3\nc='b'\ntext='Hi'\n[nobody]\nx=1\n[t]\nn=4\n");
  cli::write_file(dir_.file("b.yschema.override"), "[s]\nn=5\n");
  cli::Result r = run({"--strict"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(first_member("s", "n"), "5");  // the file that sorts last wins
  EXPECT_EQ(first_member("s", "c"), "'b'");
  EXPECT_EQ(first_member("t", "n"), "4");
  // The localisation entry stays with the original text.
  EXPECT_TRUE(value_is("s", "text", "(s(y(ys)))", "('Hi', (0x6c, (0x6d, \"'Hello'\")))"));
}

TEST_F(Overrides, InheritedKeyWithoutOverrideElementIsNoKey) {
  const std::string file = dir_.file("v.yschema.override");
  cli::write_file(file, "[t]\nc='b'\n");
  cli::Result r = run();
  EXPECT_EQ(r.err, "No such key 'c' in schema 't' as specified in override file '" + file +
                       "'; ignoring override for this key.\n");
}

}  // namespace
