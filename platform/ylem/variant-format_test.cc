// Tests of variant format strings, builders, iterators and lookup, and of
// how each reports misuse.
#include "ylem/variant.h"

#include <gtest/gtest.h>
#include <ylem/ymem.h>

#include <cstdlib>
#include <string>

namespace {

// Takes over the fresh value and prints it with type annotations, so the expected texts show the
// exact type: "uint32 7" and not just "7".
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
  // Variable arguments are not converted to the type the format names, so 64-bit items need a
  // cast; a plain -2 would be read with the wrong width.
  EXPECT_EQ(printed(y_variant_new("(bixtdog)", TRUE, -1, (yint64)-2, (yuint64)3, 0.5, "/p", "ai")),
            "(true, -1, int64 -2, uint64 3, 0.5, objectpath '/p', signature 'ai')");
  EXPECT_EQ(printed(y_variant_new("v", y_variant_new_int32(1))), "<1>");
  EXPECT_EQ(printed(y_variant_new("(v)", y_variant_new_string("s"))), "(<'s'>,)");
  // The null builder makes an empty dictionary, which '@' then accepts as a finished value. With
  // no elements to show the type, the text carries the "@a{sv}" prefix.
  EXPECT_EQ(printed(y_variant_new("(@a{sv})", y_variant_new("a{sv}", nullptr))), "(@a{sv} {},)");
  EXPECT_EQ(printed(y_variant_new("(*)", y_variant_new_byte(1))), "(byte 0x01,)");
  // A string can be null, so "ms" takes the pointer alone; "mi" needs a flag, and FALSE stands
  // without a number.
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

  // No unref follows: a heap builder passed for an array item is ended and unreferenced by
  // y_variant_new.
  YVariantBuilder *b = y_variant_builder_new(Y_VARIANT_TYPE("ay"));
  y_variant_builder_add(b, "y", 1);
  y_variant_builder_add(b, "y", 2);
  EXPECT_EQ(printed(y_variant_new("(uuay)", 1u, 2u, b)), "(uint32 1, uint32 2, [byte 0x01, 0x02])");
}

