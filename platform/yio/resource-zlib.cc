#include "yio/resource-zlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "ylem/error.h"
#include "ylem/i18n.h"

namespace {

// zlib counts in 32-bit words; longer inputs go through in slices.
constexpr std::size_t kSlice = std::numeric_limits<uInt>::max() / 2;

// Deflate never shrinks data by more than about 1032:1; a claimed size beyond
// that cannot come from the stream, so it is refused before any allocation.
constexpr std::size_t kMaxRatio = 1032;

}  // namespace

bool y_resource_zlib_compress(const void *data, std::size_t size, void **out,
                              std::size_t *out_size, YError **error) {
  z_stream zs{};
  if (deflateInit(&zs, 9) != Z_OK) {
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, "zlib: cannot start a stream");
    return false;
  }
  std::size_t capacity = deflateBound(&zs, size > kSlice ? kSlice : size) +
                         (size > kSlice ? size : 0) + 64;
  auto *buffer = static_cast<unsigned char *>(malloc(capacity));
  if (!buffer) {
    deflateEnd(&zs);
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, "zlib: out of memory");
    return false;
  }
  const auto *in = static_cast<const unsigned char *>(data);
  std::size_t in_left = size;
  std::size_t written = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (zs.avail_in == 0 && in_left) {
      std::size_t n = std::min(in_left, kSlice);
      zs.next_in = const_cast<unsigned char *>(in);
      zs.avail_in = static_cast<uInt>(n);
      in += n;
      in_left -= n;
    }
    if (written == capacity) {
      capacity += capacity / 2 + 64;
      auto *grown = static_cast<unsigned char *>(realloc(buffer, capacity));
      if (!grown) break;
      buffer = grown;
    }
    std::size_t room = std::min(capacity - written, kSlice);
    zs.next_out = buffer + written;
    zs.avail_out = static_cast<uInt>(room);
    rc = deflate(&zs, in_left || zs.avail_in ? Z_NO_FLUSH : Z_FINISH);
    written += room - zs.avail_out;
    if (rc == Z_BUF_ERROR) rc = Z_OK;  // no progress possible until more room
  }
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    free(buffer);
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, "zlib: compression failed");
    return false;
  }
  if (auto *fitted = static_cast<unsigned char *>(realloc(buffer, written ? written : 1)))
    buffer = fitted;
  *out = buffer;
  *out_size = written;
  return true;
}

bool y_resource_zlib_inflate(const void *data, std::size_t size, std::size_t expected_size,
                             void **out, YError **error) {
  auto fail = [&](void *buffer) {
    free(buffer);
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_DATA,
                        _("Compressed resource data is damaged"));
    return false;
  };
  if (expected_size / kMaxRatio > size + 64) return fail(nullptr);
  auto *buffer = static_cast<unsigned char *>(malloc(expected_size ? expected_size : 1));
  if (!buffer) return fail(nullptr);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail(buffer);
  const auto *in = static_cast<const unsigned char *>(data);
  std::size_t in_left = size;
  std::size_t written = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (zs.avail_in == 0) {
      if (!in_left) break;
      std::size_t n = std::min(in_left, kSlice);
      zs.next_in = const_cast<unsigned char *>(in);
      zs.avail_in = static_cast<uInt>(n);
      in += n;
      in_left -= n;
    }
    // One spare byte of room shows a stream that holds more than expected.
    unsigned char spare;
    std::size_t room = std::min(expected_size - written, kSlice);
    zs.next_out = room ? buffer + written : &spare;
    zs.avail_out = room ? static_cast<uInt>(room) : 1;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (!room) {
      if (zs.avail_out == 0) rc = Z_DATA_ERROR;
    } else {
      written += room - zs.avail_out;
    }
  }
  bool ok = rc == Z_STREAM_END && written == expected_size && zs.avail_in == 0 && in_left == 0;
  inflateEnd(&zs);
  if (!ok) return fail(buffer);
  *out = buffer;
  return true;
}
