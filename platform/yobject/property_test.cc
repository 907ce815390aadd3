// Properties, interfaces, attached data and signal controls where they meet
// the awkward cases: a notify handler that drops the last reference, a
// closure invalidated while its emission runs, a stop inside a nested
// emission, an interface a subtype implements again, data attached from many
// threads at once.
#include "yobject/object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Defines a small object type with one int property and uses it to drive the object, signal and
// type calls, then checks counts that handlers and notifiers left behind. Notifying the property
// is how the signal tests start an emission. The interface tests derive further types from the
// same one and tell implementations apart by the number a method returns. The shared types are
// registered on first use and kept in function-local statics, so no test depends on another having
// run before it.
struct Counter {
  YObject parent;
  int value;
};

enum { PROP_VALUE = 1 };

void counter_set(YObject *object, yuint, const YValue *value, YParamSpec *) {
  // The cast holds because the parent instance is the first member of the struct.
  reinterpret_cast<Counter *>(object)->value = y_value_get_int(value);
}

void counter_get(YObject *object, yuint, YValue *value, YParamSpec *) {
  y_value_set_int(value, reinterpret_cast<Counter *>(object)->value);
}

void counter_class_init(ypointer klass, ypointer) {
  auto *object_class = static_cast<YObjectClass *>(klass);
  object_class->set_property = counter_set;
  object_class->get_property = counter_get;
  y_object_class_install_property(
      object_class, PROP_VALUE,
      y_param_spec_int("value", nullptr, nullptr, 0, 100, 0, Y_PARAM_READWRITE));
}

YType counter_type() {
  static YType type =
      y_type_define_static(Y_TYPE_OBJECT, "TestCounter", sizeof(YObjectClass), counter_class_init,
                           sizeof(Counter), nullptr, Y_TYPE_FLAG_NONE, nullptr);
  return type;
}

// Gives up the reference that the test owns, not one of its own, so the test must not unref the
// object once this has run.
void drop_object(YObject *object, YParamSpec *, ypointer) { y_object_unref(object); }

TEST(Property, NotifyHandlerMayDropTheLastReference) {
  auto *counter = static_cast<YObject *>(y_object_new(counter_type(), "value", 3, nullptr));
  ASSERT_NE(counter, nullptr);
  int weak_calls = 0;
  // The count lives in the test's frame, so it can still be read when the object's memory is gone.
  y_object_weak_ref(
      counter, [](ypointer data, YObject *) { ++*static_cast<int *>(data); }, &weak_calls);
  // The emission takes its own reference before it calls a handler, so the unref in this one
  // cannot free the object under the running emission.
  y_signal_connect(counter, "notify::value", Y_CALLBACK(drop_object), nullptr);
  y_object_set(counter, "value", 4, nullptr);  // the handler's unref finalises it
  EXPECT_EQ(weak_calls, 1);
}

TEST(Property, UnknownNameMakesNoObject) {
  EXPECT_EQ(y_object_new(counter_type(), "missing", 1, nullptr), nullptr);
}

void invalidate_own(YObject *object, YParamSpec *, ypointer data) {
  y_closure_invalidate(static_cast<YClosure *>(data));
  y_object_unref(object);
}

TEST(Signal, ClosureInvalidatedDuringItsEmissionIsDisconnectedSafely) {
  auto *counter = static_cast<YObject *>(y_object_new(counter_type(), nullptr));
  YClosure *closure = y_cclosure_new(Y_CALLBACK(invalidate_own), nullptr, nullptr);
  // The handler needs the closure as its data, which can be set only once the closure exists.
  closure->data = closure;
  // The connection drops the floating reference and the handler's own goes with the handler; this
  // one keeps the closure valid until the test's last line.
  y_closure_ref(closure);
  yulong id = y_signal_connect_closure(counter, "notify", closure, FALSE);
  // The count goes from 1 to 2, so the handler's unref leaves 1 and the object can still be asked
  // about its handlers.
  y_object_ref(counter);
  y_object_notify(counter, "value");  // invalidates, disconnects, drops a reference
  EXPECT_FALSE(y_signal_handler_is_connected(counter, id));
  // The handler must not run again: its unref would take the last reference, and the one below
  // would then act on a freed object.
  y_object_notify(counter, "value");
  y_object_unref(counter);
  y_closure_unref(closure);
}

// The first handler adds 1 and the second adds 10, so a total shows who ran: 11 means both, 1
// means the first alone.
struct Nesting {
  int outer_calls = 0;
  int inner_calls = 0;
  bool nested = false;
};

void first_handler(YObject *object, YParamSpec *, Nesting *n) {
  if (!n->nested) {
    n->outer_calls++;
    n->nested = true;
    y_object_notify(object, "value");  // the inner emission stops itself
    n->nested = false;
  } else {
    n->inner_calls++;
    y_signal_stop_emission_by_name(object, "notify");
  }
}

void second_handler(YObject *, YParamSpec *, Nesting *n) {
  (n->nested ? n->inner_calls : n->outer_calls) += 10;
}

