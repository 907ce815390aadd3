// Tests of the hashed table reader on hand-made files, independent of the writer.
#include "yio/yvdb.h"

#include "ylem/error.h"
#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// Computes the key hash on its own rather than calling the reader's. Bytes are added as signed
// values, so 0xFF subtracts 1. For "a" the result is 5381 * 33 + 97 = 177670.
yuint32 hash_of(std::string_view key) {
  yuint32 h = 5381;
  for (char c : key) h = h * 33 + static_cast<yuint32>(static_cast<yint8>(c));
  return h;
}

// A hand-made file, independent of the writer: a root table of one bucket
// holding
//   0: ""  list of [1]          1: "a" value 'hi', parent 0
//   2: "t" nested table { 0: "x" value uint32 7 }
struct Image {
  // The file so far. It grows by resizing, which can move the storage, so the fields below keep
  // offsets rather than pointers.
  Bytes b;
  std::size_t root_items = 0, nested_block = 0, nested_items = 0, list = 0, value_a = 0;
  std::size_t value_x = 0;

  // Pads with zeros to the alignment, appends `size` zero bytes and returns their offset. With 113
  // bytes present, place(8, n) starts at 120.
  std::size_t place(std::size_t alignment, std::size_t size) {
    while (b.size() % alignment) b.push_back(0);
    std::size_t at = b.size();
    b.resize(at + size, 0);
    return at;
  }
  // Overwrites a word in place, little-endian on any host. The damage cases use it as well to
  // patch a finished image.
  void put(std::size_t at, yuint32 v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void pointer(std::size_t at, std::size_t start, std::size_t end) {
    put(at, static_cast<yuint32>(start));
    put(at + 4, static_cast<yuint32>(end));
  }
  // Appends a hash block with one bucket and zeroed records: 8 bytes of counts, one bucket word,
  // then 24 bytes per item. Records therefore begin 12 bytes after the returned offset.
  std::size_t block(std::size_t n_items) {
    std::size_t at = place(4, 8 + 4 + 24 * n_items);
    // The reader keeps only the low 27 bits as the bloom word count, so this word means no bloom
    // words at all.
    put(at, 5u << 27);
    put(at + 4, 1);
    // The single bucket starts at item 0 and, being the last, runs to the end of the items, so
    // every lookup scans the whole table.
    put(at + 8, 0);
    return at;
  }
  // Fills the record at `at`. `key` is the full key and feeds the hash, while `stored` is just the
  // piece below the parent. The value range is left for pointer() or value() to set.
  void item(std::size_t at, std::string_view key, yuint32 parent, char type,
            std::string_view stored) {
    std::size_t key_at = place(1, stored.size());
    memcpy(b.data() + key_at, stored.data(), stored.size());
    put(at, hash_of(key));
    put(at + 4, parent);
    put(at + 8, static_cast<yuint32>(key_at));
    // Writes the low byte of the 16-bit key size; the high byte stays zero, so stored pieces must
    // be shorter than 256 bytes.
    b[at + 12] = static_cast<std::uint8_t>(stored.size());
    b[at + 14] = static_cast<std::uint8_t>(type);
  }
  std::size_t value(std::size_t record, YVariant *v, bool swap) {
    // Only the inner value is swapped before being wrapped, the reverse of the reader, which
    // unwraps first and swaps afterwards.
    YVariantPtr inner = YVariantPtr::adopt(swap ? y_variant_byteswap(v) : y_variant_ref(v));
    YVariantPtr wrapped(y_variant_new_variant(inner.get()));
    std::size_t size = y_variant_get_size(wrapped.get());
    // Values are placed at multiples of 8, so a reader on an aligned buffer uses them in place.
    std::size_t at = place(8, size);
    y_variant_store(wrapped.get(), b.data() + at);
    pointer(record + 16, at, at + size);
    return at;
  }

  explicit Image(bool swap = false) {
    const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    // The signature follows the byte order of the values, not `swap` alone: a little-endian host
    // writes "YVariant" for its own order, a big-endian one for the swapped order.
    const char *sig = swap == little ? "raVYtnai" : "YVariant";
    b.assign(sig, sig + 8);
    b.resize(24, 0);
    std::size_t root = block(3);
    // Bytes 16 to 23 of the header hold the root block's range. It must be taken before keys and
    // values are appended, because the reader derives the item count from the block's length: 84
    // bytes here, (84 - 12) / 24 = 3 items.
    pointer(16, root, b.size());
    root_items = root + 12;
    item(root_items, "", 0xFFFFFFFF, 'L', "");
    list = place(4, 4);
    // The list's single word is the index of its child, item 1.
    put(list, 1);
    pointer(root_items + 16, list, list + 4);
    item(root_items + 24, "a", 0, 'v', "a");
    YVariantPtr hi(y_variant_new_string("hi"));
    value_a = value(root_items + 24, hi.get(), swap);
    item(root_items + 48, "t", 0xFFFFFFFF, 'H', "t");
    nested_block = block(1);
    // As with the root, the range is recorded before the nested key and value are added, so that
    // they are not counted as item records.
    pointer(root_items + 48 + 16, nested_block, b.size());
    nested_items = nested_block + 12;
    item(nested_items, "x", 0xFFFFFFFF, 'v', "x");
    YVariantPtr seven(y_variant_new_uint32(7));
    value_x = value(nested_items, seven.get(), swap);
  }
};

YvdbTablePtr open_bytes(const Bytes &b, YError **error = nullptr) {
  return YvdbTablePtr(yvdb_table_new_from_bytes(b.data(), b.size(), false, error));
}

std::string string_value(YvdbTable *table, std::string_view key) {
  YVariantPtr v = YVariantPtr::adopt(yvdb_table_get_value(table, key));
  if (!v || y_variant_classify(v.get()) != Y_VARIANT_CLASS_STRING) return "<none>";
  return y_variant_get_string(v.get(), nullptr);
}

// Reads "x" through the nested table; 0 stands for a failure at any step, which the stored 7
// cannot be confused with.
yuint32 nested_number(YvdbTable *table) {
  YvdbTablePtr nested(yvdb_table_get_table(table, "t"));
  if (!nested) return 0;
  YVariantPtr v = YVariantPtr::adopt(yvdb_table_get_value(nested.get(), "x"));
  return v && y_variant_classify(v.get()) == Y_VARIANT_CLASS_UINT32 ? y_variant_get_uint32(v.get())
                                                                    : 0;
}

TEST(YvdbReader, ReadsValuesListsAndNestedTables) {
  // Both byte orders must give the same answers; only the byteswapped flag differs.
  for (bool swap : {false, true}) {
    Image image(swap);
    YError *error = nullptr;
    YvdbTablePtr table = open_bytes(image.b, &error);
    ASSERT_TRUE(table) << (error ? error->message : "");
    EXPECT_EQ(yvdb_table_is_byteswapped(table.get()), swap);
    EXPECT_EQ(string_value(table.get(), "a"), "hi");
    EXPECT_TRUE(yvdb_table_has_value(table.get(), "a"));
    EXPECT_FALSE(yvdb_table_has_value(table.get(), "t"));
    EXPECT_FALSE(yvdb_table_has_value(table.get(), "b"));
    // The empty key exists but is a list, so asking for its value gives null.
    EXPECT_EQ(yvdb_table_get_value(table.get(), ""), nullptr);
    // This number is what proves the swapping, as a string reads the same in either order: 7 left
    // unswapped would come out as 0x07000000.
    EXPECT_EQ(nested_number(table.get()), 7u);
    EXPECT_EQ(yvdb_table_list(table.get(), ""), Names{"a"});
    EXPECT_EQ(yvdb_table_list(table.get(), "a"), std::nullopt);
    // Names come in item order, with "a" rebuilt from its own piece and the empty piece of its
    // parent.
    EXPECT_EQ(yvdb_table_get_names(table.get()), (Names{"", "a", "t"}));
    EXPECT_EQ(yvdb_table_get_table(table.get(), "a"), nullptr);
    EXPECT_TRUE(yvdb_table_is_valid(table.get()));

    YVariantPtr raw = YVariantPtr::adopt(yvdb_table_get_raw_value(table.get(), "a"));
    ASSERT_TRUE(raw);
    EXPECT_STREQ(y_variant_get_type_string(raw.get()), "v");
  }
}

TEST(YvdbReader, ValuesOutliveTheTable) {
  Image image;
  YvdbTablePtr table = open_bytes(image.b);
  YvdbTablePtr nested(yvdb_table_get_table(table.get(), "t"));
  YVariantPtr hi = YVariantPtr::adopt(yvdb_table_get_value(table.get(), "a"));
  // The nested table and the string hold their own shares of the bytes, so dropping the root table
  // must not disturb them.
  table.reset();
  EXPECT_STREQ(y_variant_get_string(hi.get(), nullptr), "hi");
  YVariantPtr seven = YVariantPtr::adopt(yvdb_table_get_value(nested.get(), "x"));
  nested.reset();
  EXPECT_EQ(y_variant_get_uint32(seven.get()), 7u);
}

TEST(YvdbReader, MisalignedDataIsRead) {
  Image image;
  std::vector<std::uint8_t> shifted(image.b.size() + 1);
  // Moving the image by one byte puts its 8-aligned values at odd addresses, which sends value_at
  // down its copying path.
  memcpy(shifted.data() + 1, image.b.data(), image.b.size());
  YvdbTablePtr table(yvdb_table_new_from_data(shifted.data() + 1, image.b.size(), false, nullptr,
                                              nullptr, nullptr));
  ASSERT_TRUE(table);
  EXPECT_EQ(string_value(table.get(), "a"), "hi");
  EXPECT_EQ(nested_number(table.get()), 7u);
}

TEST(YvdbReader, DataNotifyRunsOnceAtTheEnd) {
  Image image;
  int calls = 0;
  auto count = [](void *data) { ++*static_cast<int *>(data); };
  YvdbTable *table =
      yvdb_table_new_from_data(image.b.data(), image.b.size(), true, count, &calls, nullptr);
  // Kept across the table's end below: it reads the caller's buffer in place, so it has to delay
  // the notify.
  YVariant *value = yvdb_table_get_raw_value(table, "a");
  y_variant_unref(yvdb_table_get_value(table, "a"));
  EXPECT_EQ(calls, 0);
  yvdb_table_unref(table);
  EXPECT_EQ(calls, 0);  // the raw value reads the bytes in place
  y_variant_unref(value);
  EXPECT_EQ(calls, 1);
  // Five bytes are too short for a header. Opening fails, yet the notify must still run, which
  // raises the count to 2.
  EXPECT_EQ(yvdb_table_new_from_data("short", 5, true, count, &calls, nullptr), nullptr);
  EXPECT_EQ(calls, 2);
}

// Each case damages the image; the table must then fail to open, or answer
// every query without reading outside the data.
struct Damage {
  const char *name;
  std::function<void(Image &)> apply;
  // Whether the damaged image still opens. Damage to the header or root block is refused at once;
  // damage to single items shows only in queries.
  bool opens;
  // Run only on a table that opened; cases expected to fail leave it null.
  std::function<void(YvdbTable *)> check;
};

TEST(YvdbReader, DamagedInput) {
  const Damage cases[] = {
      {"empty", [](Image &i) { i.b.clear(); }, false, nullptr},
      {"header cut", [](Image &i) { i.b.resize(23); }, false, nullptr},
      {"signature", [](Image &i) { i.b[0] = 'X'; }, false, nullptr},
      {"root past end", [](Image &i) { i.put(20, static_cast<yuint32>(i.b.size() + 1)); }, false,
       nullptr},
      {"root start after end",
       [](Image &i) {
         // Both offsets may lie inside the file; what must be refused is a start of 200 after an
         // end of 100.
         i.put(16, 200);
         i.put(20, 100);
       },
       false, nullptr},
      {"root block too small", [](Image &i) { i.put(20, 24 + 7); }, false, nullptr},
      {"bucket count too big", [](Image &i) { i.put(28, 0x40000000); }, false, nullptr},
      {"bloom words too many", [](Image &i) { i.put(24, (5u << 27) | 0x07FFFFFF); }, false,
       nullptr},
      {"file cut in the values", [](Image &i) { i.b.resize(i.value_x + 2); }, true,
       [](YvdbTable *t) {
         // The cut leaves two bytes of the nested value, so its range now ends past the data; the
         // earlier value "a" is untouched.
         EXPECT_EQ(nested_number(t), 0u);
         EXPECT_EQ(string_value(t, "a"), "hi");
       }},
      {"key outside the file", [](Image &i) { i.put(i.root_items + 24 + 8, 0xFFFFFFF0); }, true,
       [](YvdbTable *t) {
         // The key would end at 0xFFFFFFF1, beyond the data. The item then cannot be found by
         // name, spoils the list that contains it and is skipped among the names, while its
         // neighbours stay readable.
         EXPECT_EQ(string_value(t, "a"), "<none>");
         EXPECT_EQ(yvdb_table_list(t, ""), std::nullopt);
         EXPECT_EQ(yvdb_table_get_names(t), (Names{"", "t"}));
       }},
      {"value outside the file", [](Image &i) { i.put(i.root_items + 24 + 20, 0xFFFFFFFF); }, true,
       [](YvdbTable *t) {
         EXPECT_EQ(string_value(t, "a"), "<none>");
         EXPECT_FALSE(yvdb_table_has_value(t, "a"));
       }},
      {"value range reversed",
       [](Image &i) {
         // Start is 4 past end. Without the order test the unsigned length would wrap to nearly 4
         // GiB.
         i.put(i.root_items + 24 + 16, i.value_a + 4);
         i.put(i.root_items + 24 + 20, i.value_a);
       },
       true, [](YvdbTable *t) { EXPECT_EQ(yvdb_table_get_value(t, "a"), nullptr); }},
      {"value bytes garbage", [](Image &i) { memset(i.b.data() + i.value_a, 0xFF, 4); }, true,
       [](YvdbTable *t) {
         // Either a value or null is acceptable for garbage content; the case asks only that
         // reading and releasing it cause no harm.
         YVariant *v = yvdb_table_get_value(t, "a");
         if (v) y_variant_unref(v);
       }},
      {"parent out of range", [](Image &i) { i.put(i.root_items + 24 + 4, 3); }, true,
       [](YvdbTable *t) {
         // With three items the valid indices are 0 to 2, so a parent of 3 is the first one out of
         // range.
         EXPECT_EQ(string_value(t, "a"), "<none>");
         EXPECT_EQ(yvdb_table_get_names(t), (Names{"", "t"}));
       }},
      {"parent loop", [](Image &i) { i.put(i.root_items + 4, 1); }, true,
       [](YvdbTable *t) {
         // Items 0 and 1 now name each other as parent. The walk stops at item 0, whose empty
         // piece is not allowed below a parent; "t" has no parent and is unaffected.
         EXPECT_EQ(string_value(t, "a"), "<none>");
         EXPECT_EQ(yvdb_table_get_names(t), Names{"t"});
       }},
      {"empty key its own parent", [](Image &i) { i.put(i.root_items + 4, 0); }, true,
       [](YvdbTable *t) {
         // Item 0 is its own parent. Its empty piece would never shorten the key, so the chain is
         // refused at the first step, and "a" fails with it.
         EXPECT_EQ(yvdb_table_list(t, ""), std::nullopt);
         EXPECT_EQ(string_value(t, "a"), "<none>");
         EXPECT_EQ(yvdb_table_get_names(t), Names{"t"});
       }},
      {"empty key part below a parent", [](Image &i) { i.b[i.root_items + 24 + 12] = 0; }, true,
       [](YvdbTable *t) {
         // A zero key size makes the piece of "a" empty although it has a parent, which chain_part
         // refuses.
         EXPECT_EQ(string_value(t, "a"), "<none>");
         EXPECT_EQ(yvdb_table_get_names(t), (Names{"", "t"}));
       }},
      {"bucket start beyond items", [](Image &i) { i.put(32, 0xFFFFFFFF); }, true,
       [](YvdbTable *t) { EXPECT_EQ(string_value(t, "a"), "<none>"); }},
      {"list index out of range", [](Image &i) { i.put(i.list, 9); }, true,
       [](YvdbTable *t) { EXPECT_EQ(yvdb_table_list(t, ""), std::nullopt); }},
      {"list size not whole words", [](Image &i) { i.put(i.root_items + 20, i.list + 3); }, true,
       [](YvdbTable *t) { EXPECT_EQ(yvdb_table_list(t, ""), std::nullopt); }},
      {"nested table outside", [](Image &i) { i.put(i.root_items + 48 + 20, 0x7FFFFFFF); }, true,
       [](YvdbTable *t) { EXPECT_EQ(yvdb_table_get_table(t, "t"), nullptr); }},
      {"nested table too small",
       [](Image &i) { i.put(i.root_items + 48 + 20, i.nested_block + 4); }, true,
       [](YvdbTable *t) { EXPECT_EQ(yvdb_table_get_table(t, "t"), nullptr); }},
      {"nested table is the root",
       [](Image &i) { i.pointer(i.root_items + 48 + 16, 24, i.root_items + 72); }, true,
       [](YvdbTable *t) {
         // The nested range is now the root's own block, from 24 to 108. Each call opens one
         // level, so the cycle can be followed as far as the caller likes without the reader
         // looping.
         YvdbTablePtr again(yvdb_table_get_table(t, "t"));
         ASSERT_TRUE(again);
         YvdbTablePtr deeper(yvdb_table_get_table(again.get(), "t"));
         EXPECT_TRUE(deeper);
       }},
      {"hash mismatch", [](Image &i) { i.put(i.root_items + 24, 0); }, true,
       [](YvdbTable *t) { EXPECT_EQ(string_value(t, "a"), "<none>"); }},
      {"unknown type", [](Image &i) { i.b[i.root_items + 24 + 14] = 'Q'; }, true,
       [](YvdbTable *t) {
         // The key is still found; it is the type 'Q' that makes the item neither a value nor a
         // list.
         EXPECT_FALSE(yvdb_table_has_value(t, "a"));
         EXPECT_EQ(yvdb_table_list(t, "a"), std::nullopt);
       }},
  };
  for (const auto &c : cases) {
    // A new image for each case, so damage does not carry over to the next.
    Image image;
    c.apply(image);
    YError *error = nullptr;
    YvdbTablePtr table = open_bytes(image.b, &error);
    EXPECT_EQ(bool(table), c.opens) << c.name;
    // Failing to open must also report the reason, with the same INVAL code for every kind of bad
    // header or root block.
    if (!table) {
      ASSERT_NE(error, nullptr) << c.name;
      EXPECT_TRUE(y_error_matches(error, Y_FILE_ERROR, Y_FILE_ERROR_INVAL)) << c.name;
      y_error_free(error);
      continue;
    }
    // The checks take only the table, so the trace is what names the case when one of them fails.
    SCOPED_TRACE(c.name);
    c.check(table.get());
  }
}

class YvdbFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array and the final
    // path is read back from it.
    char tmpl[] = "/tmp/yvdb-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so both possible files go first. unlink on one that
    // was never written, or was renamed away, fails harmlessly.
    unlink((dir_ + "/table").c_str());
    unlink((dir_ + "/next").c_str());
    rmdir(dir_.c_str());
  }
  void write(const std::string &name, const Bytes &b) {
    FILE *f = fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  std::string dir_;
};

