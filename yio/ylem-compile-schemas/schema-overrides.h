// Vendor override files: key files whose groups name schemas and whose
// entries give keys new defaults.
#pragma once

#include "schema-state.h"

#include <string>
#include <vector>

// Applies the files in order. False when `strict` is set and a problem ended
// the run; every problem is printed on standard error.
bool set_overrides(SchemaTable &schema_table, const std::vector<std::string> &files, bool strict);

struct YKeyFile;
// Applies one loaded override file; `filename` names it in the messages.
// False when `strict` is set and a problem ended the run.
bool set_overrides_from_key_file(SchemaTable &schema_table, YKeyFile *key_file,
                                 const char *filename, bool strict);
