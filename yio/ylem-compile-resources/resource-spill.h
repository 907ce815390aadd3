// The stored values of a bundle's entries, kept on disk while the resource
// file is read, so that memory holds one entry at a time and not the bundle.
// Entries gather in a 1 MiB buffer and go to the file a buffer at a time;
// what the buffer holds at the end is copied into the bundle from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ylem/error.h"
#include "ylem/fd.h"
#include "yvdb-builder.h"

class ResourceSpill {
 public:
  // An unnamed file in the directory of `beside` (where the output goes, so
  // entries are copied into it within one file system), else in the
  // temporary directory. Nothing is left behind however the run ends.
  bool open(const std::string &beside, YError **error);
  // Appends the stored value of one file entry, "(uuay)" wrapped as the
  // table file holds it: size, flags, then the data bytes (compressed, or
  // the content with its terminating zero). Sets where it went.
  bool append_entry(std::uint32_t size, std::uint32_t flags, const void *data, std::size_t n,
                    std::uint64_t *offset, std::size_t *length, YError **error);
  // Where the entries are, for the table writer; valid until the next append.
  YvdbValueSource source() const { return {fd_.get(), file_end_, buffer_.data(), buffer_.size()}; }

 private:
  bool write_all(const void *data, std::size_t n, YError **error);
  bool flush(YError **error);
  Fd fd_;
  std::uint64_t file_end_ = 0;  // bytes in the file; the buffer follows them
  std::vector<unsigned char> buffer_;
};
