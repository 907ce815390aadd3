// Schemas: keys, child entries and overrides, with inheritance ("extends")
// and list schemas ("list-of").
#pragma once

#include "schema-arena.h"
#include "schema-enum.h"
#include "schema-key.h"

#include <ylem/yerror.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Key names compared as bytes, whatever holds them.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a < b; }
};

struct SchemaState {
  SchemaState *extends = nullptr;  // in the schema table, not owned
  std::optional<std::string> path;
  std::optional<std::string> gettext_domain;
  std::optional<std::string> extends_name;
  std::optional<std::string> list_of;
  // Keys and overrides under their names, child entries under "NAME/"; in
  // the record arena.
  std::pmr::map<CompactBytes, KeyState, NameLess> keys{&RecordArena::instance()};
  bool has_children = false;
  // About the bytes this schema's table takes in the compiled file, measured
  // when the schema's element ends (its records are still in the cache
  // then); reset when an override file changes a key.
  std::optional<std::size_t> output_estimate;
};

using SchemaStatePtr = std::unique_ptr<SchemaState>;
using SchemaTable = std::map<std::string, SchemaStatePtr, std::less<>>;

SchemaStatePtr schema_state_new(const char *path, const char *gettext_domain, SchemaState *extends,
                                const char *extends_name, const char *list_of);

// `named_type` is the type that `enum_type` or `flags_type` names, null when
// there is none.
KeyState *schema_state_add_key(SchemaState &state, const EnumState *named_type, const char *name,
                               const char *type_string, const char *enum_type,
                               const char *flags_type, YError **error);
bool schema_state_add_child(SchemaState &state, const char *name, const char *schema,
                            YError **error);
// On success `*key_state` is the new override key and `*string` its text buffer.
bool schema_state_add_override(SchemaState &state, KeyState **key_state,
                               std::optional<std::string> *string, const char *key,
                               const char *l10n, const char *context, YError **error);
bool override_state_end(KeyState **key_state, std::optional<std::string> *string, YError **error);
void schema_state_end(SchemaState **state);
// About the bytes the schema's table takes in the compiled file (item
// records, bucket words, key parts, value types and padding).
std::size_t schema_state_measure_output(const SchemaState &state);

// The key and child name rule; "--allow-any-name" relaxes it to non-empty.
extern bool allow_any_name;
bool is_valid_keyname(const char *key, YError **error);
