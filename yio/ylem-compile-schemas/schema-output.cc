// The compiled file: the root table of schema ids and one table per schema
// with its keys and special entries.
#include "schema-output.h"

#include "yvdb-builder.h"
#include "ylem/fileutils.h"
#include "ylem/log.h"
#include "ylem/variant.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// The special entries, in the order they join a schema's table.
constexpr const char *kPath = ".path";
constexpr const char *kExtends = ".extends";
constexpr const char *kListOf = ".list-of";
constexpr const char *kGettextDomain = ".gettext-domain";

// Table 0 is the root; table i + 1 is the schema at order[i]. Schemas go in
// descending id order (and keys likewise), which puts each item at the head
// of its sorted sibling list, as the tree writer always did.
class SchemaSource final : public YvdbFlatSource {
 public:
  explicit SchemaSource(SchemaTable &schemas) {
    order_.reserve(schemas.size());
    for (auto it = schemas.end(); it != schemas.begin();) order_.push_back(&*--it);
  }

  const std::vector<SchemaTable::value_type *> &order() const { return order_; }

  void fill(yuint32 id, YvdbFlatTable &out) override {
    out.add_item("", kYvdbFlatNoParent, YvdbFlatKind::kList);
    if (id == 0) {
      for (std::size_t i = 0; i < order_.size(); i++)
        out.add_item(order_[i]->first, 0, YvdbFlatKind::kTable, static_cast<yuint32>(i + 1));
      return;
    }
    drop_keys(std::exchange(made_, order_[id - 1]->second.get()));
    fill_schema(*made_, out);
  }

 private:
  void add_string(YvdbFlatTable &out, std::string_view key, yuint32 parent,
                  const std::string &text) {
    YVariantPtr value(y_variant_new_string(text.c_str()));
    out.add_value(key, parent, "s",
                  static_cast<const std::uint8_t *>(y_variant_get_data(value.get())),
                  y_variant_get_size(value.get()));
  }

  // Unrestricted key names ("--allow-any-name") may take a special entry's
  // name; the key keeps it then.
  void add_special(YvdbFlatTable &out, const SchemaState &schema, const char *name,
                   const std::optional<std::string> &value) {
    if (value && !schema.keys.count(std::string_view(name)))
      add_string(out, name, kYvdbFlatNoParent, *value);
  }

  void fill_schema(SchemaState &schema, YvdbFlatTable &out) {
    bool l10n = false;
    for (auto it = schema.keys.rbegin(); it != schema.keys.rend(); ++it) {
      KeyState &key = it->second;
      if (key.child_schema) {
        add_string(out, it->first, 0, *key.child_schema);
        continue;
      }
      key_state_serialise_bytes(key, &type_, &bytes_);
      out.add_value(it->first, 0, type_, bytes_.data(), bytes_.size());
      if (key.l10n) l10n = true;
    }
    add_special(out, schema, kPath, schema.path);
    add_special(out, schema, kExtends, schema.extends_name);
    add_special(out, schema, kListOf, schema.list_of);
    if (l10n) add_special(out, schema, kGettextDomain, schema.gettext_domain);
  }

  // A schema's records are not needed once its table is made (until then
  // the table's items name their keys by views into them): they go, and
  // their memory with them, so that the records and the file's image are
  // never both whole in memory.
  static void drop_keys(SchemaState *schema) {
    if (schema) schema->keys.clear();
  }

  SchemaState *made_ = nullptr;  // the schema whose table was made last

  std::vector<SchemaTable::value_type *> order_;
  std::string type_;
  std::vector<std::uint8_t> bytes_;
};

// About the bytes the file will take, and the child entries that name no
// schema, in the order their warnings are printed. Each schema was measured
// when it was read; only the child entries are looked up here.
std::size_t survey(const SchemaTable &schemas, std::vector<const std::string *> *dangling) {
  std::size_t size = 64;
  for (const auto &[id, schema] : schemas) {
    const std::optional<std::size_t> &estimate = schema->output_estimate;
    size += id.size() + (estimate ? *estimate : schema_state_measure_output(*schema));
    if (!schema->has_children) continue;
    for (const auto &[name, key] : schema->keys)
      if (key.child_schema && !schemas.count(*key.child_schema))
        dangling->push_back(key.child_schema.get());
  }
  // Warnings follow the descending order in which tables are made.
  std::reverse(dangling->begin(), dangling->end());
  return size + size / 8;
}

}  // namespace

bool schema_table_get_contents(SchemaTable &schema_table, bool byteswap,
                               std::vector<std::uint8_t> *out, YError **error) {
  std::vector<const std::string *> dangling;
  std::size_t size_hint = survey(schema_table, &dangling);
  for (const std::string *id : dangling)
    y_printerr("warning: undefined reference to <schema id='%s'/>\n", id->c_str());
  SchemaSource source(schema_table);
  return yvdb_flat_get_contents(source, 0, byteswap, out, error, size_hint);
}

bool write_to_file(SchemaTable &schema_table, const char *filename, YError **error) {
  // Values are always stored little-endian.
  bool byteswap = std::endian::native == std::endian::big;
  std::vector<std::uint8_t> contents;
  if (!schema_table_get_contents(schema_table, byteswap, &contents, error)) return false;
  // Recompiling unchanged sources leaves the file (and whoever maps it) alone.
  return y_file_set_contents_if_changed(filename, reinterpret_cast<const char *>(contents.data()),
                                        contents.size(), error);
}
