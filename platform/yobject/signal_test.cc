// Signal records are kept in blocks made as ids reach them: ids on both
// sides of a block's edge resolve to their own record, by id and by name,
// and a signal far past the first block is emitted to its handler.
#include "yobject/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

YType many_signals_type() {
  static YType type = y_type_register_static(Y_TYPE_OBJECT, "TestManySignals");
  return type;
}

struct Mover : YObjectBase<Mover> {
  Mover() : YObjectBase(many_signals_type()) {}
};

void on_moved(YObject *, int by, int *total) { *total += by; }

TEST(Signal, RecordsAcrossManyBlocksKeepTheirNamesAndHandlers) {
  YType type = many_signals_type();
  std::vector<yuint> ids;
  for (int i = 0; i < 700; i++) {
    std::string name = "moved-" + std::to_string(i);
    yuint id = y_signal_new(name.c_str(), type, Y_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                            y_cclosure_marshal_VOID__INT, Y_TYPE_NONE, 1, Y_TYPE_INT);
    ASSERT_NE(id, 0u) << name;
    ids.push_back(id);
  }
  for (int i = 0; i < 700; i++) {
    std::string name = "moved-" + std::to_string(i);
    EXPECT_EQ(y_signal_lookup(name.c_str(), type), ids[i]) << name;
    EXPECT_STREQ(y_signal_name(ids[i]), name.c_str());
  }
  EXPECT_EQ(y_signal_name(ids.back() + 1), nullptr);

  auto *object = new Mover;
  int total = 0;
  y_signal_connect(object, "moved-650", Y_CALLBACK(on_moved), &total);
  y_signal_emit_by_name(object, "moved-650", 5);
  y_signal_emit_by_name(object, "moved-649", 7);
  EXPECT_EQ(total, 5);
  y_object_unref(object);
}

}  // namespace
