// Where ylem-compile-resources writes: every output kind goes to a
// temporary file beside the target that replaces it only when complete, so a
// full disk leaves the old file; devices and FIFOs are written into and never
// replaced; lost standard output is a failure.
#include "fixture.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using resources_test::fill;
using resources_test::Project;
using resources_test::SmallTmpfs;

// Most of these tests take each output kind in turn, compile a large input to a target that is
// full, already present or not a regular file, and then check both the target and the directory
// around it. output_kinds() supplies the options, args_for() makes the argument list, and
// write_big_project() creates the app.xml which that list names, so it has to run before the
// compiler does. Each round uses a new Project, which keeps the file counts exact.
struct OutputKind {
  const char *name;
  std::vector<std::string> args;  // before --target
  const char *target;
};

const std::vector<OutputKind> &output_kinds() {
  static const std::vector<OutputKind> kinds = {
      {"bundle", {}, "out.yresource"},
      {"source", {"--generate-source"}, "out.c"},
      {"header", {"--generate-header"}, "out.h"},
  };
  return kinds;
}

// A project whose bundle is large enough not to fit a small file system.
void write_big_project(const Project &p) {
  std::string data;
  // The values begin 0, 7919, 15838 and do not repeat, as 7919 and 100003 share no factor. The
  // loop ends near i = 51000, where the product is about 400 million and still fits an int. The
  // resulting 300000 bytes are more than four times the 64k of the small file system.
  for (int i = 0; data.size() < 300000; i++) data += std::to_string(i * 7919 % 100003) + " ";
  p.write("big.txt", data);
  p.spec("app.xml", "    <file>big.txt</file>\n");
}

// The kind's own options come first and the specification last. The target is passed on as given
// and may be an absolute path.
std::vector<std::string> args_for(const OutputKind &kind, const std::string &target) {
  std::vector<std::string> args = kind.args;
  args.push_back("--target=" + target);
  args.push_back("app.xml");
  return args;
}

TEST(CompileResourcesOutputs, FullDiskKeepsTheOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  for (const OutputKind &kind : output_kinds()) {
    SCOPED_TRACE(kind.name);
    Project p;
    write_big_project(p);
    // Declared after the project, so it is destroyed first: the tmpfs is unmounted before the
    // directory that holds it is removed.
    SmallTmpfs small(p.dir.file("small"));
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string target = p.dir.file("small/") + kind.target;
    // The old file has to be written before fill() runs, because afterwards no block is left for
    // it.
    cli::write_file(target, "old contents\n");
    fill(p.dir.file("small/fill"));
    cli::Result r = p.compile(args_for(kind, target));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(cli::read_file(target), "old contents\n");
    // Neither the temporary output nor stored entries stay behind.
    std::vector<std::string> names = Project::list(p.dir.file("small"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fill", kind.target}));
    EXPECT_TRUE(p.leftovers().empty());
  }
}

TEST(CompileResourcesOutputs, ReplacesARegularTargetWhole) {
  for (const OutputKind &kind : output_kinds()) {
    SCOPED_TRACE(kind.name);
    Project p;
    write_big_project(p);
    std::string target = p.dir.file(kind.target);
    cli::Result r = p.compile(args_for(kind, target));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string first = cli::read_file(target);
    cli::write_file(target, "old");
    r = p.compile(args_for(kind, target));
    ASSERT_EQ(r.status, 0) << r.err;
    // The second run must give exactly the bytes of the first, so this also requires the output to
    // be reproducible. The old contents are shorter than the new, and nothing of them may remain.
    EXPECT_EQ(cli::read_file(target), first);
    EXPECT_EQ(Project::list(p.dir.path()).size(), 3u);  // app.xml, big.txt, the target
  }
}

TEST(CompileResourcesOutputs, DeviceTargetsAreWrittenIntoNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  for (const OutputKind &kind : output_kinds()) {
    SCOPED_TRACE(kind.name);
    Project p;
    write_big_project(p);
    // A null device of our own, in the test's directory.
    std::string device = p.dir.file("device");
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    cli::Result r = p.compile(args_for(kind, device));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    // lstat examines the name itself without following a link. A regular file moved over the node
    // would fail the type check, and the device number shows that it is still the same kind of
    // device.
    ASSERT_EQ(lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(Project::list(p.dir.path()).size(), 3u);  // app.xml, big.txt, device
  }
}

TEST(CompileResourcesOutputs, FifoTargetsGetTheBytes) {
  for (const OutputKind &kind : output_kinds()) {
    SCOPED_TRACE(kind.name);
    Project p;
    write_big_project(p);
    std::string regular = p.dir.file(std::string("regular-") + kind.target);
    // A run to a regular file supplies the bytes to expect. That file is then removed, so only the
    // FIFO remains as a target.
    ASSERT_EQ(p.compile(args_for(kind, regular)).status, 0);
    std::string expected = cli::read_file(regular);
    unlink(regular.c_str());

    std::string fifo = p.dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing normally blocks until someone opens it for reading, so the reader
    // has to be started before the compiler or the run could hang.
    std::thread reader([&] {
      int fd = open(fifo.c_str(), O_RDONLY);
      char buf[65536];
      ssize_t n;
      while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) received.append(buf, n);
      if (fd >= 0) close(fd);
    });
    cli::Result r = p.compile(args_for(kind, fifo));
    // The reader sees the end of the data once the compiler has closed the FIFO. Joining here
    // comes before received is compared, so the two threads do not touch it at the same time.
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, expected);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

TEST(CompileResourcesOutputs, LostDependencyListFails) {
  if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Project p;
  write_big_project(p);
  cli::Options options;
  options.cwd = p.dir.path();
  // The redirection needs a shell, so this goes round Project::compile. The tool's path is the
  // argument after the script and becomes $0, and exec replaces the shell, so the status that
  // comes back is the compiler's own.
  cli::Result r =
      cli::run({"/bin/sh", "-c", "exec \"$0\" --generate-dependencies app.xml > /dev/full",
                cli::tool("ylem-compile-resources")},
               options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed to write to standard output"), std::string::npos) << r.err;
}

}  // namespace
