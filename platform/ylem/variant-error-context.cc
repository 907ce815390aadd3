// Shows where in a text a variant parse error happened.
#include "ylem/log.h"
#include "ylem/variant.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Byte offsets into the source text; end is one past the last byte.
struct Range {
  size_t start, end;
};

// Reads "A-B:", "A:" or "A-B,C-D:" at the start of a message.
bool parse_ranges(std::string_view m, std::vector<Range> &ranges, size_t &rest) {
  size_t i = 0;
  auto number = [&](size_t &out) {
    size_t s = i;
    out = 0;
    while (i < m.size() && m[i] >= '0' && m[i] <= '9') out = out * 10 + (m[i++] - '0');
    // At least one digit and at most fifteen, which a 64-bit size_t holds easily.
    return i > s && i - s < 16;
  };
  for (;;) {
    Range r{};
    if (!number(r.start)) return false;
    // A lone "A:" covers one byte: "7:" becomes 7 to 8.
    r.end = r.start + 1;
    if (i < m.size() && m[i] == '-') {
      i++;
      if (!number(r.end)) return false;
    }
    if (r.end < r.start) return false;
    ranges.push_back(r);
    if (i < m.size() && m[i] == ',') {
      i++;
      continue;
    }
    if (i < m.size() && m[i] == ':') {
      rest = i + 1;
      return true;
    }
    return false;
  }
}

// Prints the line that holds the start of the range, with carets below it. For "ab\ncd" and 3 to 5
// the line is "cd" with two carets.
void show_range(std::string &out, std::string_view text, Range r) {
  // Offsets past the end are pulled back to it, since the subtractions below are unsigned.
  r.start = std::min(r.start, text.size());
  r.end = std::max(std::min(r.end, text.size()), r.start);
  size_t line_start = r.start == 0 ? std::string_view::npos : text.rfind('\n', r.start - 1);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  size_t line_end = text.find('\n', r.start);
  if (line_end == std::string_view::npos) line_end = text.size();
  out += "  ";
  out += text.substr(line_start, line_end - line_start);
  out += "\n  ";
  out.append(r.start - line_start, ' ');
  // A range over several lines is marked only up to its first line end; an empty one still gets a
  // caret.
  size_t carets = std::min(r.end, line_end) - r.start;
  out.append(carets ? carets : 1, '^');
  out += '\n';
}

}  // namespace

ychar *y_variant_parse_error_print_context(YError *error, const ychar *source_str) {
  y_return_val_if_fail(error != nullptr && source_str != nullptr, nullptr);
  std::string_view message(error->message ? error->message : "");
  std::vector<Range> ranges;
  size_t rest = 0;
  if (error->domain != Y_VARIANT_PARSE_ERROR || !parse_ranges(message, ranges, rest))
    return strdup(error->message ? error->message : "");
  std::string out(message);
  out += '\n';
  for (const Range &r : ranges) show_range(out, source_str, r);
  return strdup(out.c_str());
}
