// The compiler's run: directory scan and sort, parsing, override files and
// the write of yschemas.compiled.
#include "schema-driver.h"

#include "schema-files.h"
#include "schema-output.h"
#include "schema-overrides.h"

#include "ylem/dir.h"
#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

#include <algorithm>
#include <cstring>

// Freeing tens of thousands of records one by one just before exit only
// costs time; this keeps them reachable for leak checkers (volatile, so the
// store is not dropped as never read).
SchemaTable *volatile schemas_at_exit = nullptr;

namespace {

struct SourceLists {
  std::vector<std::string> sources;
  std::vector<std::string> overrides;
};

// False (with the message printed) when the directory cannot be read.
bool scan_directory(const std::string &dir, SourceLists &lists) {
  std::vector<std::string> names;
  YErrorHolder error;
  if (!y_dir_list(dir.c_str(), names, error.out())) {
    y_printerr("%s\n", error->message);
    return false;
  }
  for (const std::string &name : names) {
    const char *n = name.c_str();
    if (y_str_has_suffix(n, ".yschema.xml") || y_str_has_suffix(n, ".enums.xml"))
      lists.sources.push_back(y_build_filename_str({dir, name}));
    else if (y_str_has_suffix(n, ".yschema.override"))
      lists.overrides.push_back(y_build_filename_str({dir, name}));
  }
  std::sort(lists.sources.begin(), lists.sources.end(), schema_source_less);
  std::sort(lists.overrides.begin(), lists.overrides.end(), schema_source_less);
  return true;
}

void remove_stale_output(const std::string &output) {
  y_print("%s", _("No schema files found: "));
  if (y_unlink(output.c_str()) == 0)
    y_print("%s", _("removed existing output file.\n"));
  else
    y_print("%s", _("doing nothing.\n"));
}

}  // namespace

bool schema_source_less(const std::string &a, const std::string &b) {
  bool a_enums = y_str_has_suffix(a.c_str(), ".enums.xml");
  bool b_enums = y_str_has_suffix(b.c_str(), ".enums.xml");
  if (a_enums != b_enums) return a_enums;
  return std::strcmp(a.c_str(), b.c_str()) < 0;
}

int schema_compiler_run(const SchemaCompilerOptions &options) {
  // With "--schema-file" and no directory the output goes to the current
  // directory unless "--targetdir" says otherwise.
  std::string srcdir = options.source_dir.value_or("");
  std::string target = options.target_dir.value_or(srcdir);
  std::string output = y_build_filename_str({target, "yschemas.compiled"});

  SourceLists lists;
  if (options.schema_files) {
    lists.sources = *options.schema_files;
  } else {
    if (!scan_directory(srcdir, lists)) return 1;
    if (lists.sources.empty()) {
      remove_stale_output(output);
      return 0;
    }
  }

  std::unique_ptr<SchemaTable> table = parse_yschema_files(lists.sources, options.strict);
  if (!table) return 1;
  if (!options.schema_files && !set_overrides(*table, lists.overrides, options.strict)) return 1;
  YErrorHolder error;
  bool ok = options.dry_run || write_to_file(*table, output.c_str(), error.out());
  if (!ok) y_printerr("%s\n", error->message);
  schemas_at_exit = table.release();
  return ok ? 0 : 1;
}
