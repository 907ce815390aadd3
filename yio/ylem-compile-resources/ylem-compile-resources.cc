// ylem-compile-resources: compiles a resource specification into a bundle,
// a C source that embeds it, its header, or a dependency list.
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/option.h"
#include "ylem/ptr.h"
#include "ylem/strfuncs.h"
#include "resource-compiler.h"

// Turns the command line into a ResourceCompileRequest and hands it to compile_resources, whose
// return value becomes the exit status. The option parser writes into plain locals through the
// addresses in the entry table; smart pointers then take over the strings, and the request is
// filled from the raw pointers. A failed parse or a wrong number of file names ends the run with
// status 1 before a request is built.
int main(int argc, char **argv) {
  y_i18n_init();
  y_exit_on_out_of_memory("ylem-compile-resources");

  // Null or FALSE here means the option was not given, and the code below relies on that to leave
  // request fields alone.
  char *target = nullptr;
  char **sourcedir_args = nullptr;
  yboolean generate_automatic = FALSE;
  yboolean generate_header = FALSE;
  yboolean generate_source = FALSE;
  yboolean generate_dependencies = FALSE;
  yboolean manual_register = FALSE;
  yboolean internal = FALSE;
  char *c_name = nullptr;

  const YOptionEntry entries[] = {
      {"target", 0, 0, Y_OPTION_ARG_FILENAME, &target, N_("name of the output file"), N_("FILE")},
      {"sourcedir", 0, 0, Y_OPTION_ARG_FILENAME_ARRAY, &sourcedir_args,
       N_("The directories where files are to be read from (default to current directory)"),
       N_("DIRECTORY")},
      {"generate", 0, 0, Y_OPTION_ARG_NONE, &generate_automatic,
       N_("Generate output in the format selected for by the target filename extension"), nullptr},
      {"generate-header", 0, 0, Y_OPTION_ARG_NONE, &generate_header, N_("Generate source header"),
       nullptr},
      {"generate-source", 0, 0, Y_OPTION_ARG_NONE, &generate_source,
       N_("Generate sourcecode used to link in the resource file into your code"), nullptr},
      {"generate-dependencies", 0, 0, Y_OPTION_ARG_NONE, &generate_dependencies,
       N_("Generate dependency list"), nullptr},
      {"manual-register", 0, 0, Y_OPTION_ARG_NONE, &manual_register,
       N_("Don't automatically create and register resource"), nullptr},
      {"internal", 0, 0, Y_OPTION_ARG_NONE, &internal,
       N_("Don't export functions; declare them Y_GNUC_INTERNAL"), nullptr},
      {"c-name", 0, 0, Y_OPTION_ARG_STRING, &c_name,
       N_("C identifier name used for the generated source code"), nullptr},
      Y_OPTION_ENTRY_NULL,
  };

  YOptionContext *context = y_option_context_new(N_("FILE"));
  y_option_context_set_translation_domain(context, YLEM_GETTEXT_PACKAGE);
  y_option_context_set_summary(
      context, N_("Compile a resource specification into a resource file.\n"
                  "Resource specification files have the extension .yresource.xml,\n"
                  "and the resource file have the extension called .yresource."));
  y_option_context_add_main_entries(context, entries, YLEM_GETTEXT_PACKAGE);
  YErrorHolder error;
  bool parsed = y_option_context_parse(context, &argc, &argv, error.out());
  // Freed before the result is looked at, so one call serves both the failed and the successful
  // parse.
  y_option_context_free(context);
  // What the parser filled is released however the run ends.
  YCharPtr owned_target(target);
  YCharPtr owned_c_name(c_name);
  YStrvPtr owned_sourcedirs(sourcedir_args);
  if (!parsed) {
    y_printerr("%s\n", error->message);
    return 1;
  }
  // The parser takes the options out of argv, and argc still counts the program name: "prog a.xml"
  // gives 2, while no file gives 1 and two files give 3.
  if (argc != 2) {
    y_printerr("%s", _("You should give exactly one file name\n"));
    return 1;
  }

  ResourceCompileRequest request;
  request.srcfile = argv[1];
  if (target) request.target = target;
  if (c_name) request.c_name = c_name;
  // The array ends with a null pointer, so its length gives the end of the range: two
  // "--sourcedir" options copy elements 0 and 1. Without the option sourcedirs is not touched.
  if (sourcedir_args)
    request.sourcedirs.emplace(sourcedir_args, sourcedir_args + y_strv_length(sourcedir_args));
  // The generate flags are passed on as given; combinations of them are not checked here.
  request.generate_automatic = generate_automatic;
  request.generate_header = generate_header;
  request.generate_source = generate_source;
  request.generate_dependencies = generate_dependencies;
  request.manual_register = manual_register;
  request.internal = internal;
  // The owners above are destroyed only after this call has returned, so the option strings
  // outlive the compile.
  return compile_resources(std::move(request));
}
