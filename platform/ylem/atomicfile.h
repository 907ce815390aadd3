// Writes a whole output file so that a full disk, a failure or a kill leaves
// the old file in place and no temporary file behind: the data goes to a
// temporary file beside the target, without a name where the file system
// allows, and only an explicit commit() flushes it and renames it over the
// target.
// A target that exists and is not a regular file (a device, a FIFO) is
// written into directly, as `cat > target` would, and never replaced, but
// only when it is named itself: a symbolic link in the target's place is
// replaced like a file, and what it points to is never opened.
#pragma once

#include <cstddef>
#include <string>

#include "ylem/error.h"
#include "ylem/fd.h"

class YAtomicFile {
 public:
  YAtomicFile() = default;
  YAtomicFile(const YAtomicFile &) = delete;
  YAtomicFile &operator=(const YAtomicFile &) = delete;
  // Without a commit the temporary file is removed.
  ~YAtomicFile();

  // mode: the permission bits of the result, or -1 to keep those of an
  // existing regular target (a new file gets 0666 less the umask).
  // On failure errno says why, as the error does.
  bool open(const char *target, int mode, YError **error);
  // Writes all of data; on failure the file is left for the destructor.
  bool write(const void *data, std::size_t length, YError **error);
  bool write(const std::string &data, YError **error) {
    return write(data.data(), data.size(), error);
  }
  // The open descriptor, for callers that copy into it themselves
  // (copy_file_range, sendfile); their errors are theirs to report.
  int fd() const { return fd_.get(); }
  // Flushes the data to disk and puts it in place of the target.
  bool commit(YError **error);

  const std::string &target() const { return target_; }
  // Sets a "Failed to write file" error for the target from errno value err.
  void set_write_error(int err, YError **error) const;

 private:
  // Where the data goes until the commit: into the target itself (a FIFO, a
  // device), a file without a name in the target's directory (O_TMPFILE:
  // nothing is left behind whenever the process ends), or a named temporary
  // file where the file system has no unnamed ones.
  enum class Into { kTarget, kUnnamed, kNamed };

  bool put_in_place(YError **error);

  std::string target_;
  std::string temp_;  // the temporary name, while there is one
  Into into_ = Into::kTarget;
  int mode_ = 0;
  Fd fd_;
};
