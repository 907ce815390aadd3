// Whole-file reading and crash-safe writing, file tests, temporary files and
// the thin system calls with their errors.
#include "ylem/fileutils.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "ylem/atomicfile.h"
#include "ylem/environ.h"
#include "ylem/fd.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

// Reads until end of file. The hint only sizes the first reservation, so a file that reports size
// 0 or grows meanwhile is still read whole. On failure errno is that of read, and out may hold the
// part read so far.
bool read_fd(int fd, std::string &out, size_t hint) {
  out.clear();
  out.reserve(hint + 1);
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

constexpr char kTemplateChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The run of X to replace: the last "XXXXXX" together with the X before it.
bool find_template_run(char *tmpl, char **start, size_t *len) {
  char *p = nullptr;
  // Moving on by one character also finds overlapping matches, so p ends on the last. In
  // "a-XXXXXXXX" the matches start at 2, 3 and 4: p is 4, end is 10, and walking left brings the
  // start back to 2 with length 8.
  for (char *q = strstr(tmpl, "XXXXXX"); q; q = strstr(q + 1, "XXXXXX")) p = q;
  if (!p) return false;
  char *end = p + 6;
  while (*end == 'X') ++end;
  while (p > tmpl && p[-1] == 'X') --p;
  *start = p;
  *len = static_cast<size_t>(end - p);
  return true;
}

void fill_random(char *start, size_t len) {
  unsigned char bytes[64];
  size_t got = 0;
  // getrandom may give fewer bytes than asked, so the loop goes on from got; runs longer than 64
  // are filled in several rounds.
  while (got < len) {
    size_t want = std::min(len - got, sizeof bytes);
    ssize_t n = getrandom(bytes, want, 0);
    // Without kernel randomness the whole block comes from random_device, and n is set as if the
    // call had delivered it.
    if (n <= 0) {
      std::random_device rd;
      for (size_t i = 0; i < want; ++i) bytes[i] = static_cast<unsigned char>(rd());
      n = static_cast<ssize_t>(want);
    }
    // The size less one leaves out the closing zero byte, so there are 62 characters: byte 200
    // gives 200 % 62 = 14, the letter O.
    for (ssize_t i = 0; i < n; ++i)
      start[got++] = kTemplateChars[bytes[i] % (sizeof kTemplateChars - 1)];
  }
}

// Fills the template and runs create() until a name is free.
template <typename Create>
int create_from_template(char *tmpl, Create create) {
  char *start;
  size_t len;
  // The run is located once, before the loop, because the first attempt overwrites the X and a
  // later search would not find them.
  if (!find_template_run(tmpl, &start, &len)) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    fill_random(start, len);
    int r = create(tmpl);
    // create() must return a negative value and set errno on failure. Only a name already taken is
    // worth another try; other errors go straight back to the caller with errno intact.
    if (r >= 0 || errno != EEXIST) return r;
  }
  errno = EEXIST;
  return -1;
}

// Builds $TMPDIR/tmpl, checking the template; null with an error when bad.
char *tmp_path_for(const char *tmpl, YError **error) {
  if (!tmpl) tmpl = "ylem-XXXXXX";
  if (strchr(tmpl, Y_DIR_SEPARATOR)) {
    y_set_error(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED,
                _("Template '%s' invalid, should not contain a '%s'"), tmpl, Y_DIR_SEPARATOR_S);
    return nullptr;
  }
  // The run must be in tmpl itself: the later search sees the whole path, and would otherwise
  // accept a run of X in the directory's name and overwrite that.
  if (!strstr(tmpl, "XXXXXX")) {
    y_set_error(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED, _("Template '%s' doesn't contain XXXXXX"),
                tmpl);
    return nullptr;
  }
  return y_build_filename(y_get_tmp_dir(), tmpl, nullptr);
}

}  // namespace

