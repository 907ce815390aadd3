// Opens arbitrary bytes as a hashed table file and queries everything in it.
#include "yio/yvdb.h"
#include "ylem/variant.h"

#include <string>

namespace {

// `budget` bounds the work: a damaged file may nest a table in itself.
void visit(YvdbTable *table, int depth, int &budget) {
  for (const std::string &name : yvdb_table_get_names(table)) {
    if (--budget < 0) return;
    (void)yvdb_table_has_value(table, name);
    // Only the value's frame: the serialised form has a fuzzer of its own, and
    // printing a damaged array of empty elements can take very long.
    if (YVariant *value = yvdb_table_get_value(table, name)) {
      (void)y_variant_get_type_string(value);
      (void)y_variant_get_size(value);
      y_variant_unref(value);
    }
    if (YVariant *raw = yvdb_table_get_raw_value(table, name)) y_variant_unref(raw);
    if (auto children = yvdb_table_list(table, name))
      for (const std::string &child : *children) (void)yvdb_table_has_value(table, name + child);
    if (depth < 3) {
      if (YvdbTable *nested = yvdb_table_get_table(table, name)) {
        visit(nested, depth + 1, budget);
        yvdb_table_unref(nested);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  YError *error = nullptr;
  YvdbTable *table = yvdb_table_new_from_bytes(data, size, false, &error);
  if (!table) {
    y_error_free(error);
    return 0;
  }
  int budget = 4096;
  visit(table, 0, budget);
  yvdb_table_unref(table);
  return 0;
}
