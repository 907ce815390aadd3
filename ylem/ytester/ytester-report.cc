// The runner's XML report, gathered in memory and written in large pieces;
// text from test programs made safe for XML.
#include "ytester-report.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace ytester {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Bytes that cannot be copied as they are: markup characters, control
// characters and everything outside ASCII (checked as UTF-8).
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (int c = 0; c < 0x20; c++) special[c] = c != '\t' && c != '\n' && c != '\r';
  for (int c = 0x7f; c < 0x100; c++) special[c] = true;
  for (unsigned char c : {'&', '<', '>', '\'', '"'}) special[c] = true;
  return special;
}();

// Length of the well-formed UTF-8 sequence at s, or 0 with *bad set to the
// length of its maximal ill-formed prefix (at least 1), so that each broken
// sequence becomes a single replacement character.
size_t utf8_sequence(const unsigned char *s, size_t left, size_t *bad) {
  unsigned char lead = s[0];
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t k = 1; k < n; k++) {
    unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (k >= left || s[k] < min || s[k] > max) {
      *bad = k;
      return 0;
    }
  }
  return n;
}

// Characters XML 1.0 does not allow although they are well-formed UTF-8:
// the C1 controls and U+FFFE, U+FFFF.
bool forbidden_in_xml(const unsigned char *s, size_t n) {
  if (n == 2) return s[0] == 0xC2 && s[1] <= 0x9F;
  return n == 3 && s[0] == 0xEF && s[1] == 0xBF && s[2] >= 0xBE;
}

}  // namespace

void append_escaped(std::string &out, std::string_view text) {
  const auto *s = reinterpret_cast<const unsigned char *>(text.data());
  const size_t len = text.size();
  size_t i = 0;
  while (i < len) {
    size_t run = i;
    while (run < len && !kSpecial[s[run]]) run++;
    out.append(text.data() + i, run - i);
    if (run == len) break;
    i = run;
    unsigned char c = s[i];
    switch (c) {
      case '&':
        out += "&amp;";
        i++;
        continue;
      case '<':
        out += "&lt;";
        i++;
        continue;
      case '>':
        out += "&gt;";
        i++;
        continue;
      case '\'':
        out += "&apos;";
        i++;
        continue;
      case '"':
        out += "&quot;";
        i++;
        continue;
      default: break;
    }
    if (c < 0x80) {  // a control character
      out += kReplacement;
      i++;
      continue;
    }
    size_t bad = 0, n = utf8_sequence(s + i, len - i, &bad);
    if (n == 0 || forbidden_in_xml(s + i, n)) {
      out += kReplacement;
      i += n ? n : bad;
    } else {
      out.append(text.data() + i, n);
      i += n;
    }
  }
}

Report &Report::indent(unsigned n) {
  static constexpr std::string_view kSpaces =
      "                                                  "
      "                                                  ";
  pending_.append(kSpaces.substr(0, n < kSpaces.size() ? n : kSpaces.size()));
  return *this;
}

Report &Report::integer(long long value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  pending_.append(digits, static_cast<size_t>(end - digits));
  return *this;
}

Report &Report::seconds(long double value) {
  // Durations are short and positive: formatted from whole microseconds,
  // which gives printf's digits whenever the rounding is not a near tie. The
  // product's error is far below the margin for values under a million.
  if (value >= 0 && value < 1e6L && !std::signbit(value)) {
    long double scaled = value * 1e6L;
    auto whole = static_cast<unsigned long long>(scaled);  // the floor: scaled is positive
    long double fraction = scaled - static_cast<long double>(whole);
    if (fraction < 0.5L - 1e-6L || fraction > 0.5L + 1e-6L) {
      unsigned long long micro = whole + (fraction > 0.5L ? 1 : 0);
      integer(static_cast<long long>(micro / 1000000));
      char decimals[7];
      unsigned long long rest = micro % 1000000;
      for (int k = 5; k >= 0; k--, rest /= 10) decimals[k] = static_cast<char>('0' + rest % 10);
      pending_ += '.';
      pending_.append(decimals, 6);
      return *this;
    }
  }
  char buf[512];
  int n = snprintf(buf, sizeof buf, "%.6Lf", value);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
    pending_.append(buf, static_cast<size_t>(n));
  } else if (n >= 0) {  // a hostile program's huge number
    std::string big(static_cast<size_t>(n) + 1, '\0');
    snprintf(big.data(), big.size(), "%.6Lf", value);
    pending_.append(big.data(), static_cast<size_t>(n));
  }
  return *this;
}

Report &Report::value(long double value) {
  char buf[64];
  int n = snprintf(buf, sizeof buf, "%.16Lg", value);
  if (n > 0) pending_.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
  return *this;
}

bool Report::flush() {
  if (fd_ < 0 || error_ != 0) {
    pending_.clear();
    return error_ == 0;
  }
  size_t done = 0;
  while (done < pending_.size()) {
    ssize_t r = write(fd_, pending_.data() + done, pending_.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      error_ = r < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(r);
  }
  pending_.clear();
  return error_ == 0;
}

}  // namespace ytester
