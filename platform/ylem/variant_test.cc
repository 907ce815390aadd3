// Tests of variant values: construction, access, serialisation and
// comparison.
#include "ylem/variant.h"

#include "ylem/error.h"

#include <gtest/gtest.h>
#include <ylem/ymem.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A null type lets the text decide its own type. A parse failure is recorded but does not stop the
// test, and the result is then null, so callers that go on to use the value should assert on it
// first.
YVariantPtr parse(const char *type, const char *text) {
  YErrorHolder error;
  YVariant *v =
      y_variant_parse(type ? Y_VARIANT_TYPE(type) : nullptr, text, nullptr, nullptr, error.out());
  EXPECT_NE(v, nullptr) << text << ": " << (error ? error->message : "");
  return YVariantPtr(v);
}

// Returns a copy, so the bytes outlive v and can be compared after it is released. A value with no
// bytes, such as "()", gives an empty vector.
std::vector<uint8_t> bytes_of(YVariant *v) {
  const auto *p = static_cast<const uint8_t *>(y_variant_get_data(v));
  return std::vector<uint8_t>(p, p + y_variant_get_size(v));
}

// A value over its own copy of the bytes (exactly that long, so the
// sanitizers see any read past them).
YVariantPtr from_bytes(const char *type, const std::vector<uint8_t> &bytes) {
  // The vector lives on the heap because the value refers to its storage until the release
  // callback deletes it. The callback captures nothing, as it must convert to a plain function
  // pointer, so the vector reaches it through the last argument.
  auto *copy = new std::vector<uint8_t>(bytes);
  return YVariantPtr(y_variant_new_from_data(
      Y_VARIANT_TYPE(type), copy->empty() ? nullptr : copy->data(), copy->size(), FALSE,
      [](void *p) { delete static_cast<std::vector<uint8_t> *>(p); }, copy));
}

}  // namespace

TEST(VariantType, StringsAndPredicates) {
  // A valid string holds exactly one complete type, so "ii" and "" both fail. The wildcards "r",
  // "*" and "?" count as valid, and a dictionary entry needs a basic key followed by one value,
  // which rules out "{vs}" and "{sss}".
  struct Case {
    const char *text;
    bool valid;
  } cases[] = {{"i", true},   {"a{sv}", true}, {"(ii)", true}, {"()", true},   {"mmas", true},
               {"r", true},   {"*", true},     {"?", true},    {"{?*}", true}, {"a", false},
               {"(i", false}, {"{vs}", false}, {"ii", false},  {"", false},    {"{sss}", false},
               {"z", false},  {"a{s}", false}, {")", false}};
  for (const auto &c : cases) EXPECT_EQ(y_variant_type_string_is_valid(c.text), c.valid) << c.text;

  YVariantType *t = y_variant_type_new("a{sv}");
  EXPECT_TRUE(y_variant_type_is_array(t));
  EXPECT_TRUE(y_variant_type_is_definite(t));
  // The entry and its key and value are not freed here, unlike dup, copy and t; use them only
  // while t is alive. The entry's length is 4, for "{sv}", without the leading "a".
  const YVariantType *entry = y_variant_type_element(t);
  EXPECT_TRUE(y_variant_type_is_dict_entry(entry));
  EXPECT_EQ(y_variant_type_get_string_length(entry), 4u);
  EXPECT_EQ(y_variant_type_string(y_variant_type_key(entry)), "s");
  EXPECT_EQ(y_variant_type_string(y_variant_type_value(entry)), "v");
  char *dup = y_variant_type_dup_string(entry);
  EXPECT_STREQ(dup, "{sv}");
  free(dup);
  YVariantType *copy = y_variant_type_copy(t);
  EXPECT_TRUE(y_variant_type_equal(t, copy));
  EXPECT_FALSE(y_variant_type_equal(t, Y_VARIANT_TYPE("a{ss}")));
  y_variant_type_free(copy);
  y_variant_type_free(t);

  // Stepping moves over whole member types: "a{sv}" is one item although it has five characters.
  // Null after the last member ends the walk.
  const YVariantType *tuple = Y_VARIANT_TYPE("(sa{sv}i)");
  EXPECT_EQ(y_variant_type_n_items(tuple), 3u);
  const YVariantType *m = y_variant_type_first(tuple);
  EXPECT_EQ(y_variant_type_string(m), "s");
  m = y_variant_type_next(m);
  EXPECT_EQ(y_variant_type_string(m), "a{sv}");
  m = y_variant_type_next(m);
  EXPECT_EQ(y_variant_type_string(m), "i");
  EXPECT_EQ(y_variant_type_next(m), nullptr);

  const char *end = nullptr;
  // A scan stops after the first complete type and reports where, so trailing text is no error
  // here. With the limit three characters in, only "(ii" is visible and the tuple never closes.
  EXPECT_TRUE(y_variant_type_string_scan("(ii)rest", nullptr, &end));
  EXPECT_STREQ(end, "rest");
  const char *text = "(ii)";
  EXPECT_FALSE(y_variant_type_string_scan(text, text + 3, nullptr));
}

