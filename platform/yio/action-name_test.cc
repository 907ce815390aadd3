// Tests of the action-name check.
#include "yio/action-name.h"

#include <gtest/gtest.h>

TEST(ActionName, Validity) {
  struct Case {
    const char *name;
    bool valid;
  } cases[] = {
      {"quit", true},
      {"new-window", true},
      {"app.open.recent", true},
      {"Zoom2", true},
      {"-", true},
      {"", false},
      {"with space", false},
      {"under_score", false},
      {"a/b", false},
      {"caf\xc3\xa9", false},
      {"tab\t", false},
      {"x(1)", false},
  };
  for (const Case &c : cases) EXPECT_EQ(y_action_name_is_valid(c.name), c.valid) << c.name;
}
