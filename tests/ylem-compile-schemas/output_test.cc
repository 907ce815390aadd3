// The compiled file read back through the table reader: root list, nested
// tables, special entries, key tuples and string lists byte for byte.
#include "schema-cli.h"

#include "yio/strinfo.h"
#include "yio/yvdb.h"
#include "ylem/error.h"
#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

using schema_cli::compile;
using schema_cli::schemalist;

const char *const kSource = R"(
  <enum id='e'><value nick='red' value='0'/><value nick='green' value='1'/></enum>
  <flags id='f'><value nick='none' value='0'/><value nick='bold' value='1'/><value nick='wide' value='4'/></flags>
  <schema id='org.test.base' gettext-domain='dom'>
    <key name='color' enum='e'>
      <aliases><alias value='verde' target='green'/></aliases>
      <default>'green'</default>
    </key>
    <key name='style' flags='f'><default>['wide']</default></key>
    <key name='mode' type='s'>
      <choices><choice value='on'/><choice value='off'/></choices>
      <default>'on'</default>
    </key>
    <key name='level' type='i'>
      <default l10n='messages'>  7
      </default>
      <range min='-3' max='99'/>
    </key>
    <key name='title' type='s'><default l10n='time' context='ctx'> 'Hi' </default></key>
    <key name='big' type='t'><range min='5'/><default>6</default></key>
  </schema>
  <schema id='org.test.app' path='/org/test/app/' gettext-domain='dom'>
    <key name='z-last' type='b'><default>true</default></key>
    <key name='a-first' type='as'><default>[]</default></key>
    <child name='base' schema='org.test.base'/>
    <child name='missing' schema='org.test.none'/>
    <key name='base' type='s'><default>'key, not child'</default></key>
  </schema>
  <schema id='org.test.derived' extends='org.test.base'>
    <override name='level'>8</override>
  </schema>
  <schema id='org.test.item'/>
  <schema id='org.test.list' list-of='org.test.item'/>
  <schema id='org.test.sublist' extends='org.test.list' path='/org/test/sublist:/'/>
  <schema id='org.test.empty'/>
)";

class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    cli::write_file(dir_.file("a.yschema.xml"), schemalist(kSource));
    result_ = compile({dir_.path()});
    YErrorHolder error;
    root_.reset(yvdb_table_new(dir_.file("yschemas.compiled").c_str(), false, error.out()));
    ASSERT_TRUE(root_) << (error ? error->message : "");
  }

  YvdbTablePtr schema(const char *id) {
    return YvdbTablePtr(yvdb_table_get_table(root_.get(), id));
  }

  static std::vector<std::string> list(YvdbTable *table) {
    return yvdb_table_list(table, "").value_or(std::vector<std::string>{"<no list>"});
  }

  // The stored value equals TEXT parsed with TYPE.
  static ::testing::AssertionResult HasValue(YvdbTable *table, const char *key, const char *type,
                                             const char *text) {
    YVariantPtr stored = YVariantPtr::adopt(yvdb_table_get_value(table, key));
    if (!stored) return ::testing::AssertionFailure() << "no value " << key;
    YErrorHolder error;
    YVariantPtr expected(
        y_variant_parse(Y_VARIANT_TYPE(type), text, nullptr, nullptr, error.out()));
    if (!expected) return ::testing::AssertionFailure() << "bad expectation " << error->message;
    if (y_variant_equal(stored.get(), expected.get())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << " is " << y_variant_get_type_string(stored.get())
                                         << " " << y_variant_print_string(stored.get(), true);
  }

  cli::TempDir dir_;
  cli::Result result_;
  YvdbTablePtr root_;
};

TEST_F(Output, RunSucceedsWithTheDanglingChildWarning) {
  EXPECT_EQ(result_.status, 0);
  EXPECT_EQ(result_.err, "warning: undefined reference to <schema id='org.test.none'/>\n");
}

TEST_F(Output, RootListsEverySchemaInByteOrder) {
  EXPECT_EQ(list(root_.get()),
            (std::vector<std::string>{"org.test.app", "org.test.base", "org.test.derived",
                                      "org.test.empty", "org.test.item", "org.test.list",
                                      "org.test.sublist"}));
}

