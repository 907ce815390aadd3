// ylem-compile-resources: compiles a resource specification into a bundle,
// a C source that embeds it, its header, or a dependency list.
#include <sys/stat.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "ylem/environ.h"
#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/option.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"
#include "yio/resource-file.h"
#include "resource-compiler.h"

namespace {

bool write_to_file(YvdbHashTable *table, const char *filename, YError **error) {
  // Swapping is asked for just on big-endian hosts, so a bundle comes out in the same byte order
  // whichever machine compiles it.
  constexpr bool kByteswap = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  return yvdb_table_write_contents(table, filename, kByteswap, error);
}

// A set variable wins and its value is returned unchecked; the path search runs only without one.
// The result is a new string for the caller to y_free, or null when the search finds nothing.
char *locate_program(const char *variable, const char *program) {
  if (const char *value = y_getenv(variable)) return y_strdup(value);
  return y_find_program_in_path(program);
}

// The temporary bundle of source mode is removed however the run ends.
struct TempBundle {
  char *name = nullptr;
  ~TempBundle() {
    if (name) y_unlink(name);
    y_free(name);
  }
};

bool same_file(const char *a, const char *b) {
  struct stat sa, sb;
  // Device and inode are compared, so two spellings of a path, a symbolic link or a hard link all
  // match. If either path can't be examined, as when the target does not exist yet, the answer is
  // false.
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// With "data/app.yresource.xml" the base shrinks to "app.yresource"; source mode cuts it to "app"
// and returns "data/app.c", bundle mode returns "data/app.yresource".
std::string derive_target(const char *srcfile, bool generate_source) {
  char *dir = y_path_get_dirname(srcfile);
  char *base_c = y_path_get_basename(srcfile);
  std::string base = base_c;
  y_free(base_c);
  // The .xml ending has to go first, since .yresource is only recognised at the very end of what
  // remains.
  if (base.ends_with(".xml")) base.resize(base.size() - 4);
  if (generate_source) {
    if (base.ends_with(".yresource")) base.resize(base.size() - 10);
    base += ".c";
  } else if (!base.ends_with(".yresource")) {
    // "app.xml" becomes "app.yresource", while an input already called "app.yresource" keeps its
    // name, the clash main tests for with same_file.
    base += ".yresource";
  }
  char *joined = y_build_filename(dir, base.c_str(), nullptr);
  std::string target = joined;
  y_free(joined);
  y_free(dir);
  return target;
}

}  // namespace

int main(int argc, char **argv) {
  y_i18n_init();
  // Large buffers (file contents, compressed data, the bundle image while it
  // grows) get their own mappings, so each goes back to the system when it
  // is freed instead of staying in the heap while the bundle is laid out.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);

  char *target = nullptr;
  char **sourcedir_args = nullptr;
  yboolean generate_automatic = FALSE;
  yboolean generate_header = FALSE;
  yboolean generate_source = FALSE;
  yboolean generate_dependencies = FALSE;
  yboolean manual_register = FALSE;
  yboolean internal = FALSE;
  char *c_name_arg = nullptr;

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
      {"c-name", 0, 0, Y_OPTION_ARG_STRING, &c_name_arg,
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
  // The owners below do not exist yet on this path, so whatever the parser had stored is freed by
  // hand.
  if (!y_option_context_parse(context, &argc, &argv, error.out())) {
    y_printerr("%s\n", error->message);
    y_option_context_free(context);
    y_free(target);
    y_free(c_name_arg);
    y_strfreev(sourcedir_args);
    return 1;
  }
  y_option_context_free(context);
  // What the parser filled is released however the run ends.
  std::unique_ptr<char, decltype(&y_free)> owned_target(target, y_free);
  // Owners are made after the parse because each copies the pointer as it is at that moment; made
  // earlier, they would hold null.
  std::unique_ptr<char, decltype(&y_free)> owned_c_name(c_name_arg, y_free);
  std::unique_ptr<char *, decltype(&y_strfreev)> owned_sourcedirs(sourcedir_args, y_strfreev);

  if (argc != 2) {
    y_printerr("%s", _("You should give exactly one file name\n"));
    return 1;
  }
  const char *srcfile = argv[1];
  const char *linkage = internal ? "Y_GNUC_INTERNAL" : "extern";

  // Declared outside the block because sourcedirs keeps pointing at it while the resource file is
  // parsed. Without --sourcedir that pointer is left as it was.
  std::vector<std::string> dirs;
  if (sourcedir_args) {
    for (char **d = sourcedir_args; *d; d++) dirs.emplace_back(*d);
    sourcedirs = &dirs;
  }

  // xmllint and rastkit_pixdata are plain pointers declared outside main; the owners made here
  // free them when main returns. A missing xmllint is reported and the run goes on.
  xmllint = locate_program("XMLLINT", "xmllint");
  std::unique_ptr<char, decltype(&y_free)> owned_xmllint(xmllint, y_free);
  if (!xmllint)
    y_printerr("XMLLINT not set and xmllint not found in path; skipping xml preprocessing.\n");
  rastkit_pixdata = locate_program("RASTKIT_PIXDATA", "rastkit-pixdata");
  std::unique_ptr<char, decltype(&y_free)> owned_pixdata(rastkit_pixdata, y_free);

  std::string target_name;
  if (!target) {
    target_name = derive_target(srcfile, generate_source);
    // A resource file named like a bundle would be written over by its own
    // output; nothing is written when only the dependency list is asked for.
    if (same_file(target_name.c_str(), srcfile) && (!generate_dependencies || generate_header)) {
      y_printerr(_("The output file would replace the resource file %s; name another with "
                   "--target\n"),
                 srcfile);
      return 1;
    }
  } else {
    target_name = target;
    // Only an explicit --target is looked at: "out.c" selects source and "out.h" a header, while
    // another ending leaves the flags alone, which with no other mode chosen means a bundle.
    if (generate_automatic) {
      if (target_name.ends_with(".c"))
        generate_source = TRUE;
      else if (target_name.ends_with(".h"))
        generate_header = TRUE;
    }
  }

  ParsedResources parsed = parse_resource_file(srcfile, !generate_dependencies);
  if (!parsed.ok) return 1;

  // Declared ahead of the steps that can fail, so each return after the file is created also
  // unlinks it.
  TempBundle temp_bundle;
  std::string binary_target;
  bool have_binary_target = false;
  std::string c_name = c_name_arg ? c_name_arg : "";
  bool have_c_name = c_name_arg != nullptr;

  if (generate_dependencies) {
    for (const auto &[path, data] : parsed.files->entries)
      fprintf(stdout, "%s\n", data->filename.c_str());
    fflush(stdout);
  } else if (generate_source || generate_header) {
    // Source mode writes the bundle to a temporary file and later reads it back as the bytes to
    // embed. A header alone needs just the C name, so no bundle is written for it.
    if (generate_source) {
      int fd = y_file_open_tmp(nullptr, &temp_bundle.name, nullptr);
      if (fd == -1) {
        y_printerr("Can't open temp file\n");
        return 1;
      }
      // Just the name is needed from here on; the writer and the reader are both given the file by
      // name.
      close(fd);
      binary_target = temp_bundle.name;
      have_binary_target = true;
    }
    if (!have_c_name) {
      c_name = derive_c_name(srcfile);
      have_c_name = true;
    }
  } else {
    binary_target = target_name;
    have_binary_target = true;
  }

  // For "__my_res" skip is 2 and the rest is "my_res". An empty or all-underscore name gives npos,
  // which substr would reject with an exception, so it maps to an empty string.
  std::size_t skip = c_name.find_first_not_of('_');
  std::string c_name_no_underscores = skip == std::string::npos ? "" : c_name.substr(skip);

  if (have_binary_target && !write_to_file(parsed.table.get(), binary_target.c_str(), error.out())) {
    y_printerr("%s\n", error->message);
    return 1;
  }

  if (generate_header) {
    // Dependency mode reaches this point without a derived name.
    if (!have_c_name) c_name = derive_c_name(srcfile);
    FILE *file = fopen(target_name.c_str(), "w");
    if (!file) {
      y_printerr("can't write to file %s", target_name.c_str());
      return 1;
    }
    write_resource_header(file, c_name.c_str(), linkage, manual_register);
    fclose(file);
  } else if (generate_source) {
    char *data = nullptr;
    size_t data_size = 0;
    // The bundle is read before the target is opened, since opening with "w" truncates: a failed
    // read leaves an existing target as it was.
    if (!have_binary_target || !y_resource_read_file(binary_target.c_str(), &data, &data_size, nullptr)) {
      y_printerr("can't read back temporary file");
      return 1;
    }
    FILE *file = fopen(target_name.c_str(), "w");
    if (!file) {
      y_free(data);
      y_printerr("can't write to file %s", target_name.c_str());
      return 1;
    }
    write_resource_source(file, reinterpret_cast<const unsigned char *>(data), data_size,
                          c_name.c_str(), c_name_no_underscores.c_str(), linkage, manual_register);
    fclose(file);
    y_free(data);
  }

  return 0;
}