TEST(VariantType, Subtypes) {
  // "?" stands for basic types only, so "as" does not match it, while "r" matches a tuple of any
  // length. A spelled-out tuple must agree in member count: "(ii)" fits "(i*)" but not "(i)".
  struct Case {
    const char *type, *super;
    bool sub;
  } cases[] = {{"i", "*", true},       {"(ii)", "r", true},      {"s", "?", true},
               {"as", "?", false},     {"a{sv}", "a{?*}", true}, {"(ii)", "(i*)", true},
               {"(ii)", "(i)", false}, {"ms", "m*", true},       {"i", "u", false},
               {"a(ii)", "ar", true}};
  for (const auto &c : cases)
    EXPECT_EQ(y_variant_type_is_subtype_of(Y_VARIANT_TYPE(c.type), Y_VARIANT_TYPE(c.super)), c.sub)
        << c.type << " " << c.super;
}

TEST(Variant, FloatingReferences) {
  YVariant *s = y_variant_new_string("x");
  EXPECT_TRUE(y_variant_is_floating(s));
  // The new container takes over the floating reference of s, which is why s is never unreferenced
  // directly. The getter below returns a further reference to the same object, and that one has to
  // be dropped.
  YVariant *v = y_variant_ref_sink(y_variant_new_variant(s));
  EXPECT_FALSE(y_variant_is_floating(s));  // the container took it
  EXPECT_FALSE(y_variant_is_floating(v));
  YVariant *inner = y_variant_get_variant(v);
  EXPECT_EQ(inner, s);
  y_variant_unref(inner);
  y_variant_unref(v);
}

TEST(Variant, BasicValuesAndCompare) {
  YVariantPtr a(y_variant_new_int32(-5)), b(y_variant_new_int32(7));
  EXPECT_LT(y_variant_compare(a.get(), b.get()), 0);
  EXPECT_GT(y_variant_compare(b.get(), a.get()), 0);
  // UINT64_MAX has the bit pattern of -1, so a comparison done on signed values would order this
  // pair the wrong way round.
  YVariantPtr u1(y_variant_new_uint64(UINT64_MAX)), u2(y_variant_new_uint64(1));
  EXPECT_GT(y_variant_compare(u1.get(), u2.get()), 0);
  YVariantPtr s1(y_variant_new_string("abc")), s2(y_variant_new_string("abd"));
  EXPECT_LT(y_variant_compare(s1.get(), s2.get()), 0);
  YVariantPtr d(y_variant_new_double(2.5));
  EXPECT_EQ(y_variant_get_double(d.get()), 2.5);
  EXPECT_EQ(y_variant_classify(d.get()), Y_VARIANT_CLASS_DOUBLE);
  EXPECT_STREQ(y_variant_get_type_string(s1.get()), "s");
  EXPECT_TRUE(y_variant_is_of_type(s1.get(), Y_VARIANT_TYPE("?")));
  EXPECT_TRUE(y_variant_equal(s1.get(), YVariantPtr(y_variant_new_string("abc")).get()));
  EXPECT_FALSE(y_variant_equal(s1.get(), s2.get()));
  EXPECT_EQ(y_variant_hash(s1.get()),
            y_variant_hash(YVariantPtr(y_variant_new_string("abc")).get()));
}

