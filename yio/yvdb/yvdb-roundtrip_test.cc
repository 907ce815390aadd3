// Files made by the writer, read back with the platform's reader.
#include "yvdb-builder.h"

#include "yio/yvdb.h"
#include "ylem/variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// Serialization is checked with EXPECT because gtest's ASSERT macros need a void function. After a
// failure the caller still gets whatever is in out.
Bytes contents(YvdbHashTable *table, bool byteswap = false) {
  Bytes out;
  EXPECT_TRUE(yvdb_table_get_contents(table, byteswap, &out, nullptr));
  return out;
}

// A refused file yields a null table and puts the reader's message in the test failure, so callers
// assert on the table before using it. Several callers pass a temporary vector that is gone before
// the first query, so they depend on the table not pointing into b.
YvdbTablePtr read_back(const Bytes &b) {
  YError *error = nullptr;
  YvdbTablePtr table(yvdb_table_new_from_bytes(b.data(), b.size(), false, &error));
  EXPECT_TRUE(table) << (error ? error->message : "");
  if (error) y_error_free(error);
  return table;
}

// No expected type is passed, so the text must fix the type itself, as in "uint32 2".
YVariant *parsed(const char *text) {
  return y_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
}

// Whether `key` holds a value equal to the one `text` describes.
bool holds(YvdbTable *table, std::string_view key, const char *text) {
  YVariantPtr expected(parsed(text));
  // The lookup hands over a reference, which walk drops by hand with y_variant_unref; adopt takes
  // it over here.
  YVariantPtr got = YVariantPtr::adopt(yvdb_table_get_value(table, key));
  // A missing key or unparsable text gives false, so a null never reaches the comparison.
  return expected && got && y_variant_equal(expected.get(), got.get());
}

// Two schemas as the schema compiler lays them out: a root list of ids, and
// per schema a nested table with a list of its keys and unlisted specials.
YvdbHashTablePtr schema_tree() {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  YvdbItem *ids = yvdb_hash_table_insert(root.get(), "");
  // The ids go in as b before a, and the keys below are unsorted too, so the listing checks in
  // SchemaLayout can tell sorted output from insertion order.
  for (const char *id : {"org.example.b", "org.example.a"}) {
    YvdbHashTable *schema = yvdb_hash_table_new(root.get(), id);
    // Creating the nested table under root also made an item named id there. That item, not the
    // table, is what gets attached to the id list.
    yvdb_item_set_parent(yvdb_hash_table_lookup(root.get(), id), ids);
    YvdbItem *keys = yvdb_hash_table_insert(schema, "");
    for (const char *key : {"volume", "child/", "mode"}) {
      YvdbItem *item = yvdb_hash_table_insert(schema, key);
      yvdb_item_set_parent(item, keys);
      yvdb_item_set_value(item, parsed("(int32 5, [byte 0x72, 0x61])"));
    }
    // Without a parent, ".path" stays out of the key list but can still be looked up by name.
    yvdb_hash_table_insert_string(schema, ".path", "/org/example/");
    yvdb_hash_table_unref(schema);
  }
  return root;
}

TEST(YvdbRoundTrip, SchemaLayout) {
  YvdbHashTablePtr root = schema_tree();
  YvdbTablePtr table = read_back(contents(root.get()));
  ASSERT_TRUE(table);
  EXPECT_EQ(yvdb_table_list(table.get(), ""), (Names{"org.example.a", "org.example.b"}));
  YvdbTablePtr schema(yvdb_table_get_table(table.get(), "org.example.b"));
  ASSERT_TRUE(schema);
  EXPECT_EQ(yvdb_table_list(schema.get(), ""), (Names{"child/", "mode", "volume"}));
  EXPECT_TRUE(holds(schema.get(), "mode", "(int32 5, [byte 0x72, 0x61])"));
  EXPECT_TRUE(holds(schema.get(), ".path", "'/org/example/'"));
  // Names cover the unlisted ".path" and the list item "" as well, unlike the listing above. They
  // are sorted first so that the check does not depend on table order.
  Names names = yvdb_table_get_names(schema.get());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"", ".path", "child/", "mode", "volume"}));
  EXPECT_EQ(yvdb_table_get_value(schema.get(), "missing"), nullptr);
  // The key "" exists but holds a list, so asking for it as a nested table gives null.
  EXPECT_EQ(yvdb_table_get_table(schema.get(), ""), nullptr);
}

