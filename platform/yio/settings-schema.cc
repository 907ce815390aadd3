// Compiled schemas: the schema sources of the search path, each schema's
// table with its path, children and extends chain.
#include "yio/settings-schema.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "ylem/environ.h"
#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/log.h"
#include "ylem/refcount.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "yio/settings-schema-key.h"
#include "yio/yvdb.h"

namespace {

// Deeper ".extends" chains than this are taken for a loop in the file.
constexpr int kMaxExtendsDepth = 32;

std::optional<std::string> table_string(YvdbTable *table, std::string_view key) {
  YVariantPtr value = YVariantPtr::adopt(yvdb_table_get_value(table, key));
  if (!value || !y_variant_is_of_type(value.get(), Y_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(y_variant_get_string(value.get(), nullptr));
}

char **to_strv(const std::vector<std::string> &names) {
  char **strv = static_cast<char **>(y_malloc0_n(names.size() + 1, sizeof(char *)));
  for (std::size_t i = 0; i < names.size(); i++) strv[i] = y_strdup(names[i].c_str());
  return strv;
}

}  // namespace

struct _YSettingsSchemaSource : YThreadSafeRefCounted<_YSettingsSchemaSource> {
  ~_YSettingsSchemaSource() {
    if (parent) parent->release();
  }
  YvdbTablePtr table;  // null for the empty source
  std::string filename;
  YSettingsSchemaSource *parent = nullptr;
  std::mutex damaged_mutex;
  std::set<std::string> damaged_warned;  // ids of damaged schemas reported
};

struct _YSettingsSchema : YThreadSafeRefCounted<_YSettingsSchema> {
  ~_YSettingsSchema() {
    if (extends) extends->release();
    source->release();
  }
  YSettingsSchemaSource *source = nullptr;  // where the schema was found
  std::string id;
  YvdbTablePtr table;
  std::optional<std::string> path;
  std::optional<std::string> list_of;
  std::optional<std::string> gettext_domain;
  YSettingsSchema *extends = nullptr;
  struct Names {
    std::vector<std::string> keys, children;
  };
  std::once_flag names_once;
  Names names;
};

namespace {

YSettingsSchema *lookup(YSettingsSchemaSource *source, const char *id, bool recursive, int depth);

bool is_valid_path(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.back() == '/' &&
         path.find("//") == std::string_view::npos;
}

// Why a schema entry cannot be used, or empty when it can. A damaged entry
// is treated as if the schema were not installed.
std::string schema_damage(YvdbTable *table) {
  for (std::string_view attribute : {".path", ".list-of", ".gettext-domain", ".extends"}) {
    YVariantPtr value = YVariantPtr::adopt(yvdb_table_get_value(table, attribute));
    if (value && !y_variant_is_of_type(value.get(), Y_VARIANT_TYPE_STRING))
      return "its attribute " + std::string(attribute) + " is not a string";
  }
  std::optional<std::string> path = table_string(table, ".path");
  if (path && !is_valid_path(*path)) return "its path '" + *path + "' is not valid";
  return {};
}

// One warning per damaged schema and source, however often it is asked for.
void warn_damaged(YSettingsSchemaSource *source, const char *id, const std::string &why) {
  std::lock_guard<std::mutex> lock(source->damaged_mutex);
  if (!source->damaged_warned.emplace(id).second) return;
  y_warning("ignoring schema '%s' in %s: %s", id, source->filename.c_str(), why.c_str());
}

// The schema's table in `source` when it is there and sound (owned by the
// caller), else null.
YvdbTable *sound_table(YSettingsSchemaSource *source, const char *id) {
  if (!source->table) return nullptr;
  YvdbTablePtr table(yvdb_table_get_table(source->table.get(), id));
  if (!table) return nullptr;
  std::string why = schema_damage(table.get());
  if (why.empty()) return table.release();
  warn_damaged(source, id, why);
  return nullptr;
}

YSettingsSchema *schema_new(YSettingsSchemaSource *source, const char *id, YvdbTable *table,
                            int depth) {
  auto *schema = new YSettingsSchema;
  source->retain();
  schema->source = source;
  schema->id = id;
  schema->table.reset(table);
  schema->path = table_string(table, ".path");
  schema->list_of = table_string(table, ".list-of");
  schema->gettext_domain = table_string(table, ".gettext-domain");
  if (std::optional<std::string> extends = table_string(table, ".extends")) {
    if (depth >= kMaxExtendsDepth)
      y_warning("schema '%s' extends too deeply nested schemas; ignoring '%s'", id,
                extends->c_str());
    else if (!(schema->extends = lookup(source, extends->c_str(), true, depth + 1)))
      y_warning("schema '%s' extends '%s', which is not installed", id, extends->c_str());
  }
  return schema;
}

YSettingsSchema *lookup(YSettingsSchemaSource *source, const char *id, bool recursive, int depth) {
  for (; source; source = recursive ? source->parent : nullptr)
    if (YvdbTable *table = sound_table(source, id)) return schema_new(source, id, table, depth);
  return nullptr;
}

// Walks the schema and the schemas it extends, nearest first.
template <typename Visit>
void for_each_in_chain(YSettingsSchema *schema, Visit &&visit) {
  for (; schema; schema = schema->extends)
    if (visit(schema)) return;
}

std::vector<std::string> root_names(YvdbTable *table) {
  return yvdb_table_list(table, "").value_or(std::vector<std::string>{});
}

YSettingsSchemaSource *build_default_source() {
  std::vector<std::string> dirs;
  if (const char *env = y_getenv("YSETTINGS_SCHEMA_DIR"))
    for (std::string &dir : y_str_split(env, ":"))
      if (!dir.empty()) dirs.push_back(std::move(dir));
  dirs.push_back(std::string(y_get_user_data_dir()) + "/ylem-2.0/schemas");
  for (const char *const *dir = y_get_system_data_dirs(); *dir; dir++)
    dirs.push_back(std::string(*dir) + "/ylem-2.0/schemas");

  YSettingsSchemaSource *source = nullptr;
  for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) {
    std::string file = *dir + "/yschemas.compiled";
    if (!y_file_test(file.c_str(), Y_FILE_TEST_IS_REGULAR)) continue;
    YErrorHolder error;
    YSettingsSchemaSource *next =
        y_settings_schema_source_new_from_directory(dir->c_str(), source, false, error.out());
    if (!next) {
      y_warning("ignoring schema directory %s: %s", dir->c_str(), error->message);
      continue;
    }
    if (source) y_settings_schema_source_unref(source);
    source = next;
  }
  return source ? source : new YSettingsSchemaSource;
}

}  // namespace

YSettingsSchemaSource *y_settings_schema_source_get_default() {
  static YSettingsSchemaSource *source = build_default_source();
  return source;
}

YSettingsSchemaSource *y_settings_schema_source_new_from_directory(const char *directory,
                                                                   YSettingsSchemaSource *parent,
                                                                   yboolean trusted,
                                                                   YError **error) {
  y_return_val_if_fail(directory != nullptr, nullptr);
  std::string file = std::string(directory) + "/yschemas.compiled";
  YvdbTable *table = yvdb_table_new(file.c_str(), trusted, error);
  if (!table) return nullptr;
  auto *source = new YSettingsSchemaSource;
  source->table.reset(table);
  source->filename = std::move(file);
  source->parent = parent ? y_settings_schema_source_ref(parent) : nullptr;
  return source;
}

YSettingsSchemaSource *y_settings_schema_source_ref(YSettingsSchemaSource *source) {
  y_return_val_if_fail(source != nullptr, nullptr);
  source->retain();
  return source;
}

void y_settings_schema_source_unref(YSettingsSchemaSource *source) {
  y_return_if_fail(source != nullptr);
  source->release();
}

YSettingsSchema *y_settings_schema_source_lookup(YSettingsSchemaSource *source,
                                                 const char *schema_id, yboolean recursive) {
  y_return_val_if_fail(source != nullptr, nullptr);
  y_return_val_if_fail(schema_id != nullptr, nullptr);
  return lookup(source, schema_id, recursive, 0);
}

void y_settings_schema_source_list_schemas(YSettingsSchemaSource *source, yboolean recursive,
                                           char ***non_relocatable, char ***relocatable) {
  y_return_if_fail(source != nullptr);
  std::set<std::string> seen;
  std::vector<std::string> fixed, relocatable_ids;
  for (; source; source = recursive ? source->parent : nullptr) {
    if (!source->table) continue;
    for (std::string &id : root_names(source->table.get())) {
      if (seen.count(id)) continue;
      // A damaged entry hides nothing: a parent's sound copy is listed.
      YvdbTablePtr table(sound_table(source, id.c_str()));
      if (!table) continue;
      seen.insert(id);
      bool has_path = yvdb_table_has_value(table.get(), ".path");
      (has_path ? fixed : relocatable_ids).push_back(std::move(id));
    }
  }
  std::sort(fixed.begin(), fixed.end());
  std::sort(relocatable_ids.begin(), relocatable_ids.end());
  if (non_relocatable) *non_relocatable = to_strv(fixed);
  if (relocatable) *relocatable = to_strv(relocatable_ids);
}

YSettingsSchema *y_settings_schema_ref(YSettingsSchema *schema) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  schema->retain();
  return schema;
}

