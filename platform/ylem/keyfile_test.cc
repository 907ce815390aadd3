// Tests of key files: parsing, escapes, comments and what is refused.
#include "ylem/keyfile.h"

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/strfuncs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Exercises the key file functions on small texts held in strings, comparing what the getters and
// the text form give back with written-out results. A KeyFile holder owns one key file for its
// scope, so an ASSERT that leaves a test early still frees it; it must not be copied, as both
// copies would free the same key file. Text goes in through load or the setters, and results come
// out through the take helpers, which copy a returned string or array into standard types and
// release it. The locale tests also depend on the process environment, which they pin with
// ScopedEnv before they load or look anything up.
struct KeyFile {
  YKeyFile *kf = y_key_file_new();
  ~KeyFile() { y_key_file_free(kf); }
  bool load(const std::string &data, int flags = 0, YError **error = nullptr) {
    return y_key_file_load_from_data(kf, data.data(), static_cast<yssize>(data.size()), flags,
                                     error);
  }
};

// Consumes s: it is copied and then freed, so the caller must not use the pointer again. A null
// result becomes "<null>", so a failed getter shows up as a readable mismatch, not a crash in
// std::string.
std::string take(char *s) {
  std::string out = s ? s : "<null>";
  y_free(s);
  return out;
}

// Consumes the array and its strings. Null and an empty array both come out as an empty vector, so
// a test that must tell them apart has to look at the pointer or the length itself.
std::vector<std::string> take(char **v) {
  std::vector<std::string> out;
  for (char **p = v; p && *p; p++) out.push_back(*p);
  y_strfreev(v);
  return out;
}

