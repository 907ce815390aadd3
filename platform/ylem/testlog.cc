// Encoding and decoding of the binary test log (the format is described in
// <ylem.h>). The decoder trusts nothing: sizes are checked against the
// record and the buffer before anything is read.
#include <ylem.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr yuint32 kMagic = 0x4D4C5459;
constexpr size_t kHeaderSize = 20;
// A record larger than this is treated as garbage rather than buffered.
constexpr yuint32 kMaxRecord = 64u << 20;

void put_u32(std::string &out, yuint32 v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  out.append(b, 4);
}

yuint32 get_u32(const unsigned char *p) {
  return static_cast<yuint32>(p[0]) | static_cast<yuint32>(p[1]) << 8 |
         static_cast<yuint32>(p[2]) << 16 | static_cast<yuint32>(p[3]) << 24;
}

YTestLogMsg *new_msg(YTestLogType type, const std::vector<std::string> &strings,
                     const std::vector<long double> &nums) {
  auto *msg = static_cast<YTestLogMsg *>(calloc(1, sizeof(YTestLogMsg)));
  msg->log_type = type;
  msg->n_strings = static_cast<yuint>(strings.size());
  msg->strings = static_cast<char **>(calloc(strings.size() + 1, sizeof(char *)));
  for (size_t i = 0; i < strings.size(); ++i) {
    msg->strings[i] = static_cast<char *>(malloc(strings[i].size() + 1));
    memcpy(msg->strings[i], strings[i].data(), strings[i].size());
    msg->strings[i][strings[i].size()] = '\0';
  }
  msg->n_nums = static_cast<yuint>(nums.size());
  msg->nums = static_cast<long double *>(calloc(nums.size() + 1, sizeof(long double)));
  for (size_t i = 0; i < nums.size(); ++i) msg->nums[i] = nums[i];
  return msg;
}

}  // namespace

struct _YTestLogBuffer {
  std::string data;
  size_t start = 0;  // bytes before this have been decoded
  bool broken = false;
  std::deque<YTestLogMsg *> ready;
};

extern "C" {

yuint8 *y_test_log_encode(YTestLogType log_type, yuint n_strings, const char *const *strings,
                          yuint n_nums, const long double *nums, ysize *n_bytes) {
  std::string out;
  put_u32(out, kMagic);
  put_u32(out, 0);  // size, filled in below
  put_u32(out, static_cast<yuint32>(log_type));
  put_u32(out, n_strings);
  put_u32(out, n_nums);
  for (yuint i = 0; i < n_strings; ++i) {
    const char *s = strings[i] ? strings[i] : "";
    size_t len = strlen(s);
    put_u32(out, static_cast<yuint32>(len));
    out.append(s, len);
  }
  for (yuint i = 0; i < n_nums; ++i) {
    double d = static_cast<double>(nums[i]);
    yuint64 bits;
    memcpy(&bits, &d, sizeof bits);
    put_u32(out, static_cast<yuint32>(bits));
    put_u32(out, static_cast<yuint32>(bits >> 32));
  }
  yuint32 size = static_cast<yuint32>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(size >> (8 * i));
  auto *buffer = static_cast<yuint8 *>(malloc(out.size()));
  memcpy(buffer, out.data(), out.size());
  *n_bytes = out.size();
  return buffer;
}

YTestLogBuffer *y_test_log_buffer_new(void) { return new _YTestLogBuffer; }

void y_test_log_buffer_free(YTestLogBuffer *tbuffer) {
  if (!tbuffer) return;
  for (YTestLogMsg *m : tbuffer->ready) y_test_log_msg_free(m);
  delete tbuffer;
}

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

static bool decode_one(YTestLogBuffer *tb) {
  const size_t avail = tb->data.size() - tb->start;
  if (avail < 8) return false;
  auto *p = reinterpret_cast<const unsigned char *>(tb->data.data()) + tb->start;
  yuint32 magic = get_u32(p), size = get_u32(p + 4);
  std::string why;
  if (magic != kMagic)
    why = "bad record marker";
  else if (size < kHeaderSize || size > kMaxRecord)
    why = "bad record size";
  if (why.empty()) {
    if (avail < size) return false;
    yuint32 type = get_u32(p + 8), n_strings = get_u32(p + 12), n_nums = get_u32(p + 16);
    std::vector<std::string> strings;
    std::vector<long double> nums;
    size_t pos = kHeaderSize;
    for (yuint32 i = 0; i < n_strings && why.empty(); ++i) {
      if (size - pos < 4) {
        why = "string count exceeds record";
        break;
      }
      yuint32 len = get_u32(p + pos);
      pos += 4;
      if (len > size - pos) {
        why = "string length exceeds record";
        break;
      }
      strings.emplace_back(reinterpret_cast<const char *>(p + pos), len);
      pos += len;
    }
    if (why.empty() && (size - pos) / 8 < n_nums) why = "number count exceeds record";
    if (why.empty()) {
      for (yuint32 i = 0; i < n_nums; ++i, pos += 8) {
        yuint64 bits = get_u32(p + pos) | static_cast<yuint64>(get_u32(p + pos + 4)) << 32;
        double d;
        memcpy(&d, &bits, sizeof d);
        nums.push_back(d);
      }
      if (pos != size) why = "trailing bytes in record";
    }
    if (why.empty()) {
      tb->ready.push_back(new_msg(static_cast<YTestLogType>(type), strings, nums));
      tb->start += size;
      if (tb->start == tb->data.size()) {
        tb->data.clear();
        tb->start = 0;
      }
      return true;
    }
  }
  // Undecodable bytes: say so once and ignore the rest of the stream, since
  // record boundaries can no longer be trusted.
  tb->ready.push_back(new_msg(Y_TEST_LOG_ERROR,
                              {"malformed test log data (" + why + "); " +
                               std::to_string(avail) + " bytes dropped"},
                              {}));
  tb->broken = true;
  tb->data.clear();
  tb->start = 0;
  return false;
}

void y_test_log_buffer_push(YTestLogBuffer *tbuffer, yuint n_bytes, const yuint8 *bytes) {
  if (!tbuffer || !n_bytes || tbuffer->broken) return;
  tbuffer->data.append(reinterpret_cast<const char *>(bytes), n_bytes);
  while (decode_one(tbuffer)) {
  }
}

YTestLogMsg *y_test_log_buffer_pop(YTestLogBuffer *tbuffer) {
  if (!tbuffer || tbuffer->ready.empty()) return nullptr;
  YTestLogMsg *m = tbuffer->ready.front();
  tbuffer->ready.pop_front();
  return m;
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
