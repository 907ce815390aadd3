// ylem-genmarshal: reads signature lines such as "VOID:INT,BOOL" and writes
// closure marshaller prototypes and functions to standard output.
#include "genmarshal.h"

#include "ylem/config.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/output.h"
#include "ylem/scanner.h"
#include "ylem/strfuncs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Runs the tool from the command line. Options are stripped out of argv first, and the words that
// remain are the inputs, with standard input as the default. One scanner is then pointed at each
// input in turn, between an opening and a closing piece of boilerplate that depend on the options.
// An input that cannot be opened is reported and skipped, and the others are still processed.
// Output is flushed and checked at the end so that a write failure shows in the exit status.
const char *const kProgramName = "ylem-genmarshal";

// Returns false when the text could not be written.
bool print_blurb(FILE *bout, bool print_help) {
  if (!print_help) {
    fprintf(bout, "%s version ", kProgramName);
    fprintf(bout, "%u.%u.%u", static_cast<unsigned>(YLEM_MAJOR_VERSION),
            static_cast<unsigned>(YLEM_MINOR_VERSION), static_cast<unsigned>(YLEM_MICRO_VERSION));
    fprintf(bout, "\n");
    fprintf(bout, "%s comes with ABSOLUTELY NO WARRANTY.\n", kProgramName);
    fprintf(bout, "You may redistribute copies of %s under the terms of\n", kProgramName);
    fprintf(bout, "the Ylem licence which can be found in the Ylem source package.\n");
    fprintf(bout, "Sources, examples and contact information are available at %s\n", YLEM_WEBSITE);
  } else {
    fprintf(bout, "Usage:\n");
    fprintf(bout, "  %s [OPTION...] [FILES...]\n\n", kProgramName);
    fprintf(bout, "Help Options:\n");
    fprintf(bout, "  -h, --help                 Show this help message\n\n");
    fprintf(bout, "Utility Options:\n");
    fprintf(bout, "  --header                   Generate C headers\n");
    fprintf(bout, "  --body                     Generate C code\n");
    fprintf(bout, "  --prefix=string            Specify marshaller prefix\n");
    fprintf(bout, "  --skip-source              Skip source location comments\n");
    fprintf(bout, "  --stdinc, --nostdinc       Include/use standard marshallers\n");
    fprintf(bout, "  --internal                 Mark generated functions as internal\n");
    fprintf(bout, "  --valist-marshallers       Generate va_list marshallers\n");
    fprintf(bout, "  -v, --version              Print version informations\n");
    fprintf(bout, "  --y-fatal-warnings         Make warnings fatal (abort)\n");
  }
  // The flush comes first because buffered text may not fail until it is really written; ferror
  // then catches errors from the earlier prints.
  return fflush(bout) == 0 && !ferror(bout);
}