// Sets an environment variable for the life of the object.
struct ScopedEnv {
  std::string name;
  std::string old;
  // Tells a variable that was unset from one set to the empty string, because the two are restored
  // differently.
  bool had;
  // A null value unsets the variable for the scope. The previous value is copied before setenv
  // runs, because the pointer from getenv may not survive a change to the environment.
  ScopedEnv(const char *n, const char *value) : name(n) {
    const char *o = getenv(n);
    had = o != nullptr;
    if (o) old = o;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  // Objects for the same variable may be nested: locals are destroyed in reverse order, so the
  // inner one puts back the outer one's value before the outer one restores the original.
  ~ScopedEnv() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// Holds the awkward spots on purpose: blanks around "=", a second "=" inside a value, a blank
// inside a group name and a key with nothing after "=".
const char kSettings[] =
    "# settings\n"
    "[/org/example/app/]\n"
    "volume=5\n"
    "title  =  'hello world'  \n"
    "list=[1, 2]\n"
    "\n"
    "[Desktop Entry]\n"
    "Name=Viewer\n"
    "Exec=viewer --x=1 %U\n"
    "empty=\n";

// The line "title  =  'hello world'  " shows the trimming rule: blanks on both sides of "=" go,
// blanks at the end of the value stay. Exec is split at its first "=" only, so "--x=1" remains
// part of the value.
TEST(KeyFile, GroupsKeysAndRawValuesInFileOrder) {
  KeyFile k;
  YErrorHolder error;
  ASSERT_TRUE(k.load(kSettings, 0, error.out())) << error->message;
  EXPECT_EQ(take(y_key_file_get_groups(k.kf, nullptr)),
            (std::vector<std::string>{"/org/example/app/", "Desktop Entry"}));
  EXPECT_EQ(take(y_key_file_get_start_group(k.kf)), "/org/example/app/");
  size_t n = 0;
  EXPECT_EQ(take(y_key_file_get_keys(k.kf, "/org/example/app/", &n, nullptr)),
            (std::vector<std::string>{"volume", "title", "list"}));
  EXPECT_EQ(n, 3u);
  struct Case {
    const char *group, *key, *raw;
  } cases[] = {
      {"/org/example/app/", "volume", "5"},    {"/org/example/app/", "title", "'hello world'  "},
      {"/org/example/app/", "list", "[1, 2]"}, {"Desktop Entry", "Exec", "viewer --x=1 %U"},
      {"Desktop Entry", "empty", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(take(y_key_file_get_value(k.kf, c.group, c.key, nullptr)), c.raw) << c.key;
  EXPECT_TRUE(y_key_file_has_group(k.kf, "Desktop Entry"));
  // Group names are matched by exact case.
  EXPECT_FALSE(y_key_file_has_group(k.kf, "desktop entry"));
  EXPECT_TRUE(y_key_file_has_key(k.kf, "Desktop Entry", "Name", nullptr));
  EXPECT_FALSE(y_key_file_has_key(k.kf, "Desktop Entry", "Icon", error.out()));
  // The holder must still be empty here: a missing key in an existing group is an ordinary "no",
  // unlike the missing group asked for next.
  EXPECT_FALSE(error);
  EXPECT_FALSE(y_key_file_has_key(k.kf, "Nope", "Name", error.out()));
  EXPECT_TRUE(y_error_matches(error.get(), Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_GROUP_NOT_FOUND));

  EXPECT_EQ(y_key_file_get_value(k.kf, "Desktop Entry", "Icon", error.out()), nullptr);
  EXPECT_TRUE(y_error_matches(error.get(), Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_KEY_NOT_FOUND));
  EXPECT_STREQ(error->message, "Key file does not have key “Icon” in group “Desktop Entry”");
  EXPECT_EQ(y_key_file_get_keys(k.kf, "Nope", nullptr, error.out()), nullptr);
  EXPECT_STREQ(error->message, "Key file does not have group “Nope”");
}

// The second [a] reopens the first one. x keeps its original place but takes the later value 4, y
// survives, and w is added behind them, which gives x, y, w.
TEST(KeyFile, RepeatedGroupsAndKeysMerge) {
  KeyFile k;
  ASSERT_TRUE(k.load("[a]\nx=1\ny=2\n[b]\nz=3\n[a]\nx=4\nw=5\n"));
  EXPECT_EQ(take(y_key_file_get_groups(k.kf, nullptr)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(take(y_key_file_get_keys(k.kf, "a", nullptr, nullptr)),
            (std::vector<std::string>{"x", "y", "w"}));
  EXPECT_EQ(take(y_key_file_get_value(k.kf, "a", "x", nullptr)), "4");
}

TEST(KeyFile, ParseErrorsNameTheLine) {
  struct Case {
    std::string data;
    int code;
    const char *message;
  } cases[] = {
      {"k=v\n", Y_KEY_FILE_ERROR_PARSE, "Line 1 of the key file comes before the first group"},
      {"[a]\n\njunk\n", Y_KEY_FILE_ERROR_PARSE,
       "Line 3 of the key file is not a group, a key-value pair or a comment: “junk”"},
      {"[a]\n[b\n", Y_KEY_FILE_ERROR_PARSE, "Line 2 of the key file has an invalid group name"},
      {"[]\n", Y_KEY_FILE_ERROR_PARSE, "Line 1 of the key file has an invalid group name"},
      {"[a]x\n", Y_KEY_FILE_ERROR_PARSE, "invalid group name"},
      {"[a]\n=v\n", Y_KEY_FILE_ERROR_PARSE, "Line 2 of the key file has an invalid key name"},
      {"[a]\nk[de=v\n", Y_KEY_FILE_ERROR_PARSE, "invalid key name: “k[de”"},
      {"[a]\nk[]=v\n", Y_KEY_FILE_ERROR_PARSE, "invalid key name"},
      {"[a]\nk=\xff\n", Y_KEY_FILE_ERROR_UNKNOWN_ENCODING,
       "Line 2 of the key file is not valid UTF-8"},
      {std::string("[a]\nk=a\0b\n", 10), Y_KEY_FILE_ERROR_UNKNOWN_ENCODING, "Line 2"},
      {std::string("[a]\n# a\0b\n", 10), Y_KEY_FILE_ERROR_UNKNOWN_ENCODING, "Line 2"},
  };
  for (const Case &c : cases) {
    KeyFile k;
    // Gives the key file earlier content, so that the check at the end of the loop can see whether
    // a failed load touched it.
    ASSERT_TRUE(k.load("[old]\nkept=1\n"));
    YErrorHolder error;
    EXPECT_FALSE(k.load(c.data, 0, error.out())) << c.data;
    ASSERT_TRUE(error) << c.data;
    EXPECT_TRUE(y_error_matches(error.get(), Y_KEY_FILE_ERROR, c.code)) << error->message;
    EXPECT_NE(std::string(error->message).find(c.message), std::string::npos) << error->message;
    // A failed load leaves the previous content alone.
    EXPECT_TRUE(y_key_file_has_key(k.kf, "old", "kept", nullptr));
  }
}

// The "\r" before "\n" belongs to the line ending, so key yields "v v " with its trailing blank
// but no "\r". Blanks before a comment, header or key are skipped, "#x=1" adds no key, and a last
// line without a newline still counts.
TEST(KeyFile, LineEndingsBlanksAndCommentsAreNotContent) {
  KeyFile k;
  ASSERT_TRUE(k.load("\n  # c\r\n\t[g]\r\n  key\t= \tv v \r\n#x=1\nlast=no newline"));
  EXPECT_EQ(take(y_key_file_get_keys(k.kf, "g", nullptr, nullptr)),
            (std::vector<std::string>{"key", "last"}));
  EXPECT_EQ(take(y_key_file_get_value(k.kf, "g", "key", nullptr)), "v v ");
  EXPECT_EQ(take(y_key_file_get_value(k.kf, "g", "last", nullptr)), "no newline");
}

// What editors leave in a file that is still sound: a byte-order mark at
// the start, a comment in another encoding. Comments come back byte for byte.
TEST(KeyFile, ByteOrderMarkAndCommentBytesAreAccepted) {
  struct Case {
    std::string data, kept;  // kept: a comment the text form holds again
  } cases[] = {
      {"\xEF\xBB\xBF[g]\nk=1\n", "[g]\n"},
      {"\xEF\xBB\xBF# top\n[g]\nk=1\n", "# top\n"},
      {"# caf\xe9 au lait\n[g]\nk=1\n", "# caf\xe9 au lait\n"},
      {"[g]\n  # \xff\xfe\nk=1\n", "  # \xff\xfe\n"},
  };
  for (const Case &c : cases) {
    KeyFile k;
    YErrorHolder error;
    ASSERT_TRUE(k.load(c.data, Y_KEY_FILE_KEEP_COMMENTS, error.out())) << error->message;
    EXPECT_EQ(take(y_key_file_get_value(k.kf, "g", "k", nullptr)), "1");
    std::string text = take(y_key_file_to_data(k.kf, nullptr, nullptr));
    // The kept text includes the blanks before "#" and the bytes that are not UTF-8, so a comment
    // must be written back without trimming or conversion.
    EXPECT_NE(text.find(c.kept), std::string::npos) << text;
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF") << "the mark is not written back";
  }
  // A byte-order mark anywhere else is no mark; bytes of a value are still checked.
  KeyFile k;
  EXPECT_FALSE(k.load("[g]\n\xEF\xBB\xBF[h]\n"));
  EXPECT_FALSE(k.load("# fine\n[g]\nk=caf\xe9\n"));
}

TEST(KeyFile, StringEscapes) {
  struct Case {
    const char *raw;
    const char *decoded;  // null: invalid
  } cases[] = {
      {"plain", "plain"},
      {"\\sleading", " leading"},
      {"a\\nb\\tc\\rd\\\\e", "a\nb\tc\rd\\e"},
      {"semi\\;colon", "semi;colon"},
      {"bad\\q", nullptr},
      {"trailing\\", nullptr},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case &c : cases) {
    KeyFile k;
    // Loading succeeds even for the invalid escapes, because they are decoded only when the string
    // is asked for. A backslash at the end of a line does not join it to the next one.
    ASSERT_TRUE(k.load(std::string("[g]\nk=") + c.raw + "\n"));
    YErrorHolder error;
    char *s = y_key_file_get_string(k.kf, "g", "k", error.out());
    if (c.decoded) {
      EXPECT_EQ(take(s), c.decoded) << c.raw;
    } else {
      EXPECT_EQ(s, nullptr) << c.raw;
      EXPECT_TRUE(y_error_matches(error.get(), Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_INVALID_VALUE));
    }
  }
}

// A separator ends an item, so ";" is one empty item while an empty value has none, and "a;b;" has
// two items, not three. In "edit\\\\;" the raw text has two backslashes: they form one escaped
// backslash, and the semicolon after them still separates. Looking only at the character before
// the semicolon would get this wrong.
TEST(KeyFile, StringLists) {
  struct Case {
    const char *raw;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a;b;", {"a", "b"}},
      {"a;;b", {"a", "", "b"}},
      {";", {""}},
      {"x\\;y;z\\n;", {"x;y", "z\n"}},
      {"new;edit\\\\;", {"new", "edit\\"}},
  };
  for (const Case &c : cases) {
    KeyFile k;
    ASSERT_TRUE(k.load(std::string("[g]\nk=") + c.raw + "\n"));
    // Starts at a value that no case expects, so a length left unwritten is noticed, also for the
    // empty list.
    size_t n = 99;
    EXPECT_EQ(take(y_key_file_get_string_list(k.kf, "g", "k", &n, nullptr)), c.items) << c.raw;
    EXPECT_EQ(n, c.items.size());
  }
}

// Booleans accept true, false, 1 and 0, and a blank after the value is tolerated, as in "0 ". A
// failed conversion returns false or 0, which are also valid results, so only the error tells them
// apart. 4294967296 is 2^32: cut to 32 bits it would be 0 as well, hence the separate check that
// it is refused.
TEST(KeyFile, BooleansAndNumbers) {
  struct Case {
    const char *raw;
    bool boolean_ok;
    bool boolean;
    bool integer_ok;
    int integer;
  } cases[] = {
      {"true", true, true, false, 0},  {"false", true, false, false, 0},
      {"1", true, true, true, 1},      {"0 ", true, false, true, 0},
      {"yes", false, false, false, 0}, {"-42", false, false, true, -42},
      {"12x", false, false, false, 0}, {"4294967296", false, false, false, 0},
  };
  for (const Case &c : cases) {
    KeyFile k;
    ASSERT_TRUE(k.load(std::string("[g]\nk=") + c.raw + "\n"));
    YErrorHolder error;
    EXPECT_EQ(!!y_key_file_get_boolean(k.kf, "g", "k", error.out()), c.boolean) << c.raw;
    EXPECT_EQ(!error, c.boolean_ok) << c.raw;
    // Reuses the holder of the boolean call. For "-42" that call fails and this one succeeds, so
    // the check below also needs out() to have dropped the earlier error.
    EXPECT_EQ(y_key_file_get_integer(k.kf, "g", "k", error.out()), c.integer) << c.raw;
    EXPECT_EQ(!error, c.integer_ok) << c.raw;
    if (error) {
      EXPECT_TRUE(y_error_matches(error.get(), Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_INVALID_VALUE));
    }
  }
  KeyFile k;
  ASSERT_TRUE(k.load("[g]\nbig=4294967296\nd=1.5e3\n"));
  // The value refused as an int above fits in 64 bits.
  EXPECT_EQ(y_key_file_get_int64(k.kf, "g", "big", nullptr), 4294967296LL);
  EXPECT_EQ(y_key_file_get_double(k.kf, "g", "d", nullptr), 1500.0);
}

const char kTranslated[] =
    "[Desktop Entry]\n"
    "Name=Viewer\n"
    "Name[de]=Betrachter\n"
    "Name[de_AT]=Anschauer\n"
    "Name[sr@latin]=Pregledac\n"
    "Keywords=view;image;\n"
    "Keywords[de]=Bild;\n";

// The variables are pinned first because the null locale reads them: with LANG at "C" and the
// others unset, no translation applies and the result is "Viewer".
TEST(KeyFile, LocaleStrings) {
  ScopedEnv lang("LANG", "C");
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv msgs("LC_MESSAGES", nullptr);
  ScopedEnv language("LANGUAGE", nullptr);
  KeyFile k;
  // Without the flag, loading under the "C" locale would drop the translations that the cases look
  // up by explicit name.
  ASSERT_TRUE(k.load(kTranslated, Y_KEY_FILE_KEEP_TRANSLATIONS));
  // Lookup goes from the specific to the general: "de_AT.UTF-8" loses its codeset and finds de_AT,
  // "de_CH" falls back to de, "sr_RS@latin" drops the country but keeps the modifier, and "fr_FR"
  // ends at the untranslated key.
  struct Case {
    const char *locale;
    const char *name;
  } cases[] = {
      {"de_AT.UTF-8", "Anschauer"}, {"de_CH", "Betrachter"}, {"de", "Betrachter"},
      {"sr_RS@latin", "Pregledac"}, {"fr_FR", "Viewer"},     {nullptr, "Viewer"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(take(y_key_file_get_locale_string(k.kf, "Desktop Entry", "Name", c.locale, nullptr)),
              c.name)
        << (c.locale ? c.locale : "current");
  EXPECT_EQ(take(y_key_file_get_locale_string_list(k.kf, "Desktop Entry", "Keywords", "de_DE",
                                                   nullptr, nullptr)),
            (std::vector<std::string>{"Bild"}));

  // The current locale comes from the environment, LANGUAGE first.
  ScopedEnv de("LANG", "de_AT.UTF-8");
  EXPECT_EQ(take(y_key_file_get_locale_string(k.kf, "Desktop Entry", "Name", nullptr, nullptr)),
            "Anschauer");
  // LANGUAGE is a list in order of preference: fr has no entry, so sr@latin is used before de is
  // reached, and LANG, still de_AT, does not decide.
  ScopedEnv pref("LANGUAGE", "fr:sr@latin:de");
  EXPECT_EQ(take(y_key_file_get_locale_string(k.kf, "Desktop Entry", "Name", nullptr, nullptr)),
            "Pregledac");
}

// The choice is made while loading, so the environment has to be set before load. Under de_DE, the
// de entries and the untranslated keys stay, while de_AT and sr@latin are dropped.
TEST(KeyFile, OnlyCurrentTranslationsAreKeptByDefault) {
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  ScopedEnv language("LANGUAGE", nullptr);
  KeyFile k;
  ASSERT_TRUE(k.load(kTranslated));
  EXPECT_EQ(take(y_key_file_get_keys(k.kf, "Desktop Entry", nullptr, nullptr)),
            (std::vector<std::string>{"Name", "Name[de]", "Keywords", "Keywords[de]"}));
  KeyFile all_kept;
  ASSERT_TRUE(all_kept.load(kTranslated, Y_KEY_FILE_KEEP_TRANSLATIONS));
  EXPECT_TRUE(y_key_file_has_key(all_kept.kf, "Desktop Entry", "Name[sr@latin]", nullptr));
}

const char kCommented[] =
    "# top line one\n"
    "#top line two\n"
    "[first]\n"
    "# about a\n"
    "a=1\n"
    "\n"
    "# about second\n"
    "\n"
    "#  indented\n"
    "[second]\n"
    "b=2\n"
    "# trailing\n";

// A comment belongs to the key or group below it. The blank line between the two comments above
// [second] comes back as an empty line, but the one before the first of them does not. Only the
// "#" is removed, so the blanks after it remain in the result.
TEST(KeyFile, CommentsAreKeptOnRequest) {
  KeyFile k;
  ASSERT_TRUE(k.load(kCommented, Y_KEY_FILE_KEEP_COMMENTS));
  EXPECT_EQ(take(y_key_file_get_comment(k.kf, nullptr, nullptr, nullptr)),
            " top line one\ntop line two\n");
  EXPECT_EQ(take(y_key_file_get_comment(k.kf, "first", "a", nullptr)), " about a\n");
  EXPECT_EQ(take(y_key_file_get_comment(k.kf, "second", nullptr, nullptr)),
            " about second\n\n  indented\n");
  EXPECT_EQ(y_key_file_get_comment(k.kf, "second", "b", nullptr), nullptr);
  // With comments kept the text form is the file itself.
  EXPECT_EQ(take(y_key_file_to_data(k.kf, nullptr, nullptr)), kCommented);

  KeyFile plain;
  ASSERT_TRUE(plain.load(kCommented));
  EXPECT_EQ(y_key_file_get_comment(plain.kf, "first", "a", nullptr), nullptr);
  // Without the flag, comments are gone, including the trailing one, and a single empty line
  // separates the groups.
  EXPECT_EQ(take(y_key_file_to_data(plain.kf, nullptr, nullptr)),
            "[first]\na=1\n\n[second]\nb=2\n");
}

// Covers both ways of writing: set_value stores text as it is, while set_string and
// set_string_list escape it. A leading blank becomes "\\s", because a plain one would be trimmed
// when the file is read.
TEST(KeyFile, WriterRoundTrips) {
  KeyFile k;
  y_key_file_set_value(k.kf, "/org/example/app/", "title", "'a;b\\n'  ");
  y_key_file_set_integer(k.kf, "/org/example/app/", "volume", -3);
  y_key_file_set_string(k.kf, "Desktop Entry", "Comment", " two\nlines\t\\");
  y_key_file_set_boolean(k.kf, "Desktop Entry", "DBusActivatable", TRUE);
  // The semicolon inside the first item must be escaped. The empty last item survives because each
  // item is written with its own separator, giving "edit;;", which reads back as "edit" and "".
  const char *actions[] = {"new;window", "edit", ""};
  y_key_file_set_string_list(k.kf, "Desktop Entry", "Actions", actions, 3);
  y_key_file_set_locale_string(k.kf, "Desktop Entry", "Name", "de", "Betrachter");
  // Replaces -3 in place: volume keeps its position after title and is not added a second time.
  y_key_file_set_value(k.kf, "/org/example/app/", "volume", "7");
  // Each line of the comment gets its own "#", and the last one needs no newline. Comments set
  // this way are written without any load flag.
  ASSERT_TRUE(y_key_file_set_comment(k.kf, "Desktop Entry", "Actions", "what\nto do", nullptr));
  const std::string expected =
      "[/org/example/app/]\n"
      "title='a;b\\n'  \n"
      "volume=7\n"
      "\n"
      "[Desktop Entry]\n"
      "Comment=\\stwo\\nlines\\t\\\\\n"
      "DBusActivatable=true\n"
      "#what\n"
      "#to do\n"
      "Actions=new\\;window;edit;;\n"
      "Name[de]=Betrachter\n";
  size_t len = 0;
  EXPECT_EQ(take(y_key_file_to_data(k.kf, &len, nullptr)), expected);
  // The length counts the bytes of the text without the terminating NUL.
  EXPECT_EQ(len, expected.size());

  char *dir = y_dir_make_tmp("keyfile-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  std::string path = std::string(dir) + "/settings.ini";
  YErrorHolder error;
  ASSERT_TRUE(y_key_file_save_to_file(k.kf, path.c_str(), error.out()));
  KeyFile back;
  ASSERT_TRUE(
      y_key_file_load_from_file(back.kf, path.c_str(), Y_KEY_FILE_KEEP_TRANSLATIONS, error.out()));
  EXPECT_EQ(take(y_key_file_get_value(back.kf, "/org/example/app/", "title", nullptr)),
            "'a;b\\n'  ");
  EXPECT_EQ(take(y_key_file_get_string(back.kf, "Desktop Entry", "Comment", nullptr)),
            " two\nlines\t\\");
  EXPECT_EQ(take(y_key_file_get_string_list(back.kf, "Desktop Entry", "Actions", nullptr, nullptr)),
            (std::vector<std::string>{"new;window", "edit", ""}));
  EXPECT_TRUE(y_key_file_get_boolean(back.kf, "Desktop Entry", "DBusActivatable", nullptr));

  // Removing a key and then a whole group must leave just the other group, with no empty line left
  // at the end. The repeated removal in between has to report the missing group.
  ASSERT_TRUE(y_key_file_remove_key(back.kf, "/org/example/app/", "title", nullptr));
  ASSERT_TRUE(y_key_file_remove_group(back.kf, "Desktop Entry", nullptr));
  EXPECT_FALSE(y_key_file_remove_group(back.kf, "Desktop Entry", error.out()));
  EXPECT_TRUE(y_error_matches(error.get(), Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_GROUP_NOT_FOUND));
  EXPECT_EQ(take(y_key_file_to_data(back.kf, nullptr, nullptr)), "[/org/example/app/]\nvolume=7\n");

  // The directory can be removed only once it is empty, so the file goes first. path is a separate
  // copy and stays usable after dir is freed, for the load that must now fail with NOENT.
  y_unlink(path.c_str());
  y_rmdir(dir);
  y_free(dir);
  EXPECT_FALSE(y_key_file_load_from_file(back.kf, path.c_str(), 0, error.out()));
  EXPECT_TRUE(y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_NOENT));
}

TEST(KeyFile, RemovedKeysLeaveTheRestInOrder) {
  KeyFile k;
  const char *text = "[g]\n#one\nk0=0\nk1=1\nk2=2\n#three\nk3=3\nk4=4\n[h]\nm=1\n";
  ASSERT_TRUE(y_key_file_load_from_data(k.kf, text, -1, Y_KEY_FILE_KEEP_COMMENTS, nullptr));
  // Takes out the first, a middle and the last key, so that the lookups below run on a group whose
  // remaining keys have lost neighbours on both sides.
  for (const char *key : {"k0", "k2", "k4"})
    ASSERT_TRUE(y_key_file_remove_key(k.kf, "g", key, nullptr));
  EXPECT_FALSE(y_key_file_remove_key(k.kf, "g", "k2", nullptr));
  EXPECT_EQ(y_key_file_peek_value(k.kf, "g", "k2"), nullptr);
  EXPECT_STREQ(y_key_file_peek_value(k.kf, "g", "k3"), "3");
  EXPECT_EQ(y_key_file_count_keys(k.kf, "g"), 2u);
  EXPECT_EQ(y_key_file_count_keys(k.kf, "none"), 0u);
  // A key set again after its removal goes to the end of its group.
  y_key_file_set_value(k.kf, "g", "k0", "again");
  EXPECT_EQ(take(y_key_file_get_keys(k.kf, "g", nullptr, nullptr)),
            (std::vector<std::string>{"k1", "k3", "k0"}));
  // "#one" went away with k0 and does not return when the key is set again, while "#three" stays
  // above k3. An empty line now stands before [h], though the loaded text had none.
  EXPECT_EQ(take(y_key_file_to_data(k.kf, nullptr, nullptr)),
            "[g]\nk1=1\n#three\nk3=3\nk0=again\n\n[h]\nm=1\n");
  ASSERT_TRUE(y_key_file_remove_group(k.kf, "g", nullptr));
  // [h] must still be found after the group before it is gone: n joins the existing group, and no
  // second [h] is created.
  y_key_file_set_value(k.kf, "h", "n", "2");
  EXPECT_EQ(take(y_key_file_to_data(k.kf, nullptr, nullptr)), "[h]\nm=1\nn=2\n");
}

}  // namespace
