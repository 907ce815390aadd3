// The marshaller generator on arbitrary signature lines: the first byte
// picks the settings (header, body, va_list, internal, standard
// marshallers, source locations, an empty prefix), the rest is the input.
// The generated text goes to memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "genmarshal.h"
#include "ylem/log.h"

namespace {

void quiet(const char *, YLogLevelFlags, const char *, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  y_log_set_default_handler(quiet, nullptr);
  unsigned bits = 0;
  if (size > 0) {
    bits = data[0];
    data++;
    size--;
  }
  gen_cheader = bits & 1;
  gen_cbody = bits & 2;
  gen_valist = bits & 4;
  gen_internal = bits & 8;
  std_includes = !(bits & 16);
  skip_ploc = bits & 32;
  marshaller_prefix = bits & 64 ? "" : "y_cclosure_user_marshal";
  exit_status = 0;
  marshallers.clear();
  if (std_includes) add_standard_marshallers();

  char *text = nullptr;
  size_t length = 0;
  fout = open_memstream(&text, &length);
  if (!fout) return 0;
  if (gen_cbody) put_marshal_value_getters();
  YScanner *scanner = y_scanner_new(&scanner_config_template);
  scanner->input_name = "fuzz.list";
  y_scanner_input_text(scanner, reinterpret_cast<const char *>(data), size);
  process_signatures(scanner);
  y_scanner_destroy(scanner);
  fclose(fout);
  fout = nullptr;
  free(text);
  marshallers.clear();
  return 0;
}