// Applies the options and removes them from the vector; help and version end
// the process. Every other word, '-' or not, stays as an input name.
void parse_args(int *argc_p, char ***argv_p) {
  // Works in two passes: the first sets each used word to null, the second closes the gaps.
  // Options take effect in order, so the later of --stdinc and --nostdinc wins, and help or
  // version exits before later words are looked at.
  int argc = *argc_p;
  char **argv = *argv_p;

  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (strcmp("--header", arg) == 0) {
      gen_cheader = true;
      argv[i] = nullptr;
    } else if (strcmp("--body", arg) == 0) {
      gen_cbody = true;
      argv[i] = nullptr;
    } else if (strcmp("--skip-source", arg) == 0) {
      skip_ploc = true;
      argv[i] = nullptr;
    } else if (strcmp("--nostdinc", arg) == 0) {
      std_includes = false;
      argv[i] = nullptr;
    } else if (strcmp("--stdinc", arg) == 0) {
      std_includes = true;
      argv[i] = nullptr;
    } else if (strcmp("--internal", arg) == 0) {
      gen_internal = true;
      argv[i] = nullptr;
    } else if (strcmp("--valist-marshallers", arg) == 0) {
      gen_valist = true;
      // 9 is the length of "--prefix=", so arg + 9 is the text after the equals sign, possibly
      // empty.
      argv[i] = nullptr;
    } else if (strncmp("--prefix=", arg, 9) == 0) {
      marshaller_prefix = arg + 9;
      argv[i] = nullptr;
    } else if (strcmp("--prefix", arg) == 0) {
      // The next word is taken whatever it looks like, and is cleared so that it is not read as an
      // input name. As the last word, --prefix leaves the current prefix in place.
      if (i + 1 < argc) {
        marshaller_prefix = argv[i + 1];
        argv[i + 1] = nullptr;
      }
      argv[i] = nullptr;
      // Steps over the value, which is now null and must not reach strcmp.
      i++;
    } else if (strcmp("-h", arg) == 0 || strcmp("-?", arg) == 0 || strcmp("--help", arg) == 0) {
      exit(print_blurb(stderr, true) ? 0 : 1);
    } else if (strcmp("-v", arg) == 0 || strcmp("--version", arg) == 0) {
      exit(print_blurb(stderr, false) ? 0 : 1);
    } else if (strcmp("--y-fatal-warnings", arg) == 0) {
      // The mask returned by the first call is widened with warnings and criticals and then set,
      // so a report such as an unknown type ends the run.
      YLogLevelFlags fatal_mask = y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
      fatal_mask = fatal_mask | Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL;
      y_log_set_always_fatal(fatal_mask);
      argv[i] = nullptr;
    }
  }

  // e stays 0 until the first gap and is then the next free slot. With "prog --header a --body b",
  // the gap at 1 takes a, slot 2 takes b, and argc becomes 3. If nothing was removed, e is still 0
  // and argc is left alone.
  int e = 0;
  for (int i = 1; i < argc; i++) {
    if (e) {
      if (argv[i]) {
        argv[e++] = argv[i];
        argv[i] = nullptr;
      }
    } else if (!argv[i]) {
      e = i;
    }
  }
  if (e) *argc_p = e;
}

}  // namespace

int main(int argc, char *argv[]) {
  // Keeps the part after the last slash, so "/usr/bin/tool" becomes "tool"; a name without a slash
  // is used whole.
  const char *slash = strrchr(argv[0], '/');
  y_set_prgname(slash ? slash + 1 : argv[0]);
  y_exit_on_out_of_memory();
  y_stdout_use_large_buffer();

  parse_args(&argc, &argv);

  std::vector<const char *> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  if (files.empty()) files.push_back("/dev/stdin");

  YScanner *scanner = y_scanner_new(&scanner_config_template);
  fout = stdout;
  if (std_includes) add_standard_marshallers();

  const char *prefix = marshaller_prefix.c_str();
  fprintf(fout, "\n");
  // The include guard is tied to the standard includes as well as to the header. The closing
  // #endif below tests the same two conditions, and the pair must stay in step.
  if (gen_cheader && std_includes) {
    fprintf(fout, "#ifndef __%s_MARSHAL_H__\n", prefix);
    fprintf(fout, "#define __%s_MARSHAL_H__\n\n", prefix);
  }
  if ((gen_cheader || gen_cbody) && std_includes) fprintf(fout, "#include\t<ylem-object.h>\n\n");
  // When header and body are both requested, the generated functions also fall between this line
  // and Y_END_DECLS.
  if (gen_cheader) fprintf(fout, "Y_BEGIN_DECLS\n");
  if (gen_cbody) put_marshal_value_getters();

  for (const char *file : files) {
    // Standard input is duplicated so that the close at the end of the loop releases the copy and
    // leaves descriptor 0 open. This also lets "/dev/stdin" be named more than once.
    int fd = strcmp(file, "/dev/stdin") == 0 ? dup(0) : open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      y_warning("failed to open \"%s\": %s", file, y_strerror(errno));
      exit_status |= 1;
      continue;
    }
    // Set before scanning, because parse_line copies the name into each signature's location.
    scanner->input_name = file;
    y_scanner_input_file(scanner, fd);
    process_signatures(scanner);
    // The descriptor stays open until the signatures are processed, since the scanner reads from
    // it as tokens are requested.
    close(fd);
  }

  if (gen_cheader) {
    fprintf(fout, "\nY_END_DECLS\n");
    if (std_includes) fprintf(fout, "\n#endif /* __%s_MARSHAL_H__ */\n", prefix);
  }
  fprintf(fout, "\n");

  // A full disk or a closed pipe must not pass for a complete file.
  if (fflush(fout) != 0 || ferror(fout)) {
    y_warning("failed to write output: %s", y_strerror(errno));
    exit_status |= 1;
  }

  y_scanner_destroy(scanner);
  marshallers.clear();
  return exit_status;
}
