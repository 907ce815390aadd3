// Reader of hashed table files: a tree of tables mapping byte-string keys to
// variant values, lists of child items and nested tables.
//
// Every offset and size in the input is checked against the data, so a
// truncated or corrupt file is rejected when opened or reads as "not found";
// it never causes a read outside the data.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include "ylem/ptr.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _YVariant YVariant;
struct YvdbTable;

// Maps the file. Fails with a Y_FILE_ERROR when it cannot be read or its
// header is not that of a hashed table. `trusted` is passed on to the values
// read (their bounds are checked either way).
YvdbTable *yvdb_table_new(const char *filename, bool trusted, YError **error);
// Reads a copy of `size` bytes at `data`.
YvdbTable *yvdb_table_new_from_bytes(const void *data, std::size_t size, bool trusted,
                                     YError **error);
// Reads the bytes in place: they must stay unchanged until the table, every
// table and value taken from it are gone; then notify(user_data) runs (also
// when opening fails). `notify` may be null for static data.
YvdbTable *yvdb_table_new_from_data(const void *data, std::size_t size, bool trusted,
                                    YDestroyNotify notify, void *user_data, YError **error);

void yvdb_table_unref(YvdbTable *table);

// The value stored under `key` (a new full reference), in the host's byte
// order whatever the file's; null when there is no value item of that key.
YVariant *yvdb_table_get_value(YvdbTable *table, std::string_view key);
// The stored "v" wrapper as it is in the file, not byte-swapped.
YVariant *yvdb_table_get_raw_value(YvdbTable *table, std::string_view key);
bool yvdb_table_has_value(YvdbTable *table, std::string_view key);
// The nested table under `key` (a new reference), or null.
YvdbTable *yvdb_table_get_table(YvdbTable *table, std::string_view key);
// The names of the children of the list item `key` in stored order, each the
// part of the child's key after `key` (a directory-style listing). An item
// without content lists as empty. nullopt when `key` is no list item or the
// list is damaged.
std::optional<std::vector<std::string>> yvdb_table_list(YvdbTable *table, std::string_view key);
// One child of a list item as the file holds it: the part of its key after
// the list's key and, for a value item, the stored "v" wrapper (not
// byte-swapped). Both are valid while the table is.
struct YvdbChild {
  std::string_view name;
  std::optional<std::string_view> value;
};
// yvdb_table_list with each child read in place, the whole list checked
// before it is returned.
std::optional<std::vector<YvdbChild>> yvdb_table_list_children(YvdbTable *table,
                                                               std::string_view key);
// The stored bytes of the value item `key` (the "v" wrapper as the file
// holds it, not byte-swapped), or nullopt for any other item.
std::optional<std::string_view> yvdb_table_raw_value(YvdbTable *table, std::string_view key);
// The full keys of all items, in the order of the item array.
std::vector<std::string> yvdb_table_get_names(YvdbTable *table);
// Whether every item of the table (not those of its nested tables) can be
// found: its key and parents inside the data and its hash that of its key,
// its content inside the data. Lookups never read outside the data either
// way, but a table that fails this reads as partly empty.
bool yvdb_table_items_intact(YvdbTable *table);
// True while the file the table was opened from has not been replaced or
// changed; tables over bytes are always valid.
bool yvdb_table_is_valid(YvdbTable *table);
// True when the values are stored in the other byte order than the host's.
bool yvdb_table_is_byteswapped(const YvdbTable *table);

using YvdbTablePtr = YPtr<YvdbTable, yvdb_table_unref>;
