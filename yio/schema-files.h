// The driver loop over schema source files.
#pragma once

#include "schema-state.h"

#include <memory>
#include <string>
#include <vector>

// Parses the files in order, printing what fails. Null when `strict` is set
// and a file failed; else the schema table.
//
// The result and every message are those of reading the files one after
// another; the files after the leading ".enums.xml" ones are also read ahead
// on worker threads, each against the definitions of those leading files
// alone, and a file read ahead is taken as it is when it succeeded and
// defines no id that a file between defined too; any other is read again in
// its turn.
std::unique_ptr<SchemaTable> parse_yschema_files(const std::vector<std::string> &files,
                                                 bool strict);
