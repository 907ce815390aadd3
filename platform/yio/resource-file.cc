// Bundles read from files: mapped whole, checked, and looked up through the
// hashed table reader.
#include "yio/resource-file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ylem/error.h"
#include "ylem/fd.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include <yio/yio.h>

namespace {

ssize_t read_some(int fd, char *into, std::size_t room) {
  for (;;) {
    ssize_t n = read(fd, into, room);
    // A read interrupted by a signal is tried again; end of file (0) and other errors go to the
    // caller.
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

YResourceFileBuffer::~YResourceFileBuffer() { free(data_); }

bool YResourceFileBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  // The old bytes are not kept when the buffer grows between files.
  auto *grown = static_cast<char *>(size_ ? realloc(data_, capacity) : malloc(capacity));
  // On failure the old block and capacity are unchanged, so the buffer stays usable.
  if (!grown) return false;
  // Only the malloc path has an old block left to free; realloc has dealt with its own.
  if (!size_) free(data_);
  data_ = grown;
  capacity_ = capacity;
  return true;
}

char *YResourceFileBuffer::release() {
  // A buffer that was never filled still gives an empty string, so null means only that memory ran
  // out. The caller frees the block with free().
  if (!data_ && !reserve(1)) return nullptr;
  data_[size_] = '\0';
  char *bytes = data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
  return bytes;
}

bool YResourceFileBuffer::read(const char *filename, YError **error) {
  y_return_val_if_fail(filename != nullptr, false);
  size_ = 0;
  Fd fd(open(filename, O_RDONLY | O_CLOEXEC));
  if (!fd) {
    y_set_file_error(error, errno, _("Failed to open file '%s': %s"), filename);
    return false;
  }
  return read_fd(fd.get(), filename, error);
}

bool YResourceFileBuffer::read_fd(int fd, const char *filename, YError **error) {
  size_ = 0;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    y_set_file_error(error, errno, _("Failed to get attributes of file '%s': %s"), filename);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    y_set_file_error(error, EISDIR, _("Failed to read file '%s': %s"), filename);
    return false;
  }
  // The size is a hint: a file that changes while it is read, or one that
  // reports no size, is read to its end all the same. A regular file is
  // asked for one byte more than its size, so that a read that stops at
  // that size shows the end without one more read.
  const bool regular = S_ISREG(st.st_mode);
  std::size_t want = regular ? static_cast<std::size_t>(st.st_size) + 2 : 65536;
  if (!reserve(want)) {
    y_set_file_error(error, ENOMEM, _("Failed to read file '%s': %s"), filename);
    return false;
  }
  for (;;) {
    ssize_t n;
    bool at_end = false;
    if (size_ + 1 < capacity_) {
      std::size_t room = capacity_ - 1 - size_;
      n = read_some(fd, data_ + size_, room);
      at_end = regular && n >= 0 && static_cast<std::size_t>(n) < room &&
               size_ + static_cast<std::size_t>(n) == static_cast<std::size_t>(st.st_size);
    } else {
      // Full: most often the file has simply ended, which a small read
      // shows without growing the buffer first.
      char probe[4096];
      n = read_some(fd, probe, sizeof probe);
      if (n > 0) {
        if (!reserve(capacity_ * 2 + static_cast<std::size_t>(n))) {
          y_set_file_error(error, ENOMEM, _("Failed to read file '%s': %s"), filename);
          return false;
        }
        memcpy(data_ + size_, probe, static_cast<std::size_t>(n));
      }
    }
    if (n < 0) {
      y_set_file_error(error, errno, _("Failed to read file '%s': %s"), filename);
      size_ = 0;
      return false;
    }
    if (n == 0) break;
    size_ += static_cast<std::size_t>(n);
    if (at_end) break;
  }
  data_[size_] = '\0';
  return true;
}

namespace {

// munmap needs the size as well as the address, but a free function gets a single pointer.
struct Mapping {
  void *address;
  std::size_t size;
};

void unmap(void *data) {
  auto *mapping = static_cast<Mapping *>(data);
  munmap(mapping->address, mapping->size);
  delete mapping;
}

}  // namespace

YBytes *y_resource_map_fd(int fd, const char *filename, bool populate, YError **error) {
  struct stat st;
  // Empty files are left to the read path because mmap refuses a length of 0. A failed fstat also
  // falls through, and read_fd() reports it.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    auto size = static_cast<std::size_t>(st.st_size);
    void *address =
        mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
    if (address != MAP_FAILED)
      return y_bytes_new_with_free_func(address, size, unmap, new Mapping{address, size});
  }
  YResourceFileBuffer buffer;
  if (!buffer.read_fd(fd, filename, error)) return nullptr;
  // Taken first, because release() sets the size back to 0.
  std::size_t length = buffer.size();
  return y_bytes_new_take(buffer.release(), length);
}

YBytes *y_resource_map_file(const char *filename, YError **error) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  Fd fd(open(filename, O_RDONLY | O_CLOEXEC));
  if (!fd) {
    y_set_file_error(error, errno, _("Failed to open file '%s': %s"), filename);
    return nullptr;
  }
  return y_resource_map_fd(fd.get(), filename, true, error);
}
