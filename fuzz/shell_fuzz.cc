// Arbitrary text through the shell word splitter; every word it yields must
// survive quoting and splitting again unchanged.
#include "ylem/error.h"
#include "ylem/shell.h"
#include "ylem/strfuncs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string line(reinterpret_cast<const char *>(data), size);
  line = line.c_str();  // the splitter reads a C string
  y_free(y_shell_unquote(line.c_str(), nullptr));
  int argc = 0;
  char **argv = nullptr;
  if (!y_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) return 0;
  std::string requoted;
  for (int i = 0; i < argc; i++) {
    char *q = y_shell_quote(argv[i]);
    requoted += std::string(q) + " ";
    y_free(q);
  }
  int argc2 = 0;
  char **argv2 = nullptr;
  if (!y_shell_parse_argv(requoted.c_str(), &argc2, &argv2, nullptr) || argc2 != argc) abort();
  for (int i = 0; i < argc; i++)
    if (std::strcmp(argv[i], argv2[i]) != 0) abort();
  y_strfreev(argv);
  y_strfreev(argv2);
  return 0;
}
