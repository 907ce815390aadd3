// Arbitrary argument vectors (words separated by zero bytes) through the
// option parser with every kind of entry. The first byte picks ignore-unknown.
// A failed parse must leave the vector as it was; a good one keeps argv[0]
// and never grows the vector.
#include "ylem/option.h"
#include "ylem/strfuncs.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Serves both callback entries. A value starting with '!' is refused, so the input can make a
// callback fail the parse; a missing value is accepted.
yboolean accept(const char *, const char *value, ypointer, YError **error) {
  if (value && value[0] == '!') {
    y_set_error_literal(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE, "refused");
    return FALSE;
  }
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  bool ignore_unknown = data[0] & 1;
  std::vector<std::string> storage{"prog"};
  std::string word;
  // Two zero bytes in a row produce an empty word. After the first byte, a, NUL, b becomes prog,
  // a, b.
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      storage.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  // The last word needs no terminator and is added even when empty, so the vector has at least two
  // entries.
  storage.push_back(word);

  char *str = nullptr, *file = nullptr;
  char **strs = nullptr, **files = nullptr, **rest = nullptr;
  yboolean flag = FALSE, off = TRUE;
  int num = 0;
  yint64 big = 0;
  double real = 0;
  // Each entry stores through the address of a local above, so those locals must stay alive
  // through the parse. The reversed flag starts TRUE so that giving it changes something.
  const YOptionEntry main_entries[] = {
      {"str", 's', 0, Y_OPTION_ARG_STRING, &str, "s", "S"},
      {"file", 'f', 0, Y_OPTION_ARG_FILENAME, &file, "f", "F"},
      {"strs", 0, 0, Y_OPTION_ARG_STRING_ARRAY, &strs, "ss", nullptr},
      {"flag", 'x', 0, Y_OPTION_ARG_NONE, &flag, "x", nullptr},
      {"off", 'o', Y_OPTION_FLAG_REVERSE, Y_OPTION_ARG_NONE, &off, "o", nullptr},
      {"num", 'n', 0, Y_OPTION_ARG_INT, &num, "n", "N"},
      {"big", 0, 0, Y_OPTION_ARG_INT64, &big, "b", nullptr},
      {"real", 'r', 0, Y_OPTION_ARG_DOUBLE, &real, "r", nullptr},
      {Y_OPTION_REMAINING, 0, 0, Y_OPTION_ARG_FILENAME_ARRAY, &rest, nullptr, nullptr},
      Y_OPTION_ENTRY_NULL};
  const YOptionEntry group_entries[] = {
      {"cb", 'c', Y_OPTION_FLAG_OPTIONAL_ARG, Y_OPTION_ARG_CALLBACK,
       reinterpret_cast<ypointer>(&accept), "c", "V"},
      {"noarg", 'z', Y_OPTION_FLAG_NO_ARG, Y_OPTION_ARG_CALLBACK,
       reinterpret_cast<ypointer>(&accept), "z", nullptr},
      {"files", 0, Y_OPTION_FLAG_HIDDEN, Y_OPTION_ARG_FILENAME_ARRAY, &files, "fs", nullptr},
      Y_OPTION_ENTRY_NULL};
  YOptionContext *ctx = y_option_context_new("ARGS");
  y_option_context_set_help_enabled(ctx, FALSE);  // help would end the process
  y_option_context_set_ignore_unknown_options(ctx, ignore_unknown);
  y_option_context_add_main_entries(ctx, main_entries, nullptr);
  YOptionGroup *g = y_option_group_new("grp", "Group:", "Group options", nullptr, nullptr);
  y_option_group_add_entries(g, group_entries);
  y_option_context_add_group(ctx, g);

  // These pointers lead into the strings of storage, which must not be changed or grown from here
  // on. The closing null is not counted in argc.
  std::vector<char *> argv;
  for (std::string &s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  // Copies the pointers, not the text, so the later comparison detects removed or reordered
  // arguments.
  std::vector<char *> before = argv;
  int argc = static_cast<int>(storage.size());
  char **p = argv.data();
  YError *error = nullptr;
  if (y_option_context_parse(ctx, &argc, &p, &error)) {
    // On success argc must lie between 1 and the original count, the program name must be the same
    // pointer, and the vector must still end in null.
    if (argc < 1 || argc > static_cast<int>(storage.size()) || p[0] != before[0] || p[argc])
      abort();
  } else {
    if (!error || argv != before) abort();
    y_error_free(error);
  }
  // Help is generated after good and failed parses alike, covering the text of both entry tables.
  y_free(y_option_context_get_help(ctx, FALSE, nullptr));
  y_option_context_free(ctx);
  // Strings and arrays stored by the parser are released here; options that were not given leave
  // their pointers null.
  y_free(str);
  y_free(file);
  y_strfreev(strs);
  y_strfreev(files);
  y_strfreev(rest);
  return 0;
}
