// A test program's log, as ytester reads it, through the report writer:
// arbitrary bytes are decoded in pieces, every string is written into the
// report as ytester writes it, and the result must be well-formed XML. The
// numbers must come out as printf would write them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ylem/error.h"
#include "ylem/markup.h"
#include "ylem/testlog.h"
#include "ytester-report.h"

namespace {

void check_well_formed(const std::string &document) {
  static const YMarkupParser parser = {};
  YMarkupParseContext *context = y_markup_parse_context_new(&parser, 0, nullptr, nullptr);
  YErrorHolder error;
  bool ok = y_markup_parse_context_parse(context, document.data(),
                                         static_cast<yssize>(document.size()), error.out()) &&
            y_markup_parse_context_end_parse(context, error.out());
  y_markup_parse_context_free(context);
  if (!ok) {
    fprintf(stderr, "not well-formed: %s\n", error.get()->message);
    abort();
  }
}

void check_seconds(long double value) {
  ytester::Report report;
  report.seconds(value);
  char expected[512];
  snprintf(expected, sizeof expected, "%.6Lf", value);
  if (report.pending() != expected) {
    fprintf(stderr, "seconds %s, expected %s\n", report.pending().c_str(), expected);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the size of the pieces the pipe hands over.
  size_t step = static_cast<size_t>(data[0]) * 8 + 1;
  data++, size--;
  YTestLogBuffer *buffer = y_test_log_buffer_new();
  for (size_t at = 0; at < size; at += step) {
    size_t n = size - at < step ? size - at : step;
    y_test_log_buffer_push(buffer, static_cast<yuint>(n), data + at);
    while (const YTestLogMsg *msg = y_test_log_buffer_next(buffer)) {
      ytester::Report report;
      report.raw("<?xml version=\"1.0\"?>\n<ytester>\n");
      for (yuint i = 0; i < msg->n_strings; i++) {
        report.indent(i).raw("<testcase path=\"").text(msg->strings[i]).raw("\">\n");
        report.raw("<message>\n").text(msg->strings[i]).raw("\n</message>\n</testcase>\n");
      }
      for (yuint i = 0; i < msg->n_nums; i++) {
        report.raw("<performance value=\"").value(msg->nums[i]).raw("\"/>\n");
        check_seconds(msg->nums[i]);
      }
      report.raw("</ytester>\n");
      check_well_formed(report.pending());
    }
  }
  y_test_log_buffer_free(buffer);
  return 0;
}