TEST(Variant, ObjectPathsAndSignatures) {
  // A path starts with a slash, has no empty element and ends in a slash only when it is the root.
  // Elements take ASCII letters, digits and underscores.
  for (const char *p : {"/", "/a", "/a/b_1/C"}) EXPECT_TRUE(y_variant_is_object_path(p)) << p;
  for (const char *p : {"", "a", "//", "/a/", "/a//b", "/a-b", "/ä"})
    EXPECT_FALSE(y_variant_is_object_path(p)) << p;
  // Unlike a type string, a signature may be empty or hold several complete types in a row, but it
  // admits neither maybes nor wildcards.
  for (const char *s : {"", "i", "a{sv}(ii)as"}) EXPECT_TRUE(y_variant_is_signature(s)) << s;
  for (const char *s : {"mi", "a", "*", "(i"}) EXPECT_FALSE(y_variant_is_signature(s)) << s;
}

TEST(Variant, ContainersAndLookup) {
  YVariantPtr dict = parse(nullptr, "{'a': <1>, 'b': <'x'>}");
  EXPECT_STREQ(y_variant_get_type_string(dict.get()), "a{sv}");
  EXPECT_EQ(y_variant_n_children(dict.get()), 2u);
  YVariantPtr b = YVariantPtr::adopt(y_variant_lookup_value(dict.get(), "b", nullptr));
  ASSERT_TRUE(b);
  EXPECT_STREQ(y_variant_get_string(b.get(), nullptr), "x");
  EXPECT_EQ(y_variant_lookup_value(dict.get(), "b", Y_VARIANT_TYPE_INT32), nullptr);
  EXPECT_EQ(y_variant_lookup_value(dict.get(), "zz", nullptr), nullptr);

  const char *strv[] = {"one", "two", nullptr};
  YVariantPtr as(y_variant_new_strv(strv, -1));
  ysize n = 0;
  const char **got = y_variant_get_strv(as.get(), &n);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(got[1], "two");
  free(got);
  char **dup = y_variant_dup_strv(as.get(), nullptr);
  EXPECT_STREQ(dup[0], "one");
  y_strfreev(dup);

  YVariantPtr bs(y_variant_new_bytestring("hi"));
  EXPECT_STREQ(y_variant_get_bytestring(bs.get()), "hi");
  EXPECT_EQ(y_variant_n_children(bs.get()), 3u);

  YVariantPtr m(y_variant_new_maybe(Y_VARIANT_TYPE_STRING, nullptr));
  EXPECT_STREQ(y_variant_get_type_string(m.get()), "ms");
  EXPECT_EQ(y_variant_get_maybe(m.get()), nullptr);
}

// Every type, serialised and read back, byte-swapped twice, and the exact
// bytes of a few where the layout matters.
TEST(VariantSerialised, RoundTrips) {
  const char *texts[] = {"true",
                         "byte 0xff",
                         "int16 -2",
                         "uint16 65535",
                         "-7",
                         "uint32 4000000000",
                         "int64 -9000000000",
                         "uint64 18000000000000000000",
                         "handle 3",
                         "2.5",
                         "'text'",
                         "objectpath '/a/b'",
                         "signature 'a{sv}'",
                         "<(1, 'x')>",
                         "@mi nothing",
                         "@mi 5",
                         "@ms 'x'",
                         "@mmi just nothing",
                         "@as []",
                         "['a', 'bc', '']",
                         "[1, 2, 3]",
                         "[int64 1, 2]",
                         "b'bytes'",
                         "[(1, true), (2, false)]",
                         "{'k': <1>, 'l': <@as []>}",
                         "@{sv} {'k', <2.5>}",
                         "()",
                         "((),)",
                         "[(), ()]",
                         "@a() []",
                         "(byte 1, int64 2, byte 3, 'x', [uint16 1, 2])",
                         "[<byte 1>, <(byte 2, 3.5)>]",
                         "[@mi 1, nothing]",
                         "@m() just ()",
                         "[[byte 1], [], [2, 3]]"};
  for (const char *text : texts) {
    YVariantPtr v = parse(nullptr, text);
    ASSERT_TRUE(v) << text;
    std::vector<uint8_t> bytes = bytes_of(v.get());
    // Equality alone would miss a value that reads correctly but is laid out differently, so the
    // reread value must also be in normal form and give back identical bytes.
    YVariantPtr back = from_bytes(y_variant_get_type_string(v.get()), bytes);
    EXPECT_TRUE(y_variant_equal(v.get(), back.get()))
        << text << " -> " << y_variant_print_string(back.get(), true);
    EXPECT_TRUE(y_variant_is_normal_form(back.get())) << text;
    EXPECT_EQ(bytes_of(back.get()), bytes) << text;
    YVariantPtr swapped = YVariantPtr::adopt(y_variant_byteswap(v.get()));
    YVariantPtr twice = YVariantPtr::adopt(y_variant_byteswap(swapped.get()));
    EXPECT_TRUE(y_variant_equal(v.get(), twice.get())) << text;
  }
}