// A bundle as the resource compiler lays it out: directories list their
// entries, and each entry stores only its name below the directory.
TEST(YvdbRoundTrip, ResourceLayout) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  // Parents come before their children because each parent is looked up by name while its child is
  // being added.
  const char *dirs[][2] = {{"/", nullptr}, {"/app/", "/"}, {"/app/ui/", "/app/"}};
  for (const auto &d : dirs) {
    YvdbItem *item = yvdb_hash_table_insert(root.get(), d[0]);
    if (d[1]) yvdb_item_set_parent(item, yvdb_hash_table_lookup(root.get(), d[1]));
  }
  const char *files[][2] = {
      {"/app/ui/main.ui", "/app/ui/"}, {"/app/icon.png", "/app/"}, {"/app/a.txt", "/app/"}};
  for (const auto &f : files) {
    YvdbItem *item = yvdb_hash_table_insert(root.get(), f[0]);
    yvdb_item_set_parent(item, yvdb_hash_table_lookup(root.get(), f[1]));
    yvdb_item_set_value(item, parsed("(uint32 2, uint32 0, b'x')"));
  }

  Bytes file = contents(root.get());
  YvdbTablePtr table = read_back(file);
  ASSERT_TRUE(table);
  // Listed names are relative to the directory: "/app/" below "/" shows up as "app/".
  EXPECT_EQ(yvdb_table_list(table.get(), "/"), Names{"app/"});
  EXPECT_EQ(yvdb_table_list(table.get(), "/app/"), (Names{"a.txt", "icon.png", "ui/"}));
  EXPECT_EQ(yvdb_table_list(table.get(), "/app/ui/"), Names{"main.ui"});
  // Without the trailing slash the key does not exist, which is reported as no list at all rather
  // than an empty one.
  EXPECT_EQ(yvdb_table_list(table.get(), "/app"), std::nullopt);
  EXPECT_TRUE(holds(table.get(), "/app/ui/main.ui", "(uint32 2, uint32 0, b'x')"));
  EXPECT_FALSE(yvdb_table_has_value(table.get(), "/app/"));
  // Only the name below the directory is stored.
  std::string text(file.begin(), file.end());
  EXPECT_EQ(text.find("/app/ui/main.ui"), std::string::npos);
  EXPECT_NE(text.find("main.ui"), std::string::npos);
}

TEST(YvdbRoundTrip, ByteswappedValuesReadBackEqual) {
  const char *values[] = {"uint32 0x01020304", "(int16 -2, 'text', [int64 1, 2], 3.5)",
                          "{'a': <uint16 7>}", "@mx 9", "b'bytes'"};
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  for (const char *text : values)
    yvdb_item_set_value(yvdb_hash_table_insert(root.get(), text), parsed(text));
  // One tree is written twice, so writing must leave it intact. The expected values are parsed in
  // native order: if the reader failed to swap, 0x01020304 would come back as 0x04030201.
  for (bool byteswap : {false, true}) {
    YvdbTablePtr table = read_back(contents(root.get(), byteswap));
    ASSERT_TRUE(table);
    EXPECT_EQ(yvdb_table_is_byteswapped(table.get()), byteswap);
    for (const char *text : values) EXPECT_TRUE(holds(table.get(), text, text)) << text;
  }
}

