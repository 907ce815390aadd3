// Tests of variant printing: the text form and its type annotations.
#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Takes over v and releases it after printing, so a test must not use the value again. Type
// annotations are on, which is why uint32 and empty containers print with their type.
std::string printed(YVariant *v) {
  YVariantPtr p(v);
  return y_variant_print_string(p.get(), true);
}

}  // namespace

TEST(VariantFormat, NewFromPlainValues) {
  EXPECT_EQ(printed(y_variant_new("u", 7u)), "uint32 7");
  EXPECT_EQ(printed(y_variant_new("s", "x")), "'x'");
  EXPECT_EQ(printed(y_variant_new("(ss)", "a", "b")), "('a', 'b')");
  EXPECT_EQ(printed(y_variant_new("(s)", "a")), "('a',)");
  // The casts matter: x and t are read as 64-bit arguments, and a plain int literal would not have
  // the right width in a variadic call.
  EXPECT_EQ(printed(y_variant_new("(bixtdog)", TRUE, -1, (yint64)-2, (yuint64)3, 0.5, "/p", "ai")),
            "(true, -1, int64 -2, uint64 3, 0.5, objectpath '/p', signature 'ai')");
  EXPECT_EQ(printed(y_variant_new("v", y_variant_new_int32(1))), "<1>");
  EXPECT_EQ(printed(y_variant_new("(v)", y_variant_new_string("s"))), "(<'s'>,)");
  // The inner call passes a null builder and gets an empty dictionary, and '@' then inserts that
  // finished value unchanged.
  EXPECT_EQ(printed(y_variant_new("(@a{sv})", y_variant_new("a{sv}", nullptr))), "(@a{sv} {},)");
  EXPECT_EQ(printed(y_variant_new("(*)", y_variant_new_byte(1))), "(byte 0x01,)");
  // A string shows "nothing" by a null pointer, while the int32 cases below start with a flag.
  EXPECT_EQ(printed(y_variant_new("ms", nullptr)), "@ms nothing");
  EXPECT_EQ(printed(y_variant_new("mi", TRUE, 4)), "@mi 4");
  EXPECT_EQ(printed(y_variant_new("(mi)", FALSE)), "(@mi nothing,)");
  const char *strv[] = {"a", "b", nullptr};
  EXPECT_EQ(printed(y_variant_new("^as", strv)), "['a', 'b']");
  EXPECT_EQ(printed(y_variant_new("^ay", "hi")), "b'hi'");
  EXPECT_EQ(printed(y_variant_new("{sv}", "k", y_variant_new_uint16(2))), "{'k', <uint16 2>}");

  YVariantBuilder uris;  // a builder on the stack stays the caller's to clear
  y_variant_builder_init(&uris, Y_VARIANT_TYPE("as"));
  y_variant_builder_add(&uris, "s", "file:///a");
  EXPECT_EQ(printed(y_variant_new("(as@a{sv})", &uris, y_variant_new("a{sv}", nullptr))),
            "(['file:///a'], @a{sv} {})");
  y_variant_builder_clear(&uris);

  // There is no unref for this builder because y_variant_new drops the heap reference itself,
  // unlike the stack builder above.
  YVariantBuilder *b = y_variant_builder_new(Y_VARIANT_TYPE("ay"));
  y_variant_builder_add(b, "y", 1);
  y_variant_builder_add(b, "y", 2);
  EXPECT_EQ(printed(y_variant_new("(uuay)", 1u, 2u, b)), "(uint32 1, uint32 2, [byte 0x01, 0x02])");
}

