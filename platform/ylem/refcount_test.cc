// The shared owners of counted records: YRef retains on copy and releases
// when it goes, a floating first reference is taken over by the first sink,
// and the atomic steps count a C struct's field of any integer width.
#include "ylem/refcount.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

struct Record : YThreadSafeRefCounted<Record> {
  explicit Record(int *freed) : freed(freed) {}
  ~Record() { ++*freed; }
  int *freed;
};

struct Floating : YFloatingRefCounted<Floating> {
  explicit Floating(int *freed) : freed(freed) {}
  ~Floating() { ++*freed; }
  int *freed;
};

TEST(RefCount, SharedOwnersReleaseTheLastReferenceOnce) {
  int freed = 0;
  {
    auto first = YRef<Record>::adopt(new Record(&freed));
    std::vector<YRef<Record>> holders(3, first);
    EXPECT_EQ(first->use_count(), 4);
    YRef<Record> moved = std::move(holders[0]);
    EXPECT_FALSE(holders[0]);
    EXPECT_EQ(first->use_count(), 4);
    holders.clear();
    EXPECT_EQ(first->use_count(), 2);
    first = YRef<Record>();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(moved->use_count(), 1);
  }
  EXPECT_EQ(freed, 1);

  auto *raw = new Record(&freed);
  {
    auto shared = YRef<Record>::share(raw);
    EXPECT_EQ(raw->use_count(), 2);
  }
  EXPECT_EQ(raw->use_count(), 1);
  EXPECT_TRUE(raw->release());
  EXPECT_EQ(freed, 2);
}

TEST(RefCount, FirstSinkTakesTheFloatingReferenceOver) {
  int freed = 0;
  auto *f = new Floating(&freed);
  EXPECT_TRUE(f->is_floating());
  f->sink();  // takes the floating reference over
  EXPECT_FALSE(f->is_floating());
  EXPECT_EQ(f->use_count(), 1);
  f->sink();  // none floats: a reference of its own
  EXPECT_EQ(f->use_count(), 2);
  f->set_floating(true);
  f->sink();
  EXPECT_EQ(f->use_count(), 2);
  EXPECT_FALSE(f->release());
  EXPECT_TRUE(f->release());
  EXPECT_EQ(freed, 1);
}

TEST(RefCount, StepsCountFieldsOfEveryWidth) {
  struct {
    int narrow = 1;
    std::size_t wide = 1;
  } fields;
  y_ref_count_inc(fields.narrow);
  y_ref_count_inc(fields.wide);
  EXPECT_EQ(y_ref_count_get(fields.narrow), 2);
  EXPECT_EQ(y_ref_count_get(fields.wide), 2u);
  EXPECT_FALSE(y_ref_count_dec(fields.wide));
  EXPECT_TRUE(y_ref_count_dec(fields.wide));
  EXPECT_EQ(fields.wide, 0u);
}

}  // namespace
