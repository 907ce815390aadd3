// Compiles arbitrary schema source text in-process: parse (twice, so that the
// second pass meets every id again and rolls back), then lay out the table.
#include "schema-output.h"
#include "schema-parse.h"

#include "ylem/error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  ParseState state;
  for (int pass = 0; pass < 2; pass++) {
    YErrorHolder error;
    parse_yschema_contents(state, text, error.out());
  }
  std::vector<std::uint8_t> bytes;
  YErrorHolder error;
  schema_table_get_contents(state.schema_table, false, &bytes, error.out());
  return 0;
}
