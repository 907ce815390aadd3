// Arbitrary bytes through the markup parser with every callback installed.
// The first byte picks the flags and the size of the pieces fed.
#include "ylem/error.h"
#include "ylem/markup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct State {
  int depth = 0;
};

// Exercises the calls a handler can make while an element is open: the element stack, the position
// and attribute collection.
void on_start(YMarkupParseContext *c, const char *name, const char **names, const char **values,
              void *ud, YError **error) {
  static_cast<State *>(ud)->depth++;
  for (const char *const *s = y_markup_parse_context_get_element_stack(c); *s; s++) {
  }
  int line, col;
  y_markup_parse_context_get_position(c, &line, &col);
  const char *id = nullptr;
  yboolean flag = FALSE;
  char *copy = nullptr;
  // The attributes are all optional, and a failure gets no error here, so it does not stop the
  // parse. The duplicated string is freed only after success.
  if (y_markup_collect_attributes(name, names, values, nullptr,
                                  Y_MARKUP_COLLECT_STRING | Y_MARKUP_COLLECT_OPTIONAL, "id", &id,
                                  Y_MARKUP_COLLECT_BOOLEAN | Y_MARKUP_COLLECT_OPTIONAL, "flag",
                                  &flag, Y_MARKUP_COLLECT_STRDUP | Y_MARKUP_COLLECT_OPTIONAL,
                                  "name", &copy, Y_MARKUP_COLLECT_INVALID))
    free(copy);
  // Lets the input choose a handler failure, so the parser's path for errors raised by callbacks
  // is reached too.
  if (std::strcmp(name, "stop") == 0)
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_UNKNOWN_ELEMENT, "stop");
}

void on_end(YMarkupParseContext *c, const char *, void *ud, YError **) {
  static_cast<State *>(ud)->depth--;
  (void)y_markup_parse_context_get_element(c);
}

void on_text(YMarkupParseContext *, const char *text, ysize len, void *, YError **) {
  free(y_markup_escape_text(text, static_cast<yssize>(len)));
}

// The text comes with a length, so the precision in the format limits how much is read.
void on_pass(YMarkupParseContext *, const char *text, ysize len, void *, YError **) {
  free(y_markup_printf_escaped("%.*s", static_cast<int>(len), text));
}

void on_error(YMarkupParseContext *, YError *, void *) {}

const YMarkupParser kParser = {on_start, on_end, on_text, on_pass, on_error};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The low three bits become flag bits 1 to 3 and the high five a step of 1 to 32. A first byte
  // of 45 gives flags 10 and step 6.
  int flags = (data[0] & 7) << 1;
  size_t step = (data[0] >> 3) + 1;
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t len = size - 1;
  State state;
  YMarkupParseContext *c = y_markup_parse_context_new(&kParser, flags, &state, nullptr);
  // The largest step stands for the whole document in one call.
  if (step == 32) {
    YErrorHolder error;
    y_markup_parse_context_parse_document(c, text, static_cast<yssize>(len), error.out());
    y_markup_parse_context_free(c);
    return 0;
  }
  bool ok = true;
  // The last piece may be shorter: 20 bytes at step 6 are fed as 6, 6, 6 and 2. A failed piece
  // ends the feeding.
  for (size_t i = 0; ok && i < len; i += step) {
    YErrorHolder error;
    size_t n = len - i < step ? len - i : step;
    ok = y_markup_parse_context_parse(c, text + i, static_cast<yssize>(n), error.out());
  }
  // The parse is ended only if no piece failed. With no bytes after the first, the loop does not
  // run and an empty document is ended.
  if (ok) {
    YErrorHolder error;
    y_markup_parse_context_end_parse(c, error.out());
  }
  y_markup_parse_context_free(c);
  return 0;
}
