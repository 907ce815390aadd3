// Tests of the table writer: the bytes it lays out, read back by hand.
#include "yvdb-builder.h"
#include "ylem/yvdb-format.h"

#include "ylem/error.h"
#include "ylem/log.h"
#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Assembles the value byte by byte, so the result is the same on hosts of either byte order. Each
// byte is widened to yuint32 before its shift, because a top byte of 0x80 or more shifted by 24
// would not fit in a signed int. Nothing checks the range: callers must know that at + 3 lies
// inside the buffer.
yuint32 u32_at(const Bytes &b, std::size_t at) {
  return yuint32{b[at]} | yuint32{b[at + 1]} << 8 | yuint32{b[at + 2]} << 16 |
         yuint32{b[at + 3]} << 24;
}

// Uses non-fatal checks, so a failed layout marks the test as failed but still returns whatever is
// in the buffer. Callers that index into the result therefore assert its size first where it
// matters.
Bytes contents(YvdbHashTable *table, bool byteswap = false) {
  Bytes out;
  YError *error = nullptr;
  EXPECT_TRUE(yvdb_table_get_contents(table, byteswap, &out, &error));
  EXPECT_EQ(error, nullptr);
  return out;
}

// The serialised bytes the writer stores for `value`: wrapped in "v", normal form.
Bytes stored_form(YVariant *value) {
  YVariantPtr wrapped(y_variant_new_variant(value));
  Bytes out(y_variant_get_size(wrapped.get()));
  y_variant_store(wrapped.get(), out.data());
  return out;
}

// Collects the critical reports made while it lives.
class CriticalCapture {
 public:
  // The handler is process-wide and receives this object's address, so one capture at a time can
  // be active: a second would redirect the reports, and destroying either would clear the handler
  // for both.
  CriticalCapture() { y_log_set_default_handler(&CriticalCapture::handle, this); }
  ~CriticalCapture() { y_log_set_default_handler(nullptr, nullptr); }
  std::vector<std::string> reports;

 private:
  static void handle(const char *domain, YLogLevelFlags level, const char *message, void *data) {
    // The level is a set of flags, so the critical bit is tested rather than compared. Other
    // messages are dropped and do not disturb the report count.
    if (level & Y_LOG_LEVEL_CRITICAL)
      static_cast<CriticalCapture *>(data)->reports.push_back(std::string(domain) + ": " + message);
  }
};

// The hash starts at 5381 and for each byte multiplies by 33 and adds the byte taken as signed.
// For "a" that is 5381 * 33 + 97 = 177670. In the two-byte key, 0xC3 counts as 195 - 256 = -61 and
// 0xA9 as 169 - 256 = -87, which gives 5857809.
TEST(DjbHash, SignedBytes) {
  const yuint32 a = 5381u * 33 + 97;
  struct {
    const char *key;
    yuint32 hash;
  } cases[] = {
      {"", 5381u},
      {"a", a},
      {"ab", a * 33 + 98},
      {"\xC3\xA9", (5381u * 33 - 61) * 33 - 87},
  };
  for (const auto &c : cases) EXPECT_EQ(yvdb_key_hash(c.key), c.hash) << c.key;
  // Reading the same bytes as unsigned would give 5866513. Keys in plain ASCII hash alike both
  // ways, so only a key with high bytes tells the two apart.
  EXPECT_NE(yvdb_key_hash("\xC3\xA9"), (5381u * 33 + 195) * 33 + 169);
}

// The smallest file is a 24-byte header plus the 8-byte head of the root table. With no items
// there are no buckets either, so the table ends right after its bucket count.
TEST(YvdbBuilder, EmptyRootTableIs32Bytes) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  Bytes file = contents(root.get());
  const Bytes expected = {'Y', 'V', 'a', 'r',  'i', 'a', 'n', 't',  // signature
                          0,   0,   0,   0,    0,   0,   0,   0,    // version, options
                          24,  0,   0,   0,    32,  0,   0,   0,    // root [24, 32)
                          0,   0,   0,   0x28, 0,   0,   0,   0};   // bloom 5 << 27, 0 buckets
  EXPECT_EQ(file, expected);
}

