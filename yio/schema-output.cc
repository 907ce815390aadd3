#include "schema-output.h"

#include "ylem/log.h"
#include "ylem/strfuncs.h"

#include <bit>

void yvdb_pair_init(YvdbPair *pair) {
  pair->table = yvdb_hash_table_new(nullptr, nullptr);
  pair->root = yvdb_hash_table_insert(pair->table, "");
}

void output_key(const std::string &name, KeyState &key, OutputSchemaData &data) {
  YvdbItem *item = yvdb_hash_table_insert(data.pair.table, name.c_str());
  yvdb_item_set_parent(item, data.pair.root);
  std::size_t stored;
  if (key.child_schema) {
    YVariantPtr serialised = YVariantPtr::adopt(key_state_serialise(key));
    yvdb_item_set_value(item, serialised.get());
    stored = 16 + y_variant_get_size(serialised.get());
  } else {
    std::string type;
    std::vector<std::uint8_t> bytes;
    key_state_serialise_bytes(key, &type, &bytes);
    stored = 16 + type.size() + bytes.size();
    yvdb_item_set_value_bytes(item, std::move(type), std::move(bytes));
  }
  // Item record, bucket word, key part, the variant's type and padding.
  data.size_hint += 28 + name.size() + stored;
  if (key.l10n) data.l10n = true;
  if (key.child_schema && !data.schema_table->count(*key.child_schema))
    data.warnings += y_str_printf("warning: undefined reference to <schema id='%s'/>\n",
                                  key.child_schema->c_str());
}

namespace {

// Unrestricted key names ("--allow-any-name") may take a special entry's
// name; the key keeps it then.
void insert_special(YvdbHashTable *table, const char *name, const std::optional<std::string> &value) {
  if (value && !yvdb_hash_table_lookup(table, name))
    yvdb_hash_table_insert_string(table, name, value->c_str());
}

}  // namespace

void output_schema_entries(SchemaState &schema, OutputSchemaData &data) {
  yvdb_pair_init(&data.pair);
  // Descending order: each item then goes to the head of its sorted sibling
  // list instead of walking to its end.
  for (auto it = schema.keys.rbegin(); it != schema.keys.rend(); ++it)
    output_key(it->first, *it->second, data);
  insert_special(data.pair.table, ".path", schema.path);
  insert_special(data.pair.table, ".extends", schema.extends_name);
  insert_special(data.pair.table, ".list-of", schema.list_of);
  if (data.l10n) insert_special(data.pair.table, ".gettext-domain", schema.gettext_domain);
}

void output_schema_attach(const std::string &id, OutputSchemaData &data, YvdbPair &root_pair) {
  YvdbItem *item = yvdb_hash_table_insert(root_pair.table, id.c_str());
  yvdb_item_set_parent(item, root_pair.root);
  yvdb_item_set_hash_table(item, data.pair.table);
  if (!data.warnings.empty()) y_printerr("%s", data.warnings.c_str());
  yvdb_hash_table_unref(data.pair.table);
  data.pair = {};
}

void output_schema(const std::string &id, SchemaState &schema, YvdbPair &root_pair,
                   const SchemaTable &schema_table) {
  OutputSchemaData data;
  data.schema_table = &schema_table;
  output_schema_entries(schema, data);
  output_schema_attach(id, data, root_pair);
}

YvdbHashTablePtr schema_table_build(SchemaTable &schema_table, std::size_t *size_hint) {
  std::vector<SchemaTable::iterator> order;
  order.reserve(schema_table.size());
  for (auto it = schema_table.end(); it != schema_table.begin();) order.push_back(--it);
  std::vector<OutputSchemaData> built(order.size());
  for (std::size_t i = 0; i < order.size(); i++) {
    built[i].schema_table = &schema_table;
    output_schema_entries(*order[i]->second, built[i]);
  }
  YvdbPair root_pair;
  yvdb_pair_init(&root_pair);
  std::size_t size = 64;
  for (std::size_t i = 0; i < order.size(); i++) {
    // The schema's item in the root, its table's header, list item, child
    // list and special entries.
    size += 256 + order[i]->first.size() + 4 * order[i]->second->keys.size() +
            built[i].size_hint;
    output_schema_attach(order[i]->first, built[i], root_pair);
  }
  // Generous: a buffer reserved beyond its use costs no more than its address space.
  if (size_hint) *size_hint = size + size / 4;
  return YvdbHashTablePtr(root_pair.table);
}

bool write_to_file(SchemaTable &schema_table, const char *filename, YError **error,
                   YvdbHashTablePtr *tree) {
  std::size_t size_hint = 0;
  YvdbHashTablePtr table = schema_table_build(schema_table, &size_hint);

  // Values are always stored little-endian.
  bool byteswap = std::endian::native == std::endian::big;
  bool ok = yvdb_table_write_contents(table.get(), filename, byteswap, error, size_hint);
  if (tree) *tree = std::move(table);
  return ok;
}
