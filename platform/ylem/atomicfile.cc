// Whole output files written beside the target and renamed over it only
// on commit, so a failure or a kill leaves the old file.
#include "ylem/atomicfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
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
  // The umask can only be read by setting it, so the second call puts the old value back.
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
  fd_.reset();
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool YAtomicFile::open(const char *target, int mode, YError **error) {
  y_return_val_if_fail(target != nullptr && *target, false);
  y_return_val_if_fail(!fd_, false);
  target_ = target;
  // The final component is never followed: a link that another user planted
  // in a shared directory is replaced like any file, and what it points to
  // is neither written nor given the mode.
  struct stat st;
  bool exists = lstat(target, &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
    // A device or FIFO named directly is written into, as `cat > target`
    // would. O_NOFOLLOW keeps a link swapped in meanwhile from being
    // followed, and without O_TRUNC a regular file swapped in loses nothing.
    fd_.reset(::open(target, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat now;
    if (!fd_ || fstat(fd_.get(), &now) != 0) {
      y_set_file_error(error, errno, _("Failed to write file '%s': %s"), target_.c_str());
      fd_.reset();
      return false;
    }
    if (!S_ISREG(now.st_mode)) return true;
    // A regular file took its place meanwhile: it is replaced as one.
    fd_.reset();
    st = now;
  }
  if (mode >= 0)
    mode_ = mode & 07777;
  else if (exists && S_ISREG(st.st_mode))
    mode_ = st.st_mode & 07777;
  else
    mode_ = 0666 & ~current_umask();
  // The temporary file shares the target's directory so the rename is
  // atomic. An unnamed one is given its name only at the commit (through
  // /proc); a named one is made with O_EXCL, which follows no link either.
  static const bool can_link_unnamed = access("/proc/self/fd", X_OK) == 0;
  if (can_link_unnamed) {
    std::string dir = y_path_dirname(target);
    fd_.reset(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_) {
      into_ = Into::kUnnamed;
      return true;
    }
  }
  std::string tmp = target_ + ".XXXXXX";
  fd_.reset(y_mkstemp(tmp.data()));
  if (!fd_) {
    y_set_file_error(error, errno, _("Failed to write file '%s': %s"), target_.c_str());
    return false;
  }
  temp_ = std::move(tmp);
  into_ = Into::kNamed;
  return true;
}

void YAtomicFile::set_write_error(int err, YError **error) const {
  y_set_file_error(error, err, _("Failed to write file '%s': %s"), target_.c_str());
}

bool YAtomicFile::write(const void *data, std::size_t length, YError **error) {
  y_return_val_if_fail(fd_, false);
  const char *p = static_cast<const char *>(data);
  while (length > 0) {
    // A write may take only part of the data, so the loop advances by n until nothing is left. A
    // length of zero succeeds without a call.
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
  if (into_ == Into::kTarget) {
    if (fd_.close() != 0) {
      set_write_error(errno, error);
      return false;
    }
    return true;
  }
  bool ok = put_in_place(error);
  fd_.reset();
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  if (ok) fsync_directory_of(target_);
  return ok;
}

// Flushes the temporary file and renames it over the target; the caller
// removes what is left on failure.
bool YAtomicFile::put_in_place(YError **error) {
  auto fail = [&](const char *format) {
    y_set_file_error(error, errno, format, target_.c_str());
    return false;
  };
  if (fchmod(fd_.get(), static_cast<mode_t>(mode_)) != 0)
    return fail(_("Failed to set the permissions of file '%s': %s"));
  if (fsync(fd_.get()) != 0) return fail(_("Failed to write file '%s': %s"));
  // The name an unnamed file gets lives only until the rename: the signals
  // that end a program wait until then, so no interruption leaves it.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signum : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&ending, signum);
  bool blocked = into_ == Into::kUnnamed && pthread_sigmask(SIG_BLOCK, &ending, &before) == 0;
  bool ok = true;
  if (into_ == Into::kUnnamed) {
    std::string tmp = target_ + ".XXXXXX";
    ok = y_link_tmpfile(fd_.get(), tmp.data()) == 0;
    if (ok)
      temp_ = std::move(tmp);
    else
      fail(_("Failed to write file '%s': %s"));
  }
  if (ok && fd_.close() != 0) ok = fail(_("Failed to write file '%s': %s"));
  if (ok && rename(temp_.c_str(), target_.c_str()) != 0)
    ok = fail(_("Failed to replace file '%s': %s"));
  if (ok) temp_.clear();
  if (blocked) {
    // A signal that came meanwhile ends the process only once the name is gone.
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  return ok;
}