TEST(VariantFormat, GetIntoPlainValues) {
  YVariantPtr t(y_variant_new("(sav@a{sv})", "name", nullptr, y_variant_new("a{sv}", nullptr)));
  char *s = nullptr;
  YVariantIter *iter = nullptr;
  YVariant *dict = nullptr;
  // Each of the three results is owned by the caller and has its own release: free,
  // y_variant_iter_free and y_variant_unref.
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
  // '&' lends the text of the value, so borrowed is not freed and sv has to stay alive while it is
  // read; inner is a new reference.
  y_variant_get(sv.get(), "(&sv)", &borrowed, &inner);
  EXPECT_STREQ(borrowed, "key");
  EXPECT_EQ(y_variant_get_int32(inner), 5);
  y_variant_unref(inner);

  YVariant *a = nullptr, *b = nullptr;
  // '*' hands out the member as it is: the second one is still the box of type "v", not the int32
  // inside.
  y_variant_get(sv.get(), "(**)", &a, &b);
  EXPECT_STREQ(y_variant_get_type_string(a), "s");
  EXPECT_STREQ(y_variant_get_type_string(b), "v");
  y_variant_unref(a);
  y_variant_unref(b);

  // One item for each numeric letter, numbered 1 to 8 after the boolean. Those eight add up to 36,
  // and the double is checked on its own.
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
  EXPECT_EQ(vy + vn + vq + vi + vu + vx + vt + vh, 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
  EXPECT_EQ(vd, 9.5);

  const char *strv[] = {"x", "y", nullptr};
  YVariantPtr as(y_variant_new("^as", strv));
  char **copy = nullptr;
  y_variant_get(as.get(), "^as", &copy);
  EXPECT_STREQ(copy[1], "y");
  y_strfreev(copy);
  const char **shallow = nullptr;
  // Unlike the deep copy above, which y_strfreev releases together with its strings, this array
  // only lends them, so plain free is enough.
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
  // Type "r" accepts a tuple of any shape; the final type "(sua{sv})" comes from the members
  // added.
  y_variant_builder_init(&builder, Y_VARIANT_TYPE("r"));
  y_variant_builder_add_value(&builder, y_variant_new_string("a"));
  y_variant_builder_add(&builder, "u", 2u);
  // Until the matching close, added values go into the nested dictionary and not into the tuple.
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

  // Ending releases the contents but not the heap builder itself, which still needs its unref.
  YVariantBuilder *heap = y_variant_builder_new(Y_VARIANT_TYPE("(u)"));
  y_variant_builder_add(heap, "u", 7u);
  EXPECT_EQ(printed(y_variant_builder_end(heap)), "(uint32 7,)");
  y_variant_builder_clear(heap);  // harmless after _end
  y_variant_builder_unref(heap);
}

TEST(VariantIter, NextValueNextAndLoop) {
  YVariantPtr dict(y_variant_parse(nullptr, "{'a': <1>, 'b': <'two'>}", nullptr, nullptr, nullptr));
  YVariantIter iter;
  EXPECT_EQ(y_variant_iter_init(&iter, dict.get()), 2u);
  std::string keys;
  char *key = nullptr;
  YVariant *value = nullptr;
  // The body frees neither key nor value, since y_variant_iter_loop looks after them between
  // rounds; the _next call further down leaves v to be unreferenced by hand.
  while (y_variant_iter_loop(&iter, "{sv}", &key, &value))
    keys += key + std::string("=") + y_variant_print_string(value, true) + ";";
  EXPECT_EQ(keys, "a=1;b='two';");

  y_variant_iter_init(&iter, dict.get());
  YVariant *child = nullptr;
  int n = 0;
  while (y_variant_iter_loop(&iter, "*", &child)) n += y_variant_n_children(child);
  EXPECT_EQ(n, 4);

  YVariantIter *heap = y_variant_iter_new(dict.get());
  const char *k = nullptr;
  YVariant *v = nullptr;
  ASSERT_TRUE(y_variant_iter_next(heap, "{&sv}", &k, &v));
  EXPECT_STREQ(k, "a");
  y_variant_unref(v);
  YVariant *second = y_variant_iter_next_value(heap);
  EXPECT_STREQ(y_variant_get_type_string(second), "{sv}");
  y_variant_unref(second);
  EXPECT_EQ(y_variant_iter_next_value(heap), nullptr);
  y_variant_iter_free(heap);
}

namespace {

// Runs `misuse` and returns what it reported on standard error.
template <typename F>
std::string reported(F misuse) {
  // gtest allows one stderr capture at a time, so calls to this helper must not be nested.
  testing::internal::CaptureStderr();
  misuse();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

// Misuse is a critical report and a failure value, never a crash, and the
// values handed over under a well-formed format are released (the sanitizer
// build reports a leak otherwise; a malformed format cannot tell which
// arguments were values).
TEST(VariantFormat, MisuseIsReportedAndLeaksNothing) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture; each makes its own
    // arguments when it is run.
    YVariant *(*make)();
    const char *report;
  } cases[] = {
      {"unterminated", [] { return y_variant_new("(si", "a", 1); }, "y_variant_new_va"},
      {"wrong type for @", [] { return y_variant_new("(@si)", y_variant_new_int32(1), 2); },
       "a value of type 'i' passed for the format item '@s'"},
      {"null member", [] { return y_variant_new("(is)", 1, nullptr); }, "y_variant_new_string"},
      {"null value", [] { return y_variant_new("(i@s)", 1, nullptr); }, "v != NULL"},
      {"failing member in a maybe", [] { return y_variant_new("(msi)", "\xff", 1); },
       "y_variant_new_string"},
      {"builder of another type",
       [] {
         // The builder itself is valid; only its result "ai" fails the format "as". It is ended
         // and unreferenced before that check, so nothing is left to release here.
         YVariantBuilder *b = y_variant_builder_new(Y_VARIANT_TYPE("ai"));
         y_variant_builder_add(b, "i", 1);
         return y_variant_new("(as)", b);
       },
       "a value of type 'ai' passed for the format item 'as'"},
      {"indefinite empty array", [] { return y_variant_new("a*", nullptr); }, "definite"},
      {"dictionary entry of one", [] { return y_variant_new("{s}", "a"); }, "y_variant_new_va"},
      {"dictionary entry of three", [] { return y_variant_new("{sii}", "a", 1, 2); },
       "y_variant_new_va"},
      {"container key", [] { return y_variant_new("{vi}", nullptr, 2); }, "y_variant_new_va"},
      {"tuple too deep",
       [] {
         // The brackets balance, but the nesting is too deep for a type. The expected text is a
         // common prefix, matching a report from y_variant_new_va as well as one from
         // y_variant_new_tuple.
         std::string deep = std::string(200, '(') + std::string(200, ')');
         return y_variant_new(deep.c_str());
       },
       "y_variant_new"},
  };
  for (const Case &c : cases) {
    // A non-null start value, never dereferenced, shows that the null checked below came from the
    // call.
    YVariant *v = reinterpret_cast<YVariant *>(1);
    std::string err = reported([&] { v = c.make(); });
    EXPECT_EQ(v, nullptr) << c.what;
    EXPECT_NE(err.find("CRITICAL"), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
  }

  YVariantPtr pair(y_variant_new("(si)", "a", 1));
  yint32 i = 5;
  // The second item would fit, but the type is compared as a whole before anything is written, so
  // i keeps its 5.
  std::string err = reported([&] { y_variant_get(pair.get(), "(ii)", nullptr, &i); });
  EXPECT_EQ(i, 5);
  EXPECT_NE(err.find("a value of type '(si)' cannot be taken apart with '(ii)'"), std::string::npos)
      << err;
}

TEST(VariantFormat, LookupTakesAnEntryApart) {
  YVariantPtr dict(y_variant_parse(nullptr, "{'n': <7>, 'p': <('x', 2.5)>, 's': <'t'>}", nullptr,
                                   nullptr, nullptr));
  yint32 n = 0;
  const char *s = nullptr;
  double d = 0;
  EXPECT_TRUE(y_variant_lookup(dict.get(), "n", "i", &n));
  EXPECT_EQ(n, 7);
  // The entry is a boxed tuple; the box is opened first, so the format describes only what is
  // inside.
  EXPECT_TRUE(y_variant_lookup(dict.get(), "p", "(&sd)", &s, &d));
  EXPECT_STREQ(s, "x");
  EXPECT_EQ(d, 2.5);
  // Reset so that the final check proves that neither failed lookup wrote to n.
  n = 0;
  EXPECT_FALSE(y_variant_lookup(dict.get(), "s", "i", &n));  // there, but not an int32
  EXPECT_FALSE(y_variant_lookup(dict.get(), "missing", "i", &n));
  EXPECT_EQ(n, 0);

  YVariantPtr plain(y_variant_parse(nullptr, "{'a': 1, 'b': 2}", nullptr, nullptr, nullptr));
  EXPECT_TRUE(y_variant_lookup(plain.get(), "b", "i", &n));
  EXPECT_EQ(n, 2);
}

TEST(VariantBuilder, RefusesChildrenThatDoNotFit) {
  // A refused child is skipped and the builder goes on: for "ai", 1 is taken, 'x' is reported and
  // 2 is taken, leaving [1, 2]. For "{sv}" with ('k', 2) the plain 2 is not a "v", so the entry
  // stays without a value and ending it fails.
  struct Case {
    const char *type;
    const char *children;  // text of a tuple whose members are added one by one
    const char *result;    // nullptr: _end refuses too
  } cases[] = {
      {"ai", "(1, 'x', 2)", "[1, 2]"},
      {"mi", "(1, 2)", "@mi 1"},
      {"v", "(1, 2)", "<1>"},
      {"(si)", "('a', 'b', 3)", "('a', 3)"},
      {"(si)", "('a', 3, 4)", "('a', 3)"},
      {"{sv}", "(1, 'k', <2>)", "{'k', <2>}"},
      {"{sv}", "('k', 2)", nullptr},
      {"a{sv}", "({'k', <1>}, {1, <2>})", "{'k': <1>}"},
  };
  for (const Case &c : cases) {
    YVariantPtr members(y_variant_parse(nullptr, c.children, nullptr, nullptr, nullptr));
    ASSERT_TRUE(members) << c.children;
    YVariantBuilderGuard builder(Y_VARIANT_TYPE(c.type));
    std::string err = reported([&] {
      // adopt takes over the reference that y_variant_get_child_value returns, so each temporary
      // is released after the add.
      for (ysize i = 0; i < y_variant_n_children(members.get()); i++)
        y_variant_builder_add_value(
            builder.get(), YVariantPtr::adopt(y_variant_get_child_value(members.get(), i)).get());
    });
    EXPECT_NE(err.find("does not fit the container of type"), std::string::npos) << c.type << err;
    YVariant *v = nullptr;
    reported([&] { v = builder.end(); });
    if (c.result)
      EXPECT_EQ(printed(v), c.result) << c.type;
    else
      EXPECT_EQ(v, nullptr) << c.type;
  }

  // A nested container that does not fit is dropped when it is closed.
  YVariantBuilderGuard builder(Y_VARIANT_TYPE("(i)"));
  // The report is expected from the close, when the finished "as" is offered to the "(i)" tuple,
  // which takes only an int32 there.
  std::string err = reported([&] {
    y_variant_builder_open(builder.get(), Y_VARIANT_TYPE("as"));
    y_variant_builder_close(builder.get());
  });
  EXPECT_NE(err.find("y_variant_builder_close: a value of type 'as'"), std::string::npos) << err;
}

TEST(VariantBuilder, BadTypeLeavesNothingToFree) {
  YVariantBuilder stack;
  std::string err = reported([&] {
    // Neither "i" nor "s" is a container type. The stack form returns nothing, so the report is
    // the only sign; the heap form returns null.
    y_variant_builder_init(&stack, Y_VARIANT_TYPE("i"));
    EXPECT_EQ(y_variant_builder_new(Y_VARIANT_TYPE("s")), nullptr);
  });
  EXPECT_NE(err.find("CRITICAL"), std::string::npos);
  y_variant_builder_clear(&stack);  // safe: nothing was set up

  YVariantBuilder *heap = y_variant_builder_new(Y_VARIANT_TYPE("as"));
  EXPECT_EQ(y_variant_builder_ref(heap), heap);
  y_variant_builder_add(heap, "s", "a");
  y_variant_builder_unref(heap);
  EXPECT_EQ(printed(y_variant_new("(as)", heap)), "(['a'],)");  // ends it and drops the last ref
}

TEST(VariantBuilder, StackBuilderCannotBeShared) {
  YVariantBuilderGuard stack(Y_VARIANT_TYPE("ai"));
  // The refused call leaves the builder as it was, so adding and ending still work.
  std::string err = reported([&] { EXPECT_EQ(y_variant_builder_ref(stack.get()), nullptr); });
  EXPECT_NE(err.find("CRITICAL"), std::string::npos);
  y_variant_builder_add(stack.get(), "i", 1);
  EXPECT_EQ(printed(stack.end()), "[1]");
}
