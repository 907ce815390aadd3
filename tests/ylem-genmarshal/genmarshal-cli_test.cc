// ylem-genmarshal on fixture signature lists: whole standard output against
// golden files, plus status and warnings. YLEM_UPDATE_GOLDEN=1 rewrites the
// golden files from the current output (review the diff before committing).
#include "cli.h"
#include "ylem/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kDir = std::string(YLEM_SOURCE_DIR) + "/tests/ylem-genmarshal";

struct Case {
  const char *golden;  // file in golden/ holding the expected standard output
  std::vector<std::string> args;
  std::string input;  // standard input
  int status;
  std::vector<std::string> warnings;  // each must appear in standard error
};

cli::Result genmarshal(const std::vector<std::string> &args, const std::string &input = {}) {
  std::vector<std::string> argv = {cli::tool("ylem-genmarshal")};
  argv.insert(argv.end(), args.begin(), args.end());
  cli::Options options;
  options.cwd = kDir + "/inputs";
  options.input = input;
  return cli::run(argv, options);
}

void expect_golden(const std::string &name, const std::string &out) {
  std::string path = kDir + "/golden/" + name;
  const char *update = getenv("YLEM_UPDATE_GOLDEN");
  if (update && *update == '1') cli::write_file(path, out);
  EXPECT_EQ(out, cli::read_file(path)) << "golden " << name;
}

const char kBasic[] =
    "VOID:INT,BOOL\nBOOLEAN:BOXED,OBJECT\n\nVOID:VOID   # a standard one\nBOOL:FLAGS\n";

