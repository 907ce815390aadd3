// Command-line option parser: a context of option groups, each a table of
// entries; parsing fills the entries' variables (or calls their callbacks)
// and removes what it used from the argument vector. Contexts share no
// state, so a program may build and parse several.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef struct _YOptionContext YOptionContext;
typedef struct _YOptionGroup YOptionGroup;

typedef enum {
  Y_OPTION_FLAG_NONE = 0,
  Y_OPTION_FLAG_HIDDEN = 1 << 0,        // not listed in the help
  Y_OPTION_FLAG_IN_MAIN = 1 << 1,       // listed with the main options
  Y_OPTION_FLAG_REVERSE = 1 << 2,       // a NONE option stores FALSE
  Y_OPTION_FLAG_NO_ARG = 1 << 3,        // a callback option takes no value
  Y_OPTION_FLAG_FILENAME = 1 << 4,      // a callback's value is a file name
  Y_OPTION_FLAG_OPTIONAL_ARG = 1 << 5,  // a callback's value only with --opt=v or -ov
  Y_OPTION_FLAG_NOALIAS = 1 << 6,       // no --GROUP-NAME alias
} YOptionFlags;

typedef enum {
  Y_OPTION_ARG_NONE,            // yboolean *
  Y_OPTION_ARG_STRING,          // char ** (new string, y_free)
  Y_OPTION_ARG_INT,             // int *
  Y_OPTION_ARG_CALLBACK,        // YOptionArgFunc
  Y_OPTION_ARG_FILENAME,        // char ** (new string, y_free)
  Y_OPTION_ARG_STRING_ARRAY,    // char *** (new vector, y_strfreev), one per occurrence
  Y_OPTION_ARG_FILENAME_ARRAY,  // char ***
  Y_OPTION_ARG_DOUBLE,          // double *
  Y_OPTION_ARG_INT64,           // yint64 *
} YOptionArg;

typedef yboolean (*YOptionArgFunc)(const char *option_name, const char *value, ypointer data,
                                   YError **error);

typedef struct {
  const char *long_name;
  char short_name;
  int flags;  // YOptionFlags
  YOptionArg arg;
  ypointer arg_data;
  const char *description;
  const char *arg_description;
} YOptionEntry;

// An entry with this long name receives the words that are not options.
#define Y_OPTION_REMAINING ""
#define Y_OPTION_ENTRY_NULL \
  { NULL, 0, 0, Y_OPTION_ARG_NONE, NULL, NULL, NULL }

YQuark y_option_error_quark(void);
#define Y_OPTION_ERROR (y_option_error_quark())
typedef enum {
  Y_OPTION_ERROR_UNKNOWN_OPTION,
  Y_OPTION_ERROR_BAD_VALUE,
  Y_OPTION_ERROR_FAILED,
} YOptionError;

// parameter_string follows "[OPTION…]" on the usage line (may be null).
YOptionContext *y_option_context_new(const char *parameter_string);
void y_option_context_free(YOptionContext *context);
void y_option_context_set_summary(YOptionContext *context, const char *summary);
void y_option_context_set_description(YOptionContext *context, const char *description);
// The domain of the summary, the description and the main entries' texts.
void y_option_context_set_translation_domain(YOptionContext *context, const char *domain);
// On by default: -h, -?, --help, --help-all, --help-GROUP print help and exit 0.
void y_option_context_set_help_enabled(YOptionContext *context, yboolean help_enabled);
// Unknown options then stay in the vector instead of failing the parse.
void y_option_context_set_ignore_unknown_options(YOptionContext *context, yboolean ignore);
// entries ends with an entry whose long_name is null; the table is borrowed.
void y_option_context_add_main_entries(YOptionContext *context, const YOptionEntry *entries,
                                       const char *translation_domain);
// The context takes the group.
void y_option_context_add_group(YOptionContext *context, YOptionGroup *group);

// Parses *argv (argv[0] is the program), fills the entries and leaves
// argv[0] and the words it did not use, in order, in *argv / *argc. On
// failure nothing is stored and the vector is unchanged. "--" ends the
// options and is removed.
yboolean y_option_context_parse(YOptionContext *context, int *argc, char ***argv, YError **error);
// The same over an owned string vector; removed words are freed.
yboolean y_option_context_parse_strv(YOptionContext *context, char ***arguments, YError **error);

// The help text: main_help lists the main options; group lists only that
// group; main_help FALSE without a group lists everything. y_free the result.
char *y_option_context_get_help(YOptionContext *context, yboolean main_help, YOptionGroup *group);

// name is used in --help-NAME; description is the group's title in the help,
// help_description the text of its --help-NAME line.
YOptionGroup *y_option_group_new(const char *name, const char *description,
                                 const char *help_description, ypointer user_data,
                                 YDestroyNotify destroy);
void y_option_group_add_entries(YOptionGroup *group, const YOptionEntry *entries);
void y_option_group_set_translation_domain(YOptionGroup *group, const char *domain);

Y_END_DECLS
