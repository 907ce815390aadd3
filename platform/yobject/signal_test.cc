// Signal records are kept in blocks made as ids reach them: ids on both
// sides of a block's edge resolve to their own record, by id and by name,
// and a signal far past the first block is emitted to its handler. An
// emission holds every handler it reaches, however many, until it ends.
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

// More handlers than an emission keeps inline; the fourth disconnects
// itself and the eleventh while the emission runs.
struct Crowd {
  Mover *object = nullptr;
  std::vector<yulong> ids;
  std::vector<int> ran;
  std::vector<int> freed;
};
struct CrowdMember {
  Crowd *crowd;
  int index;
};

void on_crowd_moved(YObject *, int, CrowdMember *m) {
  Crowd &c = *m->crowd;
  c.ran.push_back(m->index);
  if (m->index == 3) {
    y_signal_handler_disconnect(c.object, c.ids[10]);
    y_signal_handler_disconnect(c.object, c.ids[3]);
    EXPECT_TRUE(c.freed.empty()) << "the running emission still holds both";
  }
}

void free_crowd_member(ypointer data, YClosure *) {
  auto *m = static_cast<CrowdMember *>(data);
  m->crowd->freed.push_back(m->index);
  delete m;
}

TEST(Signal, EmissionHoldsEveryHandlerItReachesUntilItEnds) {
  yuint id = y_signal_new("crowd-moved", many_signals_type(), Y_SIGNAL_RUN_LAST, 0, nullptr,
                          nullptr, y_cclosure_marshal_VOID__INT, Y_TYPE_NONE, 1, Y_TYPE_INT);
  ASSERT_NE(id, 0u);
  Crowd crowd;
  crowd.object = new Mover;
  for (int i = 0; i < 12; i++)
    crowd.ids.push_back(
        y_signal_connect_data(crowd.object, "crowd-moved", Y_CALLBACK(on_crowd_moved),
                              new CrowdMember{&crowd, i}, free_crowd_member, YConnectFlags(0)));
  y_signal_emit(crowd.object, id, 0, 1);
  EXPECT_EQ(crowd.ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
  EXPECT_EQ(crowd.freed, (std::vector<int>{3, 10}));
  crowd.ran.clear();
  y_signal_emit(crowd.object, id, 0, 1);
  EXPECT_EQ(crowd.ran, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 9, 11}));
  y_object_unref(crowd.object);
  EXPECT_EQ(crowd.freed.size(), 12u);
}

}  // namespace
