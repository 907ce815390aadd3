// Whole-file reading for bundles and the files that go into them: one
// read into one buffer of the file's size, without an intermediate copy.
#pragma once

#include <ylem/yerror.h>

#include <cstddef>

// A buffer for whole files that is kept from one file to the next, so that
// reading many files costs one allocation per new largest size. It holds the
// file's bytes and one zero byte after them.
class YResourceFileBuffer {
 public:
  YResourceFileBuffer() = default;
  YResourceFileBuffer(const YResourceFileBuffer &) = delete;
  YResourceFileBuffer &operator=(const YResourceFileBuffer &) = delete;
  ~YResourceFileBuffer();

  // Replaces the contents with the whole file; the Y_FILE_ERROR errors of
  // y_file_get_contents. The buffer is sized from the file, so a regular
  // file is read without regrowing.
  bool read(const char *filename, YError **error);
  // Replaces the contents with everything readable from `fd`.
  bool read_fd(int fd, const char *filename, YError **error);
  const char *data() const { return data_; }
  std::size_t size() const { return size_; }
  // Hands the bytes (malloc'd, released with free) to the caller.
  char *release();

 private:
  bool reserve(std::size_t capacity);
  char *data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

typedef struct _YBytes YBytes;

// The file's bytes: a private read-only mapping of a regular file (so a
// large bundle is not copied), else the bytes read as above. With
// `populate`, the pages are read in at once (for walks over the whole
// bundle); without, only the pages touched are.
YBytes *y_resource_map_file(const char *filename, YError **error);
YBytes *y_resource_map_fd(int fd, const char *filename, bool populate, YError **error);