// The offsets add up as 24 (file header) + 8 (table head) + 4 (one bucket) = 36 for the item, and
// 36 + 24 (item record) = 60 for the end of the root table. The one-byte key sits at 60, and the
// value starts at the next multiple of 8, which is 64.
TEST(YvdbBuilder, OneStringItemLayout) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  yvdb_hash_table_insert_string(root.get(), "a", "hello");
  YVariantPtr hello(y_variant_new_string("hello"));
  Bytes value = stored_form(hello.get());
  Bytes file = contents(root.get());

  // Fatal on purpose: the reads below index up to byte 63 and build ranges from fixed offsets,
  // which a shorter file would not hold.
  ASSERT_EQ(file.size(), 64 + value.size());
  EXPECT_EQ(u32_at(file, 16), 24u);
  EXPECT_EQ(u32_at(file, 20), 60u);
  EXPECT_EQ(u32_at(file, 24), 5u << 27);
  EXPECT_EQ(u32_at(file, 28), 1u);  // one bucket
  EXPECT_EQ(u32_at(file, 32), 0u);  // it starts at item 0
  const std::size_t item = 36;
  EXPECT_EQ(u32_at(file, item), 5381u * 33 + 97);
  // All bits set marks an item without a parent, since 0 would be a valid item index.
  EXPECT_EQ(u32_at(file, item + 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(file, item + 8), 60u);
  // The key length takes two bytes, low byte first; the kind character follows at 14, and byte 15
  // stays zero.
  EXPECT_EQ(file[item + 12], 1);
  EXPECT_EQ(file[item + 13], 0);
  EXPECT_EQ(file[item + 14], 'v');
  EXPECT_EQ(file[item + 15], 0);
  EXPECT_EQ(u32_at(file, item + 16), 64u);
  EXPECT_EQ(u32_at(file, item + 20), 64u + value.size());
  EXPECT_EQ(file[60], 'a');
  // Padding between key and value is written as zeros, which keeps the output the same from run to
  // run.
  EXPECT_EQ(Bytes(file.begin() + 61, file.begin() + 64), Bytes(3, 0));
  EXPECT_EQ(Bytes(file.begin() + 64, file.end()), value);
}

TEST(YvdbBuilder, EveryValueIsStoredAsItsWrappedNormalForm) {
  // Values of every alignment, and ones whose bytes depend on their position.
  const char *texts[] = {
      "true",
      "byte 7",
      "int16 -3",
      "uint16 9",
      "5",
      "uint32 4",
      "int64 -8",
      "uint64 8",
      "2.5",
      "'text'",
      "objectpath '/a/b'",
      "signature 'a{sv}'",
      "('a', byte 1, int64 2)",
      "{'k', 3}",
      "()",
      "[int64 1, 2]",
      "['x', 'yz']",
      "<(byte 1, 'v')>",
      "@ms 'm'",
      "[(byte 1, int64 2)]",
      "@a{sx} {'a': 1}",
  };
  for (const char *text : texts) {
    YVariantPtr value(y_variant_parse(nullptr, text, nullptr, nullptr, nullptr));
    ASSERT_TRUE(value) << text;
    YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
    // The item takes a reference of its own, so `value` can still be used for the comparison
    // below.
    yvdb_item_set_value(yvdb_hash_table_insert(root.get(), "k"), value.get());
    Bytes file = contents(root.get());
    // The item is at 36 again because each of these tables has one item and one bucket.
    const std::size_t item = 36;
    yuint32 start = u32_at(file, item + 16), end = u32_at(file, item + 20);
    ASSERT_LE(end, file.size()) << text;
    // Even a single byte starts on a multiple of 8, because what is stored is the "v" wrapper and
    // not the bare value.
    EXPECT_EQ(start % 8, 0u) << text;
    EXPECT_EQ(Bytes(file.begin() + start, file.begin() + end), stored_form(value.get())) << text;
  }
}

TEST(YvdbBuilder, ValueBytesWriteAsTheValue) {
  for (const char *text : {"('a', byte 1, int64 2)", "int64 -8", "'text'", "(true, [1, 2])"}) {
    YVariantPtr value(y_variant_parse(nullptr, text, nullptr, nullptr, nullptr));
    ASSERT_TRUE(value) << text;
    // Points into memory held by `value`, so the handle must outlive the copy made from it below.
    const auto *data = static_cast<const std::uint8_t *>(y_variant_get_data(value.get()));
    for (bool byteswap : {false, true}) {
      YvdbHashTablePtr from_value(yvdb_hash_table_new(nullptr, nullptr));
      yvdb_item_set_value(yvdb_hash_table_insert(from_value.get(), "k"), value.get());
      YvdbHashTablePtr from_bytes(yvdb_hash_table_new(nullptr, nullptr));
      yvdb_item_set_value_bytes(yvdb_hash_table_insert(from_bytes.get(), "k"),
                                y_variant_get_type_string(value.get()),
                                Bytes(data, data + y_variant_get_size(value.get())));
      EXPECT_EQ(contents(from_bytes.get(), byteswap), contents(from_value.get(), byteswap))
          << text << (byteswap ? " byte-swapped" : "");
    }
  }
}

