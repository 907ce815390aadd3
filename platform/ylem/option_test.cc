// Tests of the option parser: every kind of entry and the help it writes.
#include "ylem/option.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/strfuncs.h"

namespace {

// Every kind of entry, in a main table and a named group, with a readable
// snapshot of what the parse stored.
struct Options {
  // The parse puts newly allocated strings and arrays in target, dirs, address and rest. This
  // object owns them and frees them in its destructor.
  char *target = nullptr;
  char **dirs = nullptr;
  yboolean verbose = FALSE;
  // Starts TRUE because the "quiet" entry points here with the reverse flag: -q stores FALSE, so
  // the snapshot goes from l=1 to l=0.
  yboolean loud = TRUE;
  int count = 0;
  yint64 big = 0;
  double ratio = 0;
  yboolean secret = FALSE;
  yboolean system = FALSE;
  char *address = nullptr;
  char **rest = nullptr;
  // A log of callback runs in the order they happened, one "[name=value]" for each accepted call.
  std::string calls;

  ~Options() {
    y_free(target);
    y_strfreev(dirs);
    y_free(address);
    y_strfreev(rest);
  }

  // Static, so that its address can go into an entry table as a plain pointer. The object comes
  // back through data, which is the "this" that context() gives to y_option_group_new.
  static yboolean callback(const char *name, const char *value, ypointer data, YError **error) {
    auto *self = static_cast<Options *>(data);
    // A refused value returns before calls is touched, so after "--cb=fail" the snapshot still
    // equals kDefaults.
    if (value && std::string(value) == "fail") {
      y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE, "callback refused %s", name);
      return FALSE;
    }
    // A missing value is logged as "(null)", which tells "-c" alone from "-cw": the first adds
    // [-c=(null)], the second [-c=w].
    self->calls += std::string("[") + name + "=" + (value ? value : "(null)") + "]";
    return TRUE;
  }

  // Puts the stored values on one line so that a table row can check them with one comparison. A
  // null string prints as "-" and an empty one as nothing, so "--target=" gives "t=" where the
  // default gives "t=-". The rest array is not part of it.
  std::string snapshot() const {
    auto strv = [](char **v) {
      std::string out;
      // A null array gives an empty string, which is why the default reads "d=" and not "d=-". The
      // comma goes before each item but the first: a and b give "a,b".
      for (char **p = v; p && *p; ++p) out += (p == v ? "" : ",") + std::string(*p);
      return out;
    };
    return y_str_printf("t=%s d=%s v=%d l=%d n=%d b=%lld r=%g s=%d sys=%d a=%s cb=%s",
                        target ? target : "-", strv(dirs).c_str(), verbose, loud, count,
                        static_cast<long long>(big), ratio, secret, system, address ? address : "-",
                        calls.c_str());
  }

