#include "schema-output.h"

#include "ylem/log.h"

#include <bit>

void yvdb_pair_init(YvdbPair *pair) {
  pair->table = yvdb_hash_table_new(nullptr, nullptr);
  pair->root = yvdb_hash_table_insert(pair->table, "");
}

void output_key(const std::string &name, KeyState &key, OutputSchemaData &data) {
  YvdbItem *item = yvdb_hash_table_insert(data.pair.table, name.c_str());
  yvdb_item_set_parent(item, data.pair.root);
  YVariantPtr serialised = YVariantPtr::adopt(key_state_serialise(key));
  yvdb_item_set_value(item, serialised.get());
  if (key.l10n) data.l10n = true;
  if (key.child_schema && !data.schema_table->count(*key.child_schema))
    y_printerr("warning: undefined reference to <schema id='%s'/>\n", key.child_schema->c_str());
}

namespace {

// Unrestricted key names ("--allow-any-name") may take a special entry's
// name; the key keeps it then.
void insert_special(YvdbHashTable *table, const char *name, const std::optional<std::string> &value) {
  if (value && !yvdb_hash_table_lookup(table, name))
    yvdb_hash_table_insert_string(table, name, value->c_str());
}

}  // namespace

void output_schema(const std::string &id, SchemaState &schema, YvdbPair &root_pair,
                   const SchemaTable &schema_table) {
  OutputSchemaData data;
  data.schema_table = &schema_table;
  yvdb_pair_init(&data.pair);
  YvdbItem *item = yvdb_hash_table_insert(root_pair.table, id.c_str());
  yvdb_item_set_parent(item, root_pair.root);
  yvdb_item_set_hash_table(item, data.pair.table);
  // Descending order: each item then goes to the head of its sorted sibling
  // list instead of walking to its end.
  for (auto it = schema.keys.rbegin(); it != schema.keys.rend(); ++it)
    output_key(it->first, *it->second, data);
  insert_special(data.pair.table, ".path", schema.path);
  insert_special(data.pair.table, ".extends", schema.extends_name);
  insert_special(data.pair.table, ".list-of", schema.list_of);
  if (data.l10n) insert_special(data.pair.table, ".gettext-domain", schema.gettext_domain);
  yvdb_hash_table_unref(data.pair.table);
}

YvdbHashTablePtr schema_table_build(SchemaTable &schema_table) {
  YvdbPair root_pair;
  yvdb_pair_init(&root_pair);
  for (auto it = schema_table.rbegin(); it != schema_table.rend(); ++it)
    output_schema(it->first, *it->second, root_pair, schema_table);
  return YvdbHashTablePtr(root_pair.table);
}

bool write_to_file(SchemaTable &schema_table, const char *filename, YError **error,
                   YvdbHashTablePtr *tree) {
  YvdbHashTablePtr table = schema_table_build(schema_table);
  // Values are always stored little-endian.
  bool byteswap = std::endian::native == std::endian::big;
  bool ok = yvdb_table_write_contents(table.get(), filename, byteswap, error);
  if (tree) *tree = std::move(table);
  return ok;
}