TEST(YvdbBuilder, ItemWithoutContentAndEmptyKey) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  yvdb_hash_table_insert(root.get(), "");
  Bytes file = contents(root.get());
  // Adds up to 24 + 8 + 4 + 24 = 60 bytes: the file ends with the item record, with neither key
  // bytes nor padding after it.
  ASSERT_EQ(file.size(), 60u);  // the empty key takes no bytes
  const std::size_t item = 36;
  EXPECT_EQ(u32_at(file, item), 5381u);
  EXPECT_EQ(u32_at(file, item + 8), 60u);  // zero-length key at the current offset
  // The OR is zero only if both bytes of the key length are zero.
  EXPECT_EQ(file[item + 12] | file[item + 13], 0);
  EXPECT_EQ(file[item + 14], 0);  // no value, list or table
  EXPECT_EQ(u32_at(file, item + 16), 0u);
  EXPECT_EQ(u32_at(file, item + 20), 0u);
}

TEST(YvdbBuilder, ByteswapReversesSignatureAndValuesOnly) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  YvdbItem *item = yvdb_hash_table_insert(root.get(), "n");
  yvdb_item_set_value(item, y_variant_new_uint32(0x01020304));
  Bytes plain = contents(root.get(), false);
  Bytes swapped = contents(root.get(), true);

  ASSERT_EQ(plain.size(), swapped.size());
  const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
  const char *want = little ? "raVYtnai" : "YVariant";
  EXPECT_EQ(std::string(swapped.begin(), swapped.begin() + 8), want);
  // Everything but the signature and the value is the same, little-endian.
  yuint32 value_start = u32_at(plain, 36 + 16);
  EXPECT_EQ(value_start % 8, 0u);
  // The compared range starts at 8 to leave out the signature and stops where the value begins, so
  // it covers the root pointer, the hash table, the key and the padding.
  EXPECT_EQ(Bytes(plain.begin() + 8, plain.begin() + value_start),
            Bytes(swapped.begin() + 8, swapped.begin() + value_start));
  YVariantPtr number(y_variant_new_uint32(0x01020304));
  // Adopted because the byteswap call returns a full reference; taking another one would leak the
  // value.
  YVariantPtr other = YVariantPtr::adopt(y_variant_byteswap(number.get()));
  EXPECT_EQ(Bytes(swapped.begin() + value_start, swapped.end()), stored_form(other.get()));
  EXPECT_EQ(Bytes(plain.begin() + value_start, plain.end()), stored_form(number.get()));
}

// The expected order follows unsigned bytes: 0x42, 0x61, 0x62, then 0xC3. Compared as signed
// characters, 0xC3 would be negative and come first. "ab" follows "a" because a prefix sorts
// before the longer key.
TEST(YvdbBuilder, ChildrenSortedByUnsignedBytes) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  // The empty key is a prefix of every key, so this item can be the parent of all the others.
  YvdbItem *list = yvdb_hash_table_insert(root.get(), "");
  for (const char *key : {"b", "\xC3\xA9", "a", "ab", "B"})
    yvdb_item_set_parent(yvdb_hash_table_insert(root.get(), key), list);
  std::vector<std::string> order;
  for (YvdbItem *child = list->child; child; child = child->sibling) order.push_back(child->key);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(YvdbBuilder, NestedTableTakesReference) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  YvdbHashTable *nested = yvdb_hash_table_new(root.get(), "org.example");
  // One reference belongs to the caller and one to the item in the root table.
  EXPECT_EQ(nested->use_count(), 2);
  YvdbItem *item = yvdb_hash_table_lookup(root.get(), "org.example");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->table, nested);
  // From here on `nested` is a borrowed pointer, valid as long as `root` keeps its item.
  yvdb_hash_table_unref(nested);  // the item keeps it alive
  yvdb_hash_table_insert_string(nested, "k", "v");
  EXPECT_EQ(yvdb_hash_table_size(nested), 1u);
}