  // Builds a new context whose entries point at the fields of this object, so the object must stay
  // where it is while the context is in use. The caller frees the context.
  YOptionContext *context(bool with_remaining = false) {
    main_entries = {
        {"target", 't', 0, Y_OPTION_ARG_STRING, &target, "name of the output file", "FILE"},
        {"sourcedir", 0, 0, Y_OPTION_ARG_FILENAME_ARRAY, &dirs, "where to look", "DIRECTORY"},
        {"verbose", 'v', 0, Y_OPTION_ARG_NONE, &verbose, "say more", nullptr},
        {"quiet", 'q', Y_OPTION_FLAG_REVERSE, Y_OPTION_ARG_NONE, &loud, "say less", nullptr},
        {"count", 'n', 0, Y_OPTION_ARG_INT, &count, "how many", "N"},
        {"big", 0, 0, Y_OPTION_ARG_INT64, &big, "a large number", "N"},
        {"ratio", 0, 0, Y_OPTION_ARG_DOUBLE, &ratio, "a fraction", "R"},
        {"secret", 0, Y_OPTION_FLAG_HIDDEN, Y_OPTION_ARG_NONE, &secret, "not shown", nullptr},
    };
    // With this entry the words that are not options go to rest. Without it they stay in argv,
    // which is where ParseTable looks for them.
    if (with_remaining)
      main_entries.push_back(
          {Y_OPTION_REMAINING, 0, 0, Y_OPTION_ARG_STRING_ARRAY, &rest, nullptr, nullptr});
    // The tables are passed as a bare pointer with no count, so this closing entry marks the end.
    // Anything added must go in before it.
    main_entries.push_back(Y_OPTION_ENTRY_NULL);
    group_entries = {
        {"system", 0, 0, Y_OPTION_ARG_NONE, &system, "the system bus", nullptr},
        {"address", 'a', 0, Y_OPTION_ARG_STRING, &address, "an address", nullptr},
        {"cb", 'c', Y_OPTION_FLAG_OPTIONAL_ARG, Y_OPTION_ARG_CALLBACK,
         reinterpret_cast<ypointer>(&Options::callback), "a callback", "V"},
        {"flag", 'f', Y_OPTION_FLAG_NO_ARG, Y_OPTION_ARG_CALLBACK,
         reinterpret_cast<ypointer>(&Options::callback), "a flag callback", nullptr},
        Y_OPTION_ENTRY_NULL,
    };
    YOptionContext *ctx = y_option_context_new("FILE");
    y_option_context_add_main_entries(ctx, main_entries.data(), nullptr);
    // The group name "connection" also forms switches: --help-connection prints this group, and
    // --connection-system is accepted as a longer spelling of --system. Passing "this" gives the
    // callback its data.
    YOptionGroup *g = y_option_group_new(
        "connection", "Connection Endpoint Options:", "Options specifying the connection endpoint",
        this, nullptr);
    y_option_group_add_entries(g, group_entries.data());
    y_option_context_add_group(ctx, g);
    return ctx;
  }

  // Members rather than locals of context(), so the arrays passed to the context outlive that
  // call.
  std::vector<YOptionEntry> main_entries, group_entries;
};

// The snapshot of an untouched Options. It has to change together with the field initialisers and
// the format in snapshot().
const char *const kDefaults = "t=- d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=";

// One command line and its expected outcome. A null stored selects the failure checks, and then
// left holds a single string, the whole error message.
struct Case {
  std::vector<const char *> args;  // after argv[0]
  const char *stored;              // snapshot on success; null: the parse fails
  std::vector<std::string> left;   // words left after argv[0]; on failure the message
  // Read only for rows that fail. Successful rows that set ignore_unknown write -1 here just to
  // reach the next field.
  int code = -1;                   // error code on failure
  bool ignore_unknown = false;
};

std::string join(const std::vector<std::string> &v) { return y_str_join(v, " "); }