void y_settings_schema_unref(YSettingsSchema *schema) {
  y_return_if_fail(schema != nullptr);
  schema->release();
}

const char *y_settings_schema_get_id(YSettingsSchema *schema) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  return schema->id.c_str();
}

const char *y_settings_schema_get_path(YSettingsSchema *schema) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  return schema->path ? schema->path->c_str() : nullptr;
}

const char *y_settings_schema_get_list_of(YSettingsSchema *schema) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  return schema->list_of ? schema->list_of->c_str() : nullptr;
}

namespace {

bool is_key_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.back() != '/';
}

// The stored bytes of the nearest entry of key `name` (the nearest entry
// decides, even when it is damaged), and the schema whose table holds it.
std::optional<std::string_view> nearest_entry(YSettingsSchema *schema, const char *name,
                                              YSettingsSchema *&holder) {
  std::optional<std::string_view> stored;
  std::string_view key = name;
  if (!is_key_name(key)) return stored;
  for_each_in_chain(schema, [&](YSettingsSchema *s) {
    stored = yvdb_table_raw_value(s->table.get(), key);
    holder = s;
    return stored.has_value();
  });
  return stored;
}

const char *domain_of(YSettingsSchema *schema) {
  return schema->gettext_domain ? schema->gettext_domain->c_str() : nullptr;
}