TEST_F(YvdbFile, MapsFileAndNoticesReplacement) {
  write("table", Image().b);
  std::string path = dir_ + "/table";
  YError *error = nullptr;
  YvdbTablePtr table(yvdb_table_new(path.c_str(), false, &error));
  ASSERT_TRUE(table) << (error ? error->message : "");
  EXPECT_EQ(string_value(table.get(), "a"), "hi");
  EXPECT_TRUE(yvdb_table_is_valid(table.get()));

  // Written beside the first file and then renamed over it. Both exist at once, so they have
  // different inodes, and the replacement shows even if size and time happen to match.
  write("next", Image(true).b);
  ASSERT_EQ(rename((dir_ + "/next").c_str(), path.c_str()), 0);
  EXPECT_FALSE(yvdb_table_is_valid(table.get()));
  EXPECT_EQ(string_value(table.get(), "a"), "hi");  // the old mapping stays readable
}

TEST_F(YvdbFile, OpenFailures) {
  struct {
    std::string path;
    int code;
  } cases[] = {
      {dir_ + "/missing", Y_FILE_ERROR_NOENT},
      {dir_, Y_FILE_ERROR_ISDIR},
      {dir_ + "/table", Y_FILE_ERROR_INVAL},
  };
  // Two bytes are less than a header, so this file is treated as empty input and gives INVAL
  // rather than a read error. The case above holds only the path, so writing the file now is early
  // enough.
  write("table", Bytes{'Y', 'V'});
  for (const auto &c : cases) {
    YError *error = nullptr;
    EXPECT_EQ(yvdb_table_new(c.path.c_str(), true, &error), nullptr) << c.path;
    ASSERT_NE(error, nullptr) << c.path;
    EXPECT_TRUE(y_error_matches(error, Y_FILE_ERROR, c.code)) << c.path << ": " << error->message;
    y_error_free(error);
  }
}

}  // namespace
