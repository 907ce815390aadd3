/*
 * Builds byte strings that may hold zeros and keeps a terminator after them. Text appends,
 * prepends and inserts funnel into y_string_insert_len, which measures the text, grows the buffer
 * through reserve, shifts the tail and fills the gap; y_string_append_c writes straight to the end
 * instead. Growth can move the buffer, so a str pointer read earlier may be stale after a call
 * that adds bytes. Truncating and erasing leave the capacity alone.
 */
#include "ylem/ystring.h"

#include <cstdio>
#include <cstring>

#include "ylem/log.h"
#include "ylem/strfuncs.h"

namespace {

// Makes room for extra more bytes plus the terminator, doubling from 16: a need of 40 gives 16,
// 32, 64. A new record has no buffer yet, so even reserve(s, 0) allocates one, and str can be
// written right after it.
void reserve(YString *s, size_t extra) {
  size_t need = s->len + extra + 1;
  if (need < s->len) abort();  // size overflow
  if (need <= s->allocated_len) return;
  size_t cap = s->allocated_len ? s->allocated_len : 16;
  while (cap < need) cap = cap * 2 > cap ? cap * 2 : need;
  s->str = static_cast<char *>(y_realloc(s->str, cap));
  s->allocated_len = cap;
}

}  // namespace

YString *y_string_sized_new(size_t reserved) {
  auto *s = static_cast<YString *>(y_malloc0(sizeof(YString)));
  reserve(s, reserved);
  s->str[0] = '\0';
  return s;
}

YString *y_string_new_len(const char *init, yssize len) {
  // A negative len reserves nothing up front; the append below measures the text and grows the
  // buffer.
  YString *s = y_string_sized_new(init && len > 0 ? static_cast<size_t>(len) : 0);
  if (init) y_string_append_len(s, init, len);
  return s;
}

YString *y_string_new(const char *init) { return y_string_new_len(init, -1); }

char *y_string_free(YString *string, yboolean free_segment) {
  y_return_val_if_fail(string != nullptr, nullptr);
  char *buf = string->str;
  y_free(string);
  if (free_segment) {
    y_free(buf);
    return nullptr;
  }
  return buf;
}

YString *y_string_insert_len(YString *string, yssize pos, const char *text, yssize len) {
  y_return_val_if_fail(string != nullptr, nullptr);
  y_return_val_if_fail(text != nullptr || len == 0, string);
  size_t n = len < 0 ? strlen(text) : static_cast<size_t>(len);
  size_t at = pos < 0 ? string->len : static_cast<size_t>(pos);
  y_return_val_if_fail(at <= string->len, string);
  if (n == 0) return string;
  // text may point into our own buffer, which reserve() can move.
  bool inside = text >= string->str && text < string->str + string->allocated_len;
  size_t offset = inside ? static_cast<size_t>(text - string->str) : 0;
  reserve(string, n);
  if (inside) text = string->str + offset;
  // The + 1 carries the terminator along with the tail, so no step below has to write one.
  memmove(string->str + at + n, string->str + at, string->len - at + 1);
  if (inside) {
    // The source shifted too if it lay at or behind the insertion point.
    if (offset >= at) {
      // The shift moved this source n bytes on: inserting "de" from offset 3 at 0 of "abcdef"
      // reads it from 5.
      memcpy(string->str + at, string->str + offset + n, n);
    } else if (offset + n <= at) {
      memcpy(string->str + at, text, n);
    } else {
      // The source straddles the insertion point, and the shift split it: inserting "bcd" from
      // offset 1 at 2 of "abcdef" has before = 1, so "b" comes from its old place and "cd" from 5,
      // where the tail now starts.
      size_t before = at - offset;
      memcpy(string->str + at, text, before);
      memcpy(string->str + at + before, string->str + at + n, n - before);
    }
  } else {
    memcpy(string->str + at, text, n);
  }
  string->len += n;
  return string;
}

YString *y_string_insert(YString *string, yssize pos, const char *text) {
  return y_string_insert_len(string, pos, text, -1);
}

YString *y_string_insert_c(YString *string, yssize pos, char c) {
  return y_string_insert_len(string, pos, &c, 1);
}

YString *y_string_append_len(YString *string, const char *text, yssize len) {
  return y_string_insert_len(string, -1, text, len);
}

YString *y_string_append(YString *string, const char *text) {
  return y_string_insert_len(string, -1, text, -1);
}

YString *y_string_append_c(YString *string, char c) {
  y_return_val_if_fail(string != nullptr, nullptr);
  reserve(string, 1);
  string->str[string->len++] = c;
  string->str[string->len] = '\0';
  return string;
}

YString *y_string_prepend(YString *string, const char *text) {
  return y_string_insert_len(string, 0, text, -1);
}

YString *y_string_append_vprintf(YString *string, const char *format, va_list args) {
  y_return_val_if_fail(string != nullptr, nullptr);
  char *text = y_strdup_vprintf(format, args);
  y_string_append_len(string, text, static_cast<yssize>(strlen(text)));
  y_free(text);
  return string;
}

YString *y_string_append_printf(YString *string, const char *format, ...) {
  va_list args;
  va_start(args, format);
  y_string_append_vprintf(string, format, args);
  va_end(args);
  return string;
}

YString *y_string_truncate(YString *string, size_t len) {
  y_return_val_if_fail(string != nullptr, nullptr);
  if (len < string->len) {
    string->len = len;
    string->str[len] = '\0';
  }
  return string;
}

YString *y_string_erase(YString *string, yssize pos, yssize len) {
  y_return_val_if_fail(string != nullptr, nullptr);
  y_return_val_if_fail(pos >= 0 && static_cast<size_t>(pos) <= string->len, string);
  size_t at = static_cast<size_t>(pos);
  size_t n = len < 0 ? string->len - at : static_cast<size_t>(len);
  // Compared with the bytes left after at, not as at + n, which could wrap for a large len.
  y_return_val_if_fail(n <= string->len - at, string);
  memmove(string->str + at, string->str + at + n, string->len - at - n + 1);
  string->len -= n;
  return string;
}