// The entry's stored bytes read in place, where their form allows: never
// from a byte-swapped file, whose values only the decoder turns round.
bool read_in_place(YSettingsSchema *holder, std::string_view stored, YSettingsEntryView &entry) {
  return !yvdb_table_is_byteswapped(holder->table.get()) &&
         y_settings_entry_read_in_place(stored, entry);
}

// Read in place where the entry allows (the schema keeps the file mapped);
// any other entry is decoded whole.
YSettingsSchemaKey *find_key(YSettingsSchema *schema, const char *name) {
  YSettingsSchema *holder = nullptr;
  std::optional<std::string_view> stored = nearest_entry(schema, name, holder);
  if (!stored) return nullptr;
  YSettingsEntryView entry;
  if (read_in_place(holder, *stored, entry))
    return y_settings_schema_key_new_in_place(schema, name, entry, domain_of(holder));
  YVariantPtr compiled = YVariantPtr::adopt(yvdb_table_get_value(holder->table.get(), name));
  return compiled ? y_settings_schema_key_new(schema, name, compiled.get(), domain_of(holder))
                  : nullptr;
}

}  // namespace

yboolean y_settings_schema_has_key(YSettingsSchema *schema, const char *name) {
  y_return_val_if_fail(schema != nullptr, false);
  y_return_val_if_fail(name != nullptr, false);
  YSettingsSchemaKey *key = find_key(schema, name);
  if (!key) return false;
  y_settings_schema_key_unref(key);
  return true;
}

YSettingsSchemaKey *y_settings_schema_find_key(YSettingsSchema *schema, const char *name) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  y_return_val_if_fail(name != nullptr, nullptr);
  return find_key(schema, name);
}