// Arrays read from bytes decode their elements on demand; one taken out of
// its parent at another alignment must serialise like a fresh value.
TEST(VariantSerialised, ChildArraysKeepTheirForm) {
  // The inner "aax" starts 4 bytes off an 8-byte boundary in the first, on one in the second.
  for (const char *text : {"(byte 1, <[[int64 5], [6]]>, [<'x'>, <(byte 2, 3.5)>])",
                           "(uint32 1, <[[int64 5], [6]]>, [<'x'>, <(byte 2, 3.5)>])"}) {
    YVariantPtr parsed = parse(nullptr, text);
    YVariantPtr read = from_bytes(y_variant_get_type_string(parsed.get()), bytes_of(parsed.get()));
    ASSERT_TRUE(y_variant_equal(parsed.get(), read.get()));
    // Padding depends on where an array starts. An "ax" at offset 0 has four bytes of padding
    // between its length and its first element, but at offset 4 it has none, so a child's bytes
    // cannot simply be cut out of the parent. Child 1 is a variant and is unwrapped to reach the
    // array inside; child 2 is already an array.
    for (ysize i : {1, 2}) {
      YVariantPtr a = YVariantPtr::adopt(y_variant_get_child_value(parsed.get(), i));
      YVariantPtr b = YVariantPtr::adopt(y_variant_get_child_value(read.get(), i));
      if (i == 1) {
        a = YVariantPtr::adopt(y_variant_get_variant(a.get()));
        b = YVariantPtr::adopt(y_variant_get_variant(b.get()));
      }
      EXPECT_EQ(bytes_of(a.get()), bytes_of(b.get())) << i;
      EXPECT_EQ(y_variant_print_string(b.get(), true), y_variant_print_string(a.get(), true));
    }
  }
}

