// Tests of file reading and writing: replacement, modes, special files and
// failures.
#include "ylem/fileutils.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ylem/dir.h"
#include "ylem/environ.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

// A private directory under $TMPDIR, removed with its content afterwards.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The returned name is a buffer to be freed with y_free, so it is copied into dir_ first.
    char *d = y_dir_make_tmp("fileutils-test-XXXXXX", nullptr);
    ASSERT_NE(d, nullptr);
    dir_ = d;
    y_free(d);
  }
  void TearDown() override {
    // Write permission is given back first, since a test may leave a read-only directory whose
    // entries an ordinary user could not delete. The quotes keep a path with spaces in one piece.
    std::string cmd = "chmod -R u+w '" + dir_ + "' && rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }
  std::string path(std::string_view name) const { return y_build_filename_str({dir_, name}); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    EXPECT_TRUE(y_dir_list(dir_.c_str(), names, nullptr));
    // The order in which a directory lists its entries is not defined, so it is sorted to compare
    // with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string read(const std::string &p) const {
    std::string out;
    EXPECT_TRUE(y_file_get_contents(p.c_str(), out, nullptr)) << p;
    return out;
  }
  std::string dir_;
};

using FileUtils = TempDir;

TEST_F(FileUtils, ContentsRoundTripWithTrailingZero) {
  std::string p = path("data.bin");
  // The explicit length keeps all five bytes; without it the string would end at the embedded zero
  // and hold only "a".
  std::string data("a\0b\nc", 5);
  ASSERT_TRUE(y_file_set_contents(p.c_str(), data.data(), 5, nullptr));
  char *contents = nullptr;
  // A wrong starting value shows that the call really stores the length.
  size_t length = 99;
  ASSERT_TRUE(y_file_get_contents(p.c_str(), &contents, &length, nullptr));
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(std::string(contents, length), data);
  // The buffer has one byte more than length counts, so this index is within it.
  EXPECT_EQ(contents[length], '\0');
  y_free(contents);

  // An empty file must still give a buffer, holding just the closing zero.
  ASSERT_TRUE(y_file_set_contents(p.c_str(), "", 0, nullptr));
  ASSERT_TRUE(y_file_get_contents(p.c_str(), &contents, &length, nullptr));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(contents[0], '\0');
  y_free(contents);
  // Two writes have gone through the directory, and only the target may be left in it.
  EXPECT_EQ(entries(), std::vector<std::string>{"data.bin"});
}

TEST_F(FileUtils, GetContentsErrors) {
  YErrorHolder error;
  // A junk pointer that is not null proves the call resets it on failure; it must never be
  // dereferenced or freed.
  char *contents = reinterpret_cast<char *>(1);
  EXPECT_FALSE(y_file_get_contents(path("missing").c_str(), &contents, nullptr, error.out()));
  EXPECT_EQ(contents, nullptr);
  ASSERT_TRUE(error);
  EXPECT_TRUE(y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_NOENT));
  EXPECT_EQ(std::string(error->message),
            "Failed to open file '" + path("missing") + "': No such file or directory");
  std::string out;
  // The open itself succeeds on a directory, so this error comes from the check of the file type.
  EXPECT_FALSE(y_file_get_contents(dir_.c_str(), out, error.out()));
  EXPECT_TRUE(y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_ISDIR));
}

TEST_F(FileUtils, SetContentsKeepsModeOrUsesUmask) {
  std::string p = path("conf");
  mode_t old_mask = umask(027);
  ASSERT_TRUE(y_file_set_contents(p.c_str(), "one", -1, nullptr));
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // A new file gets 0666 without the bits of the mask 027, which is 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The mask would not produce 0604, so finding it again after the next write shows that the mode
  // was taken from the old file.
  ASSERT_EQ(chmod(p.c_str(), 0604), 0);
  ASSERT_TRUE(y_file_set_contents(p.c_str(), "two", -1, nullptr));
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(read(p), "two");
  ASSERT_TRUE(y_file_set_contents_full(p.c_str(), "three", -1, 0755, nullptr));
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // An explicit mode wins over both the old 0604 and the mask, which would have cut 0755 down to
  // 0750.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(old_mask);
}

