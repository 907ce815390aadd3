// Generated headers and bodies are real C: they compile with -Wall -Wextra
// -Werror against the object system's header, and a program that emits
// signals through the generated marshallers, linked with the built library,
// gets the arguments and results it expects.
#include "cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDir = std::string(YLEM_SOURCE_DIR) + "/tests/ylem-genmarshal";
const std::string kCDir = kDir + "/c";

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
  options.cwd = kCDir;
  cli::Result r = cli::run(argv, options);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.err, "");
  cli::write_file(dir.file(out_name), r.out);
}

void compile(const std::string &cc, const std::vector<std::string> &args) {
  std::vector<std::string> argv = {cc, "-std=c99", "-Wall", "-Wextra", "-Werror"};
  if (*YLEM_TEST_CFLAGS) argv.push_back(YLEM_TEST_CFLAGS);
  argv.insert(argv.end(), args.begin(), args.end());
  cli::Result r = cli::run(argv);
  std::string command;
  for (const auto &a : argv) command += a + " ";
  ASSERT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
}

TEST(GenmarshalGeneratedCode, CompilesLinksAndRuns) {
  std::string cc = find_cc();
  if (cc.empty()) GTEST_SKIP() << "no C compiler named cc on PATH";
  cli::TempDir dir;

  const std::vector<std::string> user = {"--prefix=test_marshal", "--valist-marshallers",
                                         YLEM_SOURCE_DIR "/tests/install/object-signatures.list"};
  const std::vector<std::string> plain = {
      "--prefix",   "plain_marshal",        "--nostdinc",
      "--internal", "--valist-marshallers", "plain-signatures.list"};
  auto with = [](std::vector<std::string> v, const char *mode) {
    v.insert(v.begin(), mode);
    return v;
  };
  ASSERT_NO_FATAL_FAILURE(generate(dir, "marshal.h", with(user, "--header")));
  ASSERT_NO_FATAL_FAILURE(generate(dir, "marshal.c", with(user, "--body")));
  ASSERT_NO_FATAL_FAILURE(generate(dir, "plain-marshal.h", with(plain, "--header")));
  ASSERT_NO_FATAL_FAILURE(generate(dir, "plain-marshal.c", with(plain, "--body")));

  const std::vector<std::string> includes = {"-I", std::string(YLEM_SOURCE_DIR) + "/include", "-I",
                                             dir.path()};
  // The body files include no prototypes of their own; including the
  // headers first checks that declarations and definitions agree. The
  // generated va_list marshallers leave some parameters unused.
  struct Mode {
    const char *name;
    std::vector<std::string> defines;
  };
  const Mode modes[] = {{"direct", {}}, {"accessors", {"-DY_ENABLE_DEBUG"}}};
  for (const Mode &mode : modes) {
    SCOPED_TRACE(mode.name);
    std::string tag = mode.name;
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
        object(dir.file("marshal.c"), "marshal",
               {"-Wno-unused-parameter", "-include", "marshal.h"}),
        object(std::string(YLEM_SOURCE_DIR) + "/tests/install/object-program.c", "program",
               {"-pedantic"}),
    };
    object(dir.file("plain-marshal.c"), "plain-marshal",
           {"-Wno-unused-parameter", "-include", "ylem-object.h", "-include", "plain-marshal.h"});
    ASSERT_FALSE(HasFatalFailure());
    std::string program = dir.file("object-program-" + tag);
    std::vector<std::string> link = objects;
    link.insert(link.end(),
                {"-o", program, "-L" YLEM_YOBJECT_LIBDIR, "-L" YLEM_YLEM_LIBDIR,
                 "-Wl,-rpath," YLEM_YOBJECT_LIBDIR ":" YLEM_YLEM_LIBDIR, "-lyobject", "-lylem"});
    ASSERT_NO_FATAL_FAILURE(compile(cc, link));

    cli::Result run = cli::run({program});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out,
              "C marshallers: arguments checked\nC marshallers: results checked\n"
              "va_list marshallers: arguments checked\nva_list marshallers: results checked\n"
              "direct calls checked\nall checks passed\n");
    // The refused calls report their failed precondition.
    EXPECT_NE(run.err.find("test_marshal_INT__VOID: assertion 'n_param_values == 1' failed"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("has no marshaller"), std::string::npos) << run.err;
  }
}

}  // namespace
