// ylem-compile-schemas: compiles a directory of settings schema sources into
// yschemas.compiled.
#include "schema-driver.h"
#include "schema-state.h"

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/option.h"
#include "ylem/output.h"
#include "ylem/strfuncs.h"

#include <optional>
#include <string>
#include <vector>

// Turns the command line into a SchemaCompilerOptions, hands it to schema_compiler_run and passes
// the result through y_exit_status_checked for the exit status. The parser fills plain C variables
// through the pointers in the option table, so these must outlive the parse; their contents then
// move into C++ owners before the first return. One setting travels outside the options object:
// the global allow_any_name, which has to be set before the compiler runs.
int main(int argc, char **argv) {
  y_i18n_init();
  y_exit_on_out_of_memory("ylem-compile-schemas");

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
      {"schema-file", 0, Y_OPTION_FLAG_HIDDEN, Y_OPTION_ARG_FILENAME_ARRAY, &schema_files, nullptr,
       nullptr},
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
  // Without --targetdir the optional stays empty, so the compiler can tell "not given" from a
  // given string.
  if (targetdir) target_option = targetdir;
  y_free(targetdir);
  // Taken from the pointer before the array is freed; the checks below depend on whether the
  // option was given, not on how many names it held.
  const bool have_schema_files = schema_files != nullptr;
  std::vector<std::string> given_files;
  for (char **f = schema_files; f && *f; f++) given_files.emplace_back(*f);
  y_strfreev(schema_files);
  if (!parsed) {
    y_printerr("%s\n", error->message);
    return 1;
  }
  allow_any_name = allow_any_name_option;

  // The parser has taken the options out of argc by now, so "PROGRAM DIR" leaves 2. With
  // --schema-file this check is skipped, and a directory word, if there is one, is still used as
  // the source directory.
  if (!have_schema_files && argc != 2) {
    y_printerr("%s", _("You should give exactly one directory name\n"));
    return 1;
  }
  SchemaCompilerOptions options;
  if (argc > 1) options.source_dir = argv[1];
  options.target_dir = std::move(target_option);
  options.strict = strict;
  options.dry_run = dry_run;
  if (have_schema_files) options.schema_files = std::move(given_files);
  return y_exit_status_checked(schema_compiler_run(options));
}
