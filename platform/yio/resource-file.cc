#include "yio/resource-file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include <yio/yio.h>

namespace {

void set_file_error(YError **error, int err, const char *format, const char *name) {
  char *message = y_strdup_printf(format, name, y_strerror(err));
  y_set_error_literal(error, Y_FILE_ERROR, y_file_error_from_errno(err), message);
  y_free(message);
}

}  // namespace

bool y_resource_read_file(const char *filename, char **contents, std::size_t *length,
                          YError **error) {
  y_return_val_if_fail(filename != nullptr && contents != nullptr, false);
  *contents = nullptr;
  int fd = open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    set_file_error(error, errno, _("Failed to open file '%s': %s"), filename);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    set_file_error(error, err, _("Failed to get attributes of file '%s': %s"), filename);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    set_file_error(error, EISDIR, _("Failed to read file '%s': %s"), filename);
    return false;
  }
  // The size is a hint: a file that changes while it is read, or one that
  // reports no size, is read to its end all the same.
  std::size_t capacity = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  auto *buffer = static_cast<char *>(malloc(capacity));
  std::size_t used = 0;
  for (;;) {
    if (!buffer) {
      close(fd);
      set_file_error(error, ENOMEM, _("Failed to read file '%s': %s"), filename);
      return false;
    }
    if (used + 1 >= capacity) {
      capacity = capacity * 2 + 65536;
      auto *grown = static_cast<char *>(realloc(buffer, capacity));
      if (!grown) free(buffer);
      buffer = grown;
      continue;
    }
    ssize_t n = read(fd, buffer + used, capacity - 1 - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      free(buffer);
      close(fd);
      set_file_error(error, err, _("Failed to read file '%s': %s"), filename);
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  close(fd);
  buffer[used] = '\0';
  *contents = buffer;
  if (length) *length = used;
  return true;
}

namespace {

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

YBytes *y_resource_map_file(const char *filename, YError **error) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  int fd = open(filename, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    auto size = static_cast<std::size_t>(st.st_size);
    void *address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (address != MAP_FAILED)
      return y_bytes_new_with_free_func(address, size, unmap, new Mapping{address, size});
  } else if (fd >= 0) {
    close(fd);
  }
  char *contents = nullptr;
  std::size_t length = 0;
  if (!y_resource_read_file(filename, &contents, &length, error)) return nullptr;
  return y_bytes_new_take(contents, length);
}
