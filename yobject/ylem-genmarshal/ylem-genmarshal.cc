// ylem-genmarshal: reads signature lines such as "VOID:INT,BOOL" and writes
// closure marshaller prototypes and functions to standard output.
#include "genmarshal.h"

#include "ylem/config.h"
#include "ylem/fd.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/scanner.h"
#include "ylem/strfuncs.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

const char *const kProgramName = "ylem-genmarshal";

enum class Action { kSetFlag, kPrefix, kHelp, kVersion, kFatalWarnings };

// One option: its line in the help (null: explained by the row above), the
// words that spell it and what it does. Both the help and the parse read
// this table.
struct Option {
  const char *help_words;
  const char *description;
  std::array<const char *, 3> spellings;
  Action action;
  bool GenmarshalOptions::*flag = nullptr;  // kSetFlag: the setting and its new value
  bool flag_value = true;
};

// The first row is the help group, the rest the utility options.
constexpr Option kOptions[] = {
    {"-h, --help", "Show this help message", {"-h", "-?", "--help"}, Action::kHelp},
    {"--header",
     "Generate C headers",
     {"--header"},
     Action::kSetFlag,
     &GenmarshalOptions::gen_cheader},
    {"--body", "Generate C code", {"--body"}, Action::kSetFlag, &GenmarshalOptions::gen_cbody},
    {"--prefix=string", "Specify marshaller prefix", {"--prefix"}, Action::kPrefix},
    {"--skip-source",
     "Skip source location comments",
     {"--skip-source"},
     Action::kSetFlag,
     &GenmarshalOptions::skip_ploc},
    {"--stdinc, --nostdinc",
     "Include/use standard marshallers",
     {"--stdinc"},
     Action::kSetFlag,
     &GenmarshalOptions::std_includes},
    {nullptr, nullptr, {"--nostdinc"}, Action::kSetFlag, &GenmarshalOptions::std_includes, false},
    {"--internal",
     "Mark generated functions as internal",
     {"--internal"},
     Action::kSetFlag,
     &GenmarshalOptions::gen_internal},
    {"--valist-marshallers",
     "Generate va_list marshallers",
     {"--valist-marshallers"},
     Action::kSetFlag,
     &GenmarshalOptions::gen_valist},
    {"-v, --version", "Print version informations", {"-v", "--version"}, Action::kVersion},
    {"--y-fatal-warnings",
     "Make warnings fatal (abort)",
     {"--y-fatal-warnings"},
     Action::kFatalWarnings},
};

void print_option_lines(FILE *bout, std::span<const Option> rows) {
  for (const Option &option : rows)
    if (option.help_words) fprintf(bout, "  %-27s%s\n", option.help_words, option.description);
}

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
    std::span<const Option> rows(kOptions);
    fprintf(bout, "Usage:\n");
    fprintf(bout, "  %s [OPTION...] [FILES...]\n\n", kProgramName);
    fprintf(bout, "Help Options:\n");
    print_option_lines(bout, rows.first(1));
    fprintf(bout, "\nUtility Options:\n");
    print_option_lines(bout, rows.subspan(1));
  }
  return fflush(bout) == 0 && !ferror(bout);
}

// The option a word spells, and for "--prefix=VALUE" where its value starts.
const Option *find_option(const char *word, const char **value) {
  *value = nullptr;
  for (const Option &option : kOptions)
    for (const char *spelling : option.spellings) {
      if (!spelling) break;
      size_t n = strlen(spelling);
      if (strncmp(word, spelling, n) != 0) continue;
      if (word[n] == '\0') return &option;
      if (option.action == Action::kPrefix && word[n] == '=') {
        *value = word + n + 1;
        return &option;
      }
    }
  return nullptr;
}

// Applies the options and removes them from the vector; help and version end
// the process. Every other word, '-' or not, stays as an input name.
void parse_args(GenmarshalOptions &options, int *argc_p, char ***argv_p) {
  int argc = *argc_p;
  char **argv = *argv_p;

  for (int i = 1; i < argc; i++) {
    const char *value;
    const Option *option = find_option(argv[i], &value);
    if (!option) continue;
    if (option->action != Action::kHelp && option->action != Action::kVersion) argv[i] = nullptr;
    switch (option->action) {
      case Action::kSetFlag: options.*option->flag = option->flag_value; break;
      case Action::kPrefix:
        if (value) {
          options.marshaller_prefix = value;
        } else if (i + 1 < argc) {
          options.marshaller_prefix = argv[i + 1];
          argv[++i] = nullptr;
        }
        break;
      case Action::kHelp: exit(print_blurb(stderr, true) ? 0 : 1);
      case Action::kVersion: exit(print_blurb(stderr, false) ? 0 : 1);
      case Action::kFatalWarnings: {
        YLogLevelFlags fatal_mask =
            y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
        y_log_set_always_fatal(fatal_mask | Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL);
        break;
      }
    }
  }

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
  const char *slash = strrchr(argv[0], '/');
  y_set_prgname(slash ? slash + 1 : argv[0]);
  y_exit_on_out_of_memory();

  GenmarshalRun run;
  parse_args(run.options, &argc, &argv);

  std::vector<const char *> files;
  for (int i = 1; i < argc; i++) files.push_back(argv[i]);
  if (files.empty()) files.push_back("/dev/stdin");

  YScanner *scanner = y_scanner_new(&scanner_config_template);
  run.fout = stdout;
  const GenmarshalOptions &options = run.options;
  if (options.std_includes) add_standard_marshallers(run);

  const char *prefix = options.marshaller_prefix.c_str();
  fprintf(run.fout, "\n");
  if (options.gen_cheader && options.std_includes) {
    fprintf(run.fout, "#ifndef __%s_MARSHAL_H__\n", prefix);
    fprintf(run.fout, "#define __%s_MARSHAL_H__\n\n", prefix);
  }
  if ((options.gen_cheader || options.gen_cbody) && options.std_includes)
    fprintf(run.fout, "#include\t<ylem-object.h>\n\n");
  if (options.gen_cheader) fprintf(run.fout, "Y_BEGIN_DECLS\n");
  if (options.gen_cbody) put_marshal_value_getters(run);

  for (const char *file : files) {
    Fd fd(strcmp(file, "/dev/stdin") == 0 ? dup(0) : open(file, O_RDONLY | O_CLOEXEC));
    if (!fd) {
      y_warning("failed to open \"%s\": %s", file, y_strerror(errno));
      run.exit_status |= 1;
      continue;
    }
    scanner->input_name = file;
    y_scanner_input_file(scanner, fd.get());
    process_signatures(run, scanner);
  }

  if (options.gen_cheader) {
    fprintf(run.fout, "\nY_END_DECLS\n");
    if (options.std_includes) fprintf(run.fout, "\n#endif /* __%s_MARSHAL_H__ */\n", prefix);
  }
  fprintf(run.fout, "\n");

  // A full disk or a closed pipe must not pass for a complete file.
  if (fflush(run.fout) != 0 || ferror(run.fout)) {
    y_warning("failed to write output: %s", y_strerror(errno));
    run.exit_status |= 1;
  }

  y_scanner_destroy(scanner);
  return run.exit_status;
}