bool y_settings_schema_peek_entry(YSettingsSchema *schema, const char *name,
                                  YSettingsEntryView &entry, const char **domain) {
  y_return_val_if_fail(schema != nullptr && name != nullptr, false);
  YSettingsSchema *holder = nullptr;
  std::optional<std::string_view> stored = nearest_entry(schema, name, holder);
  if (!stored || !read_in_place(holder, *stored, entry)) return false;
  *domain = domain_of(holder);
  return true;
}

YSettingsSchemaKey *y_settings_schema_get_key(YSettingsSchema *schema, const char *name) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  y_return_val_if_fail(name != nullptr, nullptr);
  YSettingsSchemaKey *key = find_key(schema, name);
  if (!key) y_critical("schema '%s' has no key '%s'", schema->id.c_str(), name);
  return key;
}

namespace {

// The first eight bytes of `name` as one number that orders as the bytes
// do, shorter names padded with zeros.
std::uint64_t order_prefix(const std::string &name) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; i++)
    prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  return prefix;
}

// A schema can hold thousands of keys. Sorting the strings themselves moves
// each one many times and compares from the first byte every time, so the
// names are sorted as (prefix, position) pairs, with a full comparison only
// where the prefixes tie, and then moved into place once, in place.
void sort_unique(std::vector<std::string> &names) {
  struct Entry {
    std::uint64_t prefix;
    std::size_t from;
  };
  std::vector<Entry> order;
  order.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); i++) order.push_back({order_prefix(names[i]), i});
  std::sort(order.begin(), order.end(), [&names](const Entry &a, const Entry &b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : names[a.from] < names[b.from];
  });
  // Position i takes the name at order[i].from: each cycle of the
  // permutation is followed once, marking its entries done.
  for (std::size_t i = 0; i < order.size(); i++) {
    if (order[i].from == i) continue;
    std::string held = std::move(names[i]);
    std::size_t at = i;
    for (;;) {
      std::size_t from = order[at].from;
      order[at].from = at;
      if (from == i) {
        names[at] = std::move(held);
        break;
      }
      names[at] = std::move(names[from]);
      at = from;
    }
  }
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

// The key and child names of the schema and those it extends, read once:
// a listing walks the whole table, and a command lists both.
const YSettingsSchema::Names &names_of(YSettingsSchema *schema) {
  std::call_once(schema->names_once, [schema] {
    YSettingsSchema::Names &names = schema->names;
    for_each_in_chain(schema, [&](YSettingsSchema *s) {
      // Read in place and copied once: thousands of names are otherwise
      // copied and moved about several times, and each copy is fresh memory
      // the kernel has to hand over.
      auto children = yvdb_table_list_children(s->table.get(), "");
      if (!children) return false;
      // Room for every child at once: growing would copy all the names.
      names.keys.reserve(names.keys.size() + children->size());
      for (const YvdbChild &child : *children) {
        std::string_view name = child.name;
        if (is_key_name(name))
          names.keys.emplace_back(name);
        else if (name.size() > 1 && name.back() == '/')
          names.children.emplace_back(name.substr(0, name.size() - 1));
      }
      return false;
    });
    sort_unique(names.keys);
    sort_unique(names.children);
  });
  return schema->names;
}

}  // namespace

const std::vector<std::string> &y_settings_schema_key_names(YSettingsSchema *schema) {
  return names_of(schema).keys;
}

const std::vector<std::string> &y_settings_schema_child_names(YSettingsSchema *schema) {
  return names_of(schema).children;
}

char **y_settings_schema_list_keys(YSettingsSchema *schema) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  return to_strv(names_of(schema).keys);
}

char **y_settings_schema_list_children(YSettingsSchema *schema) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  return to_strv(names_of(schema).children);
}

YSettingsSchema *y_settings_schema_get_child_schema(YSettingsSchema *schema, const char *name) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  y_return_val_if_fail(name != nullptr, nullptr);
  std::string entry = std::string(name) + "/";
  std::optional<std::string> child_id;
  for_each_in_chain(schema, [&](YSettingsSchema *s) {
    child_id = table_string(s->table.get(), entry);
    return child_id.has_value();
  });
  if (!child_id) return nullptr;
  return y_settings_schema_source_lookup(schema->source, child_id->c_str(), true);
}
