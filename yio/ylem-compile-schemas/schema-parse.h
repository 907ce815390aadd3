// Reading schema sources: the state shared by the markup callbacks, the
// element grammar, and the driver loop over source files with the rollback
// of a file that fails.
#pragma once

#include "schema-enum.h"
#include "schema-key.h"
#include "schema-state.h"

#include "ylem/markup.h"
#include "ylem/ptr.h"

#include <ylem/yerror.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SchemaReader {
  YPtr<YMarkupParseContext, y_markup_parse_context_free> markup;
  std::string contents;
};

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

  // One markup parser and one read buffer for every file of the run
  // (shared with parse_state_share_reader), made on first use.
  std::shared_ptr<SchemaReader> reader;

  // Definitions of the files before, which stay unchanged while this state
  // is filled: lookups and duplicate checks see them as if they were in the
  // tables above; a rollback leaves them alone.
  const ParseState *base = nullptr;
};

// Lets `to` read with the parser and buffer of `from`.
void parse_state_share_reader(ParseState &to, ParseState &from);

// The schema or type under `id` in `state` or its bases, or null.
SchemaState *parse_state_find_schema(const ParseState &state, std::string_view id);
EnumState *parse_state_find_type(const ParseState &state, bool is_flags, std::string_view id);

bool parse_state_start_schema(ParseState &state, const char *id, const char *path,
                              const char *gettext_domain, const char *extends_name,
                              const char *list_of, YError **error);
bool parse_state_start_enum(ParseState &state, const char *id, bool is_flags, YError **error);

// Parses one source text into `state`. On failure the definitions of this
// text are removed again and the error says why.
bool parse_yschema_contents(ParseState &state, std::string_view contents, YError **error);

// Reads and parses one file into `state`, printing what fails. False when it
// failed and `strict` is set: the run has to stop.
bool parse_yschema_file(ParseState &state, const std::string &path, bool strict);
