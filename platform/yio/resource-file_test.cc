// Whole-file reads through one reused buffer, and the zlib streams of
// resource entries: compressing and inflating them whole or in steps.
#include "yio/resource-file.h"
#include "yio/resource-zlib.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ylem/error.h"

namespace {

// mkstemp writes a unique name over the Xs and creates the file. It stays on disk, so the caller
// has to unlink it.
std::string temp_file(const std::string &content) {
  char name[] = "/tmp/resource-file-test-XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  return name;
}

// With seed 0 the bytes start 0, 131, 11. They repeat every 251 bytes, which shares no factor with
// a power of two, so a misplaced block shows up, and the zero bytes among them catch code that
// stops at a NUL.
std::string pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 131 + seed) % 251);
  return s;
}

TEST(ResourceFileBuffer, OneBufferForFilesOfEverySize) {
  YResourceFileBuffer buffer;
  // Sizes fall and rise again, so a short file after a long one would show leftover bytes or a
  // stale size.
  for (std::size_t size : {std::size_t{300000}, std::size_t{0}, std::size_t{17}, std::size_t{65536},
                           std::size_t{1000000}, std::size_t{4095}}) {
    std::string content = pattern(size, static_cast<int>(size % 7));
    std::string name = temp_file(content);
    ASSERT_TRUE(buffer.read(name.c_str(), nullptr)) << size;
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), content) << size;
    EXPECT_EQ(buffer.data()[buffer.size()], '\0');
    unlink(name.c_str());
  }
}

// A pipe reports no size: the buffer grows while it is read.
TEST(ResourceFileBuffer, ReadsAPipeToItsEnd) {
  std::string content = pattern(700000, 3);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A pipe holds far less than 700000 bytes by default, so writing from the reading thread would
  // block before the read starts.
  std::thread writer([&] {
    std::size_t done = 0;
    // A write to a pipe may take only part of what it is given, so the loop goes on from `done`.
    while (done < content.size()) {
      ssize_t n = write(fds[1], content.data() + done, content.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing the write end gives the reader its end of file; without it read_fd would keep
    // waiting.
    close(fds[1]);
  });
  YResourceFileBuffer buffer;
  bool ok = buffer.read_fd(fds[0], "pipe", nullptr);
  // Joined before an ASSERT can return early, since destroying a joinable thread ends the program.
  writer.join();
  close(fds[0]);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(std::string(buffer.data(), buffer.size()) == content);
}

TEST(ResourceFileBuffer, MissingFilesAndDirectoriesFail) {
  YResourceFileBuffer buffer;
  YErrorHolder error;
  EXPECT_FALSE(buffer.read("/nonexistent/resource-file", error.out()));
  EXPECT_NE(std::string(error->message).find("Failed to open file"), std::string::npos);
  YErrorHolder dir_error;
  EXPECT_FALSE(buffer.read("/tmp", dir_error.out()));
  EXPECT_NE(std::string(dir_error->message).find("Failed to read file"), std::string::npos);
}

TEST(ResourceZlib, StreamsRoundTripAndRefuseDamage) {
  YResourceDeflater deflater;
  for (const std::string &content :
       {std::string(), std::string("a"), pattern(200000, 1), std::string(1 << 20, 'z')}) {
    ASSERT_TRUE(deflater.compress(content.data(), content.size(), nullptr));
    std::string stream(reinterpret_cast<const char *>(deflater.data()), deflater.size());

    void *whole = nullptr;
    ASSERT_TRUE(
        y_resource_zlib_inflate(stream.data(), stream.size(), content.size(), &whole, nullptr));
    EXPECT_TRUE(std::string(static_cast<char *>(whole), content.size()) == content);
    free(whole);

    std::size_t at = 0;
    std::string out;
    std::size_t largest_step = 0;
    // Gives at most 1000 bytes a call and 0 once `at` reaches the end, so longer streams arrive in
    // pieces. It holds `stream` and `at` by reference, so each new run must first set `at` back to
    // 0.
    auto in = [&](unsigned char *buffer, std::size_t room) -> long {
      std::size_t n = std::min<std::size_t>(room, std::min<std::size_t>(1000, stream.size() - at));
      memcpy(buffer, stream.data() + at, n);
      at += n;
      return static_cast<long>(n);
    };
    auto sink = [&](const void *data, std::size_t n) {
      out.append(static_cast<const char *>(data), n);
      largest_step = std::max(largest_step, n);
      return true;
    };
    EXPECT_EQ(y_resource_zlib_inflate_stream(in, content.size(), sink), YInflateResult::kDone);
    EXPECT_TRUE(out == content);
    EXPECT_LE(largest_step, std::size_t{64 * 1024});

    // A size that disagrees with the stream, or bytes after its end.
    struct Bad {
      std::string stream;
      std::size_t size;
    };
    for (const Bad &bad : {Bad{stream, content.size() + 1}, Bad{stream + "x", content.size()},
                           Bad{stream.substr(0, stream.size() - 1), content.size()}}) {
      at = 0;
      // `in` reads `stream` itself, so the damaged bytes are swapped in for the call and the good
      // ones put back afterwards.
      std::string saved = stream;
      stream = bad.stream;
      out.clear();
      EXPECT_EQ(y_resource_zlib_inflate_stream(in, bad.size, sink), YInflateResult::kDamaged);
      stream = saved;
    }
    // Empty content produces no output, so the sink would not be called and could not refuse.
    if (!content.empty()) {
      at = 0;
      auto refuse = [](const void *, std::size_t) { return false; };
      EXPECT_EQ(y_resource_zlib_inflate_stream(in, content.size(), refuse),
                YInflateResult::kOutputFailed);
    }
  }
}

}  // namespace
