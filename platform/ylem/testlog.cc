// Encoding and decoding of the binary test log (the format is described in
// <ylem.h>). The decoder trusts nothing: sizes are checked against the
// record and the buffer before anything is read.
#include "ylem/testlog.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns test log records into a little-endian byte stream and back. Encoding appends a header, the
// strings with their lengths and the numbers as 64-bit doubles, then goes back to fill in the
// record's size. On the reading side, push collects bytes in any chunking, and both next and pop
// go through decode_next, which yields a record once all its bytes are there. The record it yields
// lives in storage the buffer reuses; pop makes a copy the caller owns. Malformed bytes yield one
// error record, after which the buffer accepts and returns nothing more.
constexpr yuint32 kMagic = 0x4D4C5459;
// Five 32-bit fields: marker, size, type, string count and number count, 5 * 4 = 20 bytes.
constexpr size_t kHeaderSize = 20;
// A record larger than this is treated as garbage rather than buffered.
constexpr yuint32 kMaxRecord = 64u << 20;

void put_u32(std::string &out, yuint32 v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  out.append(b, 4);
}

// The bytes are widened to unsigned before the shift; a plain p[3] << 24 would be done in int and
// could run into the sign bit.
yuint32 get_u32(const unsigned char *p) {
  return static_cast<yuint32>(p[0]) | static_cast<yuint32>(p[1]) << 8 |
         static_cast<yuint32>(p[2]) << 16 | static_cast<yuint32>(p[3]) << 24;
}

}  // namespace

struct _YTestLogBuffer {
  std::string data;
  size_t start = 0;  // bytes before this have been decoded
  // Set by give_up and never reset, so reading another stream takes a new buffer.
  bool broken = false;
  // The record handed out last, and the storage its pointers lead into.
  YTestLogMsg msg{};
  std::string text;
  std::vector<size_t> offsets;
  std::vector<char *> strings;
  std::vector<long double> nums;
};

