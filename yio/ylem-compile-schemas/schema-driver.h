// The compiler's run: directory scan and sort, parsing, override files and
// the write of yschemas.compiled. The program around it only parses options.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SchemaCompilerOptions {
  std::optional<std::string> source_dir;  // the one directory argument
  std::optional<std::string> target_dir;  // "--targetdir"
  bool strict = false;
  bool dry_run = false;
  // "--schema-file": compile exactly these, in this order, without overrides.
  std::optional<std::vector<std::string>> schema_files;
};

// ".enums.xml" sources first, so their types exist before the schemas that
// use them; otherwise byte order.
bool schema_source_less(const std::string &a, const std::string &b);

// Runs the compiler and returns its exit status; every message is printed.
int schema_compiler_run(const SchemaCompilerOptions &options);