TEST(YvdbBuilder, FailedPreconditionsLeaveTreeUnchanged) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  YvdbHashTablePtr other(yvdb_hash_table_new(nullptr, nullptr));
  YvdbItem *dir = yvdb_hash_table_insert(root.get(), "/a/");
  YvdbItem *valued = yvdb_hash_table_insert(root.get(), "/a/v");
  yvdb_item_set_value(valued, y_variant_new_int32(1));
  YvdbItem *file = yvdb_hash_table_insert(root.get(), "/a/v/x");
  YvdbItem *stray = yvdb_hash_table_insert(root.get(), "/b");
  YvdbItem *child = yvdb_hash_table_insert(root.get(), "/a/c");
  yvdb_item_set_parent(child, dir);

  YVariantPtr two(y_variant_new_int32(2));
  // Starts after the setup, so the seven reports counted below come from the seven refused calls,
  // in call order; index 3 is the attempt to attach "/b" under "/a/".
  CriticalCapture capture;
  yvdb_item_set_value(valued, two.get());                      // has a value already
  yvdb_item_set_hash_table(valued, other.get());               // likewise
  yvdb_item_set_value(dir, two.get());                         // has children
  yvdb_item_set_parent(stray, dir);                            // key outside the parent's
  // "/a/v/x" does begin with "/a/v", so the prefix rule is met and the value held by the parent is
  // the reason for the refusal.
  yvdb_item_set_parent(file, valued);                          // parent holds a value
  yvdb_item_set_parent(child, dir);                            // attached already
  EXPECT_EQ(yvdb_hash_table_insert(root.get(), "/b"), stray);  // key present

  ASSERT_EQ(capture.reports.size(), 7u);
  for (const auto &report : capture.reports) EXPECT_EQ(report.rfind("Ylem-YIO: ", 0), 0u) << report;
  EXPECT_NE(capture.reports[3].find("yvdb_item_set_parent: assertion"), std::string::npos);
  EXPECT_NE(capture.reports[3].find("starts_with"), std::string::npos);
  EXPECT_EQ(y_variant_get_int32(valued->value), 1);
  EXPECT_EQ(valued->table, nullptr);
  // Still 1: the refused call took no reference.
  EXPECT_EQ(other->use_count(), 1);
  EXPECT_EQ(dir->value, nullptr);
  EXPECT_EQ(dir->child, child);
  EXPECT_EQ(child->sibling, nullptr);
  EXPECT_EQ(stray->parent, nullptr);
  EXPECT_EQ(file->parent, nullptr);
  EXPECT_EQ(yvdb_hash_table_size(root.get()), 5u);
}

// The length field has 16 bits, so 65535 is the longest key part that fits and 65536 the first
// that fails. Without a parent, the whole key is stored and counts towards the limit.
TEST(YvdbBuilder, KeyPartBeyondSixteenBitsFails) {
  for (std::size_t length : {std::size_t{65535}, std::size_t{65536}}) {
    YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
    std::string key(length, 'k');
    yvdb_hash_table_insert_string(root.get(), key.c_str(), "x");
    Bytes out;
    YError *error = nullptr;
    bool fits = length <= 65535;
    EXPECT_EQ(yvdb_table_get_contents(root.get(), false, &out, &error), fits) << length;
    EXPECT_EQ(error == nullptr, fits);
    if (error) y_error_free(error);
    if (fits) {
      // The shift binds tighter than the OR, so this joins the two length bytes: 0xFF | 0xFF << 8
      // = 65535.
      EXPECT_EQ(out[36 + 12] | out[36 + 13] << 8, 65535);
    }
  }
}

TEST(YvdbBuilder, WriteFailureIsReported) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  YError *error = nullptr;
  EXPECT_FALSE(yvdb_table_write_contents(root.get(), "/nonexistent-dir/x/table", false, &error));
  ASSERT_NE(error, nullptr);
  y_error_free(error);
}

}  // namespace

namespace {

YVariant *parsed(const char *text) {
  return y_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
}

// One set of insertions given to both writers: a root list of two nested
// tables, one of them with a list, listed values, a value outside the list
// and a list item without children; a value in the root beside them.
struct FlatTree final : YvdbFlatSource {
  // Parents are given as positions in this table's own item list, counted from 0 on each call
  // because `out` arrives cleared. In table 1 the items run "", "b", "a", "dir/", so the parent 3
  // of "dir/k" is "dir/". Inserting or moving an item means renumbering these. "zeta" before
  // "alpha" and "b" before "a" make the sorting of children matter.
  void fill(yuint32 id, YvdbFlatTable &out) override {
    if (id == 0) {
      out.add_item("", kYvdbFlatNoParent, YvdbFlatKind::kList);
      out.add_item("zeta", 0, YvdbFlatKind::kTable, 1);
      out.add_item("alpha", 0, YvdbFlatKind::kTable, 2);
      add(out, "loose", kYvdbFlatNoParent, y_variant_new_string("v"));
    } else if (id == 1) {
      out.add_item("", kYvdbFlatNoParent, YvdbFlatKind::kList);
      add(out, "b", 0, y_variant_new_int32(-2));
      add(out, "a", 0, parsed("(uint16 7, 'x', [1, 2])"));
      out.add_item("dir/", 0, YvdbFlatKind::kList);
      add(out, "dir/k", 3, y_variant_new_double(1.5));
      out.add_item("empty/", kYvdbFlatNoParent, YvdbFlatKind::kList);
      add(out, ".special", kYvdbFlatNoParent, y_variant_new_string("s"));
    } else {
      out.add_item("", kYvdbFlatNoParent, YvdbFlatKind::kList);
    }
  }