TEST(VariantSerialised, Layout) {
  // The expected bytes are little-endian. An array's length counts its element bytes but not the
  // padding before the first: "[int64 1]" stores 8, then four zeros, then the element. A maybe is
  // laid out like an array of at most one element, so "@ms 'a'" stores 6 for a four-byte length,
  // the letter and its zero. Each "()" inside an array or maybe takes one zero byte, which lets
  // the count be recovered from the length.
  struct Case {
    const char *text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"uint32 1", {1, 0, 0, 0}},
      {"true", {1, 0, 0, 0}},
      {"'ab'", {2, 0, 0, 0, 'a', 'b', 0}},
      {"signature 'i'", {1, 'i', 0}},
      {"(byte 1, int64 2)", {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"<int64 1>", {1, 'x', 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"[int64 1]", {8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"@ms 'a'", {6, 0, 0, 0, 1, 0, 0, 0, 'a', 0}},
      {"@ms nothing", {0, 0, 0, 0}},
      {"()", {}},
      {"[(), (), ()]", {3, 0, 0, 0, 0, 0, 0}},
      {"@m() just ()", {1, 0, 0, 0, 0}},
      {"@{sy} {'a', 1}", {1, 0, 0, 0, 'a', 0, 1}},
  };
  for (const auto &c : cases) {
    YVariantPtr v = parse(nullptr, c.text);
    EXPECT_EQ(bytes_of(v.get()), c.bytes) << c.text;
  }
  YVariantPtr n = YVariantPtr(y_variant_new_uint32(0x01020304));
  YVariantPtr swapped = YVariantPtr::adopt(y_variant_byteswap(n.get()));
  EXPECT_EQ(y_variant_get_uint32(swapped.get()), 0x04030201u);
}

TEST(VariantSerialised, TakesBytesWithoutCopying) {
  // Static, because a lambda without captures can still reach it. It counts releases across both
  // halves of the test: 1 after the first, 2 after the second.
  static int released = 0;
  std::vector<uint8_t> data = {5, 0, 0, 0, 1, 2, 3, 4, 5};
  YVariant *v = y_variant_ref_sink(y_variant_new_from_data(
      Y_VARIANT_TYPE("ay"), data.data(), data.size(), TRUE, [](void *) { released++; }, nullptr));
  ysize n = 0;
  // The pointer lands just past the four-byte length, inside the caller's own buffer, which shows
  // that nothing was copied.
  const void *elements = y_variant_get_fixed_array(v, &n, 1);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(elements, data.data() + 4);
  EXPECT_EQ(y_variant_get_data(v), data.data());
  YVariant *child = y_variant_get_child_value(v, 2);
  EXPECT_EQ(y_variant_get_byte(child), 3);
  y_variant_unref(child);
  y_variant_unref(v);
  EXPECT_EQ(released, 1);

  // A child array points into the same bytes and keeps them alive.
  std::vector<uint8_t> tuple = {1, 0, 0, 0, 3, 0, 0, 0, 7, 8, 9};
  v = y_variant_new_from_data(
      Y_VARIANT_TYPE("(yay)"), tuple.data(), tuple.size(), FALSE, [](void *) { released++; },
      nullptr);
  // The byte member is followed by three bytes of padding, then the length at offset 4, so the
  // elements start at offset 8.
  child = y_variant_get_child_value(v, 1);
  EXPECT_EQ(y_variant_get_fixed_array(child, &n, 1), tuple.data() + 8);
  // Sinking the floating reference and dropping it releases the parent, yet the counter stays at 1
  // until the child goes as well.
  y_variant_unref(y_variant_ref_sink(v));
  EXPECT_EQ(released, 1);
  y_variant_unref(child);
  EXPECT_EQ(released, 2);
}

TEST(VariantSerialised, MalformedBytesReadAsDefaults) {
  // Damage is replaced at the level where it is found. A length past the end or not a multiple of
  // the element size empties the whole array, and a short tuple loses even its readable members,
  // so "(is)" gives 0 and not 1. A bad element of fixed size falls back alone: the 7 in "ab"
  // becomes false while its neighbour stays true.
  struct Case {
    const char *type;
    std::vector<uint8_t> bytes;
    const char *printed;
  } cases[] = {
      {"s", {9, 0, 0, 0, 'a'}, "''"},
      {"s", {1, 0, 0, 0, 0xff, 0}, "''"},
      {"o", {1, 0, 0, 0, 'x', 0}, "objectpath '/'"},
      {"b", {2, 0, 0, 0}, "false"},
      {"as", {100, 0, 0, 0, 1}, "@as []"},
      {"ai", {3, 0, 0, 0, 1, 2, 3}, "@ai []"},
      {"v", {1, 'z', 0}, "<()>"},
      {"(is)", {1, 0, 0, 0}, "(0, '')"},
      {"u", {}, "uint32 0"},
      {"ms", {1, 0, 0, 0, 0}, "@ms nothing"},
      {"ab", {8, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0}, "[true, false]"},
      {"a()", {2, 0, 0, 0, 0, 5}, "[(), ()]"},
  };
  for (const auto &c : cases) {
    YVariantPtr v = from_bytes(c.type, c.bytes);
    EXPECT_EQ(y_variant_print_string(v.get(), true), c.printed) << c.type;
    EXPECT_FALSE(y_variant_is_normal_form(v.get())) << c.type;
    YVariantPtr normal = YVariantPtr::adopt(y_variant_get_normal_form(v.get()));
    EXPECT_TRUE(y_variant_is_normal_form(normal.get()));
    EXPECT_TRUE(y_variant_equal(v.get(), normal.get()));
  }
  YErrorHolder error;
  // The checked constructor reports the damage that the plain one papers over with defaults. The
  // size is given because the literal contains zero bytes.
  EXPECT_EQ(y_variant_new_from_data_checked(Y_VARIANT_TYPE("s"), "\x09\0\0\0a", 5, error.out()),
            nullptr);
  EXPECT_TRUE(y_error_matches(error.get(), Y_IO_ERROR, Y_IO_ERROR_INVALID_DATA));
  // Non-zero padding is read but is not the normal form.
  YVariantPtr padded = from_bytes("(yu)", {1, 9, 0, 0, 2, 0, 0, 0});
  EXPECT_EQ(y_variant_print_string(padded.get(), false), "(0x01, 2)");
  EXPECT_FALSE(y_variant_is_normal_form(padded.get()));
}

TEST(VariantSerialised, RandomBytesNeverCrash) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  const char *types[] = {"v", "a{sv}", "(sav@a{sv})", "aav", "a(sus)", "mmv", "a(yd)", "(ay)"};
  for (int round = 0; round < 2000; round++) {
    std::vector<uint8_t> bytes(rng() % 64);
    // About three in four bytes stay below 8, so short lengths and zero padding turn up often
    // enough to get past the outermost check.
    for (auto &b : bytes) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 8);
    const char *type = types[round % 8];
    // One table entry is not a valid type string and is swapped for its valid spelling. Testing
    // the first character first keeps the fifth from being read in short strings such as "v".
    if (type[0] == '(' && type[4] == '@') type = "(sava{sv})";
    YVariantPtr v = from_bytes(type, bytes);
    std::string text = y_variant_print_string(v.get(), true);
    YVariantPtr back = parse(nullptr, text.c_str());
    ASSERT_TRUE(back) << text;
    // The texts are compared, not the values, since a NaN may come back with other bits.
    EXPECT_EQ(y_variant_print_string(back.get(), true), text);  // NaN payloads print alike
    YVariantPtr normal = YVariantPtr::adopt(y_variant_get_normal_form(v.get()));
    // Whatever the input was, its normal form must survive being written out and read again.
    YVariantPtr reread = from_bytes(type, bytes_of(normal.get()));
    EXPECT_TRUE(y_variant_is_normal_form(reread.get())) << text;
    EXPECT_TRUE(y_variant_equal(normal.get(), reread.get())) << text;
  }
}

