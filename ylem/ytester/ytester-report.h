// The runner's XML report: lines gathered in memory and written to the
// report file in large pieces, every write checked. Text from a test
// program is escaped so that the report always parses, whatever bytes the
// program sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ytester {

// Appends text escaped for XML character data and attribute values: the five
// markup characters become entities; control characters other than tab, line
// feed and carriage return, the two non-characters XML forbids and every
// ill-formed UTF-8 sequence become U+FFFD.
void append_escaped(std::string &out, std::string_view text);

class Report {
 public:
  // fd < 0 drops the report (no -o given); the descriptor stays the caller's.
  void set_fd(int fd) { fd_ = fd; }

  // Indentation of min(n, 100) spaces.
  Report &indent(unsigned n);
  // Markup written as it is.
  Report &raw(std::string_view markup) {
    pending_.append(markup);
    return *this;
  }
  // A string from a test program, escaped.
  Report &text(const char *s) {
    append_escaped(pending_, s ? std::string_view(s) : std::string_view("(null)"));
    return *this;
  }
  Report &integer(long long value);
  // Seconds with six decimals, as printf's "%.6Lf" writes them.
  Report &seconds(long double value);
  // A measured value, as printf's "%.16Lg" writes it.
  Report &value(long double value);

  // Writes out what is pending once enough has gathered to be worth a call.
  bool flush_if_large() { return pending_.size() < kFlushSize || flush(); }
  // Writes out everything pending. False when a write failed; the error
  // number stays in error() and the report is lost from then on.
  bool flush();
  // Records a failure found outside flush (closing the file).
  void fail(int err) {
    if (error_ == 0) error_ = err;
  }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  const std::string &pending() const { return pending_; }

 private:
  static constexpr size_t kFlushSize = 64 * 1024;
  int fd_ = -1;
  int error_ = 0;
  std::string pending_;
};

}  // namespace ytester
