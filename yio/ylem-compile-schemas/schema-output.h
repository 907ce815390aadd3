// The compiled schema file: a root table of schema ids, one nested table per
// schema with its entries and its special ".path", ".extends", ".list-of" and
// ".gettext-domain" entries. Each schema's table is made from its key
// records only when the layout reaches it, straight into the file's image.
#pragma once

#include "schema-state.h"

#include <ylem/yerror.h>

#include <cstdint>
#include <vector>

// Prints the warnings about child entries naming no schema (in descending
// id order), then lays out the file. Serialises every key, so no key may
// change afterwards.
bool schema_table_get_contents(SchemaTable &schema_table, bool byteswap,
                               std::vector<std::uint8_t> *out, YError **error);
// The same, written to `filename` in place of what was there.
bool write_to_file(SchemaTable &schema_table, const char *filename, YError **error);
