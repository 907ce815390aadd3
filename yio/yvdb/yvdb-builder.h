// Writer of hashed table files: an in-memory tree of tables that callers
// fill, and one call that lays the tree out and writes the file.
#pragma once

#include "ylem/ptr.h"
#include "ylem/refcount.h"

#include <ylem/ytypes.h>
#include <ylem/yerror.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _YVariant;
typedef struct _YVariant YVariant;

struct YvdbHashTable;

struct YvdbItem {
  std::string key;              // the full key
  yuint32 hash_value = 0;       // yvdb_key_hash of key
  yuint32 assigned_index = 0;   // position in the table's item array, set while writing
  YvdbItem *parent = nullptr;   // list item this one is attached to (not owned)
  YvdbItem *sibling = nullptr;  // next child of the same parent (not owned)
  YvdbItem *next = nullptr;     // next item of the same hash bucket while writing
  YVariant *value = nullptr;    // one reference, or none
  // A value given by its serialised form instead (yvdb_item_set_value_bytes).
  bool has_value_bytes = false;
  std::string value_type;
  std::vector<std::uint8_t> value_bytes;
  // A value laid out already in the source file of the write
  // (yvdb_item_set_value_external).
  bool has_external_value = false;
  std::uint64_t external_offset = 0;
  std::size_t external_size = 0;
  YvdbHashTable *table = nullptr;  // one reference, or none
  YvdbItem *child = nullptr;       // first child in list order (not owned)

  YvdbItem() = default;
  YvdbItem(const YvdbItem &) = delete;
  YvdbItem &operator=(const YvdbItem &) = delete;
  ~YvdbItem();
};

// A reference-counted table of items by full key. Enumeration follows
// insertion order, so the same tree always yields the same file.
struct YvdbHashTable : YRefCounted<YvdbHashTable> {
  std::vector<std::unique_ptr<YvdbItem>> items;
  std::unordered_map<std::string_view, YvdbItem *> by_key;  // views into items' keys
};

// A new empty table. With a parent, also inserts `name_in_parent` into it as a
// nested-table item holding a second reference to the new table.
YvdbHashTable *yvdb_hash_table_new(YvdbHashTable *parent, const char *name_in_parent);
YvdbHashTable *yvdb_hash_table_ref(YvdbHashTable *table);
void yvdb_hash_table_unref(YvdbHashTable *table);

// A new value-less item under a copy of `key`. Keys are unique: inserting a
// key that is already present reports a failed precondition and returns the
// item that holds it.
YvdbItem *yvdb_hash_table_insert(YvdbHashTable *table, const char *key);
void yvdb_hash_table_insert_string(YvdbHashTable *table, const char *key, const char *value);
YvdbItem *yvdb_hash_table_lookup(YvdbHashTable *table, const char *key);
yuint32 yvdb_hash_table_size(const YvdbHashTable *table);

// Takes a reference to `value` (sinking a floating one).
void yvdb_item_set_value(YvdbItem *item, YVariant *value);
// The same for a value in its serialised form, which saves building it:
// `bytes` are the normal form (little-endian) of a value of `type`, a tuple
// type other than "()" or a basic type.
void yvdb_item_set_value_bytes(YvdbItem *item, std::string type, std::vector<std::uint8_t> bytes);
// A value whose stored content (the "v" wrapper exactly as the file holds
// it, in the file's byte order) is the `size` bytes at `offset` of the
// source file given to yvdb_table_write_with_source, which copies them into
// place; the value never has to be in memory.
void yvdb_item_set_value_external(YvdbItem *item, std::uint64_t offset, std::size_t size);
void yvdb_item_set_hash_table(YvdbItem *item, YvdbHashTable *table);
// Links `item` into `parent`'s child list, kept in ascending byte order of keys.
void yvdb_item_set_parent(YvdbItem *item, YvdbItem *parent);

// Lays out `table` and all it reaches. Values are byte-swapped when
// `byteswap` is set; structure is always little-endian. Fails (with an
// error) only when the tree exceeds what the format can address: a stored
// key part over 65535 bytes or a file over 4 GiB. `size_hint`, the size the
// caller expects the file to have, saves regrowing the buffer.
bool yvdb_table_get_contents(YvdbHashTable *table, bool byteswap, std::vector<std::uint8_t> *out,
                             YError **error, std::size_t size_hint = 0);
bool yvdb_table_write_contents(YvdbHashTable *table, const char *filename, bool byteswap,
                               YError **error, std::size_t size_hint = 0);
// Where external values are: offsets below `file_size` in the file `fd`,
// the rest in memory from `tail` on (offset `file_size` is tail[0]).
struct YvdbValueSource {
  int fd = -1;
  std::uint64_t file_size = 0;
  const std::uint8_t *tail = nullptr;
  std::size_t tail_size = 0;
};
// The same for a tree with external values, copied from `source`.
bool yvdb_table_write_with_source(YvdbHashTable *table, const char *filename, bool byteswap,
                                  const YvdbValueSource &source, YError **error);

// The same file from flat arrays, for writers that hold their data in
// records of their own: each table is asked for only when the layout reaches
// it and can be dropped right after, so no tree of the whole file is built.
// Items are given in insertion order and laid out exactly as the tree above
// lays out the same insertions.
constexpr yuint32 kYvdbFlatNoParent = 0xFFFFFFFFu;

enum class YvdbFlatKind : std::uint8_t {
  kEmpty,  // neither value nor table (a list item without children is empty too)
  kValue,  // serialised bytes of a value (see yvdb_item_set_value_bytes)
  kList,   // a list item: its children are the items naming it as parent
  kTable,  // a nested table, asked for by its id
};

struct YvdbFlatItem {
  std::string_view key;                // the full key; must stay valid while the table is written
  yuint32 parent = kYvdbFlatNoParent;  // index of its list item in the same table
  YvdbFlatKind kind = YvdbFlatKind::kEmpty;
  yuint32 table = 0;                            // kTable: the id handed to the filler
  yuint32 type_start = 0, type_size = 0;        // kValue: range of `types`
  std::size_t value_start = 0, value_size = 0;  // kValue: range of `values`
};

struct YvdbFlatTable {
  std::vector<YvdbFlatItem> items;
  std::string types;                 // value type strings, back to back
  std::vector<std::uint8_t> values;  // value bytes, back to back

  // Appends an item holding a value of `type` whose bytes are `bytes`.
  YvdbFlatItem &add_value(std::string_view key, yuint32 parent, std::string_view type,
                          const std::uint8_t *bytes, std::size_t size);
  YvdbFlatItem &add_item(std::string_view key, yuint32 parent, YvdbFlatKind kind,
                         yuint32 table = 0);
  void clear();
};

// Fills `out` (cleared before each call) with the items of table `id`.
class YvdbFlatSource {
 public:
  virtual void fill(yuint32 id, YvdbFlatTable &out) = 0;

 protected:
  ~YvdbFlatSource() = default;
};

// Lays out the file whose root table has id `root`, like yvdb_table_get_contents.
bool yvdb_flat_get_contents(YvdbFlatSource &source, yuint32 root, bool byteswap,
                            std::vector<std::uint8_t> *out, YError **error,
                            std::size_t size_hint = 0);

// Owning handle for a table reference.
using YvdbHashTablePtr = YPtr<YvdbHashTable, yvdb_hash_table_unref>;