TEST(VariantFormat, GetIntoPlainValues) {
  // The format reads as s, av and @a{sv}, so the nullptr is the builder of an empty "av", not a
  // variant.
  YVariantPtr t(y_variant_new("(sav@a{sv})", "name", nullptr, y_variant_new("a{sv}", nullptr)));
  char *s = nullptr;
  YVariantIter *iter = nullptr;
  YVariant *dict = nullptr;
  y_variant_get(t.get(), "(sav@a{sv})", &s, &iter, &dict);
  EXPECT_STREQ(s, "name");
  EXPECT_EQ(y_variant_iter_n_children(iter), 0u);
  EXPECT_STREQ(y_variant_get_type_string(dict), "a{sv}");
  free(s);
  y_variant_iter_free(iter);
  y_variant_unref(dict);

  YVariantPtr sv(y_variant_new("(sv)", "key", y_variant_new_int32(5)));
  const char *borrowed = nullptr;
  YVariant *inner = nullptr;
  // The key is borrowed and needs no free. 'v' unwraps, so inner is the int32 itself.
  y_variant_get(sv.get(), "(&sv)", &borrowed, &inner);
  EXPECT_STREQ(borrowed, "key");
  EXPECT_EQ(y_variant_get_int32(inner), 5);
  y_variant_unref(inner);

  YVariant *a = nullptr, *b = nullptr;
  // '*' does not unwrap: the second member keeps type "v", where the "(&sv)" call gave its
  // content.
  y_variant_get(sv.get(), "(**)", &a, &b);
  EXPECT_STREQ(y_variant_get_type_string(a), "s");
  EXPECT_STREQ(y_variant_get_type_string(b), "v");
  y_variant_unref(a);
  y_variant_unref(b);

  YVariantPtr nums(
      y_variant_new("(bynqiuxthd)", TRUE, 1, 2, 3, 4, 5u, (yint64)6, (yuint64)7, 8, 9.5));
  yboolean vb;
  yuint8 vy;
  yint16 vn;
  yuint16 vq;
  yint32 vi, vh;
  yuint32 vu;
  yint64 vx;
  yuint64 vt;
  double vd;
  y_variant_get(nums.get(), "(bynqiuxthd)", &vb, &vy, &vn, &vq, &vi, &vu, &vx, &vt, &vh, &vd);
  EXPECT_TRUE(vb);
  // The eight integers add up to 36; an output written through the wrong pointer would very likely
  // change the sum.
  EXPECT_EQ(vy + vn + vq + vi + vu + vx + vt + vh, 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
  EXPECT_EQ(vd, 9.5);

  const char *strv[] = {"x", "y", nullptr};
  YVariantPtr as(y_variant_new("^as", strv));
  char **copy = nullptr;
  y_variant_get(as.get(), "^as", &copy);
  EXPECT_STREQ(copy[1], "y");
  // "^as" duplicated the strings too, so the whole array is released; the "^a&s" result below
  // needs only a plain free.
  y_variant_strv_free(copy);
  const char **shallow = nullptr;
  y_variant_get(as.get(), "^a&s", &shallow);
  EXPECT_STREQ(shallow[0], "x");
  free(shallow);

  YVariantPtr m(y_variant_new("ms", "v"));
  char *ms = nullptr;
  y_variant_get(m.get(), "ms", &ms);
  EXPECT_STREQ(ms, "v");
  free(ms);
}

TEST(VariantBuilder, BuildsInOrderAndNests) {
  YVariantBuilder builder;
  // "r" leaves the tuple's type open until the members are known; here it ends up as "(sua{sv})".
  y_variant_builder_init(&builder, Y_VARIANT_TYPE("r"));
  y_variant_builder_add_value(&builder, y_variant_new_string("a"));
  y_variant_builder_add(&builder, "u", 2u);
  // Between open and close, additions go into the inner dictionary instead of the tuple.
  y_variant_builder_open(&builder, Y_VARIANT_TYPE("a{sv}"));
  y_variant_builder_add(&builder, "{sv}", "k", y_variant_new_boolean(TRUE));
  y_variant_builder_close(&builder);
  YVariant *v = y_variant_builder_end(&builder);
  EXPECT_TRUE(y_variant_is_floating(v));
  EXPECT_EQ(printed(v), "('a', uint32 2, {'k': <true>})");
  y_variant_builder_clear(&builder);

  y_variant_builder_init(&builder, Y_VARIANT_TYPE("r"));
  EXPECT_EQ(printed(y_variant_builder_end(&builder)), "()");
  y_variant_builder_clear(&builder);

  y_variant_builder_init(&builder, Y_VARIANT_TYPE("as"));
  y_variant_builder_add(&builder, "s", "z");
  y_variant_builder_clear(&builder);  // dropped unfinished: nothing leaks
}

TEST(VariantBuilder, EndReleasesTheStorage) {
  YVariantBuilder builder;  // no _clear after _end: the sanitizer build checks nothing stays
  y_variant_builder_init(&builder, Y_VARIANT_TYPE("as"));
  y_variant_builder_add(&builder, "s", "a");
  EXPECT_EQ(printed(y_variant_builder_end(&builder)), "['a']");

  YVariantBuilder *heap = y_variant_builder_new(Y_VARIANT_TYPE("(u)"));
  y_variant_builder_add(heap, "u", 7u);
  // Here end is called directly, so the heap builder itself remains and the test has to unref it.
  EXPECT_EQ(printed(y_variant_builder_end(heap)), "(uint32 7,)");
  y_variant_builder_clear(heap);  // harmless after _end
  y_variant_builder_unref(heap);
}

TEST(VariantIter, NextValueNextAndLoop) {
  // An unmarked number parses as int32, so it prints as a bare 1 below.
  YVariantPtr dict(y_variant_parse(nullptr, "{'a': <1>, 'b': <'two'>}", nullptr, nullptr, nullptr));
  YVariantIter iter;
  EXPECT_EQ(y_variant_iter_init(&iter, dict.get()), 2u);
  std::string keys;
  char *key = nullptr;
  YVariant *value = nullptr;
  // The loop form releases the previous key and value on each pass and at the end, so the body
  // must not free them.
  while (y_variant_iter_loop(&iter, "{sv}", &key, &value))
    keys += key + std::string("=") + y_variant_print_string(value, true) + ";";
  EXPECT_EQ(keys, "a=1;b='two';");

  y_variant_iter_init(&iter, dict.get());
  YVariant *child = nullptr;
  int n = 0;
  while (y_variant_iter_loop(&iter, "*", &child)) n += y_variant_n_children(child);
  // Each of the two entries has a key and a value, so 2 + 2 = 4.
  EXPECT_EQ(n, 4);

  YVariantIter *heap = y_variant_iter_new(dict.get());
  const char *k = nullptr;
  YVariant *v = nullptr;
  // Unlike the loop form, next leaves v to the caller; k is borrowed because of '&'.
  ASSERT_TRUE(y_variant_iter_next(heap, "{&sv}", &k, &v));
  EXPECT_STREQ(k, "a");
  y_variant_unref(v);
  YVariant *second = y_variant_iter_next_value(heap);
  EXPECT_STREQ(y_variant_get_type_string(second), "{sv}");
  y_variant_unref(second);
  // Both entries are used up by now, one by each call, so the iterator reports its end with null.
  EXPECT_EQ(y_variant_iter_next_value(heap), nullptr);
  y_variant_iter_free(heap);
}
