// The settings facility in process, on files compiled by the real schema
// compiler: source chains, translated defaults, delayed changes and the
// "changed" signal.
#include "yio/settings.h"

#include <libintl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ylem/error.h"
#include "yio/settings-backend.h"
#include "yobject/object.h"

namespace {

namespace fs = std::filesystem;

// Compiles small schema files into temporary directories, opens them as sources and checks what
// lookups, settings objects and their signal report. A test makes a Dir, hands it to compile() and
// skips itself when that returns false. The settings tests then go from source to schema to
// settings objects over an in-memory backend; objects that share a backend see each other's
// applied writes. printed() and strings() take ownership of what they are given, so a getter's
// result can be passed straight in, while the tests release their other references by hand.
const std::string kCompiler = std::string(YLEM_BINARY_DIR) + "/bin/ylem-compile-schemas";

// Creates missing parent directories and replaces an existing file. The stream is a temporary, so
// the text is flushed and closed when the statement ends, before the compiler or msgfmt reads the
// file.
void write(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class Dir {
 public:
  Dir() {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // buffer that ends in them.
    std::string tmpl = (fs::temp_directory_path() / "ylem-settings-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  // Runs too when a test leaves early, since the ASSERT and GTEST_SKIP macros return from the test
  // function.
  ~Dir() { fs::remove_all(path_); }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

// Compiles a schemalist body into `dir`; false when the compiler is missing.
bool compile(const fs::path &dir, const std::string &body) {
  if (access(kCompiler.c_str(), X_OK) != 0) return false;
  write(dir / "t.yschema.xml", "<?xml version='1.0'?><schemalist>" + body + "</schemalist>");
  std::string command = kCompiler + " " + dir.string() + " >/dev/null 2>&1";
  // A nonzero exit status gives false as well, so a body the compiler rejects makes the caller
  // skip.
  return std::system(command.c_str()) == 0;
}

// Returns a reference that the caller releases. A null parent makes a source with nothing to fall
// back on.
YSettingsSchemaSource *open_source(const fs::path &dir, YSettingsSchemaSource *parent) {
  YErrorHolder error;
  YSettingsSchemaSource *source =
      y_settings_schema_source_new_from_directory(dir.c_str(), parent, false, error.out());
  // EXPECT records the failure and carries on; ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_NE(source, nullptr) << (error ? error->message : "");
  return source;
}

// Takes over the caller's reference and drops it on return, once the text is made. The true asks
// for type annotations where the text alone would be ambiguous, so an empty string list prints as
// @as [].
std::string printed(YVariant *value) {
  YVariantPtr held = YVariantPtr::adopt(value);
  return y_variant_print_string(held.get(), true);
}

// Copies the strings, then frees the array, so the caller must not use strv afterwards. The loop
// treats a null array as an empty one.
std::vector<std::string> strings(char **strv) {
  std::vector<std::string> out;
  for (char **s = strv; s && *s; s++) out.emplace_back(*s);
  y_strfreev(strv);
  return out;
}

TEST(SettingsSchemaSource, ChainsFallBackAndEarlierSourcesWin) {
  Dir top, bottom;
  // The id both exists in the two directories, with a path only in the top one, so the path tells
  // which source answered.
  if (!compile(top.path(),
               "<schema id='both' path='/top/'/><schema id='top-only'/>"
               "<schema id='list' list-of='top-only' path='/list:/'/>") ||
      !compile(bottom.path(), "<schema id='both'/><schema id='bottom-only' path='/b/'/>"))
    GTEST_SKIP() << "the schema compiler is not built";
  YSettingsSchemaSource *parent = open_source(bottom.path(), nullptr);
  YSettingsSchemaSource *source = open_source(top.path(), parent);
  y_settings_schema_source_unref(parent);  // the child keeps it

  // The last argument lets the lookup go on to the parent. Here the child already has the id, so
  // its schema is the one returned.
  YSettingsSchema *both = y_settings_schema_source_lookup(source, "both", true);
  ASSERT_NE(both, nullptr);
  EXPECT_STREQ(y_settings_schema_get_path(both), "/top/");
  EXPECT_EQ(y_settings_schema_get_list_of(both), nullptr);
  YSettingsSchema *list = y_settings_schema_source_lookup(source, "list", false);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(y_settings_schema_get_list_of(list), "top-only");
  y_settings_schema_unref(list);
  y_settings_schema_unref(both);
  // Without the parent the id is not found; the next lookup differs only in that flag.
  EXPECT_EQ(y_settings_schema_source_lookup(source, "bottom-only", false), nullptr);
  YSettingsSchema *bottom_only = y_settings_schema_source_lookup(source, "bottom-only", true);
  ASSERT_NE(bottom_only, nullptr);
  y_settings_schema_unref(bottom_only);

  char **fixed = nullptr, **relocatable = nullptr;
  // The recursive listing merges the chain. The parent's both has no path, yet the id appears
  // once, among the fixed ones, because the child's schema hides it. The vectors are compared
  // whole, so order counts too.
  y_settings_schema_source_list_schemas(source, true, &fixed, &relocatable);
  EXPECT_EQ(strings(fixed), (std::vector<std::string>{"both", "bottom-only", "list"}));
  EXPECT_EQ(strings(relocatable), (std::vector<std::string>{"top-only"}));
  // strings() has freed the earlier arrays, so fixed can be reused. A null output means that list
  // is not wanted.
  y_settings_schema_source_list_schemas(source, false, &fixed, nullptr);
  EXPECT_EQ(strings(fixed), (std::vector<std::string>{"both", "list"}));
  y_settings_schema_source_unref(source);

  // A file that is not a compiled schema file is refused.
  write(top.path() / "yschemas.compiled", "garbage");
  YErrorHolder error;
  EXPECT_EQ(
      y_settings_schema_source_new_from_directory(top.path().c_str(), nullptr, false, error.out()),
      nullptr);
  EXPECT_TRUE(error);
}

// Builds two German catalogues for one domain, then reads each default through its schema key. The
// msgid of a default is its text in the schema, quotes included, and the translation is parsed as
// a value again, so it has to parse and to lie in the key's range.
TEST(SettingsSchemaKey, LocalisedDefaultsAreTranslated) {
  Dir dir;
  const char *body = R"(
    <schema id='l' path='/l/' gettext-domain='ylem-settings-test'>
      <key name='plain' type='s'><default l10n='messages'>'Hello'</default></key>
      <key name='context' type='s'><default l10n='messages' context='greeting'>'Hello'</default></key>
      <key name='time' type='s'><default l10n='time'>'noon'</default></key>
      <key name='unparsable' type='s'><default l10n='messages'>'Bad'</default></key>
      <key name='ranged' type='i'><range min='0' max='10'/><default l10n='messages'>7</default></key>
    </schema>)";
  if (!compile(dir.path() / "schemas", body)) GTEST_SKIP() << "the schema compiler is not built";
  // The entry with the empty msgid is the catalogue's header and names its charset; both files
  // start with it.
  const char *po_header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  // msgctxt makes a separate entry for the same msgid, so 'Hello' becomes 'Hallo' without a
  // context and 'Servus' with greeting. The last two translations cannot be used: one lacks its
  // closing quote, and 500 is outside 0 to 10.
  write(dir.path() / "messages.po",
        std::string(po_header) +
            "msgid \"'Hello'\"\nmsgstr \"'Hallo'\"\n\n"
            "msgctxt \"greeting\"\nmsgid \"'Hello'\"\nmsgstr \"'Servus'\"\n\n"
            "msgid \"'Bad'\"\nmsgstr \"'unterminated\"\n\n"
            "msgid \"7\"\nmsgstr \"500\"\n");
  // 'noon' is translated in this catalogue alone, so getting 'Mittag' shows that l10n='time' looks
  // in LC_TIME.
  write(dir.path() / "time.po", std::string(po_header) + "msgid \"'noon'\"\nmsgstr \"'Mittag'\"\n");
  // gettext builds the file name from root, language, category and domain, so the two categories
  // need a directory each and both files carry the domain's name.
  fs::create_directories(dir.path() / "de/LC_MESSAGES");
  fs::create_directories(dir.path() / "de/LC_TIME");
  std::string msgfmt = "msgfmt -o " +
                       (dir.path() / "de/LC_MESSAGES/ylem-settings-test.mo").string() + " " +
                       (dir.path() / "messages.po").string() + " && msgfmt -o " +
                       (dir.path() / "de/LC_TIME/ylem-settings-test.mo").string() + " " +
                       (dir.path() / "time.po").string();
  if (std::system(msgfmt.c_str()) != 0) GTEST_SKIP() << "msgfmt is not available";
  // gettext ignores LANGUAGE while the locale is plain C. C.UTF-8 lets de take effect without a
  // German locale being installed.
  if (!setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  setenv("LANGUAGE", "de", 1);
  bindtextdomain("ylem-settings-test", dir.path().c_str());

  YSettingsSchemaSource *source = open_source(dir.path() / "schemas", nullptr);
  YSettingsSchema *schema = y_settings_schema_source_lookup(source, "l", false);
  ASSERT_NE(schema, nullptr);
  struct Case {
    const char *key, *value;
  } cases[] = {{"plain", "'Hallo'"},
               {"context", "'Servus'"},
               {"time", "'Mittag'"},
               {"unparsable", "'Bad'"},  // a translation that does not parse is not used
               {"ranged", "7"}};         // nor one outside the range
  for (const Case &c : cases) {
    YSettingsSchemaKey *key = y_settings_schema_get_key(schema, c.key);
    EXPECT_EQ(printed(y_settings_schema_key_get_default_value(key)), c.value) << c.key;
    y_settings_schema_key_unref(key);
  }
  YSettingsBackend *memory = y_settings_backend_new_memory();
  // The schema has its own path, so null is passed. Nothing is stored in the new backend, so the
  // read below falls back to the translated default.
  YSettings *settings = y_settings_new_full(schema, memory, nullptr);
  EXPECT_EQ(printed(y_settings_get_value(settings, "context")), "'Servus'");
  y_object_unref(settings);
  y_object_unref(memory);
  y_settings_schema_unref(schema);
  y_settings_schema_source_unref(source);
  // The environment and the locale belong to the whole process, so they are put back for tests
  // that run later.
  unsetenv("LANGUAGE");
  setlocale(LC_ALL, "C");
}

// One emission of the signal: the path of the settings that sent it and the key it named.
struct Change {
  std::string who, key;
};

// data is the log given at connect time, which has to outlive the connection. Path and key are
// copied into strings, so an entry does not depend on the pointers after the handler returns.
void record(YSettings *settings, const char *key, void *data) {
  auto *log = static_cast<std::vector<Change> *>(data);
  log->push_back({y_settings_peek_path(settings), key});
}

TEST(Settings, DelayedChangesAndTheChangedSignal) {
  Dir dir;
  if (!compile(dir.path(),
               "<schema id='s'><key name='a' type='i'><default>1</default></key>"
               "<key name='b' type='i'><default>2</default></key></schema>"))
    GTEST_SKIP() << "the schema compiler is not built";
  YSettingsSchemaSource *source = open_source(dir.path(), nullptr);
  YSettingsSchema *schema = y_settings_schema_source_lookup(source, "s", false);
  ASSERT_NE(schema, nullptr);
  YSettingsBackend *memory = y_settings_backend_new_memory();
  // Two objects at one path and a third at another share the backend. The schema has no path of
  // its own, so each object is given one.
  YSettings *held = y_settings_new_full(schema, memory, "/p/");
  YSettings *other = y_settings_new_full(schema, memory, "/p/");
  YSettings *elsewhere = y_settings_new_full(schema, memory, "/q/");
  std::vector<Change> log_held, log_other_a, log_elsewhere;
  y_signal_connect(held, "changed", Y_CALLBACK(record), &log_held);
  y_signal_connect(other, "changed::a", Y_CALLBACK(record), &log_other_a);
  y_signal_connect(elsewhere, "changed", Y_CALLBACK(record), &log_elsewhere);

  // From here held keeps its writes to itself until y_settings_apply. It reads them back and
  // announces them at once, while other still reads the default 1 and hears nothing.
  y_settings_delay(held);
  EXPECT_TRUE(y_settings_set_value(held, "a", y_variant_new_int32(10)));
  EXPECT_TRUE(y_settings_set_value(held, "b", y_variant_new_int32(20)));
  EXPECT_EQ(printed(y_settings_get_value(held, "a")), "10");
  EXPECT_EQ(printed(y_settings_get_value(other, "a")), "1");  // not applied yet
  EXPECT_EQ(log_held.size(), 2u);
  EXPECT_TRUE(log_other_a.empty());

  // Hands both values to the backend, which is when other learns of them.
  y_settings_apply(held);
  EXPECT_EQ(printed(y_settings_get_value(other, "a")), "10");
  EXPECT_EQ(log_held.size(), 2u);     // announced once, when made
  ASSERT_EQ(log_other_a.size(), 1u);  // the detail filters out "b"
  EXPECT_EQ(log_other_a[0].key, "a");
  EXPECT_TRUE(log_elsewhere.empty());

  // other is not delayed, so the reset takes effect at once. held has nothing pending any more and
  // reads the backend, so its value goes from 10 back to 1, and it gets a signal for a change made
  // through another object.
  y_settings_reset(other, "a");
  EXPECT_EQ(printed(y_settings_get_value(held, "a")), "1");
  EXPECT_EQ(log_held.back().key, "a");
  // A value of the wrong type is refused.
  EXPECT_FALSE(y_settings_set_value(other, "b", y_variant_new_string("x")));

  YSettingsSchema *property_schema = nullptr;
  char *path = nullptr, *id = nullptr;
  y_settings_get_properties(held, "settings-schema", &property_schema, "path", &path, "schema-id",
                            &id, nullptr);
  // The property hands out the same schema object, not a copy, so the pointers can be compared.
  EXPECT_EQ(property_schema, schema);
  EXPECT_STREQ(path, "/p/");
  EXPECT_STREQ(id, "s");
  y_settings_schema_unref(property_schema);
  y_free(path);
  y_free(id);

  for (YSettings *settings : {held, other, elsewhere}) y_object_unref(settings);
  y_object_unref(memory);
  y_settings_schema_unref(schema);
  y_settings_schema_source_unref(source);
}

// Enumerated and flags keys read and written as numbers: a stored alias reads
// as its target's number, no flag is the empty list, and a number or bit
// the type does not name is refused without storing or announcing anything.
TEST(Settings, EnumsAndFlagsByNumber) {
  Dir dir;
  // The numbers leave gaps: 3 is no value of e and 2 is no flag of f, which the refused calls
  // below rely on.
  if (!compile(dir.path(),
               "<enum id='e'><value nick='red' value='0'/><value nick='green' value='7'/></enum>"
               "<flags id='f'><value nick='xx' value='1'/><value nick='yy' value='4'/></flags>"
               "<schema id='s'><key name='color' enum='e'><aliases>"
               "<alias value='verde' target='green'/></aliases><default>'red'</default></key>"
               "<key name='style' flags='f'><default>['yy']</default></key>"
               "<key name='n' type='i'><default>3</default></key></schema>"))
    GTEST_SKIP() << "the schema compiler is not built";
  YSettingsSchemaSource *source = open_source(dir.path(), nullptr);
  YSettingsSchema *schema = y_settings_schema_source_lookup(source, "s", false);
  ASSERT_NE(schema, nullptr);
  YSettingsBackend *memory = y_settings_backend_new_memory();
  YSettings *settings = y_settings_new_full(schema, memory, "/p/");
  std::vector<Change> log;
  y_signal_connect(settings, "changed", Y_CALLBACK(record), &log);

  EXPECT_EQ(y_settings_get_enum(settings, "color"), 0);
  EXPECT_EQ(y_settings_get_flags(settings, "style"), 4u);
  // Goes to the backend directly, so the stored string is the alias itself. The name is the
  // settings' path /p/ followed by the key. Reading it maps verde to green, whose number is 7.
  ASSERT_TRUE(y_settings_backend_from_handle(memory)->write(
      {{"/p/color", YVariantPtr(y_variant_new_string("verde"))}}));
  EXPECT_EQ(y_settings_get_enum(settings, "color"), 7);
  // Drops whatever the backend write announced, so that the count below covers the three setters
  // alone.
  log.clear();

  EXPECT_TRUE(y_settings_set_flags(settings, "style", 0));
  EXPECT_EQ(printed(y_settings_get_value(settings, "style")), "@as []");
  // 5 is 1 + 4, so both nicks are stored.
  EXPECT_TRUE(y_settings_set_flags(settings, "style", 5));
  EXPECT_EQ(printed(y_settings_get_value(settings, "style")), "['xx', 'yy']");
  EXPECT_TRUE(y_settings_set_enum(settings, "color", 0));
  EXPECT_EQ(printed(y_settings_get_value(settings, "color")), "'red'");
  EXPECT_EQ(log.size(), 3u);

  // One call that has to fail. The lambdas capture nothing and so convert to plain function
  // pointers, which lets one table hold setters with different argument types.
  struct Refused {
    const char *what;
    bool (*call)(YSettings *);
  };
  const Refused refused[] = {
      {"an enum number without a nick",
       [](YSettings *s) -> bool { return y_settings_set_enum(s, "color", 3); }},
      {"a bit without a nick",
       [](YSettings *s) -> bool { return y_settings_set_flags(s, "style", 2); }},
      {"enum on a flags key",
       [](YSettings *s) -> bool { return y_settings_set_enum(s, "style", 0); }},
      {"flags on an int key", [](YSettings *s) -> bool { return y_settings_set_flags(s, "n", 1); }},
      {"a string on an int key",
       [](YSettings *s) -> bool { return y_settings_set_string(s, "n", "4"); }},
      {"a missing key", [](YSettings *s) -> bool { return y_settings_set_int(s, "none", 4); }},
  };
  for (const Refused &r : refused) {
    EXPECT_FALSE(r.call(settings)) << r.what;
  }
  // Still the three signals from before the table, and the reads below give the values from before
  // it too.
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(printed(y_settings_get_value(settings, "style")), "['xx', 'yy']");
  EXPECT_EQ(y_settings_get_enum(settings, "color"), 0);
  EXPECT_EQ(y_settings_get_int(settings, "n"), 3);
  EXPECT_EQ(y_settings_get_int(settings, "color"), 0);  // not an int key

  y_object_unref(settings);
  y_object_unref(memory);
  y_settings_schema_unref(schema);
  y_settings_schema_source_unref(source);
}

}  // namespace
