// Outputs in directories others may write: a symbolic link planted where the
// output goes is replaced, and what it points to (a FIFO, someone's file) is
// never opened; a FIFO named as the output itself is written into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli.h"
#include "writers.h"

namespace {

struct Target {
  const char *what;
  // Makes the file the planted link points to; returns its path.
  std::string (*make)(const cli::TempDir &elsewhere);
};

const Target kTargets[] = {
    {"FIFO",
     [](const cli::TempDir &elsewhere) {
       std::string fifo = elsewhere.file("fifo");
       EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
       return fifo;
     }},
    {"regular file",
     [](const cli::TempDir &elsewhere) {
       std::string file = elsewhere.file("theirs");
       cli::write_file(file, "theirs\n");
       return file;
     }},
};

TEST(PlantedLink, IsReplacedAndNotFollowed) {
  for (const faults::Writer &writer : faults::writers()) {
    for (const Target &target : kTargets) {
      SCOPED_TRACE(std::string(writer.name) + " over a link to a " + target.what);
      cli::TempDir in, out, elsewhere;
      std::string output = writer.output_in(out);
      std::vector<std::string> argv = writer.prepare(in, output);
      std::string pointed = target.make(elsewhere);
      ASSERT_EQ(symlink(pointed.c_str(), output.c_str()), 0);
      struct stat before;
      ASSERT_EQ(stat(pointed.c_str(), &before), 0);

      cli::Options options;
      options.timeout_seconds = 20;  // a FIFO opened by mistake would wait
      std::string received;
      cli::Result r;
      if (S_ISFIFO(before.st_mode))
        received = cli::read_fifo_during(pointed, [&] { r = cli::run(argv, options); });
      else
        r = cli::run(argv, options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(received, "") << "written through the link";
      struct stat st;
      ASSERT_EQ(lstat(output.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link was not replaced";
      ASSERT_EQ(stat(pointed.c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, before.st_ino);
      EXPECT_EQ(st.st_mode, before.st_mode);
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(cli::read_file(pointed), "theirs\n");
      }
    }
  }
}

TEST(NamedFifo, IsWrittenIntoAndStays) {
  for (const faults::Writer &writer : faults::writers()) {
    SCOPED_TRACE(writer.name);
    cli::TempDir in, out;
    std::string output = writer.output_in(out);
    std::vector<std::string> argv = writer.prepare(in, output);
    ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
    cli::Options options;
    options.timeout_seconds = 20;
    cli::Result r;
    std::string received = cli::read_fifo_during(output, [&] { r = cli::run(argv, options); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(received.empty());
    struct stat st;
    ASSERT_EQ(lstat(output.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

}  // namespace
