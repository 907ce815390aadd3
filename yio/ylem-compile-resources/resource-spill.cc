// The stored values of a bundle's entries kept on disk while the resource
// list is read, so memory holds one entry at a time.
#include "resource-spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

// The "v" wrapper's type header of a "(uuay)" value: its length, the type
// string and padding to the value's 8-byte alignment.
constexpr unsigned char kEntryHeader[8] = {6, '(', 'u', 'u', 'a', 'y', ')', 0};
constexpr std::size_t kBufferSize = 1 << 20;

void put_u32(unsigned char *at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

int open_unnamed_in(const std::string &dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || errno == ENOENT || errno == EACCES) return fd;
  // File systems without unnamed files: a named one, unlinked at once.
  std::string name = dir + "/.resource-spill-XXXXXX";
  fd = y_mkstemp(name.data());
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

}  // namespace

bool ResourceSpill::open(const std::string &beside, YError **error) {
  std::string dir = y_path_dirname(beside.c_str());
  fd_.reset(open_unnamed_in(dir));
  if (!fd_) fd_.reset(open_unnamed_in(y_get_tmp_dir()));
  if (!fd_) {
    int err = errno;
    y_set_error(error, Y_FILE_ERROR, y_file_error_from_errno(err),
                _("Failed to create temp file: %s"), y_strerror(err));
    return false;
  }
  file_end_ = 0;
  buffer_.clear();
  return true;
}

bool ResourceSpill::write_all(const void *data, std::size_t n, YError **error) {
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    ssize_t w = ::write(fd_.get(), p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = w < 0 ? errno : ENOSPC;
      y_set_error(error, Y_FILE_ERROR, y_file_error_from_errno(err),
                  _("Failed to write temp file: %s"), y_strerror(err));
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    file_end_ += static_cast<std::uint64_t>(w);
  }
  return true;
}

bool ResourceSpill::flush(YError **error) {
  bool ok = write_all(buffer_.data(), buffer_.size(), error);
  buffer_.clear();
  return ok;
}

bool ResourceSpill::append_entry(std::uint32_t size, std::uint32_t flags, const void *data,
                                 std::size_t n, std::uint64_t *offset, std::size_t *length,
                                 YError **error) {
  if (n > UINT32_MAX) {
    y_set_error_literal(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED,
                        "Table too large for the hashed table format");
    return false;
  }
  unsigned char head[sizeof kEntryHeader + 12];
  memcpy(head, kEntryHeader, sizeof kEntryHeader);
  put_u32(head + 8, size);
  put_u32(head + 12, flags);
  put_u32(head + 16, static_cast<std::uint32_t>(n));
  *length = sizeof head + n;
  if (buffer_.size() + *length > kBufferSize) {
    if (!flush(error)) return false;
    // An entry larger than the buffer goes straight to the file.
    if (*length > kBufferSize) {
      *offset = file_end_;
      return write_all(head, sizeof head, error) && write_all(data, n, error);
    }
  }
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  *offset = file_end_ + buffer_.size();
  const auto *bytes = static_cast<const unsigned char *>(data);
  buffer_.insert(buffer_.end(), head, head + sizeof head);
  buffer_.insert(buffer_.end(), bytes, bytes + n);
  return true;
}