TEST_F(Output, SchemaTablesListTheirEntriesInByteOrder) {
  EXPECT_EQ(list(schema("org.test.app").get()),
            (std::vector<std::string>{"a-first", "base", "base/", "missing/", "z-last"}));
  EXPECT_EQ(list(schema("org.test.base").get()),
            (std::vector<std::string>{"big", "color", "level", "mode", "style", "title"}));
  EXPECT_EQ(list(schema("org.test.derived").get()), (std::vector<std::string>{"level"}));
  EXPECT_TRUE(list(schema("org.test.empty").get()).empty());
}

TEST_F(Output, SpecialEntries) {
  struct Case {
    const char *schema;
    std::vector<std::pair<const char *, const char *>> present;
  } cases[] = {
      {"org.test.app", {{".path", "/org/test/app/"}}},
      {"org.test.base", {{".gettext-domain", "dom"}}},
      {"org.test.derived", {{".extends", "org.test.base"}}},
      {"org.test.list", {{".list-of", "org.test.item"}}},
      {"org.test.sublist",
       {{".path", "/org/test/sublist:/"},
        {".extends", "org.test.list"},
        {".list-of", "org.test.item"}}},
      {"org.test.empty", {}},
  };
  const char *const specials[] = {".path", ".extends", ".list-of", ".gettext-domain"};
  for (const Case &c : cases) {
    YvdbTablePtr table = schema(c.schema);
    ASSERT_TRUE(table) << c.schema;
    for (const char *special : specials) {
      const char *want = nullptr;
      for (const auto &[name, value] : c.present)
        if (std::strcmp(name, special) == 0) want = value;
      if (!want) {
        EXPECT_FALSE(yvdb_table_has_value(table.get(), special)) << c.schema << special;
        continue;
      }
      std::string text = std::string("'") + want + "'";
      EXPECT_TRUE(HasValue(table.get(), special, "s", text.c_str())) << c.schema;
    }
  }
}

TEST_F(Output, KeyTuples) {
  YvdbTablePtr base = schema("org.test.base");
  YvdbTablePtr app = schema("org.test.app");
  YvdbTablePtr derived = schema("org.test.derived");
  EXPECT_TRUE(HasValue(base.get(), "mode", "(s(yau))",
                       "('on', (0x63, [0, 0x006e6fff, 0xff000000, 0, 0x66666fff, 0xff000000]))"));
  EXPECT_TRUE(HasValue(base.get(), "level", "(i(y(ys))(y(ii)))",
                       "(7, (0x6c, (0x6d, '7')), (0x72, (-3, 99)))"));
  EXPECT_TRUE(
      HasValue(base.get(), "title", "(s(y(ys)))", "('Hi', (0x6c, (0x74, 'ctx\\u0004\\'Hi\\'')))"));
  EXPECT_TRUE(HasValue(base.get(), "big", "(t(y(tt)))", "(6, (0x72, (5, 18446744073709551615)))"));
  EXPECT_TRUE(
      HasValue(base.get(), "style", "(as(yau))",
               "(['wide'], (0x66, [1, 0x6c6f62ff, 0xff000064, 4, 0x646977ff, 0xff000065]))"));
  EXPECT_TRUE(HasValue(app.get(), "z-last", "(b)", "(true,)"));
  EXPECT_TRUE(HasValue(app.get(), "a-first", "(as)", "([],)"));
  EXPECT_TRUE(HasValue(app.get(), "base", "(s)", "('key, not child',)"));
  // Child entries are bare strings, dangling ones included.
  EXPECT_TRUE(HasValue(app.get(), "base/", "s", "'org.test.base'"));
  EXPECT_TRUE(HasValue(app.get(), "missing/", "s", "'org.test.none'"));
  // The override keeps the inherited range and its own localisation state.
  EXPECT_TRUE(HasValue(derived.get(), "level", "(i(y(ii)))", "(8, (0x72, (-3, 99)))"));
}