  // Takes over the new value and drops it on return, after its bytes have been appended to `out`.
  // Keys are kept as views, which is fine here because the callers pass string literals.
  static void add(YvdbFlatTable &out, const char *key, yuint32 parent, YVariant *value) {
    YVariantPtr held(value);
    out.add_value(key, parent, y_variant_get_type_string(held.get()),
                  static_cast<const std::uint8_t *>(y_variant_get_data(held.get())),
                  y_variant_get_size(held.get()));
  }
};

// Must repeat the insertions of FlatTree::fill in the same order, since the layout follows
// insertion order; a change to one needs the same change in the other. The handles for `zeta` and
// `alpha` are released on return, and the tables live on through the references their items took.
YvdbHashTablePtr same_as_tree() {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  YvdbItem *list = yvdb_hash_table_insert(root.get(), "");
  YvdbHashTablePtr zeta(yvdb_hash_table_new(nullptr, nullptr));
  YvdbHashTablePtr alpha(yvdb_hash_table_new(nullptr, nullptr));
  YvdbItem *item = yvdb_hash_table_insert(root.get(), "zeta");
  yvdb_item_set_parent(item, list);
  yvdb_item_set_hash_table(item, zeta.get());
  item = yvdb_hash_table_insert(root.get(), "alpha");
  yvdb_item_set_parent(item, list);
  yvdb_item_set_hash_table(item, alpha.get());
  yvdb_hash_table_insert_string(root.get(), "loose", "v");

  YvdbItem *zlist = yvdb_hash_table_insert(zeta.get(), "");
  item = yvdb_hash_table_insert(zeta.get(), "b");
  yvdb_item_set_parent(item, zlist);
  yvdb_item_set_value(item, y_variant_new_int32(-2));
  item = yvdb_hash_table_insert(zeta.get(), "a");
  yvdb_item_set_parent(item, zlist);
  yvdb_item_set_value(item, parsed("(uint16 7, 'x', [1, 2])"));
  YvdbItem *dir = yvdb_hash_table_insert(zeta.get(), "dir/");
  yvdb_item_set_parent(dir, zlist);
  item = yvdb_hash_table_insert(zeta.get(), "dir/k");
  yvdb_item_set_parent(item, dir);
  yvdb_item_set_value(item, y_variant_new_double(1.5));
  // A plain item without content stands for the childless kList item of the flat side; both have
  // to come out as empty.
  yvdb_hash_table_insert(zeta.get(), "empty/");
  yvdb_hash_table_insert_string(zeta.get(), ".special", "s");

  yvdb_hash_table_insert(alpha.get(), "");
  return root;
}

TEST(YvdbFlat, SameBytesAsTheTreeForTheSameInsertions) {
  for (bool byteswap : {false, true}) {
    YvdbHashTablePtr tree = same_as_tree();
    Bytes from_tree, from_flat;
    YErrorHolder error;
    // Fatal, so the flat writer below is given the shared error holder only while it is still
    // empty.
    ASSERT_TRUE(yvdb_table_get_contents(tree.get(), byteswap, &from_tree, error.out()));
    FlatTree flat;
    ASSERT_TRUE(yvdb_flat_get_contents(flat, 0, byteswap, &from_flat, error.out()));
    EXPECT_EQ(from_flat, from_tree) << "byteswap " << byteswap;
  }
}

TEST(YvdbFlat, KeyPartBeyondTheFormatFails) {
  struct Long final : YvdbFlatSource {
    // The key is a member because the item stores just a view of it: a string local to fill()
    // would be gone by the time the table is written. At 70000 bytes it is over the limit of
    // 65535.
    std::string key = std::string(70000, 'k');
    void fill(yuint32, YvdbFlatTable &out) override {
      out.add_item(key, kYvdbFlatNoParent, YvdbFlatKind::kEmpty);
    }
  } source;
  Bytes out;
  YErrorHolder error;
  EXPECT_FALSE(yvdb_flat_get_contents(source, 0, false, &out, error.out()));
  EXPECT_TRUE(error);
}

}  // namespace
