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
  GenmarshalRun run;
  run.options.gen_cheader = bits & 1;
  run.options.gen_cbody = bits & 2;
  run.options.gen_valist = bits & 4;
  run.options.gen_internal = bits & 8;
  run.options.std_includes = !(bits & 16);
  run.options.skip_ploc = bits & 32;
  if (bits & 64) run.options.marshaller_prefix = "";
  if (run.options.std_includes) add_standard_marshallers(run);

  char *text = nullptr;
  size_t length = 0;
  run.fout = open_memstream(&text, &length);
  if (!run.fout) return 0;
  if (run.options.gen_cbody) put_marshal_value_getters(run);
  YScanner *scanner = y_scanner_new(&scanner_config_template);
  scanner->input_name = "fuzz.list";
  y_scanner_input_text(scanner, reinterpret_cast<const char *>(data), size);
  process_signatures(run, scanner);
  y_scanner_destroy(scanner);
  fclose(run.fout);
  free(text);
  return 0;
}
