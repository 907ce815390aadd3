// How the compiled file reaches its target: replaced whole or not at all,
// written into (never replaced) when the target is a device or a FIFO, and
// every lost write, standard output included, a failure.
#include "schema-cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using schema_cli::compile;
using schema_cli::schemalist;

const std::string kOutput = "yschemas.compiled";

std::string quoted(const std::string &word) { return "'" + word + "'"; }

// Runs the compiler through the shell with its standard output sent to the
// full device.
cli::Result compile_into_full_stdout(const std::string &args) {
  return cli::run(
      {"/bin/sh", "-c",
       "LC_ALL=C exec " + quoted(cli::tool("ylem-compile-schemas")) + " " + args + " >/dev/full"});
}

bool is_kind(const std::string &path, mode_t kind) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    cli::write_file(src_.file("a.yschema.xml"),
                    schemalist("<schema id='s'><key name='k' type='i'><default>1</default></key>"
                               "</schema>"));
  }
  cli::TempDir src_, target_;
};

// Character devices made beside the test: one that swallows everything and
// one that is always full.
TEST_F(OutputFile, CharacterDeviceIsWrittenIntoNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  struct Case {
    unsigned minor;
    int status;
  } cases[] = {{3, 0}, {7, 1}};  // the null and the full device
  for (const Case &c : cases) {
    const std::string node = target_.file(kOutput);
    unlink(node.c_str());
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0);
    cli::Result r = compile({"--targetdir", target_.path(), src_.path()});
    EXPECT_EQ(r.status, c.status) << c.minor;
    if (c.status != 0) {
      ASSERT_FALSE(r.err.empty());
      EXPECT_NE(r.err.find(node), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(is_kind(node, S_IFCHR)) << c.minor;
  }
}

TEST_F(OutputFile, FifoReceivesTheFileAndStays) {
  const std::string fifo = target_.file(kOutput);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  cli::Result r;
  std::string received = cli::read_fifo_during(fifo, [&] {
    r = compile({"--targetdir", target_.path(), src_.path()});
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(received.substr(0, 8), "YVariant");
  EXPECT_TRUE(is_kind(fifo, S_IFIFO));
  // Nothing else was left beside it.
  cli::Result listing = cli::run({"/bin/ls", "-A", target_.path()});
  EXPECT_EQ(listing.out, kOutput + "\n");
}

// A file system too small for the new file keeps the old one whole. The
// small tmpfs lives in a mount namespace of its own, gone with the shell.
TEST_F(OutputFile, FullFileSystemKeepsTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
  std::string body;
  for (int k = 0; k < 2000; k++)
    body += "<key name='k" + std::to_string(k) + "' type='s'><default>'" + std::string(40, 'v') +
            "'</default></key>";
  cli::write_file(src_.file("a.yschema.xml"), schemalist("<schema id='s'>" + body + "</schema>"));
  const std::string mnt = target_.file("mnt");
  ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
  const std::string script = "mount -t tmpfs -o size=64k tmpfs " + quoted(mnt) +
                             " || exit 77\n"
                             "printf old > " +
                             quoted(mnt + "/" + kOutput) +
                             "\n"
                             "LC_ALL=C " +
                             quoted(cli::tool("ylem-compile-schemas")) + " --targetdir " +
                             quoted(mnt) + " " + quoted(src_.path()) +
                             "\n"
                             "echo \"status $?\"\n"
                             "cat " +
                             quoted(mnt + "/" + kOutput) + "; echo; ls -A " + quoted(mnt) + "\n";
  cli::Result r = cli::run({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script});
  if (r.status == 77) GTEST_SKIP() << "cannot mount a tmpfs here: " << r.err;
  EXPECT_EQ(r.out, "status 1\nold\n" + kOutput + "\n");
  EXPECT_NE(r.err.find(kOutput), std::string::npos) << r.err;
}

// A rerun over unchanged sources keeps the file a reader may have mapped;
// a changed source replaces it.
TEST_F(OutputFile, UnchangedOutputIsKeptChangedOutputReplaced) {
  const std::string out = target_.file(kOutput);
  ASSERT_EQ(compile({"--targetdir", target_.path(), src_.path()}).status, 0);
  struct stat first, again, changed;
  ASSERT_EQ(stat(out.c_str(), &first), 0);
  ASSERT_EQ(compile({"--targetdir", target_.path(), src_.path()}).status, 0);
  ASSERT_EQ(stat(out.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino);
  cli::write_file(src_.file("a.yschema.xml"),
                  schemalist("<schema id='s'><key name='k' type='i'><default>2</default></key>"
                             "</schema>"));
  ASSERT_EQ(compile({"--targetdir", target_.path(), src_.path()}).status, 0);
  ASSERT_EQ(stat(out.c_str(), &changed), 0);
  EXPECT_NE(changed.st_ino, first.st_ino);
}

TEST(OutputFileStdout, LostStandardOutputFails) {
  cli::TempDir empty;
  const char *const argument_lists[] = {"--help", ""};
  for (const char *args : argument_lists) {
    std::string line = std::string(args) + " " + quoted(empty.path());
    cli::Result r = compile_into_full_stdout(line);
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_NE(r.err.find("Failed to write to standard output"), std::string::npos) << r.err;
  }
}

}  // namespace
