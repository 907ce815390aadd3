// The compact holders of key records: byte strings inline up to 14 bytes and
// in the record arena beyond, shared string lists, and arena blocks handed
// back to the system once nothing in them is in use.
#include "schema-arena.h"
#include "schema-bytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(RecordMemory, BytesKeepEveryLengthAndTheirZero) {
  for (std::size_t n : {0, 1, 13, 14, 15, 16, 200}) {
    SCOPED_TRACE(n);
    std::string text(n, 'x');
    if (n > 2) text[1] = '\0';  // bytes, not text
    CompactBytes bytes(text);
    EXPECT_EQ(bytes.view(), text);
    EXPECT_EQ(bytes.c_str()[n], '\0');
    CompactBytes copy = bytes;
    EXPECT_EQ(copy.str(), text);
    // Assigned from a part of itself, and emptied.
    copy = copy.view().substr(n / 2);
    EXPECT_EQ(copy.view(), std::string_view(text).substr(n / 2));
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(sizeof bytes, 16u);
  }
}

TEST(RecordMemory, EqualStringListsAreOneCopy) {
  InternedBytes a, b, c;
  a = std::string("list\0one", 8);
  b = std::string("list\0one", 8);
  c = "other";
  EXPECT_EQ(a.data(), b.data());
  EXPECT_NE(a.data(), c.data());
  EXPECT_EQ(a.view(), std::string_view("list\0one", 8));
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.size(), 8u);
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(RecordMemory, FreedRecordsLeaveMemory) {
  std::pmr::memory_resource &arena = RecordArena::instance();
  std::vector<void *> pieces;
  long before = resident_kib();
  if (before < 0) GTEST_SKIP() << "no /proc/self/status";
  for (int i = 0; i < 200000; i++) {
    auto *p = static_cast<char *>(arena.allocate(160, 8));
    p[0] = p[159] = 1;  // touched, as a record is
    pieces.push_back(p);
  }
  long full = resident_kib();
  EXPECT_GT(full - before, 25000);  // 32 MB of records
  // Given back in the order the compiler drops them: the last made first.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) arena.deallocate(*it, 160, 8);
  EXPECT_LT(resident_kib() - before, (full - before) / 4);
  // Large pieces come from the heap and go back there.
  void *large = arena.allocate(1 << 20, 8);
  arena.deallocate(large, 1 << 20, 8);
}

}  // namespace
