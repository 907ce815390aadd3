// The report writer on its own: what it escapes and how it writes numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "ytester-report.h"

namespace {

std::string escaped(const std::string &text) {
  std::string out;
  ytester::append_escaped(out, text);
  return out;
}

std::string printf_seconds(long double value) {
  char buf[512];
  snprintf(buf, sizeof buf, "%.6Lf", value);
  return buf;
}

std::string report_seconds(long double value) {
  ytester::Report report;
  report.seconds(value);
  return report.pending();
}

}  // namespace

TEST(YTesterReport, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain /path-1_2", "plain /path-1_2"},
      {"&<>'\"", "&amp;&lt;&gt;&apos;&quot;"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {std::string("nul\0x", 5), "nul" + r + "x"},
      {"\x1b[1m", r + "[1m"},
      {"\x7f", r},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", r},                               // a replacement character stays one
      {"\xC2\x80\xC2\x9F\xC2\xA0", r + r + "\xC2\xA0"},  // C1 controls, then NBSP
      {"\xEF\xBF\xBE\xEF\xBF\xBF", r + r},               // the non-characters XML forbids
      {"\xEF\xB7\x90", "\xEF\xB7\x90"},                  // other non-characters are allowed
      {"\xC3", r},
      {"\xE2\x82", r},  // one replacement per broken sequence
      {"\xF0\x9F\x98", r},
      {"\xE2\x82z", r + "z"},
      {"\x80\xBF", r + r},
      {"\xC0\x80\xC1\xBF", r + r + r + r},  // overlong forms
      {"\xE0\x80\x80", r + r + r},
      {"\xF0\x80\x80\x80", r + r + r + r},
      {"\xED\x9F\xBF", "\xED\x9F\xBF"},          // just below the surrogates
      {"\xED\xA0\x80", r + r + r},               // a surrogate
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\xF5\xFF", r + r},
  };
  for (const Case &c : cases) EXPECT_EQ(escaped(c.in), c.out) << c.in;
}

TEST(YTesterReport, SecondsAreWhatPrintfWrites) {
  const long double inf = std::numeric_limits<long double>::infinity();
  for (long double v :
       {0.0L, -0.0L, 0.25L, 1.0L, 0.0000005L, 0.0000015L, 0.0000025L, 0.9999995L, 0.12345649999L,
        999999.9999995L, 1e6L, 123456789.5L, -1.5L, 1e300L, inf, -inf, std::nanl("")})
    EXPECT_EQ(report_seconds(v), printf_seconds(v)) << static_cast<double>(v);
  // Durations as a test program measures them: doubles of every size.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> exponent(-9, 7);
  for (int i = 0; i < 200000; i++) {
    double v = std::pow(10.0, exponent(random));
    ASSERT_EQ(report_seconds(v), printf_seconds(v)) << v;
  }
  // Values on or next to the rounding ties.
  for (int micro = 0; micro < 20000; micro++) {
    double tie = (micro + 0.5) / 1e6;
    for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1.0)})
      ASSERT_EQ(report_seconds(v), printf_seconds(v)) << v;
  }
}

TEST(YTesterReport, IndentationIsCappedAtOneHundredSpaces) {
  for (unsigned n : {0u, 2u, 99u, 100u, 101u, 4000u}) {
    ytester::Report report;
    report.indent(n);
    EXPECT_EQ(report.pending(), std::string(n < 100 ? n : 100, ' ')) << n;
  }
}

TEST(YTesterReport, WithoutAFileTheReportIsDropped) {
  ytester::Report report;
  report.raw("<ytester>\n").integer(-256).value(0.125);
  EXPECT_EQ(report.pending(), "<ytester>\n-2560.125");
  EXPECT_TRUE(report.flush());
  EXPECT_EQ(report.pending(), "");
  EXPECT_FALSE(report.failed());
}
