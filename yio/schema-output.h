// The compiled schema file: a root table of schema ids, one nested table per
// schema with its entries and its special ".path", ".extends", ".list-of" and
// ".gettext-domain" entries.
#pragma once

#include "schema-state.h"
#include "yvdb-builder.h"

#include <ylem/yerror.h>

struct YvdbPair {
  YvdbHashTable *table = nullptr;  // one reference
  YvdbItem *root = nullptr;        // the empty key: the table's list item
};

struct OutputSchemaData {
  const SchemaTable *schema_table = nullptr;
  YvdbPair pair;
  bool l10n = false;
  std::string warnings;  // printed when the table joins the root
  std::size_t size_hint = 0;  // about the bytes its entries take in the file
};

void yvdb_pair_init(YvdbPair *pair);
// Fills `data.pair` (which `data` then owns) with the schema's entries.
// Touches nothing outside `schema` and `data`, so schemas can be built side
// by side.
void output_schema_entries(SchemaState &schema, OutputSchemaData &data);
// Puts the built table under `id` in the root, prints its warnings and
// releases `data.pair`.
void output_schema_attach(const std::string &id, OutputSchemaData &data, YvdbPair &root_pair);
void output_schema(const std::string &id, SchemaState &schema, YvdbPair &root_pair,
                   const SchemaTable &schema_table);
void output_key(const std::string &name, KeyState &key, OutputSchemaData &data);

// The whole table tree of the file (serialises every key).
// `size_hint`, when given, receives about the size of the file.
YvdbHashTablePtr schema_table_build(SchemaTable &schema_table, std::size_t *size_hint = nullptr);
// Drops the tree afterwards unless `tree` is given to take it.
bool write_to_file(SchemaTable &schema_table, const char *filename, YError **error,
                   YvdbHashTablePtr *tree = nullptr);
