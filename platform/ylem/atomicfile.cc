// Whole output files written beside the target and renamed over it only
// on commit, so a failure or a kill leaves the old file.
#include "ylem/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

void set_file_error(YError **error, int err, const char *format, const std::string &name) {
  YCharPtr msg(y_strdup_printf(format, name.c_str(), y_strerror(err)));
  y_set_error_literal(error, Y_FILE_ERROR, y_file_error_from_errno(err), msg.get());
}

mode_t current_umask() {
  // /proc avoids the window in which umask(0) would affect other threads.
  if (FILE *f = fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (fgets(line, sizeof line, f))
      if (sscanf(line, "Umask: %o", &mask) == 1) {
        found = true;
        break;
      }
    fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

void fsync_directory_of(const std::string &filename) {
  std::string dir = y_path_dirname(filename.c_str());
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the rename has happened; some file systems refuse fsync here.
  if (fd) (void)fsync(fd.get());
}

}  // namespace

YAtomicFile::~YAtomicFile() {
  if (fd_ && !temp_.empty()) {
    fd_.reset();
    unlink(temp_.c_str());
  }
}

bool YAtomicFile::open(const char *target, int mode, YError **error) {
  y_return_val_if_fail(target != nullptr && *target, false);
  y_return_val_if_fail(!fd_, false);
  target_ = target;
  struct stat st;
  bool exists = stat(target, &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    fd_.reset(::open(target, O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd_) {
      set_file_error(error, errno, _("Failed to write file '%s': %s"), target_);
      return false;
    }
    return true;
  }
  if (mode >= 0)
    mode_ = mode & 07777;
  else if (exists && S_ISREG(st.st_mode))
    mode_ = st.st_mode & 07777;
  else
    mode_ = 0666 & ~current_umask();
  // The temporary name shares the target's directory so the rename is atomic.
  std::string tmp = target_ + ".XXXXXX";
  fd_.reset(y_mkstemp(tmp.data()));
  if (!fd_) {
    set_file_error(error, errno, _("Failed to write file '%s': %s"), target_);
    return false;
  }
  temp_ = std::move(tmp);
  return true;
}

void YAtomicFile::set_write_error(int err, YError **error) const {
  set_file_error(error, err, _("Failed to write file '%s': %s"), target_);
}

bool YAtomicFile::write(const void *data, std::size_t length, YError **error) {
  y_return_val_if_fail(fd_, false);
  const char *p = static_cast<const char *>(data);
  while (length > 0) {
    ssize_t n = ::write(fd_.get(), p, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      set_write_error(errno, error);
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool YAtomicFile::commit(YError **error) {
  y_return_val_if_fail(fd_, false);
  if (temp_.empty()) {
    if (fd_.close() != 0) {
      set_write_error(errno, error);
      return false;
    }
    return true;
  }
  auto fail = [&](int err, const char *format) {
    set_file_error(error, err, format, target_);
    fd_.reset();
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  };
  if (fchmod(fd_.get(), static_cast<mode_t>(mode_)) != 0)
    return fail(errno, _("Failed to set the permissions of file '%s': %s"));
  if (fsync(fd_.get()) != 0) return fail(errno, _("Failed to write file '%s': %s"));
  if (fd_.close() != 0) return fail(errno, _("Failed to write file '%s': %s"));
  if (rename(temp_.c_str(), target_.c_str()) != 0)
    return fail(errno, _("Failed to replace file '%s': %s"));
  temp_.clear();
  fsync_directory_of(target_);
  return true;
}
