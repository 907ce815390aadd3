// Whole-file reading for bundles and the files that go into them: one
// read into one buffer of the file's size, without an intermediate copy.
#pragma once

#include <ylem/yerror.h>

#include <cstddef>

// As y_file_get_contents: a new buffer (y_free) holding the file and one
// zero byte after it, and the same Y_FILE_ERROR errors.
bool y_resource_read_file(const char *filename, char **contents, std::size_t *length,
                          YError **error);

typedef struct _YBytes YBytes;

// The file's bytes: a private read-only mapping of a regular file (so a
// large bundle is not copied), else the bytes read as above.
YBytes *y_resource_map_file(const char *filename, YError **error);