TEST(VariantSerialised, BytesBackAndForth) {
  static const uint8_t pair[] = {1, 0, 0, 0, 'a', 0, 0, 0, 7, 0, 0, 0};
  bool released = false;
  YBytes *bytes = y_bytes_new_with_free_func(
      pair, sizeof pair, [](void *flag) { *static_cast<bool *>(flag) = true; }, &released);
  YVariantPtr v(y_variant_new_from_bytes(Y_VARIANT_TYPE("(si)"), bytes, FALSE));
  y_bytes_unref(bytes);
  EXPECT_EQ(y_variant_print_string(v.get(), false), "('a', 7)");
  EXPECT_TRUE(y_variant_is_normal_form(v.get()));
  EXPECT_EQ(y_variant_get_data(v.get()), pair);  // read in place

  // The stored form as a buffer that keeps the value (and so its bytes) alive.
  YBytes *stored = y_variant_get_data_as_bytes(v.get());
  v = YVariantPtr();
  EXPECT_FALSE(released);
  ysize size = 0;
  EXPECT_EQ(y_bytes_get_data(stored, &size), pair);
  EXPECT_EQ(size, sizeof pair);
  y_bytes_unref(stored);
  EXPECT_TRUE(released);

  // A value that takes no bytes gives an empty buffer.
  YVariantPtr unit(y_variant_new_tuple(nullptr, 0));
  YBytes *empty = y_variant_get_data_as_bytes(unit.get());
  EXPECT_EQ(y_bytes_get_size(empty), 0u);
  y_bytes_unref(empty);
}
