// The loop over schema source files: enums first, then schemas.
#include "schema-files.h"

#include "schema-parse.h"
#include "ylem/strfuncs.h"

std::unique_ptr<SchemaTable> parse_yschema_files(const std::vector<std::string> &files,
                                                 bool strict) {
  // Types mostly come from the ".enums.xml" files in front; the rest are
  // read against what those define.
  ParseState types;
  size_t i = 0;
  for (; i < files.size() && y_str_has_suffix(files[i].c_str(), ".enums.xml"); i++)
    if (!parse_yschema_file(types, files[i], strict)) return nullptr;

  ParseState state;
  state.base = &types;
  parse_state_share_reader(state, types);
  for (; i < files.size(); i++)
    if (!parse_yschema_file(state, files[i], strict)) return nullptr;
  state.schema_table.merge(types.schema_table);
  return std::make_unique<SchemaTable>(std::move(state.schema_table));
}