TEST(YvdbRoundTrip, ManyKeysAllFound) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  for (int i = 0; i < 2000; i++) {
    std::string key = "key-" + std::to_string(i);
    yvdb_item_set_value(yvdb_hash_table_insert(root.get(), key.c_str()), y_variant_new_int32(i));
  }
  YvdbTablePtr table = read_back(contents(root.get()));
  ASSERT_TRUE(table);
  for (int i = 0; i < 2000; i++) {
    YVariantPtr v =
        YVariantPtr::adopt(yvdb_table_get_value(table.get(), "key-" + std::to_string(i)));
    ASSERT_TRUE(v) << i;
    EXPECT_EQ(y_variant_get_int32(v.get()), i);
  }
  // The first index past the inserted range must miss, and the name count shows that no key was
  // lost or doubled.
  EXPECT_EQ(yvdb_table_get_value(table.get(), "key-2000"), nullptr);
  EXPECT_EQ(yvdb_table_get_names(table.get()).size(), 2000u);
}

TEST(YvdbRoundTrip, WrittenFileMatchesContentsAndIsStable) {
  YvdbHashTablePtr root = schema_tree();
  char dir[] = "/tmp/yvdb-write-XXXXXX";
  // mkdtemp replaces the X characters in place, so dir has to be a writable array.
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/out.compiled";
  YError *error = nullptr;
  ASSERT_TRUE(yvdb_table_write_contents(root.get(), path.c_str(), false, &error));
  YvdbTablePtr table(yvdb_table_new(path.c_str(), true, nullptr));
  ASSERT_TRUE(table);
  EXPECT_EQ(yvdb_table_list(table.get(), "").value_or(Names{}).size(), 2u);
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes on_disk(4096);
  // The buffer shrinks to the bytes actually read. A file above 4096 bytes would be cut here and
  // fail the comparison, so enlarge the buffer if schema_tree grows.
  on_disk.resize(fread(on_disk.data(), 1, on_disk.size(), f));
  fclose(f);
  EXPECT_EQ(on_disk, contents(root.get()));
  EXPECT_EQ(contents(schema_tree().get()), on_disk);  // same tree, same bytes
  unlink(path.c_str());
  rmdir(dir);
}

// Queries everything a table offers, descending into nested tables.
void walk(YvdbTable *table, int depth) {
  // The depth limit ends the recursion even if a damaged table leads back to itself: calls run at
  // depths 0 to 4, and the last one opens no further table.
  for (const std::string &name : yvdb_table_get_names(table)) {
    if (YVariant *v = yvdb_table_get_value(table, name)) {
      // Printing makes the reader go through the whole value, not just locate it.
      free(y_variant_print(v, true));
      y_variant_unref(v);
    }
    (void)yvdb_table_list(table, name);
    if (YvdbTable *nested = depth < 4 ? yvdb_table_get_table(table, name) : nullptr) {
      walk(nested, depth + 1);
      yvdb_table_unref(nested);
    }
  }
}

TEST(YvdbRoundTrip, EveryTruncationAndByteDamageIsSafe) {
  Bytes file = contents(schema_tree().get());
  for (std::size_t size = 0; size < file.size(); size++) {
    // The prefix gets a vector of its own, so reading past its end leaves the buffer instead of
    // landing in the rest of the file.
    Bytes cut(file.begin(), file.begin() + size);
    YvdbTable *table = yvdb_table_new_from_bytes(cut.data(), cut.size(), false, nullptr);
    // Prefixes below 32 bytes must be refused. Longer ones may open or not, but what opens must
    // survive the walk.
    if (size < 32) {
      EXPECT_EQ(table, nullptr) << size;
    }
    if (table) {
      walk(table, 0);
      yvdb_table_unref(table);
    }
  }
  for (std::size_t at = 0; at < file.size(); at++) {
    Bytes damaged = file;
    // XOR with a nonzero constant changes the byte whatever it was, for example 0x00 to 0xA5.
    damaged[at] ^= 0xA5;
    if (YvdbTable *table =
            yvdb_table_new_from_bytes(damaged.data(), damaged.size(), false, nullptr)) {
      walk(table, 0);
      yvdb_table_unref(table);
    }
  }
}

}  // namespace
