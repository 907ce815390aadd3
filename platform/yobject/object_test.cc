// C++ classes as YObjects: the signal and reference calls of a polymorphic
// class reach its YObject part, and emissions on several threads while
// handlers come and go keep every count right.
#include "yobject/object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Exercises reference counting and signals on C++ classes that have a vtable. A Shape registers
// its type and one signal on first use and counts destructions through the caller's int; Square
// inherits that constructor and so runs under the same registered type. One test takes a single
// object through connect, emit, disconnect and release, the other shares one object between
// threads.
struct Shape : YObjectBase<Shape> {
  explicit Shape(int *deleted) : YObjectBase(shape_type()), deleted_(deleted) {}
  virtual ~Shape() { ++*deleted_; }
  virtual int corners() const { return 0; }

  static YType shape_type() {
    // A local static is initialised once even when several threads arrive together, so type and
    // signal are registered a single time.
    static YType type = [] {
      YType t = y_type_register_static(Y_TYPE_OBJECT, "TestShape");
      y_signal_new("moved", t, Y_SIGNAL_RUN_LAST, 0, nullptr, nullptr, y_cclosure_marshal_VOID__INT,
                   Y_TYPE_NONE, 1, Y_TYPE_INT);
      return t;
    }();
    return type;
  }
  int *deleted_;
};

struct Square final : Shape {
  using Shape::Shape;
  int corners() const override { return 4; }
};

void on_moved(YObject *object, int by, std::atomic<long> *total) {
  EXPECT_TRUE(Y_IS_OBJECT(object));
  *total += by;
}

}  // namespace

TEST(CxxObject, PolymorphicClassesPassTheirYObjectPart) {
  int deleted = 0;
  auto *square = new Square(&deleted);
  // The vtable comes first, so the YObject part is not at the object's address.
  EXPECT_NE(static_cast<void *>(static_cast<YObject *>(square)), static_cast<void *>(square));
  std::atomic<long> total{0};
  yulong id = y_signal_connect(square, "moved", Y_CALLBACK(on_moved), &total);
  ASSERT_GT(id, 0u);
  y_signal_emit_by_name(square, "moved", 3);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(y_object_ref(square), square);
  y_object_unref(square);
  y_signal_handler_disconnect(square, id);
  EXPECT_FALSE(y_signal_handler_is_connected(square, id));
  EXPECT_EQ(square->corners(), 4);
  y_object_unref(square);
  // The finaliser deletes through a Shape pointer; the virtual destructor makes that destroy the
  // whole Square.
  EXPECT_EQ(deleted, 1);
}

TEST(CxxObject, EmissionsOnManyThreadsWhileHandlersComeAndGo) {
  int deleted = 0;
  auto *shape = new Shape(&deleted);
  std::atomic<long> total{0};
  y_signal_connect(shape, "moved", Y_CALLBACK(on_moved), &total);
  constexpr int kThreads = 4, kEmissions = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&] {
      std::atomic<long> mine{0};
      for (int i = 0; i < kEmissions; i++) {
        yulong extra = y_signal_connect(shape, "moved", Y_CALLBACK(on_moved), &mine);
        y_object_ref(shape);
        y_signal_emit_by_name(shape, "moved", 1);
        y_object_unref(shape);
        y_signal_handler_disconnect(shape, extra);
      }
      // Emissions of the other threads may reach this handler as well, so 2000 is a lower limit.
      EXPECT_GE(mine.load(), kEmissions);
    });
  for (auto &t : threads) t.join();
  // The shared handler stays connected throughout: 4 threads times 2000 emissions of 1 give 8000.
  EXPECT_EQ(total, kThreads * kEmissions);
  y_object_unref(shape);
  EXPECT_EQ(deleted, 1);
}