// Identical bytes keep the file (same inode and modification time); any
// difference, and a link in place of the file, get the usual replacement.
TEST_F(FileUtils, SetContentsIfChangedKeepsAnIdenticalFile) {
  std::string p = path("out"), other = path("other"), link = path("link");
  ASSERT_TRUE(y_file_set_contents(p.c_str(), "same", -1, nullptr));
  // Access and modification time are set to one second after the epoch. Any rewrite would bring
  // the current time, so a modification time of 1 later on proves that nothing was written.
  struct timespec old_time[2] = {{1, 0}, {1, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old_time, 0), 0);
  struct stat before, after;
  ASSERT_EQ(stat(p.c_str(), &before), 0);
  ASSERT_TRUE(y_file_set_contents_if_changed(p.c_str(), "same", 4, nullptr));
  ASSERT_EQ(stat(p.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtime, 1);

  struct Case {
    // Against the four bytes of "same", "diff" has equal size and must be told apart by its
    // content; the others, of 8, 3 and 0 bytes, already differ in size.
    const char *data;
  } cases[] = {{"diff"}, {"samesame"}, {"sam"}, {""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.data);
    // The previous case replaced the content, so each one starts again from "same".
    ASSERT_TRUE(y_file_set_contents(p.c_str(), "same", -1, nullptr));
    ASSERT_EQ(stat(p.c_str(), &before), 0);
    ASSERT_TRUE(y_file_set_contents_if_changed(p.c_str(), c.data, strlen(c.data), nullptr));
    ASSERT_EQ(stat(p.c_str(), &after), 0);
    // The old file still exists while the new one is written, so the two cannot share an inode
    // number and a different one proves the replacement.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(read(p), c.data);
  }

  ASSERT_TRUE(y_file_set_contents(other.c_str(), "same", -1, nullptr));
  ASSERT_EQ(symlink(other.c_str(), link.c_str()), 0);
  // The bytes behind the link are identical, but the link itself is not a regular file, so the
  // full write runs and its rename replaces the link.
  ASSERT_TRUE(y_file_set_contents_if_changed(link.c_str(), "same", 4, nullptr));
  struct stat st;
  // lstat looks at the name itself; stat would report a regular file even if the link were still
  // there.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Each failure must leave the old target as it was and no temporary file behind.
TEST_F(FileUtils, SetContentsFailureLeavesTargetUntouched) {
  std::string p = path("keep");
  ASSERT_TRUE(y_file_set_contents(p.c_str(), "original", -1, nullptr));

  // The write itself fails half-way (file size limit).
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // The limit lies between the 8 bytes of the old content and the 100000 to be written, so the
  // write starts but cannot finish.
  small.rlim_cur = 4096;
  // Going over the limit raises SIGXFSZ, which by default kills the process; when it is ignored,
  // write fails with an error instead.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(100000, 'x');
  YErrorHolder error;
  // The result is only stored here, and checked after the limit and the handler are restored, so
  // that the test's own output is not subject to the limit.
  bool ok =
      y_file_set_contents(p.c_str(), big.data(), static_cast<yssize>(big.size()), error.out());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  ASSERT_TRUE(error);
  EXPECT_NE(std::string(error->message).find("Failed to write file '" + p + "'"),
            std::string::npos);
  EXPECT_EQ(read(p), "original");
  EXPECT_EQ(entries(), std::vector<std::string>{"keep"});

  // The target is a directory: the rename fails.
  std::string sub = path("sub");
  ASSERT_EQ(y_mkdir(sub.c_str(), 0755), 0);
  // The data can be written beside the directory, but a file cannot be renamed over a directory.
  // The listing below shows that the temporary file is gone as well.
  EXPECT_FALSE(y_file_set_contents(sub.c_str(), "x", -1, error.out()));
  EXPECT_TRUE(y_file_test(sub.c_str(), Y_FILE_TEST_IS_DIR));
  EXPECT_EQ(entries(), (std::vector<std::string>{"keep", "sub"}));

  // A directory no one may create files in, whoever runs the test.
  std::string before = read("/proc/version");
  EXPECT_FALSE(y_file_set_contents("/proc/version", "x", -1, error.out()));
  EXPECT_EQ(read("/proc/version"), before);

  // The directory does not exist.
  EXPECT_FALSE(y_file_set_contents(path("none/f").c_str(), "x", -1, error.out()));
  EXPECT_TRUE(y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_NOENT));
}

// A writer killed at any moment leaves the target whole: the old content or a new one.
TEST_F(FileUtils, SetContentsSurvivesAKilledWriter) {
  std::string p = path("state");
  // One MiB per write makes it likely that the kill lands in the middle of one.
  const size_t n = 1 << 20;
  ASSERT_TRUE(y_file_set_contents(p.c_str(), std::string(n, 'A').c_str(), -1, nullptr));
  for (int round = 0; round < 8; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string b(n, 'B'), c(n, 'C');
      // The child never leaves this loop, so it cannot return into the test framework and run the
      // remaining tests a second time. Even rounds write C and odd ones B.
      for (int i = 0;; ++i) y_file_set_contents(p.c_str(), (i % 2 ? b : c).c_str(), -1, nullptr);
    }
    // The delay grows from 2 ms in round 0 to 2000 + 7 * 1500 = 12500 microseconds in round 7, so
    // the kill hits different stages of the write.
    usleep(2000 + round * 1500);
    kill(child, SIGKILL);
    int status;
    // Waiting makes sure the child has ended before the target is read, and leaves no zombie
    // behind.
    waitpid(child, &status, 0);
    std::string content = read(p);
    ASSERT_EQ(content.size(), n) << "round " << round;
    // A whole file is one letter repeated, so comparing with its first byte accepts A, B or C but
    // no mixture. The directory is not listed here, as a killed writer may not get to remove its
    // temporary file.
    EXPECT_TRUE(content == std::string(n, content[0])) << "round " << round;
  }
}

