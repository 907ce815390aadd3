// Tests of error records: setting, propagating and prefixing.
#include "ylem/error.h"

#include <gtest/gtest.h>

// One record passes through setting, prefixing, propagating and clearing. After propagation dest
// holds the very pointer err holds, so clearing dest ends the record and err must not be used
// again.
TEST(Error, SetPropagatePrefix) {
  YError *err = nullptr;
  y_set_error(&err, Y_IO_ERROR, Y_IO_ERROR_FAILED, "cannot open %s", "x.xml");
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(y_error_matches(err, Y_IO_ERROR, 0));
  y_prefix_error(&err, "%s: ", "file");
  EXPECT_STREQ(err->message, "file: cannot open x.xml");

  YError *dest = nullptr;
  y_propagate_error(&dest, err);
  EXPECT_EQ(dest, err);
  y_clear_error(&dest);
  EXPECT_EQ(dest, nullptr);

  // A null out-parameter means the caller does not want the error.
  y_set_error(nullptr, Y_IO_ERROR, 0, "ignored");
}

TEST(Error, HolderOwnsTheRecord) {
  YErrorHolder holder;
  y_set_error_literal(holder.out(), Y_FILE_ERROR, Y_FILE_ERROR_NOENT, "gone");
  ASSERT_TRUE(holder);
  EXPECT_STREQ(holder->message, "gone");
  EXPECT_EQ(y_file_error_from_errno(ENOENT), Y_FILE_ERROR_NOENT);
}

TEST(Error, QuarksAreStable) {
  YQuark a = y_quark_from_string("some-domain");
  // Equal text must give an equal quark, whichever of the two functions saw it first.
  EXPECT_EQ(a, y_quark_from_static_string("some-domain"));
  EXPECT_STREQ(y_quark_to_string(a), "some-domain");
  // Null maps to 0, which therefore cannot stand for a real string.
  EXPECT_EQ(y_quark_from_string(nullptr), 0u);
}