extern "C" {

// The result comes from malloc and is the caller's to free; n_bytes must not be null.
yuint8 *y_test_log_encode(YTestLogType log_type, yuint n_strings, const char *const *strings,
                          yuint n_nums, const long double *nums, ysize *n_bytes) {
  std::string out;
  y_test_log_encode_append(out, log_type, n_strings, strings, n_nums, nums);
  auto *buffer = static_cast<yuint8 *>(malloc(out.size()));
  memcpy(buffer, out.data(), out.size());
  *n_bytes = out.size();
  return buffer;
}

YTestLogBuffer *y_test_log_buffer_new(void) { return new _YTestLogBuffer; }

void y_test_log_buffer_free(YTestLogBuffer *tbuffer) { delete tbuffer; }

// Meant for records from pop, whose parts were allocated one by one. A record from
// y_test_log_buffer_next belongs to its buffer and must not come here. The string count has to be
// unchanged, as it drives the loop.
void y_test_log_msg_free(YTestLogMsg *tmsg) {
  if (!tmsg) return;
  for (yuint i = 0; i < tmsg->n_strings; ++i) free(tmsg->strings[i]);
  free(tmsg->strings);
  free(tmsg->nums);
  free(tmsg);
}

ysize y_test_log_buffer_pending(YTestLogBuffer *tbuffer) {
  return tbuffer->broken ? 0 : tbuffer->data.size() - tbuffer->start;
}

namespace {

// Points the reused record at its strings (each followed by a NUL in
// tb->text) and numbers.
const YTestLogMsg *publish(YTestLogBuffer *tb, yuint32 type, const std::vector<size_t> &offsets) {
  tb->strings.clear();
  // Offsets become pointers only now that the text is complete: appending a later string could
  // have moved the storage and left earlier pointers dangling.
  for (size_t at : offsets) tb->strings.push_back(tb->text.data() + at);
  tb->strings.push_back(nullptr);
  tb->nums.push_back(0);  // like the strings, one slot past the last
  tb->msg.log_type = static_cast<YTestLogType>(type);
  tb->msg.n_strings = static_cast<yuint>(offsets.size());
  tb->msg.strings = tb->strings.data();
  tb->msg.n_nums = static_cast<yuint>(tb->nums.size() - 1);
  tb->msg.nums = tb->nums.data();
  return &tb->msg;
}

// Undecodable bytes: said once, and the rest of the stream is ignored,
// since record boundaries can no longer be trusted.
const YTestLogMsg *give_up(YTestLogBuffer *tb, const std::string &why, size_t avail) {
  tb->text = "malformed test log data (" + why + "); " + std::to_string(avail) + " bytes dropped";
  tb->text += '\0';
  // Numbers decoded before the fault was found would otherwise be counted into the error record,
  // since publish takes n_nums from this vector.
  tb->nums.clear();
  tb->broken = true;
  tb->data.clear();
  tb->start = 0;
  return publish(tb, Y_TEST_LOG_ERROR, {0});
}

const YTestLogMsg *decode_next(YTestLogBuffer *tb) {
  if (tb->broken) return nullptr;
  const size_t avail = tb->data.size() - tb->start;
  // Marker and size take 8 bytes, enough to reject a bad record before the rest of it arrives.
  if (avail < 8) return nullptr;
  auto *p = reinterpret_cast<const unsigned char *>(tb->data.data()) + tb->start;
  yuint32 magic = get_u32(p), size = get_u32(p + 4);
  if (magic != kMagic) return give_up(tb, "bad record marker", avail);
  // This has to come before the wait for the full size, or a wrong, huge size would keep the
  // reader waiting for bytes that may never come.
  if (size < kHeaderSize || size > kMaxRecord) return give_up(tb, "bad record size", avail);
  if (avail < size) return nullptr;
  yuint32 type = get_u32(p + 8), n_strings = get_u32(p + 12), n_nums = get_u32(p + 16);
  // A type the enumeration does not hold cannot be handed out as one.
  if (type > Y_TEST_LOG_STOP_SUITE) return give_up(tb, "unknown record type", avail);
  std::vector<size_t> &offsets = tb->offsets;
  offsets.clear();
  tb->text.clear();
  tb->nums.clear();
  size_t pos = kHeaderSize;
  for (yuint32 i = 0; i < n_strings; ++i) {
    // pos never passes size: it starts at 20, which the size check guarantees is there, and moves
    // only over bytes already checked. The unsigned subtraction therefore cannot wrap.
    if (size - pos < 4) return give_up(tb, "string count exceeds record", avail);
    yuint32 len = get_u32(p + pos);
    pos += 4;
    if (len > size - pos) return give_up(tb, "string length exceeds record", avail);
    offsets.push_back(tb->text.size());
    tb->text.append(reinterpret_cast<const char *>(p + pos), len);
    tb->text += '\0';
    pos += len;
  }
  // Dividing avoids a product that might overflow. With 24 bytes left, 3 numbers fit and a count
  // of 4 is refused.
  if ((size - pos) / 8 < n_nums) return give_up(tb, "number count exceeds record", avail);
  for (yuint32 i = 0; i < n_nums; ++i, pos += 8) {
    yuint64 bits = get_u32(p + pos) | static_cast<yuint64>(get_u32(p + pos + 4)) << 32;
    double d;
    memcpy(&d, &bits, sizeof d);
    tb->nums.push_back(d);
  }
  if (pos != size) return give_up(tb, "trailing bytes in record", avail);
  // Only a fully decoded record moves the start; an incomplete one is read again from its header
  // on the next call.
  tb->start += size;
  return publish(tb, type, offsets);
}

char *copy_string(const char *s) {
  size_t len = strlen(s) + 1;
  return static_cast<char *>(memcpy(malloc(len), s, len));
}

}  // namespace

void y_test_log_buffer_push(YTestLogBuffer *tbuffer, yuint n_bytes, const yuint8 *bytes) {
  if (!tbuffer || !n_bytes || tbuffer->broken) return;
  // What has been decoded is dropped; only a partial record is kept.
  tbuffer->data.erase(0, tbuffer->start);
  tbuffer->start = 0;
  tbuffer->data.append(reinterpret_cast<const char *>(bytes), n_bytes);
}

// Goes through the same decoding as next, so it also overwrites the record next handed out before.
// The extra zeroed slot from calloc ends the string array with a null pointer.
YTestLogMsg *y_test_log_buffer_pop(YTestLogBuffer *tbuffer) {
  const YTestLogMsg *next = y_test_log_buffer_next(tbuffer);
  if (!next) return nullptr;
  auto *msg = static_cast<YTestLogMsg *>(calloc(1, sizeof(YTestLogMsg)));
  msg->log_type = next->log_type;
  msg->n_strings = next->n_strings;
  msg->strings = static_cast<char **>(calloc(next->n_strings + 1, sizeof(char *)));
  for (yuint i = 0; i < next->n_strings; ++i) msg->strings[i] = copy_string(next->strings[i]);
  msg->n_nums = next->n_nums;
  msg->nums = static_cast<long double *>(calloc(next->n_nums + 1, sizeof(long double)));
  for (yuint i = 0; i < next->n_nums; ++i) msg->nums[i] = next->nums[i];
  return msg;
}

const char *y_test_log_type_name(YTestLogType log_type) {
  switch (log_type) {
    case Y_TEST_LOG_NONE: return "none";
    case Y_TEST_LOG_ERROR: return "error";
    case Y_TEST_LOG_START_BINARY: return "binary";
    case Y_TEST_LOG_LIST_CASE: return "list";
    case Y_TEST_LOG_SKIP_CASE: return "skip";
    case Y_TEST_LOG_START_CASE: return "start";
    case Y_TEST_LOG_STOP_CASE: return "stop";
    case Y_TEST_LOG_MIN_RESULT: return "minperf";
    case Y_TEST_LOG_MAX_RESULT: return "maxperf";
    case Y_TEST_LOG_MESSAGE: return "message";
    case Y_TEST_LOG_START_SUITE: return "start suite";
    case Y_TEST_LOG_STOP_SUITE: return "stop suite";
  }
  return "???";
}

}  // extern "C"

