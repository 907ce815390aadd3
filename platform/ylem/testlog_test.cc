// Tests of the test log encoder and decoder, including damaged streams.
#include <gtest/gtest.h>
#include <ylem.h>

#include "ylem/testlog.h"

#include <cstdlib>
#include <string>

namespace {

// Feeds encoded records to the decoder whole, split and damaged, and checks what comes out. The
// encode helper copies a record by its byte count, as the header holds zero bytes that would end a
// C string, and frees the original. Tests join such strings into streams and hand them over
// through push. Popped records belong to the test and are freed there, while those from
// y_test_log_buffer_next are compared before the next call reuses them.
std::string encode(YTestLogType type, std::initializer_list<const char *> strings,
                   std::initializer_list<long double> nums) {
  ysize n = 0;
  yuint8 *rec = y_test_log_encode(type, static_cast<yuint>(strings.size()), strings.begin(),
                                  static_cast<yuint>(nums.size()), nums.begin(), &n);
  std::string out(reinterpret_cast<char *>(rec), n);
  free(rec);
  return out;
}

void push(YTestLogBuffer *b, const std::string &bytes) {
  y_test_log_buffer_push(b, static_cast<yuint>(bytes.size()),
                         reinterpret_cast<const yuint8 *>(bytes.data()));
}

}  // namespace

TEST(TestLog, RecordsArriveWholeAndInOrderWhateverTheChunking) {
  std::string stream = encode(Y_TEST_LOG_START_BINARY, {"/bin/t", "seed"}, {}) +
                       encode(Y_TEST_LOG_STOP_CASE, {}, {-256, 0, 0.5}) +
                       encode(Y_TEST_LOG_MESSAGE, {""}, {});
  // The records take 38, 44 and 24 bytes. Chunks of 1 and 7 split headers, strings and numbers,
  // while the last size delivers all 106 bytes in one push.
  for (size_t chunk : {size_t{1}, size_t{7}, stream.size()}) {
    YTestLogBuffer *b = y_test_log_buffer_new();
    std::vector<YTestLogMsg *> got;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      // One push may complete several records or none, so popping goes on until null.
      push(b, stream.substr(at, chunk));
      while (YTestLogMsg *m = y_test_log_buffer_pop(b)) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 3u) << chunk;
    EXPECT_EQ(got[0]->log_type, Y_TEST_LOG_START_BINARY);
    EXPECT_STREQ(got[0]->strings[1], "seed");
    EXPECT_EQ(got[0]->strings[2], nullptr);
    EXPECT_EQ(got[1]->nums[0], -256);
    EXPECT_EQ(got[1]->nums[2], 0.5);
    EXPECT_STREQ(got[2]->strings[0], "");
    EXPECT_EQ(y_test_log_buffer_pending(b), 0u);
    for (auto *m : got) y_test_log_msg_free(m);
    y_test_log_buffer_free(b);
  }
}

TEST(TestLog, GarbageBecomesOneErrorAndTheRestIsDropped) {
  std::string good = encode(Y_TEST_LOG_MESSAGE, {"hi"}, {});
  std::string lying = good;
  // Offset 20 is the first byte after the header, the low byte of the string length. It turns 2
  // into 127 where only 2 bytes remain in the record.
  lying[20] = '\x7f';  // string length far beyond the record
  for (const std::string &bad : {std::string("not a record at all"), lying}) {
    YTestLogBuffer *b = y_test_log_buffer_new();
    // The good record in front must still come out; the one behind the damage is dropped with it.
    push(b, good + bad + good);
    YTestLogMsg *m = y_test_log_buffer_pop(b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->log_type, Y_TEST_LOG_MESSAGE);
    y_test_log_msg_free(m);
    m = y_test_log_buffer_pop(b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->log_type, Y_TEST_LOG_ERROR);
    EXPECT_NE(std::string(m->strings[0]).find("malformed test log data"), std::string::npos);
    y_test_log_msg_free(m);
    // Even a well-formed record pushed later is ignored, because the buffer stays broken.
    push(b, good);
    EXPECT_EQ(y_test_log_buffer_pop(b), nullptr);
    y_test_log_buffer_free(b);
  }
}

TEST(TestLog, IncompleteRecordWaits) {
  std::string rec = encode(Y_TEST_LOG_START_CASE, {"/a"}, {});
  YTestLogBuffer *b = y_test_log_buffer_new();
  // The record has 20 + 4 + 2 = 26 bytes. With 25 of them the size is known but not reached, so
  // the decoder waits and reports no error.
  push(b, rec.substr(0, rec.size() - 1));
  EXPECT_EQ(y_test_log_buffer_pop(b), nullptr);
  EXPECT_EQ(y_test_log_buffer_pending(b), rec.size() - 1);
  y_test_log_buffer_free(b);
}

// The records differ in their counts of strings and numbers, so anything left in the reused
// storage from an earlier record would show up as a difference.
TEST(TestLog, ReusedRecordCarriesWhatPopWouldHandOut) {
  std::string stream = encode(Y_TEST_LOG_START_CASE, {"/a/long/enough/test/path"}, {}) +
                       encode(Y_TEST_LOG_STOP_CASE, {}, {1, 2, 0.75}) +
                       encode(Y_TEST_LOG_MIN_RESULT, {"x"}, {3.5}) +
                       encode(Y_TEST_LOG_START_BINARY, {"", "seed"}, {});
  YTestLogBuffer *popping = y_test_log_buffer_new();
  YTestLogBuffer *reusing = y_test_log_buffer_new();
  push(popping, stream);
  int records = 0;
  for (size_t at = 0; at < stream.size(); at += 5) {
    push(reusing, stream.substr(at, 5));
    while (const YTestLogMsg *next = y_test_log_buffer_next(reusing)) {
      YTestLogMsg *popped = y_test_log_buffer_pop(popping);
      ASSERT_NE(popped, nullptr);
      EXPECT_EQ(next->log_type, popped->log_type);
      ASSERT_EQ(next->n_strings, popped->n_strings);
      for (yuint i = 0; i < next->n_strings; i++)
        EXPECT_STREQ(next->strings[i], popped->strings[i]);
      EXPECT_EQ(next->strings[next->n_strings], nullptr);
      ASSERT_EQ(next->n_nums, popped->n_nums);
      for (yuint i = 0; i < next->n_nums; i++) EXPECT_EQ(next->nums[i], popped->nums[i]);
      y_test_log_msg_free(popped);
      records++;
    }
  }
  // Without this count the test would pass even if the reusing buffer never yielded a record.
  EXPECT_EQ(records, 4);
  EXPECT_EQ(y_test_log_buffer_pending(reusing), 0u);
  y_test_log_buffer_free(popping);
  y_test_log_buffer_free(reusing);
}
