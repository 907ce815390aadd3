// Reading schema sources: the state shared by the markup callbacks, the
// element grammar, and the driver loop over source files with the rollback
// of a file that fails.
#pragma once

#include "schema-enum.h"
#include "schema-key.h"
#include "schema-state.h"

#include <ylem/yerror.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ParseState {
  SchemaTable schema_table;
  EnumTable flags_table;
  EnumTable enum_table;

  // Ids the current file defined, for rolling it back.
  std::vector<std::string> this_file_schemas;
  std::vector<std::string> this_file_flagss;
  std::vector<std::string> this_file_enums;

  std::optional<std::string> schemalist_domain;
  SchemaState *schema_state = nullptr;
  KeyState *key_state = nullptr;
  EnumState *enum_state = nullptr;
  std::optional<std::string> string;
};

bool parse_state_start_schema(ParseState &state, const char *id, const char *path,
                              const char *gettext_domain, const char *extends_name,
                              const char *list_of, YError **error);
bool parse_state_start_enum(ParseState &state, const char *id, bool is_flags, YError **error);

// Parses one source text into `state`. On failure the definitions of this
// text are removed again and the error says why.
bool parse_yschema_contents(ParseState &state, std::string_view contents, YError **error);

// Parses the files in order, printing what fails. Null when `strict` is set
// and a file failed; else the schema table.
std::unique_ptr<SchemaTable> parse_yschema_files(const std::vector<std::string> &files,
                                                 bool strict);
