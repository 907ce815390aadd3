// Directory listings: names in the order the system returns them.
#include "ylem/dir.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"

struct _YDir {
  DIR *handle;
};

YDir *y_dir_open(const char *path, yuint flags, YError **error) {
  y_return_val_if_fail(path != nullptr, nullptr);
  y_return_val_if_fail(flags == 0, nullptr);
  DIR *handle = opendir(path);
  if (!handle) {
    // errno is saved first because the calls that build the message may change it.
    int err = errno;
    y_set_error(error, Y_FILE_ERROR, y_file_error_from_errno(err),
                _("Error opening directory '%s': %s"), path, y_strerror(err));
    return nullptr;
  }
  auto *dir = static_cast<YDir *>(y_malloc(sizeof(YDir)));
  dir->handle = handle;
  return dir;
}

const char *y_dir_read_name(YDir *dir) {
  y_return_val_if_fail(dir != nullptr, nullptr);
  while (struct dirent *entry = readdir(dir->handle)) {
    const char *name = entry->d_name;
    // Whole names are compared, so ".hidden" and "..." are still returned.
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    // name points into the entry that readdir owns, so copy it before the next read or the close.
    return name;
  }
  return nullptr;
}

void y_dir_close(YDir *dir) {
  y_return_if_fail(dir != nullptr);
  // The stream goes first, since its handle is read from the block freed next.
  closedir(dir->handle);
  y_free(dir);
}