TEST_F(FileUtils, SetContentsInReadOnlyDirectory) {
  std::string ro = path("ro");
  ASSERT_EQ(y_mkdir(ro.c_str(), 0755), 0);
  std::string p = ro + "/f";
  ASSERT_TRUE(y_file_set_contents(p.c_str(), "old", -1, nullptr));
  // The file itself stays writable; only its directory refuses new entries, and the replacement
  // needs one for its temporary file.
  ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
  // A privileged user may write despite the mode bits, and then the failure expected below would
  // not occur.
  if (access(ro.c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
  YErrorHolder error;
  EXPECT_FALSE(y_file_set_contents(p.c_str(), "new", -1, error.out()));
  EXPECT_TRUE(y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_ACCES));
  EXPECT_EQ(read(p), "old");
  std::vector<std::string> names;
  ASSERT_TRUE(y_dir_list(ro.c_str(), names, nullptr));
  EXPECT_EQ(names, std::vector<std::string>{"f"});
}

// The table separates the link itself from what it leads to: a link to a regular file passes both
// tests, a dangling one only the symlink test. A directory has execute bits but is not executable
// here, and combined flags pass when one of them holds.
TEST_F(FileUtils, FileTestTable) {
  std::string reg = path("reg"), exe = path("exe"), sub = path("d"), link = path("l"),
              dangling = path("dangling");
  ASSERT_TRUE(y_file_set_contents_full(reg.c_str(), "", 0, 0644, nullptr));
  ASSERT_TRUE(y_file_set_contents_full(exe.c_str(), "", 0, 0755, nullptr));
  ASSERT_EQ(y_mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(symlink(reg.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink(path("nowhere").c_str(), dangling.c_str()), 0);
  struct {
    std::string name;
    YFileTest test;
    bool expect;
  } cases[] = {
      {reg, Y_FILE_TEST_EXISTS, true},
      {reg, Y_FILE_TEST_IS_REGULAR, true},
      {reg, Y_FILE_TEST_IS_DIR, false},
      {reg, Y_FILE_TEST_IS_EXECUTABLE, false},
      {exe, Y_FILE_TEST_IS_EXECUTABLE, true},
      {sub, Y_FILE_TEST_IS_DIR, true},
      {sub, Y_FILE_TEST_IS_EXECUTABLE, false},
      {link, Y_FILE_TEST_IS_SYMLINK, true},
      {link, Y_FILE_TEST_IS_REGULAR, true},
      {dangling, Y_FILE_TEST_IS_SYMLINK, true},
      {dangling, Y_FILE_TEST_EXISTS, false},
      {path("nope"), Y_FILE_TEST_EXISTS, false},
      {reg, Y_FILE_TEST_IS_DIR | Y_FILE_TEST_IS_REGULAR, true},
  };
  for (auto &c : cases)
    EXPECT_EQ(static_cast<bool>(y_file_test(c.name.c_str(), c.test)), c.expect)
        << c.name << " test " << c.test;
}

TEST_F(FileUtils, TemporaryFiles) {
  std::string tmpl = path("resource-XXXXXXXX");
  // The name is written into the string's own buffer, so tmpl holds the real path afterwards and
  // can be passed to stat below.
  int fd = y_mkstemp(tmpl.data());
  ASSERT_GE(fd, 0);
  close(fd);
  std::string base = y_path_basename(tmpl);
  EXPECT_EQ(base.size(), std::string("resource-XXXXXXXX").size());
  // All eight are replaced, not just the last six.
  std::set<std::string> heads;
  for (int i = 0; i < 10; ++i) {
    std::string t = path("resource-XXXXXXXX");
    int f = y_mkstemp(t.data());
    ASSERT_GE(f, 0);
    close(f);
    // "resource-" has 9 characters, so this takes the first two of the eight random ones, those in
    // front of the last six.
    heads.insert(y_path_basename(t).substr(9, 2));
  }
  // If only six were replaced, every head would be "XX" and the set would have one entry. Ten
  // draws from 62 * 62 = 3844 pairs practically never all agree.
  EXPECT_GT(heads.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat(tmpl.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string bad = path("noxs");
  // Cleared so that EINVAL below can only come from the call.
  errno = 0;
  EXPECT_EQ(y_mkstemp(bad.data()), -1);
  EXPECT_EQ(errno, EINVAL);

  const char *old = getenv("TMPDIR");
  // Copied because the pointer from getenv may not survive the setenv that follows.
  std::string saved = old ? old : "";
  setenv("TMPDIR", dir_.c_str(), 1);
  char *name = nullptr;
  YErrorHolder error;
  fd = y_file_open_tmp(nullptr, &name, error.out());
  ASSERT_GE(fd, 0) << error->message;
  close(fd);
  EXPECT_EQ(y_path_dirname(name), dir_);
  y_free(name);
  EXPECT_EQ(y_file_open_tmp("a/XXXXXX", &name, error.out()), -1);
  EXPECT_TRUE(y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_FAILED));
  // name still held the freed pointer from before, so null shows that the call resets it even when
  // the template is refused.
  EXPECT_EQ(name, nullptr);
  // An unset variable is removed again, not set to an empty string.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST_F(FileUtils, MkdirRemoveRename) {
  std::string deep = path("a/b/c");
  ASSERT_EQ(y_mkdir_with_parents(deep.c_str(), 0755), 0);
  EXPECT_TRUE(y_file_test(deep.c_str(), Y_FILE_TEST_IS_DIR));
  EXPECT_EQ(y_mkdir_with_parents(deep.c_str(), 0755), 0);  // existing is fine
  std::string f = path("a/file");
  ASSERT_TRUE(y_file_set_contents(f.c_str(), "x", -1, nullptr));
  errno = 0;
  // The walk reaches "a/file", which exists but is no directory, and stops there with ENOTDIR
  // before trying "sub".
  EXPECT_EQ(y_mkdir_with_parents((f + "/sub").c_str(), 0755), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(y_rename(f.c_str(), path("a/moved").c_str()), 0);
  // The rename took the old name away, so there is nothing left to unlink.
  EXPECT_EQ(y_unlink(f.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(y_remove(path("a/moved").c_str()), 0);
  // The same call that removed a file must also remove an empty directory, which unlink would
  // refuse.
  EXPECT_EQ(y_remove(deep.c_str()), 0);
  EXPECT_FALSE(y_file_test(deep.c_str(), Y_FILE_TEST_EXISTS));
}

TEST_F(FileUtils, DirectoryListing) {
  for (const char *n : {"b", "a", ".hidden"})
    ASSERT_TRUE(y_file_set_contents(path(n).c_str(), "", 0, nullptr));
  YDir *d = y_dir_open(dir_.c_str(), 0, nullptr);
  ASSERT_NE(d, nullptr);
  std::vector<std::string> first;
  while (const char *n = y_dir_read_name(d)) first.emplace_back(n);
  y_dir_close(d);
  std::sort(first.begin(), first.end());
  // Hidden names are listed, but the entries "." and ".." are not.
  EXPECT_EQ(first, (std::vector<std::string>{".hidden", "a", "b"}));
  YErrorHolder error;
  EXPECT_EQ(y_dir_open(path("none").c_str(), 0, error.out()), nullptr);
  EXPECT_TRUE(y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_NOENT));
  EXPECT_EQ(std::string(error->message),
            "Error opening directory '" + path("none") + "': No such file or directory");
}

// Saves and restores the variables a test changes.
class EnvGuard {
 public:
  explicit EnvGuard(std::vector<const char *> names) {
    for (const char *n : names) {
      const char *v = getenv(n);
      // The value is copied, since later changes to the environment may invalidate getenv's
      // pointer, and an empty optional keeps unset apart from set to nothing. The names are kept
      // as bare pointers and must outlive the guard, as string literals do.
      saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  ~EnvGuard() {
    for (auto &[n, v] : saved_)
      if (v)
        setenv(n, v->c_str(), 1);
      else
        unsetenv(n);
  }

 private:
  std::vector<std::pair<const char *, std::optional<std::string>>> saved_;
};

TEST(Environ, XdgDirectoriesTable) {
  // The guard must be built before the first change, or it would save the test's own values.
  EnvGuard guard({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS",
                  "XDG_CONFIG_DIRS"});
  setenv("HOME", "/home/u", 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  // A relative path is not accepted here, so the cache directory below falls back to the one under
  // HOME.
  setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  unsetenv("XDG_DATA_DIRS");
  unsetenv("XDG_CONFIG_DIRS");
  EXPECT_STREQ(y_get_home_dir(), "/home/u");
  EXPECT_STREQ(y_get_user_config_dir(), "/home/u/.config");
  EXPECT_STREQ(y_get_user_data_dir(), "/home/u/.local/share");
  EXPECT_STREQ(y_get_user_cache_dir(), "/home/u/.cache");
  const char *const *dirs = y_get_system_data_dirs();
  ASSERT_NE(dirs, nullptr);
  EXPECT_STREQ(dirs[0], "/usr/local/share");
  EXPECT_STREQ(dirs[1], "/usr/share");
  EXPECT_EQ(dirs[2], nullptr);
  EXPECT_STREQ(y_get_system_config_dirs()[0], "/etc/xdg");

  const char *kept = y_get_user_config_dir();
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  // Of the four parts, the empty one and the relative one are dropped, leaving "/one" and "/two"
  // in their order.
  setenv("XDG_DATA_DIRS", "/one::relative:/two", 1);
  EXPECT_STREQ(y_get_user_config_dir(), "/cfg");
  EXPECT_STREQ(kept, "/home/u/.config");  // earlier answers stay valid
  EXPECT_STREQ(y_get_user_data_dir(), "/data");
  dirs = y_get_system_data_dirs();
  EXPECT_STREQ(dirs[0], "/one");
  EXPECT_STREQ(dirs[1], "/two");
  EXPECT_EQ(dirs[2], nullptr);
}

TEST(Environ, GetSet) {
  EnvGuard guard({"YLEM_TEST_VAR"});
  unsetenv("YLEM_TEST_VAR");
  EXPECT_EQ(y_getenv("YLEM_TEST_VAR"), nullptr);
  EXPECT_TRUE(y_setenv("YLEM_TEST_VAR", "1", TRUE));
  // With FALSE an existing value is kept and the call still reports success, so the variable reads
  // "1" below.
  EXPECT_TRUE(y_setenv("YLEM_TEST_VAR", "2", FALSE));
  EXPECT_STREQ(y_getenv("YLEM_TEST_VAR"), "1");
  y_unsetenv("YLEM_TEST_VAR");
  EXPECT_EQ(y_getenv("YLEM_TEST_VAR"), nullptr);
}

}  // namespace