// Runs each row through a fresh Options and context, so no value carries over from one row to the
// next.
TEST(Option, ParseTable) {
  // Some rules the rows fix: in "-vqn3" the letters v and q take no value, so n gets the rest, 3.
  // A required value is taken from the next word even if it starts with a dash ("--target -x"),
  // but an optional one must be attached, so "--cb x" leaves x behind. "--count=0x10" is read as
  // hexadecimal, 16, while 4294967296 (2 to the power 32) does not fit an int. "--" is removed and
  // ends the options, and a lone "-" is an ordinary word.
  const Case cases[] = {
      {{}, kDefaults, {}},
      {{"in.xml"}, kDefaults, {"in.xml"}},
      {{"--target=out", "in"}, "t=out d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {"in"}},
      {{"--target", "out"}, "t=out d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {}},
      {{"-t", "out"}, "t=out d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {}},
      {{"-tout"}, "t=out d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {}},
      {{"--target", "-x"}, "t=-x d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {}},
      {{"--target=a", "--target=b"}, "t=b d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {}},
      {{"--target="}, "t= d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {}},
      {{"-vqn3", "x"}, "t=- d= v=1 l=0 n=3 b=0 r=0 s=0 sys=0 a=- cb=", {"x"}},
      {{"-vt", "o"}, "t=o d= v=1 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=", {}},
      {{"--sourcedir", "a", "x", "--sourcedir=b"},
       "t=- d=a,b v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- cb=",
       {"x"}},
      {{"--count=0x10", "--big=-9000000000", "--ratio=2.5e-1"},
       "t=- d= v=0 l=1 n=16 b=-9000000000 r=0.25 s=0 sys=0 a=- cb=",
       {}},
      {{"--secret", "--system", "-a", "unix:path=/x"},
       "t=- d= v=0 l=1 n=0 b=0 r=0 s=1 sys=1 a=unix:path=/x cb=",
       {}},
      {{"--connection-system"}, "t=- d= v=0 l=1 n=0 b=0 r=0 s=0 sys=1 a=- cb=", {}},
      {{"--cb", "x", "--cb=v", "-cw", "-c", "-f"},
       "t=- d= v=0 l=1 n=0 b=0 r=0 s=0 sys=0 a=- "
       "cb=[--cb=(null)][--cb=v][-c=w][-c=(null)][-f=(null)]",
       {"x"}},
      {{"a", "--", "-v", "--target=x", "-"}, kDefaults, {"a", "-v", "--target=x", "-"}},
      {{"-", "b"}, kDefaults, {"-", "b"}},
      // Errors: nothing is stored and the message names the option.
      {{"--nope"}, nullptr, {"Unknown option --nope"}, Y_OPTION_ERROR_UNKNOWN_OPTION},
      {{"-v", "-x"}, nullptr, {"Unknown option -x"}, Y_OPTION_ERROR_UNKNOWN_OPTION},
      {{"--help"}, nullptr, {"Unknown option --help"}, Y_OPTION_ERROR_UNKNOWN_OPTION},
      {{"-v", "--target"}, nullptr, {"Missing argument for --target"}, Y_OPTION_ERROR_BAD_VALUE},
      {{"-t"}, nullptr, {"Missing argument for -t"}, Y_OPTION_ERROR_BAD_VALUE},
      {{"--count=12x"},
       nullptr,
       {"Cannot parse integer value '12x' for --count"},
       Y_OPTION_ERROR_BAD_VALUE},
      {{"-n", ""}, nullptr, {"Cannot parse integer value '' for -n"}, Y_OPTION_ERROR_BAD_VALUE},
      {{"--count=4294967296"},
       nullptr,
       {"Integer value '4294967296' for --count out of range"},
       Y_OPTION_ERROR_BAD_VALUE},
      {{"--ratio=1,5"},
       nullptr,
       {"Cannot parse double value '1,5' for --ratio"},
       Y_OPTION_ERROR_BAD_VALUE},
      {{"--verbose=yes"},
       nullptr,
       {"Option --verbose does not take a value"},
       Y_OPTION_ERROR_BAD_VALUE},
      {{"--target", "\xff"},
       nullptr,
       {"Value for --target is not valid UTF-8"},
       Y_OPTION_ERROR_BAD_VALUE},
      {{"-v", "--cb=fail"}, nullptr, {"callback refused --cb"}, Y_OPTION_ERROR_BAD_VALUE},
      // Unknown options stay behind when they are ignored; known letters leave a cluster.
      {{"--nope=1", "-v", "--system", "-xvy", "in"},
       "t=- d= v=1 l=1 n=0 b=0 r=0 s=0 sys=1 a=- cb=",
       {"--nope=1", "-xy", "in"},
       -1,
       true},
      {{"--help", "-h"}, kDefaults, {"--help", "-h"}, -1, true},
  };
  for (const Case &c : cases) {
    Options o;
    YOptionContext *ctx = o.context();
    // With help enabled, a --help row would print and end the whole test process. Disabled, --help
    // is an unknown option like any other, as the rows expect.
    y_option_context_set_help_enabled(ctx, FALSE);
    y_option_context_set_ignore_unknown_options(ctx, c.ignore_unknown);
    // Writable copies of the words, since argv takes char pointers and the table holds constant
    // strings.
    std::vector<std::string> storage{"prog"};
    for (const char *a : c.args) storage.emplace_back(a);
    std::vector<char *> argv;
    // Pointers are taken only once storage is complete: adding another string could reallocate the
    // vector and leave earlier pointers dangling.
    for (std::string &s : storage) argv.push_back(s.data());
    // The closing null is not counted in argc, which comes from storage. A successful parse has to
    // keep it in place, as checked below.
    argv.push_back(nullptr);
    // Copies the pointers, not the text, so the comparison after a failure shows any word that was
    // moved or removed.
    std::vector<char *> before = argv;
    int argc = static_cast<int>(storage.size());
    // A separate variable, because the parse takes its address and may change it, while the vector
    // must keep its own pointer.
    char **pargv = argv.data();
    YErrorHolder error;
    bool ok = y_option_context_parse(ctx, &argc, &pargv, error.out());
    std::string label = join(std::vector<std::string>(storage.begin() + 1, storage.end()));
    if (c.stored) {
      // The message is evaluated only if the assertion fails, so error is not dereferenced after a
      // successful parse.
      ASSERT_TRUE(ok) << label << ": " << error->message;
      EXPECT_EQ(o.snapshot(), c.stored) << label;
      std::vector<std::string> left;
      // For "-vqn3 x" argc drops from 3 to 2, and x moves to index 1.
      for (int i = 1; i < argc; ++i) left.emplace_back(pargv[i]);
      EXPECT_EQ(left, c.left) << label;
      EXPECT_STREQ(pargv[0], "prog");
      // The shortened list must end in null at the new argc, for code that walks argv without the
      // count.
      EXPECT_EQ(pargv[argc], nullptr);
    } else {
      ASSERT_FALSE(ok) << label;
      EXPECT_EQ(std::string(error->message), c.left[0]) << label;
      EXPECT_TRUE(y_error_matches(error.get(), Y_OPTION_ERROR, c.code)) << label;
      EXPECT_EQ(o.snapshot(), o.calls.empty() ? std::string(kDefaults) : o.snapshot()) << label;
      EXPECT_EQ(o.target, nullptr) << label;
      // In the row "-v --target" the -v is valid and comes first, yet verbose must still be FALSE:
      // a failed parse stores nothing, not even the options before the error.
      EXPECT_EQ(o.verbose, FALSE) << label;
      EXPECT_EQ(argc, static_cast<int>(storage.size())) << label;
      // The same pointers in the same order: a failed parse leaves argv as the caller passed it.
      EXPECT_EQ(argv, before) << label;
    }
    y_option_context_free(ctx);
  }
}

// Covers the form that takes an allocated null-terminated array. Only the program name stays in
// args, while a, -b and c move to rest. -b counts as a word there because it follows "--".
TEST(Option, RemainingAndStrv) {
  Options o;
  YOptionContext *ctx = o.context(true);
  char **args = y_strsplit("prog|-v|a|--|-b|c", "|", 0);
  YErrorHolder error;
  ASSERT_TRUE(y_option_context_parse_strv(ctx, &args, error.out()));
  EXPECT_EQ(y_strv_length(args), 1u);
  EXPECT_STREQ(args[0], "prog");
  ASSERT_EQ(y_strv_length(o.rest), 3u);
  EXPECT_STREQ(o.rest[0], "a");
  EXPECT_STREQ(o.rest[1], "-b");
  EXPECT_STREQ(o.rest[2], "c");
  EXPECT_TRUE(o.verbose);
  // args is freed after the parse through the same variable, whose address was passed, so it frees
  // whatever array the parse left there.
  y_strfreev(args);
  y_option_context_free(ctx);
}

TEST(Option, ContextsAreIndependent) {
  // Two live contexts over different variables, parsed in turn.
  Options first, second;
  YOptionContext *a = first.context();
  YOptionContext *b = second.context();
  const char *words_a[] = {"one", "-v", nullptr};
  const char *words_b[] = {"two", "-n", "7", nullptr};
  // The parse edits the array it is given, so it needs an allocated copy and not the constant
  // words.
  char **va = y_strdupv(const_cast<char **>(words_a));
  char **vb = y_strdupv(const_cast<char **>(words_b));
  // Parsed in the opposite order to their creation. A value that crossed over would show up as a
  // count of 7 in first or a verbose in second.
  ASSERT_TRUE(y_option_context_parse_strv(b, &vb, nullptr));
  ASSERT_TRUE(y_option_context_parse_strv(a, &va, nullptr));
  EXPECT_TRUE(first.verbose);
  EXPECT_EQ(first.count, 0);
  EXPECT_FALSE(second.verbose);
  EXPECT_EQ(second.count, 7);
  // The usage line names "one", the first word of the array that this context parsed.
  char *help_a = y_option_context_get_help(a, TRUE, nullptr);
  EXPECT_TRUE(y_str_has_prefix(help_a, "Usage:\n  one [OPTION\u2026] FILE\n")) << help_a;
  y_free(help_a);
  y_strfreev(va);
  y_strfreev(vb);
  y_option_context_free(a);
  y_option_context_free(b);
}

TEST(Option, HelpText) {
  Options o;
  YOptionContext *ctx = o.context();
  y_option_context_set_summary(ctx, "Compile things.");
  y_option_context_set_description(ctx, "See the manual.");
  // The help shows only the last component of this path, "ytool".
  char *words[] = {const_cast<char *>("/usr/bin/ytool"), nullptr};
  char **argv = words;
  int argc = 1;
  // There are no options to read here. The parse is needed because it gives the context the
  // program name for the usage line.
  ASSERT_TRUE(y_option_context_parse(ctx, &argc, &argv, nullptr));
  char *help = y_option_context_get_help(ctx, TRUE, nullptr);
  // Compares the whole text, so spacing counts. Descriptions start two columns after the widest
  // switch: "--sourcedir=DIRECTORY" with its indent takes 27, so they begin after 29. The hidden
  // --secret is absent, and the connection group appears only through its --help-connection
  // switch.
  EXPECT_STREQ(help,
               "Usage:\n"
               "  ytool [OPTION\u2026] FILE\n"
               "\n"
               "Compile things.\n"
               "\n"
               "Help Options:\n"
               "  -h, --help                 Show help options\n"
               "      --help-all             Show all help options\n"
               "      --help-connection      Options specifying the connection endpoint\n"
               "\n"
               "Application Options:\n"
               "  -t, --target=FILE          name of the output file\n"
               "      --sourcedir=DIRECTORY  where to look\n"
               "  -v, --verbose              say more\n"
               "  -q, --quiet                say less\n"
               "  -n, --count=N              how many\n"
               "      --big=N                a large number\n"
               "      --ratio=R              a fraction\n"
               "\n"
               "See the manual.\n");
  y_free(help);
  // FALSE asks for more than the main help, so the options of the connection group are listed as
  // well.
  char *group_help = y_option_context_get_help(ctx, FALSE, nullptr);
  EXPECT_NE(strstr(group_help, "Connection Endpoint Options:\n      --system"), nullptr)
      << group_help;
  // Brackets mark the value as optional, unlike "--count=N".
  EXPECT_NE(strstr(group_help, "  -c, --cb[=V]"), nullptr) << group_help;
  // A hidden entry stays out of the full help too.
  EXPECT_EQ(strstr(group_help, "secret"), nullptr);
  y_free(group_help);

  // Without the help switches the groups cannot be asked for, so the main help shows them.
  y_option_context_set_help_enabled(ctx, FALSE);
  char *no_switch = y_option_context_get_help(ctx, TRUE, nullptr);
  EXPECT_EQ(strstr(no_switch, "Help Options:"), nullptr) << no_switch;
  EXPECT_NE(strstr(no_switch, "Connection Endpoint Options:\n      --system"), nullptr)
      << no_switch;
  EXPECT_NE(strstr(no_switch, "Application Options:\n  -t, --target=FILE"), nullptr) << no_switch;
  y_free(no_switch);

  // Without the help switch and options, the usage line has no option list.
  YOptionContext *bare = y_option_context_new("COMMAND");
  y_option_context_set_help_enabled(bare, FALSE);
  y_option_context_set_description(bare, "Commands:\n  help\n");
  const char *bare_words[] = {"ydbus", nullptr};
  char **bare_argv = y_strdupv(const_cast<char **>(bare_words));
  ASSERT_TRUE(y_option_context_parse_strv(bare, &bare_argv, nullptr));
  // Freed before the help is made, so the program name in the context must not depend on these
  // words.
  y_strfreev(bare_argv);
  char *bare_help = y_option_context_get_help(bare, TRUE, nullptr);
  // The description already ends in a newline and the help adds one more, hence two at the end. In
  // the text above, a description without a newline ends in just one.
  EXPECT_STREQ(bare_help, "Usage:\n  ydbus COMMAND\n\nCommands:\n  help\n\n");
  y_free(bare_help);
  y_option_context_free(bare);
  y_option_context_free(ctx);
}

// Help that cannot be written is a failure, not a success.
TEST(OptionDeathTest, LostHelpExitsOne) {
  Options o;
  auto run = [&] {
    // On Linux, writes to /dev/full fail with "no space left", which stands in for a full disk.
    if (!freopen("/dev/full", "w", stdout)) abort();
    const char *words[] = {"ytool", "--help", nullptr};
    char **argv = y_strdupv(const_cast<char **>(words));
    y_option_context_parse_strv(o.context(), &argv, nullptr);
    // Reached only if the parse returns. Abort ends the child by a signal, which does not match an
    // exit code, so the test then fails.
    abort();
  };
  // The statement runs in a child process, so redirecting stdout does not affect the test's own
  // output. The pattern is matched against the child's standard error.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "Failed to write to standard output: ");
}

// The help switches print to standard output and end the process with 0.
TEST(OptionDeathTest, HelpSwitchesExitZero) {
  // absent is null for --help-all, which leaves out no group. The other rows name something from a
  // section that their switch must not print.
  struct {
    const char *word;
    const char *contains;
    const char *absent;
  } cases[] = {
      {"--help", "Application Options:", "Connection Endpoint Options:"},
      {"-h", "Application Options:", "Connection Endpoint Options:"},
      {"-?", "--target=FILE", "--system"},
      {"--help-all", "Connection Endpoint Options:", nullptr},
      {"--help-connection", "--address", "--target"},
  };
  char *dir = y_dir_make_tmp("option-test-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  // The help goes to a file because EXPECT_EXIT captures standard error only, and the parent has
  // to read what the child printed.
  std::string out = std::string(dir) + "/help.txt";
  for (auto &c : cases) {
    Options o;
    auto run = [&] {
      // Mode "w" empties the file, so each case reads only its own output.
      if (!freopen(out.c_str(), "w", stdout)) abort();
      YOptionContext *ctx = o.context();
      // --nope is unknown but comes after the help switch, which must end the process before that
      // word can cause an error.
      const char *words[] = {"ytool", "-v", c.word, "--nope", nullptr};
      char **argv = y_strdupv(const_cast<char **>(words));
      y_option_context_parse_strv(ctx, &argv, nullptr);
      abort();
    };
    // The empty pattern accepts whatever is on standard error, so only the exit code counts here.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << c.word;
    std::string text;
    ASSERT_TRUE(y_file_get_contents(out.c_str(), text, nullptr));
    EXPECT_TRUE(y_str_has_prefix(text.c_str(), "Usage:\n  ytool [OPTION\u2026] FILE\n")) << text;
    EXPECT_NE(text.find(c.contains), std::string::npos) << c.word << "\n" << text;
    // Searching a std::string for a null pointer is undefined, so the row without an absent text
    // skips this check.
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.word << "\n" << text;
    }
  }
  // rmdir removes only an empty directory, so the file goes first.
  y_unlink(out.c_str());
  y_rmdir(dir);
  y_free(dir);
}

TEST(Option, TextsPassThroughTheDomain) {
  // This machine has no catalogue for a non-C locale, so texts come back as written.
  YOptionContext *ctx = y_option_context_new(nullptr);
  // The entry has nowhere to store a value, which is enough because this test makes help and
  // parses nothing.
  const YOptionEntry entries[] = {
      {"dry-run", 0, 0, Y_OPTION_ARG_NONE, nullptr, "Do not write the file", nullptr},
      Y_OPTION_ENTRY_NULL};
  y_option_context_add_main_entries(ctx, entries, "ylem20");
  // Sets the domain for the context's own texts, while the call before it gave one for the
  // entries.
  y_option_context_set_translation_domain(ctx, "ylem20");
  char *help = y_option_context_get_help(ctx, TRUE, nullptr);
  EXPECT_NE(strstr(help, "      --dry-run  Do not write the file\n"), nullptr) << help;
  y_free(help);
  y_option_context_free(ctx);
}

}  // namespace