TEST_F(Output, EnumListIsTheWordEncodingByteForByte) {
  YvdbTablePtr base = schema("org.test.base");
  YVariantPtr color = YVariantPtr::adopt(yvdb_table_get_value(base.get(), "color"));
  ASSERT_TRUE(color);
  ASSERT_STREQ(y_variant_get_type_string(color.get()), "(s(yau))");
  YVariantPtr tagged = YVariantPtr::adopt(y_variant_get_child_value(color.get(), 1));
  YVariantPtr tag = YVariantPtr::adopt(y_variant_get_child_value(tagged.get(), 0));
  EXPECT_EQ(y_variant_get_byte(tag.get()), 'e');
  YVariantPtr words = YVariantPtr::adopt(y_variant_get_child_value(tagged.get(), 1));
  ysize n = 0;
  const auto *data = static_cast<const yuint32 *>(y_variant_get_fixed_array(words.get(), &n, 4));
  ASSERT_EQ(n, 9u);
  const unsigned char expected[36] = {0, 0, 0, 0, 0xFF, 'r', 'e', 'd', 0,   0,   0, 0xFF,
                                      1, 0, 0, 0, 0xFF, 'g', 'r', 'e', 'e', 'n', 0, 0xFF,
                                      3, 0, 0, 0, 0xFE, 'v', 'e', 'r', 'd', 'e', 0, 0xFF};
  EXPECT_EQ(data[0], 0u);
  EXPECT_EQ(data[3], 1u);
  EXPECT_EQ(data[6], 3u);
  if (std::endian::native == std::endian::little) {
    EXPECT_EQ(std::memcmp(data, expected, 36), 0);
  }
  // What a reader of the file gets from the list.
  EXPECT_STREQ(strinfo_string_from_alias(data, 9, "verde"), "green");
  yuint value = 0;
  EXPECT_TRUE(strinfo_enum_from_string(data, 9, "green", &value));
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(strinfo_enumerate(data, 9), (std::vector<std::string>{"red", "green"}));
}

}  // namespace

namespace {

// Unrestricted names may take a special entry's name: the key keeps it, and
// the file is still well formed.
TEST(OutputNames, KeyNamedLikeASpecialEntryKeepsIt) {
  cli::TempDir dir;
  cli::write_file(dir.file("a.yschema.xml"),
                  schemalist("<schema id='s' path='/s/'><key name='.path' type='s'>"
                             "<default>'key'</default></key></schema>"));
  cli::Result r = compile({"--allow-any-name", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  YErrorHolder error;
  YvdbTablePtr root(yvdb_table_new(dir.file("yschemas.compiled").c_str(), false, error.out()));
  ASSERT_TRUE(root);
  YvdbTablePtr table(yvdb_table_get_table(root.get(), "s"));
  ASSERT_TRUE(table);
  YVariantPtr value = YVariantPtr::adopt(yvdb_table_get_value(table.get(), ".path"));
  ASSERT_TRUE(value);
  EXPECT_STREQ(y_variant_get_type_string(value.get()), "(s)");
}

}  // namespace

namespace {

// A byte string is stored whole for every type it may stand for, not
// dropped for the ones whose elements are maybes.
TEST(OutputValues, ByteStringDefaults) {
  struct Case {
    const char *type, *stored;
  } cases[] = {
      {"ay", "(b'ab',)"},
      {"may", "(@may b'ab',)"},
      {"amy", "([@my 0x61, 0x62, 0x00],)"},
  };
  for (const Case &c : cases) {
    cli::TempDir dir;
    cli::write_file(dir.file("a.yschema.xml"),
                    schemalist(std::string("<schema id='s'><key name='k' type='") + c.type +
                               "'><default>b'ab'</default></key></schema>"));
    cli::Result r = compile({"--strict", dir.path()});
    ASSERT_EQ(r.status, 0) << c.type << r.err;
    YErrorHolder error;
    YvdbTablePtr root(yvdb_table_new(dir.file("yschemas.compiled").c_str(), false, error.out()));
    ASSERT_TRUE(root) << c.type;
    YvdbTablePtr table(yvdb_table_get_table(root.get(), "s"));
    ASSERT_TRUE(table) << c.type;
    YVariantPtr value = YVariantPtr::adopt(yvdb_table_get_value(table.get(), "k"));
    ASSERT_TRUE(value) << c.type;
    EXPECT_EQ(y_variant_print_string(value.get(), true), c.stored) << c.type;
  }
}

}  // namespace