yboolean y_file_test(const char *filename, YFileTest test) {
  y_return_val_if_fail(filename != nullptr, FALSE);
  // This test needs lstat because stat follows the link. It also comes first, so that a dangling
  // link is recognised before stat fails on it.
  if (test & Y_FILE_TEST_IS_SYMLINK) {
    struct stat st;
    if (lstat(filename, &st) == 0 && S_ISLNK(st.st_mode)) return TRUE;
  }
  struct stat st;
  if (stat(filename, &st) != 0) return FALSE;
  if (test & Y_FILE_TEST_EXISTS) return TRUE;
  if ((test & Y_FILE_TEST_IS_REGULAR) && S_ISREG(st.st_mode)) return TRUE;
  if ((test & Y_FILE_TEST_IS_DIR) && S_ISDIR(st.st_mode)) return TRUE;
  // The mode bits are checked besides access, so a file without any execute bit fails the test
  // even if access grants it to a privileged user.
  if ((test & Y_FILE_TEST_IS_EXECUTABLE) && S_ISREG(st.st_mode) && access(filename, X_OK) == 0 &&
      (st.st_mode & 0111))
    return TRUE;
  return FALSE;
}

bool y_file_get_contents(const char *filename, std::string &out, YError **error) {
  y_return_val_if_fail(filename != nullptr, false);
  Fd fd(open(filename, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    y_set_file_error(error, errno, _("Failed to open file '%s': %s"), filename);
    return false;
  }
  struct stat st;
  // Asking the descriptor, not the name, describes the file that was opened even if the name has
  // been replaced since.
  if (fstat(fd.get(), &st) != 0) {
    y_set_file_error(error, errno, _("Failed to get attributes of file '%s': %s"), filename);
    return false;
  }
  // Opening a directory read-only succeeds, so it has to be turned away here.
  if (S_ISDIR(st.st_mode)) {
    y_set_file_error(error, EISDIR, _("Failed to read file '%s': %s"), filename);
    return false;
  }
  if (!read_fd(fd.get(), out, S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0)) {
    y_set_file_error(error, errno, _("Failed to read file '%s': %s"), filename);
    return false;
  }
  return true;
}

yboolean y_file_get_contents(const char *filename, char **contents, size_t *length,
                             YError **error) {
  y_return_val_if_fail(filename != nullptr, FALSE);
  y_return_val_if_fail(contents != nullptr, FALSE);
  *contents = nullptr;
  // The outputs are reset before reading, so after a failed read the caller sees null and 0, not
  // stale values.
  if (length) *length = 0;
  std::string data;
  if (!y_file_get_contents(filename, data, error)) return FALSE;
  auto *buf = static_cast<char *>(y_malloc(data.size() + 1));
  memcpy(buf, data.data(), data.size());
  buf[data.size()] = '\0';
  *contents = buf;
  if (length) *length = data.size();
  return TRUE;
}

yboolean y_file_set_contents_full(const char *filename, const char *contents, yssize length,
                                  int mode, YError **error) {
  y_return_val_if_fail(filename != nullptr && *filename, FALSE);
  y_return_val_if_fail(contents != nullptr || length == 0, FALSE);
  // Null contents pass the check above only with length 0, so strlen never gets a null pointer.
  size_t n = length < 0 ? strlen(contents) : static_cast<size_t>(length);
  YAtomicFile file;
  // The chain stops at the first failure, so commit is reached only when the data has been written
  // in full.
  return file.open(filename, mode, error) && file.write(contents, n, error) && file.commit(error);
}

yboolean y_file_set_contents(const char *filename, const char *contents, yssize length,
                             YError **error) {
  return y_file_set_contents_full(filename, contents, length, -1, error);
}

namespace {

// True when filename is a regular file holding exactly contents, now flushed;
// false sends the caller to a full write.
bool refresh_if_identical(const char *filename, const char *contents, size_t length) {
  // Only regular files are opened: opening a FIFO or a device may block or act.
  struct stat st;
  if (lstat(filename, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The name may have changed since lstat: O_NOFOLLOW refuses a link put there, O_NONBLOCK keeps a
  // FIFO from blocking the open, and the fstat below checks type and size on what was really
  // opened.
  Fd fd(::open(filename, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != length)
    return false;
  char buf[64 * 1024];
  for (size_t done = 0; done < length;) {
    ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, length - done));
    if (n < 0 && errno == EINTR) continue;
    // End of file before length bytes means the file shrank after the size check, which counts as
    // different.
    if (n <= 0 || memcmp(buf, contents + done, static_cast<size_t>(n)) != 0) return false;
    done += static_cast<size_t>(n);
  }
  // A failed flush also returns false, so the caller falls back to the full write, which reports
  // its own error.
  return fsync(fd.get()) == 0;
}

}  // namespace

yboolean y_file_set_contents_if_changed(const char *filename, const char *contents, size_t length,
                                        YError **error) {
  y_return_val_if_fail(filename != nullptr && *filename, FALSE);
  y_return_val_if_fail(contents != nullptr || length == 0, FALSE);
  return refresh_if_identical(filename, contents, length) ||
         y_file_set_contents_full(filename, contents, static_cast<yssize>(length), -1, error);
}

int y_mkstemp_full(char *tmpl, int flags, int mode) {
  y_return_val_if_fail(tmpl != nullptr, -1);
  // O_EXCL makes open fail with EEXIST when the name exists, even as a dangling link, and that is
  // what drives the retry with a new name.
  return create_from_template(tmpl, [&](const char *name) {
    return open(name, flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  });
}

int y_mkstemp(char *tmpl) { return y_mkstemp_full(tmpl, O_RDWR, 0600); }

// Gives a name to an already open file by linking its /proc/self/fd entry, which AT_SYMLINK_FOLLOW
// resolves to the file itself. linkat does not replace an existing name but fails with EEXIST, so
// the retry works here too. Returns 0, not a descriptor, on success.
int y_link_tmpfile(int fd, char *tmpl) {
  y_return_val_if_fail(tmpl != nullptr, -1);
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return create_from_template(tmpl, [&](const char *name) {
    return linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
  });
}

int y_file_open_tmp(const char *tmpl, char **name_used, YError **error) {
  if (name_used) *name_used = nullptr;
  YCharPtr path(tmp_path_for(tmpl, error));
  if (!path) return -1;
  int fd = y_mkstemp(path.get());
  if (fd < 0) {
    // The template was filled in place, so the message shows the last name tried.
    y_set_file_error(error, errno, _("Failed to create file '%s': %s"), path.get());
    return -1;
  }
  if (name_used) *name_used = path.release();
  return fd;
}

char *y_dir_make_tmp(const char *tmpl, YError **error) {
  YCharPtr path(tmp_path_for(tmpl, error));
  if (!path) return nullptr;
  // mkdir returns 0 on success, which the retry loop takes as done.
  if (create_from_template(path.get(), [](const char *name) { return mkdir(name, 0700); }) < 0) {
    y_set_file_error(error, errno, _("Failed to create directory '%s': %s"), path.get());
    return nullptr;
  }
  return path.release();
}

const char *y_get_tmp_dir(void) {
  const char *dir = y_getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir && *dir ? dir : "/tmp";
}

int y_unlink(const char *filename) { return unlink(filename); }

int y_remove(const char *filename) {
  int r = remove(filename);
  return r == 0 ? 0 : -1;
}

int y_rename(const char *oldfilename, const char *newfilename) {
  return rename(oldfilename, newfilename);
}

int y_mkdir(const char *filename, int mode) { return mkdir(filename, static_cast<mode_t>(mode)); }

int y_rmdir(const char *filename) { return rmdir(filename); }

int y_mkdir_with_parents(const char *pathname, int mode) {
  if (!pathname || !*pathname) {
    errno = EINVAL;
    return -1;
  }
  std::string path = pathname;
  // Each prefix ending before a separator is created in turn, then the whole path: "a/b/c" gives
  // "a" at 1, "a/b" at 3 and "a/b/c" at 5. Starting at 1 keeps a leading separator from producing
  // an empty prefix.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != Y_DIR_SEPARATOR) continue;
    std::string prefix = path.substr(0, i);
    if (mkdir(prefix.c_str(), static_cast<mode_t>(mode)) == 0) continue;
    // Saved because the file test below makes system calls that may change errno.
    int err = errno;
    if (err == EEXIST) {
      // EEXIST is also reported for a plain file in the way, and nothing can be created below
      // that.
      if (!y_file_test(prefix.c_str(), Y_FILE_TEST_IS_DIR)) {
        errno = ENOTDIR;
        return -1;
      }
      continue;
    }
    // A parent we may not create could still exist (EACCES on a read-only root).
    if (y_file_test(prefix.c_str(), Y_FILE_TEST_IS_DIR)) continue;
    errno = err;
    return -1;
  }
  return 0;
}
