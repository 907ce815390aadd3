// The driver loop over schema source files.
#pragma once

#include "schema-state.h"

#include <memory>
#include <string>
#include <vector>

// Parses the files in order, printing what fails. Null when `strict` is set
// and a file failed; else the schema table. The leading ".enums.xml" files
// are read into a state of their own that the later files see as their base.
std::unique_ptr<SchemaTable> parse_yschema_files(const std::vector<std::string> &files,
                                                 bool strict);
