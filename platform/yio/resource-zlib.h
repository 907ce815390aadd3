// The zlib streams (RFC 1950) that compressed resource entries are stored as.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <cstddef>
#include <functional>
#include <memory>

// Compresses whole entries at level 9. The stream and its output buffer are
// kept from one entry to the next, so that many entries cost no more
// allocations than the largest of them.
class YResourceDeflater {
 public:
  YResourceDeflater();
  ~YResourceDeflater();
  YResourceDeflater(const YResourceDeflater &) = delete;
  YResourceDeflater &operator=(const YResourceDeflater &) = delete;

  // Compresses `size` bytes into one zlib stream, held until the next call.
  bool compress(const void *data, std::size_t size, YError **error);
  const unsigned char *data() const;
  std::size_t size() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Inflates a zlib stream that must hold exactly `expected_size` bytes,
// taking input from `in` (bytes read into the buffer, 0 at the end, -1 on a
// failure) and giving the output to `out` in steps of at most 64 KiB, so
// memory stays small whatever the size.
enum class YInflateResult { kDone, kDamaged, kOutputFailed };
YInflateResult y_resource_zlib_inflate_stream(
    const std::function<long(unsigned char *buffer, std::size_t room)> &in,
    std::size_t expected_size, const std::function<bool(const void *data, std::size_t n)> &out);

// Inflates a whole zlib stream that must hold exactly `expected_size` bytes
// into a new malloc'd buffer; fails on a damaged, short or long stream.
bool y_resource_zlib_inflate(const void *data, std::size_t size, std::size_t expected_size,
                             void **out, YError **error);
