// Whole-file reading and crash-safe writing, file tests, temporary files and
// the thin system calls (unlink, rename, mkdir) with errno on failure.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <string>

#include "ylem/error.h"
#include "ylem/private-abi.h"

enum YFileTest {
  Y_FILE_TEST_IS_REGULAR = 1 << 0,
  Y_FILE_TEST_IS_SYMLINK = 1 << 1,
  Y_FILE_TEST_IS_DIR = 1 << 2,
  Y_FILE_TEST_IS_EXECUTABLE = 1 << 3,
  Y_FILE_TEST_EXISTS = 1 << 4,
};
constexpr YFileTest operator|(YFileTest a, YFileTest b) {
  return static_cast<YFileTest>(static_cast<int>(a) | static_cast<int>(b));
}

Y_BEGIN_DECLS

// True when any of the tests holds. Symbolic links are followed except for
// IS_SYMLINK; IS_EXECUTABLE means a regular file this process may run.
yboolean y_file_test(const char *filename, YFileTest test) Y_PRIVATE_ABI(y__file_test);

// The whole file in a new buffer (y_free) followed by one zero byte that
// length does not count. length may be null.
yboolean y_file_get_contents(const char *filename, char **contents, size_t *length, YError **error)
    Y_PRIVATE_ABI(y__file_get_contents);

// Replaces the file's contents atomically: the data goes to a new file in the
// same directory, is flushed to disk and renamed over the target, so a crash
// or failure leaves the old or the new content, never a torn file, and on
// failure no temporary file remains. length -1 means up to the zero byte.
// The target keeps its permission bits; a new file gets 0666 less the umask.
yboolean y_file_set_contents(const char *filename, const char *contents, yssize length,
                             YError **error) Y_PRIVATE_ABI(y__file_set_contents);
// As above with the permission bits of the result given (-1: as above).
yboolean y_file_set_contents_full(const char *filename, const char *contents, yssize length,
                                  int mode, YError **error)
    Y_PRIVATE_ABI(y__file_set_contents_full);
// As y_file_set_contents, except that a regular file (not a link) that
// already holds exactly these bytes is left as it is, modification time
// included (only flushed to disk, which is cheap when it already is there):
// an unchanged output costs no rename and no directory flush, readers that
// map or watch it see nothing, and nothing built from it looks out of date.
yboolean y_file_set_contents_if_changed(const char *filename, const char *contents, size_t length,
                                        YError **error)
    Y_PRIVATE_ABI(y__file_set_contents_if_changed);

// Creates a new file from tmpl, whose last run of at least six 'X' is replaced
// (in place) by random letters and digits; mode 0600. Returns the open
// descriptor (close-on-exec), or -1 with errno set (EINVAL for a bad template).
int y_mkstemp(char *tmpl) Y_PRIVATE_ABI(y__mkstemp);
int y_mkstemp_full(char *tmpl, int flags, int mode) Y_PRIVATE_ABI(y__mkstemp_full);
// A new file in the temporary directory ($TMPDIR, else /tmp) named after tmpl
// (default "ylem-XXXXXX"; no separator allowed). Returns the descriptor and the
// name used (y_free), or -1 with an error.
int y_file_open_tmp(const char *tmpl, char **name_used, YError **error)
    Y_PRIVATE_ABI(y__file_open_tmp);
// A new directory (mode 0700) likewise; returns its name or null with an error.
char *y_dir_make_tmp(const char *tmpl, YError **error) Y_PRIVATE_ABI(y__dir_make_tmp);
const char *y_get_tmp_dir(void) Y_PRIVATE_ABI(y__get_tmp_dir);

// 0 on success, else -1 with errno set.
int y_unlink(const char *filename) Y_PRIVATE_ABI(y__unlink);
int y_remove(const char *filename) Y_PRIVATE_ABI(y__remove);  // a file or an empty directory
int y_rename(const char *oldfilename, const char *newfilename) Y_PRIVATE_ABI(y__rename);
int y_mkdir(const char *filename, int mode) Y_PRIVATE_ABI(y__mkdir);
int y_mkdir_with_parents(const char *pathname, int mode) Y_PRIVATE_ABI(y__mkdir_with_parents);
int y_rmdir(const char *filename) Y_PRIVATE_ABI(y__rmdir);

Y_END_DECLS

// Reads the whole file into out (binary safe).
bool y_file_get_contents(const char *filename, std::string &out, YError **error);
