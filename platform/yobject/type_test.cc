// Tests of the type registry: fundamentals, derivation and classes.
#include "yobject/type.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "yobject/object.h"

// Checks the registry's look-ups by name and identifier, the tree that derived types form, and the
// life of a C++ object exposed as a YObject. Types are registered under Test names and stay known
// to the rest of the process, so each name belongs to one test.
TEST(TypeRegistry, FundamentalsHaveFixedIdentifiers) {
  y_type_ensure(Y_TYPE_OBJECT);
  EXPECT_EQ(Y_TYPE_OBJECT, 80u);
  EXPECT_STREQ(y_type_name(Y_TYPE_OBJECT), "YObject");
  EXPECT_EQ(y_type_from_name("YObject"), 80u);
  EXPECT_EQ(y_type_name(0), nullptr);
  EXPECT_EQ(y_type_from_name("NoSuchType"), 0u);
  // Fundamental identifiers step by 4, and gaps without a name are skipped.
  for (YType t = 4; t <= Y_TYPE_FUNDAMENTAL_MAX; t += 4)
    if (y_type_name(t)) {
      EXPECT_EQ(y_type_fundamental(t), t);
    }
}

TEST(TypeRegistry, DerivedTypesFormATree) {
  YType base = y_type_register_static(Y_TYPE_OBJECT, "TestBase");
  YType a = y_type_register_static(base, "TestA");
  YType b = y_type_register_static(base, "TestB");
  ASSERT_NE(base, 0u);
  EXPECT_GT(base, Y_TYPE_FUNDAMENTAL_MAX);
  EXPECT_EQ(y_type_register_static(base, "TestA"), a);  // idempotent
  EXPECT_EQ(y_type_parent(a), base);
  EXPECT_EQ(y_type_fundamental(b), Y_TYPE_OBJECT);
  EXPECT_TRUE(y_type_is_a(a, Y_TYPE_OBJECT));
  EXPECT_FALSE(y_type_is_a(a, b));
  // Depth counts the type itself: YObject is 1, TestBase 2 and TestA 3.
  EXPECT_EQ(y_type_depth(a), 3u);

  yuint n = 0;
  YType *children = y_type_children(base, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(children[0], a);
  EXPECT_EQ(children[1], b);
  EXPECT_EQ(children[2], 0u);
  free(children);
}

namespace {
struct Probe : YObjectBase<Probe> {
  explicit Probe(int *deleted)
      : YObjectBase(y_type_register_static(Y_TYPE_OBJECT, "TestProbe")), deleted_(deleted) {}
  ~Probe() { ++*deleted_; }
  int *deleted_;
};
}  // namespace

TEST(Object, CxxObjectsAreCountedYObjects) {
  int deleted = 0;
  auto *p = new Probe(&deleted);
  // Compared as untyped addresses, because C code gets the bare pointer and needs the YObject at
  // offset 0.
  EXPECT_EQ(static_cast<void *>(static_cast<YObject *>(p)), static_cast<void *>(p));
  EXPECT_TRUE(Y_IS_OBJECT(p));
  EXPECT_STREQ(y_type_name(p->type()), "TestProbe");
  y_object_ref(p);
  // The count goes from 1 to 2 and back, so only the second unref destroys the object.
  y_object_unref(p);
  EXPECT_EQ(deleted, 0);
  y_object_unref(p);
  EXPECT_EQ(deleted, 1);
}
