// ylem-compile-schemas: compiles a directory of settings schema sources into
// yschemas.compiled.
#include "schema-files.h"
#include "schema-output.h"
#include "schema-overrides.h"

#include "ylem/dir.h"
#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/option.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"


#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Compiles schema sources into one yschemas.compiled file, in stages that each need the one
// before: parse the options, gather the source and override paths, parse the sources into a
// SchemaTable, apply the overrides to it and write it out. The paths come from a sorted directory
// listing or, with "--schema-file", from the command line, in which case no overrides are read. A
// stage that fails ends the run with status 1. At the end the table and the written tree are
// handed to these two globals instead of being freed.
SchemaTable *schemas_at_exit = nullptr;
YvdbHashTable *tree_at_exit = nullptr;

namespace {

// ".enums.xml" sources first, so their types exist before the schemas that
// use them; otherwise byte order.
bool compare_strings(const std::string &a, const std::string &b) {
  bool a_enums = y_str_has_suffix(a.c_str(), ".enums.xml");
  bool b_enums = y_str_has_suffix(b.c_str(), ".enums.xml");
  // When just one of the two is an enums file, it goes first: "z.enums.xml" sorts before
  // "a.yschema.xml". Two of the same kind fall through to the byte comparison, which does not
  // depend on the locale.
  if (a_enums != b_enums) return a_enums;
  return std::strcmp(a.c_str(), b.c_str()) < 0;
}

}  // namespace

int main(int argc, char **argv) {
  y_i18n_init();

  char *targetdir = nullptr;
  yboolean strict = FALSE;
  yboolean dry_run = FALSE;
  char **schema_files = nullptr;
  yboolean allow_any_name_option = FALSE;
  const YOptionEntry entries[] = {
      {"targetdir", 0, 0, Y_OPTION_ARG_FILENAME, &targetdir,
       N_("where to store the yschemas.compiled file"), N_("DIRECTORY")},
      {"strict", 0, 0, Y_OPTION_ARG_NONE, &strict, N_("Abort on any errors in schemas"), nullptr},
      {"dry-run", 0, 0, Y_OPTION_ARG_NONE, &dry_run, N_("Do not write the yschema.compiled file"),
       nullptr},
      {"allow-any-name", 0, 0, Y_OPTION_ARG_NONE, &allow_any_name_option,
       N_("Do not enforce key name restrictions"), nullptr},
      {"schema-file", 0, Y_OPTION_FLAG_HIDDEN, Y_OPTION_ARG_FILENAME_ARRAY, &schema_files,
       nullptr, nullptr},
      {nullptr, 0, 0, Y_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };

  YOptionContext *context = y_option_context_new(N_("DIRECTORY"));
  y_option_context_set_translation_domain(context, YLEM_GETTEXT_PACKAGE);
  y_option_context_set_summary(context,
                               N_("Compile all YSettings schema files into a schema cache.\n"
                                  "Schema files are required to have the extension .yschema.xml,\n"
                                  "and the cache file is called yschemas.compiled."));
  y_option_context_add_main_entries(context, entries, YLEM_GETTEXT_PACKAGE);
  YErrorHolder error;
  bool parsed = y_option_context_parse(context, &argc, &argv, error.out());
  y_option_context_free(context);
  // Copied out so that every early return below releases them.
  std::optional<std::string> target_option;
  if (targetdir) target_option = targetdir;
  y_free(targetdir);
  // Recorded before the array is freed, because the rest of the run branches on whether the option
  // was given.
  const bool have_schema_files = schema_files != nullptr;
  std::vector<std::string> given_files;
  // The test of f itself covers the option being absent, when the array is null.
  for (char **f = schema_files; f && *f; f++) given_files.emplace_back(*f);
  y_strfreev(schema_files);
  if (!parsed) {
    y_printerr("%s\n", error->message);
    return 1;
  }
  // This variable is not local to main and is not passed to the parser as an argument, so it has
  // to be set before parse_yschema_files runs.
  allow_any_name = allow_any_name_option;

  if (!have_schema_files && argc != 2) {
    y_printerr("%s", _("You should give exactly one directory name\n"));
    return 1;
  }
  // With "--schema-file" and no directory the output goes to the current
  // directory unless "--targetdir" says otherwise.
  std::string srcdir = argc > 1 ? argv[1] : "";
  // With "--targetdir out" and directory "in", sources are read from "in" and the result is
  // out/yschemas.compiled; without the option it is in/yschemas.compiled.
  std::string target = target_option.value_or(srcdir);
  std::string output = y_build_filename_str({target, "yschemas.compiled"});

  std::vector<std::string> sources;
  std::vector<std::string> overrides;
  if (!have_schema_files) {
    std::vector<std::string> names;
    if (!y_dir_list(srcdir.c_str(), names, error.out())) {
      y_printerr("%s\n", error->message);
      return 1;
    }
    for (const std::string &name : names) {
      const char *n = name.c_str();
      // Names with other endings are skipped without a message, among them an earlier
      // yschemas.compiled in the same directory.
      if (y_str_has_suffix(n, ".yschema.xml") || y_str_has_suffix(n, ".enums.xml"))
        sources.push_back(y_build_filename_str({srcdir, name}));
      else if (y_str_has_suffix(n, ".yschema.override"))
        overrides.push_back(y_build_filename_str({srcdir, name}));
    }
    // Override files alone do not count: without a source there is nothing to compile, and the run
    // ends with status 0.
    if (sources.empty()) {
      y_print("%s", _("No schema files found: "));
      if (y_unlink(output.c_str()) == 0)
        y_print("%s", _("removed existing output file.\n"));
      else
        y_print("%s", _("doing nothing.\n"));
      return 0;
    }
    // Sorting makes the parse order independent of the order in which the directory is listed.
    std::sort(sources.begin(), sources.end(), compare_strings);
    std::sort(overrides.begin(), overrides.end(), compare_strings);
  } else {
    // Files named on the command line keep their given order, so enums files are not moved to the
    // front here.
    sources = std::move(given_files);
  }

  std::unique_ptr<SchemaTable> table = parse_yschema_files(sources, strict);
  if (!table) return 1;
  // Overrides are applied to the parsed table itself, so this has to come after the parse and
  // before the write.
  if (!have_schema_files && !set_overrides(*table, overrides, strict)) return 1;
  YvdbHashTablePtr tree;
  // A dry run stops at the first operand: nothing is written, tree stays null and ok is true, so
  // the error is read only after a failed write.
  bool ok = dry_run || write_to_file(*table, output.c_str(), error.out(), &tree);
  if (!ok) y_printerr("%s\n", error->message);
  // Freeing tens of thousands of records one by one just before exit only
  // costs time; the globals keep them reachable for leak checkers.
  schemas_at_exit = table.release();
  // After release the smart pointers are null and free nothing when main returns.
  tree_at_exit = tree.release();
  return ok ? 0 : 1;
}