TEST(Signal, StopEndsOnlyTheInnermostEmission) {
  auto *counter = static_cast<YObject *>(y_object_new(counter_type(), nullptr));
  Nesting n;
  y_signal_connect(counter, "notify", Y_CALLBACK(first_handler), &n);
  y_signal_connect(counter, "notify", Y_CALLBACK(second_handler), &n);
  // The outer emission counts 1 and starts the inner one, which counts 1 and stops before the
  // second handler. Back outside, the second handler adds 10. A stop without effect would give 11
  // inner calls.
  y_object_notify(counter, "value");
  EXPECT_EQ(n.inner_calls, 1);
  EXPECT_EQ(n.outer_calls, 11);
  y_object_unref(counter);
}

// An interface with two methods; the base implements both, the subtype
// implements it again and overrides one.
struct Greeter {
  YTypeInterface parent;
  int (*hello)();
  int (*bye)();
};

YType greeter_type() {
  static YType type = y_type_define_static(
      Y_TYPE_INTERFACE, "TestGreeter", sizeof(Greeter),
      [](ypointer iface, ypointer) {
        // The defaults return 0, which neither implementation below does, so a 0 would show a
        // table that missed its parent's methods.
        static_cast<Greeter *>(iface)->hello = [] { return 0; };
        static_cast<Greeter *>(iface)->bye = [] { return 0; };
      },
      0, nullptr, Y_TYPE_FLAG_NONE,
      [](YType t) { y_type_interface_add_prerequisite(t, Y_TYPE_OBJECT); });
  return type;
}

TEST(Interface, SubtypeStartsFromItsParentsImplementation) {
  YType base = y_type_define_static(
      counter_type(), "TestGreetingCounter", sizeof(YObjectClass), nullptr, sizeof(Counter),
      nullptr, Y_TYPE_FLAG_NONE, [](YType t) {
        YInterfaceInfo info = {[](ypointer iface, ypointer) {
                                 static_cast<Greeter *>(iface)->hello = [] { return 1; };
                                 static_cast<Greeter *>(iface)->bye = [] { return 1; };
                               },
                               nullptr, nullptr};
        y_type_add_interface_static(t, greeter_type(), &info);
      });
  YType sub = y_type_define_static(
      base, "TestGreetingSub", sizeof(YObjectClass), nullptr, sizeof(Counter), nullptr,
      Y_TYPE_FLAG_NONE, [](YType t) {
        // Sets one method only; hello keeps the base's function and must return 1, while bye
        // returns 2.
        YInterfaceInfo info = {
            [](ypointer iface, ypointer) { static_cast<Greeter *>(iface)->bye = [] { return 2; }; },
            nullptr, nullptr};
        y_type_add_interface_static(t, greeter_type(), &info);
      });
  YType plain = y_type_define_static(base, "TestGreetingPlain", sizeof(YObjectClass), nullptr,
                                     sizeof(Counter), nullptr, Y_TYPE_FLAG_NONE, nullptr);
  EXPECT_TRUE(y_type_is_a(sub, greeter_type()));
  EXPECT_TRUE(y_type_is_a(plain, greeter_type()));
  EXPECT_FALSE(y_type_is_a(counter_type(), greeter_type()));

  auto *g = static_cast<Greeter *>(y_type_interface_peek(y_type_class_ref(sub), greeter_type()));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->hello(), 1);
  EXPECT_EQ(g->bye(), 2);
  EXPECT_EQ(g->parent.y_instance_type, sub);
  auto *inherited =
      static_cast<Greeter *>(y_type_interface_peek(y_type_class_ref(plain), greeter_type()));
  ASSERT_NE(inherited, nullptr);
  // Still 1, so the subtype's override did not leak into what the base hands down.
  EXPECT_EQ(inherited->bye(), 1);
  EXPECT_EQ(y_type_interface_peek(y_type_class_ref(counter_type()), greeter_type()), nullptr);
}

TEST(Interface, PrerequisiteIsEnforced) {
  YType boxed = y_boxed_type_register_static(
      "TestGreeterBoxed", [](ypointer p) { return p; }, [](ypointer) {});
  YInterfaceInfo info = {nullptr, nullptr, nullptr};
  y_type_add_interface_static(boxed, greeter_type(), &info);  // refused: no class
  EXPECT_FALSE(y_type_is_a(boxed, greeter_type()));
}

struct Data : YObjectBase<Data> {
  Data() : YObjectBase(y_type_register_static(Y_TYPE_OBJECT, "TestDataHolder")) {}
};

TEST(ObjectData, AttachedFromManyThreadsAtOnce) {
  auto *holder = new Data;
  std::atomic<int> destroyed{0};
  std::vector<std::thread> threads;
  // The destroy notifier is a plain function pointer and cannot capture, so it reaches the count
  // through a static.
  static std::atomic<int> *counter;
  counter = &destroyed;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([holder, t] {
      for (int i = 0; i < 50; i++) {
        // Keys run from k0-0 to k7-49 without a repeat, so no entry replaces another and 8 times
        // 50 gives 400 notifier calls.
        std::string key = "k" + std::to_string(t) + "-" + std::to_string(i);
        y_object_set_data_full(holder, key.c_str(), holder, [](ypointer) { ++*counter; });
      }
    });
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(y_object_get_data(holder, "k7-49"), holder);
  ypointer weak = holder;
  y_object_add_weak_pointer(holder, &weak);
  y_object_unref(holder);
  EXPECT_EQ(destroyed.load(), 400);
  EXPECT_EQ(weak, nullptr);
}

}  // namespace
