// Directory listing: entry names in the order the system returns them,
// without "." and "..".
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <string>
#include <vector>

#include "ylem/private-abi.h"

Y_BEGIN_DECLS

typedef struct _YDir YDir;

// flags must be 0. Null with an error in Y_FILE_ERROR on failure.
YDir *y_dir_open(const char *path, yuint flags, YError **error) Y_PRIVATE_ABI(y__dir_open);
// The next name, valid until the next call; null at the end.
const char *y_dir_read_name(YDir *dir) Y_PRIVATE_ABI(y__dir_read_name);
void y_dir_close(YDir *dir) Y_PRIVATE_ABI(y__dir_close);

Y_END_DECLS

// All names of a directory in listing order; false with an error on failure.
inline bool y_dir_list(const char *path, std::vector<std::string> &names, YError **error) {
  names.clear();
  YDir *dir = y_dir_open(path, 0, error);
  if (!dir) return false;
  while (const char *name = y_dir_read_name(dir)) names.emplace_back(name);
  y_dir_close(dir);
  return true;
}