TEST(Genmarshal, GoldenOutputs) {
  const Case cases[] = {
      // Modes, with the standard marshallers, aliases and duplicates of basic.list.
      {"basic-header", {"--header", "basic.list"}, "", 0, {}},
      {"basic-body", {"--body", "basic.list"}, "", 0, {}},
      {"basic-comments", {"basic.list"}, "", 0, {}},
      {"basic-both-valist",
       {"--header", "--body", "--valist-marshallers", "basic.list"},
       "",
       0,
       {}},
      {"basic-internal-nostdinc",
       {"--internal", "--nostdinc", "--header", "--valist-marshallers", "basic.list"},
       "",
       0,
       {}},
      {"basic-body-nostdinc", {"--nostdinc", "--body", "basic.list"}, "", 0, {}},
      // Later options win; "--prefix" last is dropped.
      {"basic-header", {"--nostdinc", "--stdinc", "--header", "basic.list"}, "", 0, {}},
      {"basic-header", {"--header", "basic.list", "--prefix"}, "", 0, {}},
      // Both spellings of the prefix, and the empty prefix.
      {"basic-prefix", {"--prefix", "my_marshal", "--header", "--body", "basic.list"}, "", 0, {}},
      {"basic-prefix", {"--prefix=my_marshal", "--header", "--body", "basic.list"}, "", 0, {}},
      {"stdin-empty-prefix", {"--prefix=", "--header", "--body", "--skip-source"}, kBasic, 0, {}},
      // Every type word, both marshaller kinds, no standard marshallers.
      {"types-all",
       {"--nostdinc", "--header", "--body", "--valist-marshallers", "types.list"},
       "",
       0,
       {}},
      {"types-skip-source",
       {"--skip-source", "--body", "--valist-marshallers", "types.list"},
       "",
       0,
       {}},
      // Framing of empty input, from a file and from standard input.
      {"empty-header", {"--header", "empty.list"}, "", 0, {}},
      {"empty-header", {"--header"}, "", 0, {}},
      {"empty-body", {"--body", "empty.list"}, "", 0, {}},
      {"empty-header-nostdinc", {"--header", "--nostdinc"}, "", 0, {}},
      {"empty-none", {}, "", 0, {}},
      {"stdin-header", {"--header"}, kBasic, 0, {}},
      // Errors: unknown types skip a line, a syntax error skips the rest of
      // its input, unreadable inputs are reported and the others still run.
      {"errors",
       {"--header", "errors.list", "number.list", "no-newline.list", "basic.list"},
       "",
       1,
       {"Ylem-Genmarshal-WARNING **: unknown type: FOO\n",
        "Ylem-Genmarshal-WARNING **: unknown type: void\n",
        "errors.list:4: error: unexpected type name `INT', expected character `:'\n",
        "number.list:2: error: unexpected number `12', expected type name\n",
        "no-newline.list:2: error: unexpected end of file, expected end of line\n"}},
      {"basic-header",
       {"--header", "--bogus", "-", "missing.list", "basic.list"},
       "",
       1,
       {"Ylem-Genmarshal-WARNING **: failed to open \"--bogus\": No such file or directory\n",
        "failed to open \"-\": No such file or directory\n",
        "failed to open \"missing.list\": No such file or directory\n"}},
      // "--prefix" takes the next word whatever it is: here no header mode.
      {"basic-comments", {"--prefix", "--header", "basic.list"}, "", 0, {}},
      {"syntax-stdin",
       {"--body"},
       "VOID:INT\nVOID:UINT,\nVOID:LONG\n",
       1,
       {"/dev/stdin:2: error: unexpected end of line, expected type name\n"}},
  };
  for (const Case &c : cases) {
    std::string label = c.golden;
    for (const auto &a : c.args) label += " " + a;
    SCOPED_TRACE(label);
    cli::Result r = genmarshal(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    expect_golden(std::string(c.golden) + ".out", r.out);
    for (const std::string &w : c.warnings) EXPECT_NE(r.err.find(w), std::string::npos) << r.err;
    if (c.warnings.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(Genmarshal, HelpAndVersion) {
  const std::string usage =
      "Usage:\n"
      "  ylem-genmarshal [OPTION...] [FILES...]\n\n"
      "Help Options:\n"
      "  -h, --help                 Show this help message\n\n"
      "Utility Options:\n"
      "  --header                   Generate C headers\n"
      "  --body                     Generate C code\n"
      "  --prefix=string            Specify marshaller prefix\n"
      "  --skip-source              Skip source location comments\n"
      "  --stdinc, --nostdinc       Include/use standard marshallers\n"
      "  --internal                 Mark generated functions as internal\n"
      "  --valist-marshallers       Generate va_list marshallers\n"
      "  -v, --version              Print version informations\n"
      "  --y-fatal-warnings         Make warnings fatal (abort)\n";
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"-h"}, {"-?"}, {"--help"}, {"--header", "--bogus", "--prefix", "x", "--help", "-v"}}) {
    cli::Result r = genmarshal(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, usage);
  }
  for (const char *flag : {"-v", "--version"}) {
    cli::Result r = genmarshal({flag, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ylem-genmarshal version " YLEM_VERSION_STRING
              "\n"
              "ylem-genmarshal comes with ABSOLUTELY NO WARRANTY.\n"
              "You may redistribute copies of ylem-genmarshal under the terms of\n"
              "the Ylem licence which can be found in the Ylem source package.\n"
              "Sources, examples and contact information are available at " YLEM_WEBSITE "\n");
  }
}

TEST(Genmarshal, FatalWarningsAbortAtTheFirstWarning) {
  cli::Result r = genmarshal({"--y-fatal-warnings", "--header", "errors.list"});
  EXPECT_EQ(r.status, 128 + 6);  // SIGABRT
  EXPECT_NE(r.err.find("unknown type: FOO"), std::string::npos);
  EXPECT_EQ(r.err.find("unknown type: void"), std::string::npos);

  cli::Result ok = genmarshal({"--y-fatal-warnings", "--header", "basic.list"});
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, cli::read_file(kDir + "/golden/basic-header.out"));
}

TEST(Genmarshal, ADirectoryAsInputIsAnError) {
  cli::TempDir dir;
  cli::Result r = genmarshal({"--header", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("failed to read input"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, cli::read_file(kDir + "/golden/empty-header.out"));
}

TEST(Genmarshal, AFailedWriteIsAnError) {
  if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  cli::Options options;
  options.cwd = kDir + "/inputs";
  cli::Result r = cli::run({"/bin/sh", "-c", "exec \"$0\" --header --body types.list > /dev/full",
                            cli::tool("ylem-genmarshal")},
                           options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("failed to write output: No space left on device"), std::string::npos)
      << r.err;
}

TEST(Genmarshal, LostHelpOrVersionIsAnError) {
  // Help and the version notice go to standard error; when that is full,
  // the run did not do what was asked.
  if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char *option : {"-h", "--help", "-v", "--version"}) {
    cli::Result r = cli::run(
        {"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>/dev/full", cli::tool("ylem-genmarshal"), option});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.out, "") << option;
  }
}

}  // namespace
