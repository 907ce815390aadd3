// Generated headers and bodies are real C: they compile with -Wall -Werror
// against a small stand-in for the closure and value API, and a program that
// calls the generated marshallers gets the arguments and results it expects.
#include "cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Generates two header and body pairs with ylem-genmarshal into a temporary directory, compiles
// and links them with the C fixtures, and runs the resulting program. The generate and compile
// helpers each run one tool and assert on its result, and later steps read the files that earlier
// ones left in the directory. The generated sources are shared, while compiling, linking and
// running are repeated for each mode.
const std::string kDir = std::string(YLEM_SOURCE_DIR) + "/tests/genmarshal";
const std::string kCDir = kDir + "/c";

// Takes the first executable cc in PATH order. An empty PATH entry stands for the current
// directory, as in a shell, and an unset PATH falls back to /usr/bin. An empty result makes the
// test skip instead of fail.
std::string find_cc() {
  const char *path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/cc";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs the generator on a fixture list and writes its output to a file.
void generate(const cli::TempDir &dir, const std::string &out_name,
              const std::vector<std::string> &args) {
  std::vector<std::string> argv = {cli::tool("ylem-genmarshal")};
  argv.insert(argv.end(), args.begin(), args.end());
  cli::Options options;
  // The fixture lists are given by bare file name, so they resolve only from this directory.
  options.cwd = kCDir;
  cli::Result r = cli::run(argv, options);
  ASSERT_EQ(r.status, 0) << r.err;
  // Anything written to stderr fails the test, even when the exit status is 0.
  ASSERT_EQ(r.err, "");
  cli::write_file(dir.file(out_name), r.out);
}

void compile(const std::string &cc, const std::vector<std::string> &args) {
  std::vector<std::string> argv = {cc, "-std=c99", "-Wall", "-Werror"};
  argv.insert(argv.end(), args.begin(), args.end());
  cli::Result r = cli::run(argv);
  std::string command;
  for (const auto &a : argv) command += a + " ";
  // A fatal assertion leaves only this function, so callers have to look for the failure
  // themselves.
  ASSERT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
}

TEST(GenmarshalGeneratedCode, CompilesLinksAndRuns) {
  std::string cc = find_cc();
  if (cc.empty()) GTEST_SKIP() << "no C compiler named cc on PATH";
  cli::TempDir dir;

  const std::vector<std::string> user = {"--prefix=test_marshal", "--valist-marshallers",
                                         "signatures.list"};
  // Because of --nostdinc, this pair is later compiled with ylem-object.h forced in ahead of its
  // own header.
  const std::vector<std::string> plain = {"--prefix", "plain_marshal", "--nostdinc",
                                          "--internal", "--valist-marshallers",
                                          "plain-signatures.list"};
  auto with = [](std::vector<std::string> v, const char *mode) {
    v.insert(v.begin(), mode);
    return v;
  };
  ASSERT_NO_FATAL_FAILURE(generate(dir, "marshal.h", with(user, "--header")));
  ASSERT_NO_FATAL_FAILURE(generate(dir, "marshal.c", with(user, "--body")));
  ASSERT_NO_FATAL_FAILURE(generate(dir, "plain-marshal.h", with(plain, "--header")));
  ASSERT_NO_FATAL_FAILURE(generate(dir, "plain-marshal.c", with(plain, "--body")));

  const std::vector<std::string> includes = {"-I", kCDir, "-I", std::string(YLEM_SOURCE_DIR) +
                                             "/include", "-I", dir.path()};
  // The body files include no prototypes of their own; including the
  // headers first checks that declarations and definitions agree.
  struct Mode {
    const char *name;
    std::vector<std::string> defines;
  };
  const Mode modes[] = {{"direct", {}}, {"accessors", {"-DY_ENABLE_DEBUG"}}};
  for (const Mode &mode : modes) {
    SCOPED_TRACE(mode.name);
    std::string tag = mode.name;
    // The tag keeps the modes apart in the one directory: "marshal" becomes marshal-direct.o in
    // the first round and marshal-accessors.o in the second.
    auto object = [&](const std::string &source, const std::string &name,
                      std::vector<std::string> extra) {
      std::vector<std::string> args = includes;
      args.insert(args.end(), mode.defines.begin(), mode.defines.end());
      args.insert(args.end(), extra.begin(), extra.end());
      std::string out = dir.file(name + "-" + tag + ".o");
      args.insert(args.end(), {"-c", source, "-o", out});
      compile(cc, args);
      return out;
    };
    std::vector<std::string> objects = {
        object(dir.file("marshal.c"), "marshal", {"-include", "marshal.h"}),
        object(dir.file("plain-marshal.c"), "plain-marshal",
               {"-include", "ylem-object.h", "-include", "plain-marshal.h"}),
        object(kCDir + "/closure-runtime.c", "runtime", {}),
        object(kCDir + "/call-marshallers.c", "call", {}),
    };
    // The lambda returns a path even when its compile step failed, since the assertion inside
    // cannot end the test. Checking here stops the test before it links objects that may not
    // exist.
    ASSERT_FALSE(HasFatalFailure());
    std::string program = dir.file("call-marshallers-" + tag);
    std::vector<std::string> link = objects;
    link.insert(link.end(), {"-o", program});
    ASSERT_NO_FATAL_FAILURE(compile(cc, link));

    cli::Result run = cli::run({program});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ok\n");
    // The two refused calls report their failed precondition.
    EXPECT_NE(run.err.find("assertion 'n_param_values == 3' failed"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("assertion 'return_value != NULL' failed"), std::string::npos)
        << run.err;
  }
}

}  // namespace