const YTestLogMsg *y_test_log_buffer_next(YTestLogBuffer *tbuffer) {
  return tbuffer ? decode_next(tbuffer) : nullptr;
}

void y_test_log_encode_append(std::string &out, YTestLogType log_type, yuint n_strings,
                              const char *const *strings, yuint n_nums, const long double *nums) {
  // The buffer may already hold earlier records, so the size and its position are counted from
  // here and not from the front.
  const size_t start = out.size();
  put_u32(out, kMagic);
  put_u32(out, 0);  // size, filled in below
  put_u32(out, static_cast<yuint32>(log_type));
  put_u32(out, n_strings);
  put_u32(out, n_nums);
  for (yuint i = 0; i < n_strings; ++i) {
    // A null string is written as an empty one and comes back as "".
    const char *s = strings[i] ? strings[i] : "";
    size_t len = strlen(s);
    put_u32(out, static_cast<yuint32>(len));
    out.append(s, len);
  }
  for (yuint i = 0; i < n_nums; ++i) {
    // Numbers travel as doubles: -256 and 0.5 survive exactly, while any extra precision of a long
    // double is rounded away.
    double d = static_cast<double>(nums[i]);
    yuint64 bits;
    memcpy(&bits, &d, sizeof bits);
    put_u32(out, static_cast<yuint32>(bits));
    put_u32(out, static_cast<yuint32>(bits >> 32));
  }
  yuint32 size = static_cast<yuint32>(out.size() - start);
  // The size covers the whole record, header included, and overwrites the placeholder 4 bytes in.
  // One string "hi" gives 20 + 4 + 2 = 26, stored as 1A 00 00 00.
  for (int i = 0; i < 4; ++i) out[start + 4 + i] = static_cast<char>(size >> (8 * i));
}
