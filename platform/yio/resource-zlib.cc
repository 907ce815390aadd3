// Inflating compressed bundle entries with zlib, bounded by the size the
// entry claims so a hostile bundle cannot make us allocate without end.
#include "yio/resource-zlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// capacity is what buffer can hold, size what the last successful compress left in it. started
// records that deflateInit succeeded, so deflateEnd runs only on a stream that was set up.
struct YResourceDeflater::State {
  z_stream zs{};
  bool started = false;
  unsigned char *buffer = nullptr;
  std::size_t capacity = 0;
  std::size_t size = 0;

  ~State() {
    if (started) deflateEnd(&zs);
    free(buffer);
  }
  // realloc keeps the bytes already written, so compress can grow the buffer in mid-stream. On
  // failure the old buffer stays in place and owned.
  bool reserve(std::size_t wanted) {
    if (wanted <= capacity) return true;
    auto *grown = static_cast<unsigned char *>(realloc(buffer, wanted));
    if (!grown) return false;
    buffer = grown;
    capacity = wanted;
    return true;
  }
};

YResourceDeflater::YResourceDeflater() : state_(std::make_unique<State>()) {}
// Defaulted here because the unique_ptr needs the complete State to delete it, and the header only
// declares that type.
YResourceDeflater::~YResourceDeflater() = default;
// The pointer holds until the next compress, which may move or overwrite the buffer.
const unsigned char *YResourceDeflater::data() const { return state_->buffer; }
std::size_t YResourceDeflater::size() const { return state_->size; }

bool YResourceDeflater::compress(const void *data, std::size_t size, YError **error) {
  State &st = *state_;
  z_stream &zs = st.zs;
  // Cleared first, so a failed call leaves size() at 0 rather than at the previous entry's length.
  st.size = 0;
  // A reset keeps zlib's own allocations and the level, so only the first entry pays for
  // deflateInit.
  bool ready = st.started ? deflateReset(&zs) == Z_OK : deflateInit(&zs, 9) == Z_OK;
  st.started = st.started || ready;
  if (!ready) {
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, "zlib: cannot start a stream");
    return false;
  }
  // A call that failed midway can leave unread input counted here, and deflateReset does not clear
  // it. The loop would then read the earlier caller's memory.
  zs.avail_in = 0;
  // Room for the worst case up front, so most entries take one deflate call.
  std::size_t bound =
      deflateBound(&zs, size > kSlice ? kSlice : size) + (size > kSlice ? size : 0) + 64;
  if (!st.reserve(bound)) {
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
    if (written == st.capacity && !st.reserve(st.capacity + st.capacity / 2 + 64)) break;
    std::size_t room = std::min(st.capacity - written, kSlice);
    // Set on each pass, since reserve may have moved the buffer.
    zs.next_out = st.buffer + written;
    zs.avail_out = static_cast<uInt>(room);
    // Z_FINISH is passed only once all input is consumed: the last slice goes in with Z_NO_FLUSH
    // and a later call ends the stream.
    rc = deflate(&zs, in_left || zs.avail_in ? Z_NO_FLUSH : Z_FINISH);
    written += room - zs.avail_out;
    if (rc == Z_BUF_ERROR) rc = Z_OK;  // no progress possible until more room
  }
  if (rc != Z_STREAM_END) {
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, "zlib: compression failed");
    return false;
  }
  st.size = written;
  return true;
}

YInflateResult y_resource_zlib_inflate_stream(
    const std::function<long(unsigned char *buffer, std::size_t room)> &in,
    std::size_t expected_size, const std::function<bool(const void *data, std::size_t n)> &out) {
  constexpr std::size_t kStep = 64 * 1024;
  std::unique_ptr<unsigned char[]> input(new unsigned char[kStep]);
  std::unique_ptr<unsigned char[]> output(new unsigned char[kStep]);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return YInflateResult::kDamaged;
  std::size_t written = 0;
  bool input_ended = false;
  int rc = Z_OK;
  // Stays kDamaged through every early break except a refused output, so a failed read and input
  // that ends too soon are both reported as damage.
  YInflateResult result = YInflateResult::kDamaged;
  while (rc == Z_OK) {
    if (zs.avail_in == 0) {
      long n = in(input.get(), kStep);
      if (n < 0) break;
      if (n == 0) {
        input_ended = true;
        break;
      }
      zs.next_in = input.get();
      zs.avail_in = static_cast<uInt>(n);
    }
    // The same output block is reused on each pass, so out must use or copy its bytes before
    // returning.
    zs.next_out = output.get();
    zs.avail_out = static_cast<uInt>(kStep);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR) rc = Z_OK;  // needs more input
    std::size_t produced = kStep - zs.avail_out;
    // A stream that holds more than the entry's size is damaged.
    if (produced > expected_size - written) {
      rc = Z_DATA_ERROR;
      break;
    }
    if (produced && !out(output.get(), produced)) {
      result = YInflateResult::kOutputFailed;
      rc = Z_DATA_ERROR;
      break;
    }
    // The check above keeps written at or below expected_size, so the subtraction there cannot
    // wrap.
    written += produced;
  }
  // Whatever follows the stream's end must be nothing.
  if (rc == Z_STREAM_END && zs.avail_in == 0 && !input_ended) {
    unsigned char probe;
    // Only a return of 0 counts as the end; another byte or a failed read leaves the result at
    // kDamaged.
    input_ended = in(&probe, 1) == 0;
  }
  if (rc == Z_STREAM_END && written == expected_size && zs.avail_in == 0 && input_ended)
    result = YInflateResult::kDone;
  inflateEnd(&zs);
  return result;
}

bool y_resource_zlib_inflate(const void *data, std::size_t size, std::size_t expected_size,
                             void **out, YError **error) {
  auto fail = [&](void *buffer) {
    free(buffer);
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_DATA,
                        _("Compressed resource data is damaged"));
    return false;
  };
  // With an expected_size of 1000000 the quotient is 968, so a size of 903 is refused and 904 goes
  // on.
  if (expected_size / kMaxRatio > size + 64) return fail(nullptr);
  // malloc(0) may return null, which would make an empty entry look like a failed allocation.
  auto *buffer = static_cast<unsigned char *>(malloc(expected_size ? expected_size : 1));
  if (!buffer) return fail(nullptr);
  const auto *in = static_cast<const unsigned char *>(data);
  std::size_t in_left = size;
  std::size_t written = 0;
  // Once in_left is 0 this returns 0, which the stream reader takes as the end of input.
  auto read = [&](unsigned char *into, std::size_t room) -> long {
    std::size_t n = std::min(in_left, room);
    memcpy(into, in, n);
    in += n;
    in_left -= n;
    return static_cast<long>(n);
  };
  // Needs no bounds check, because a chunk that would pass expected_size is rejected before it
  // gets here.
  auto write = [&](const void *chunk, std::size_t n) {
    memcpy(buffer + written, chunk, n);
    written += n;
    return true;
  };
  if (y_resource_zlib_inflate_stream(read, expected_size, write) != YInflateResult::kDone)
    return fail(buffer);
  *out = buffer;
  return true;
}
