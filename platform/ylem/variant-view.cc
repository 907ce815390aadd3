// Reading serialised values in place. The checks follow the decoder in
// variant-serialise.cc step for step, but stop (decline) wherever it would
// mark the value as not normal, so that an accepted view always means what
// its decoded tree means.
#include "ylem/variant-view.h"

#include "ylem/variant-private.h"

#include <cstdlib>

using namespace ylem_variant;

namespace {

std::uint32_t get_u32(const std::uint8_t *p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Length of the complete type at the start of `type`, which is part of a
// signature already checked (scan_type): only the brackets need counting.
std::size_t checked_type_length(std::string_view type) {
  std::size_t i = 0;
  while (i < type.size() && (type[i] == 'a' || type[i] == 'm')) i++;
  if (i >= type.size()) return 0;
  if (type[i] != '(' && type[i] != '{') return i + 1;
  int depth = 0;
  for (; i < type.size(); i++) {
    if (type[i] == '(' || type[i] == '{') depth++;
    if (type[i] == ')' || type[i] == '}') {
      if (--depth == 0) return i + 1;
    }
  }
  return 0;
}

// Moves pos to the next multiple of `alignment` over zero bytes only.
bool skip_zero_padding(const std::uint8_t *base, std::size_t &pos, std::size_t alignment,
                       std::size_t end) {
  std::size_t p = align_up(pos, alignment);
  if (p > end) return false;
  for (std::size_t i = pos; i < p; i++)
    if (base[i]) return false;
  pos = p;
  return true;
}

// Reads a string's length word (or byte, for signatures) and checks its
// text; on success `text` is it and pos is past the nul.
bool read_text(char c, const std::uint8_t *base, std::size_t &pos, std::size_t end,
               std::string_view &text) {
  std::size_t length;
  if (c == 'g') {
    if (pos >= end) return false;
    length = base[pos++];
  } else {
    if (!skip_zero_padding(base, pos, 4, end) || end - pos < 4) return false;
    length = get_u32(base + pos);
    pos += 4;
  }
  if (end - pos < length + 1 || base[pos + length] != 0) return false;
  text = std::string_view(reinterpret_cast<const char *>(base + pos), length);
  if (!utf8_valid(text) || (c == 'o' && !object_path_valid(text)) ||
      (c == 'g' && !signature_valid(text)))
    return false;
  pos += length + 1;
  return true;
}

// Reads a fixed basic value's bits; pos moves past it.
bool read_bits(char c, const std::uint8_t *base, std::size_t &pos, std::size_t end,
               std::uint64_t &bits) {
  std::size_t n = basic_size(c);
  if (!skip_zero_padding(base, pos, n, end) || end - pos < n) return false;
  bits = 0;
  std::memcpy(&bits, base + pos, n);
  if (c == 'b' && bits > 1) return false;
  pos += n;
  return true;
}

// The signature of a "v" value at pos, checked; pos moves to its content.
bool read_variant_signature(const std::uint8_t *base, std::size_t &pos, std::size_t end, int depth,
                            std::string_view &sig) {
  if (pos >= end) return false;
  std::size_t length = base[pos++];
  if (end - pos < length + 1 || base[pos + length] != 0) return false;
  sig = std::string_view(reinterpret_cast<const char *>(base + pos), length);
  pos += length + 1;
  // Stored values of one kind share their signature: the last outermost
  // one found valid is not checked again.
  thread_local std::string last_valid;
  if (depth == 0 && !sig.empty() && sig == last_valid) return true;
  bool valid = !sig.empty() && scan_type(sig, depth + 1) == sig.size() &&
               sig.find_first_of("*?r") == std::string_view::npos;
  if (valid && depth == 0) last_valid.assign(sig);
  return valid;
}

// An array's or maybe's length word and element padding: [pos, limit) are
// the elements afterwards. Elements of no size, and fixed elements other
// than basic ones, are left to the decoder.
bool open_array(std::string_view type, const std::uint8_t *base, std::size_t &pos, std::size_t end,
                std::size_t &limit) {
  if (!skip_zero_padding(base, pos, 4, end) || end - pos < 4) return false;
  std::size_t length = get_u32(base + pos);
  pos += 4;
  std::string_view element = element_type(type);
  Layout layout = layout_of(element);
  if (layout.fixed && (layout.size == 0 || !is_fixed_basic_char(element[0]))) return false;
  if (!skip_zero_padding(base, pos, layout.alignment, end) || end - pos < length) return false;
  limit = pos + length;
  return true;
}

// Moves pos past one value of `type` in the normal form; false for any
// other bytes.
bool skip(std::string_view type, const std::uint8_t *base, std::size_t &pos, std::size_t end,
          int depth) {
  if (depth > Y_VARIANT_MAX_RECURSION_DEPTH || type.empty()) return false;
  char c = type[0];
  if (is_fixed_basic_char(c)) {
    std::uint64_t bits;
    return read_bits(c, base, pos, end, bits);
  }
  if (c == 's' || c == 'o' || c == 'g') {
    std::string_view text;
    return read_text(c, base, pos, end, text);
  }
  if (c == 'v') {
    std::string_view sig;
    return read_variant_signature(base, pos, end, depth, sig) &&
           skip(sig, base, pos, end, depth + 1);
  }
  if (c == 'a' || c == 'm') {
    std::size_t limit;
    if (!open_array(type, base, pos, end, limit)) return false;
    std::string_view element = element_type(type);
    if (c == 'a' && is_fixed_basic_char(element[0])) {
      // Numbers take every bit pattern; only booleans need looking at.
      if ((limit - pos) % basic_size(element[0])) return false;
      if (element[0] == 'b')
        for (std::size_t i = pos; i < limit; i++)
          if (base[i] > 1) return false;
      pos = limit;
      return true;
    }
    while (pos < limit) {
      if (!skip(element, base, pos, limit, depth + 1)) return false;
      if (c == 'm') break;
    }
    return pos == limit;
  }
  if (c != '(' && c != '{') return false;
  std::string_view rest = type.substr(1, type.size() - 2);
  if (!rest.empty() && !skip_zero_padding(base, pos, 8, end)) return false;
  while (!rest.empty()) {
    std::size_t n = checked_type_length(rest);
    if (n == 0 || !skip(rest.substr(0, n), base, pos, end, depth + 1)) return false;
    rest.remove_prefix(n);
  }
  return true;
}

}  // namespace

std::optional<YVariantView> y_variant_view_unwrap(const void *data, std::size_t size) {
  const auto *base = static_cast<const std::uint8_t *>(data);
  std::size_t pos = 0;
  std::string_view sig;
  if (!base || !read_variant_signature(base, pos, size, 0, sig)) return std::nullopt;
  return YVariantView{sig, base, pos, size, 1};
}

void YVariantViewMembers::start(const YVariantView &tuple, bool open) {
  tuple_ = tuple;
  pos_ = tuple.start;
  open_ = open;
  std::string_view type = tuple.type;
  if (type.size() < 2 || (type[0] != '(' && type[0] != '{')) {
    failed_ = true;
    return;
  }
  rest_ = type.substr(1, type.size() - 2);
  if (!rest_.empty() && !skip_zero_padding(tuple.base, pos_, 8, tuple.end)) failed_ = true;
}

std::optional<YVariantView> YVariantViewMembers::next() {
  if (failed_) return std::nullopt;
  if (rest_.empty()) {
    if (!open_ && pos_ != tuple_.end) failed_ = true;
    return std::nullopt;
  }
  std::size_t n = checked_type_length(rest_);
  YVariantView member{rest_.substr(0, n), tuple_.base, pos_, 0, tuple_.depth + 1};
  if (n == 0 || !skip(member.type, tuple_.base, pos_, tuple_.end, member.depth)) {
    failed_ = true;
    return std::nullopt;
  }
  member.end = pos_;
  rest_.remove_prefix(n);
  return member;
}

std::string_view YVariantViewMembers::next_type() const {
  return failed_ ? std::string_view() : rest_.substr(0, checked_type_length(rest_));
}

std::optional<YVariantViewMembers> YVariantViewMembers::enter() {
  std::string_view type = next_type();
  if (type.empty() || (type[0] != '(' && type[0] != '{') ||
      tuple_.depth + 1 > Y_VARIANT_MAX_RECURSION_DEPTH)
    return std::nullopt;
  return YVariantViewMembers(YVariantView{type, tuple_.base, pos_, tuple_.end, tuple_.depth + 1},
                             true);
}

bool YVariantViewMembers::leave(const YVariantViewMembers &member) {
  std::string_view type = next_type();
  if (member.failed_ || !member.rest_.empty() || type != member.tuple_.type ||
      member.tuple_.start != pos_) {
    failed_ = true;
    return false;
  }
  pos_ = member.pos_;
  rest_.remove_prefix(type.size());
  return true;
}

std::optional<std::uint8_t> y_variant_view_byte(const YVariantView &view) {
  std::size_t pos = view.start;
  std::uint64_t bits;
  if (view.type != "y" || !read_bits('y', view.base, pos, view.end, bits)) return std::nullopt;
  return static_cast<std::uint8_t>(bits);
}

std::optional<std::string_view> y_variant_view_string(const YVariantView &view) {
  std::size_t pos = view.start;
  std::string_view text;
  if (view.type.size() != 1 ||
      (view.type[0] != 's' && view.type[0] != 'o' && view.type[0] != 'g') ||
      !read_text(view.type[0], view.base, pos, view.end, text))
    return std::nullopt;
  return text;
}

std::optional<YVariantViewFixedArray> y_variant_view_fixed_array(const YVariantView &view) {
  if (view.type.size() != 2 || view.type[0] != 'a' || !is_fixed_basic_char(view.type[1]) ||
      view.type[1] == 'b')
    return std::nullopt;
  std::size_t pos = view.start, limit;
  if (!open_array(view.type, view.base, pos, view.end, limit)) return std::nullopt;
  std::size_t size = basic_size(view.type[1]);
  if ((limit - pos) % size) return std::nullopt;
  return YVariantViewFixedArray{view.base + pos, (limit - pos) / size};
}

YVariant *y_variant_view_get_value(const YVariantView &view) {
  if (!view.base || view.start > view.end) return nullptr;
  // The copy starts at a multiple of eight from the origin, so every
  // alignment inside the value stays what it was.
  std::size_t from = view.start - view.start % 8;
  std::size_t size = view.end - from;
  void *copy = std::malloc(size ? size : 1);
  if (!copy) return nullptr;
  if (size) std::memcpy(copy, view.base + from, size);
  auto backing = std::make_shared<Backing>(y_bytes_new_take(copy, size));
  std::size_t pos = view.start - from;
  bool normal = true;
  YVariant *value =
      decode(view.type, static_cast<const std::uint8_t *>(copy), pos, size, backing, normal, 0);
  if (value) value->backing = backing;
  return value;
}

namespace ylem_variant {

bool view_basic(const YVariantView &view, std::uint64_t &bits, std::string_view &text) {
  if (view.type.size() != 1) return false;
  char c = view.type[0];
  std::size_t pos = view.start;
  if (is_fixed_basic_char(c)) return read_bits(c, view.base, pos, view.end, bits);
  if (c == 's' || c == 'o' || c == 'g') return read_text(c, view.base, pos, view.end, text);
  return false;
}

bool view_open_basic_array(const YVariantView &view, std::size_t &pos, std::size_t &limit) {
  if (view.type.size() != 2 || view.type[0] != 'a' || !is_basic_char(view.type[1])) return false;
  pos = view.start;
  return open_array(view.type, view.base, pos, view.end, limit);
}

bool view_next_basic(const YVariantView &array, std::size_t &pos, std::size_t limit,
                     std::uint64_t &bits, std::string_view &text) {
  char c = array.type[1];
  if (is_fixed_basic_char(c)) return read_bits(c, array.base, pos, limit, bits);
  return read_text(c, array.base, pos, limit, text);
}

}  // namespace ylem_variant
