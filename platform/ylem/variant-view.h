// Values read in place from their serialised form, without building a tree
// of YVariant nodes: for readers that look at a few parts of many stored
// values (a compiled schema's keys) and would otherwise decode each whole.
//
// Only bytes in the normal form are accepted: anywhere the decoder would
// substitute a default or give up, these readers decline, so the caller
// can fall back to y_variant_new_from_data and see exactly what it shows.
// Every read is bounded by the view's bytes.
#pragma once

#include "ylem/private-abi.h"
#include "ylem/variant.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One value of `type` over base[start, end), positions counted from the
// alignment origin `base`; `start` is where a decoder begins (before any
// leading padding). Valid while the bytes are; `type` points into them or
// into a string that lives as long.
struct YVariantView {
  std::string_view type;
  const std::uint8_t *base = nullptr;
  std::size_t start = 0;
  std::size_t end = 0;
  int depth = 0;  // of the value inside the outermost one, as the decoder counts
};

// The content of the "v" value over data[0, size), which is to fill the
// bytes exactly; nullopt when its signature is not a valid type. The content
// itself is checked as it is read: the readers below decline what is not in
// the normal form, and a tuple's members are checked to fill it. Views are
// made by this function and the readers only (their types are checked).
std::optional<YVariantView> y_variant_view_unwrap(const void *data, std::size_t size)
    Y_PRIVATE_ABI(y__variant_view_unwrap);

// The members of a tuple or dict entry view, one by one.
class YVariantViewMembers {
 public:
  explicit YVariantViewMembers(const YVariantView &tuple) { start(tuple, false); }
  // The next member; nullopt after the last, or where the bytes are not in
  // the normal form or the members do not fill the tuple (then failed()).
  std::optional<YVariantView> next() Y_PRIVATE_ABI(y__variant_view_members_next);
  bool failed() const { return failed_; }
  // The type of the next member; empty after the last.
  std::string_view next_type() const Y_PRIVATE_ABI(y__variant_view_members_next_type);
  // The next member, when it is a tuple or dict entry, as a cursor of its
  // own, so that it is read once rather than passed over and read again:
  // read it to its end (next() gives nullopt), then hand it to leave() to
  // go on after it. nullopt when the next member is no such type.
  std::optional<YVariantViewMembers> enter() Y_PRIVATE_ABI(y__variant_view_members_enter);
  // False, failing this cursor too, when `member` failed or has members
  // left.
  bool leave(const YVariantViewMembers &member) Y_PRIVATE_ABI(y__variant_view_members_leave);

 private:
  YVariantViewMembers(const YVariantView &tuple, bool open) { start(tuple, open); }
  // Both constructors: the labelled function is what the libraries above
  // call, since a constructor cannot carry an exported name of its own.
  void start(const YVariantView &tuple, bool open) Y_PRIVATE_ABI(y__variant_view_members_start);

  YVariantView tuple_;
  std::string_view rest_;  // the member types not read yet
  std::size_t pos_ = 0;
  bool failed_ = false;
  bool open_ = false;  // entered: its end is where its members end
};

// Readers of one basic value or a string: nullopt when the view holds
// another type.
std::optional<std::uint8_t> y_variant_view_byte(const YVariantView &view)
    Y_PRIVATE_ABI(y__variant_view_byte);
std::optional<std::string_view> y_variant_view_string(const YVariantView &view)
    Y_PRIVATE_ABI(y__variant_view_string);
// The element bytes of an array of fixed basic values (not booleans) and
// their count.
struct YVariantViewFixedArray {
  const std::uint8_t *data = nullptr;
  std::size_t count = 0;
};
std::optional<YVariantViewFixedArray> y_variant_view_fixed_array(const YVariantView &view)
    Y_PRIVATE_ABI(y__variant_view_fixed_array);

// The value as a tree (a new full reference that owns a copy of the bytes);
// null when the bytes do not hold one.
YVariant *y_variant_view_get_value(const YVariantView &view)
    Y_PRIVATE_ABI(y__variant_view_get_value);

// Appends what y_variant_print_string would print for the value: numbers,
// booleans, strings and arrays of those. False, with `out` unchanged, for
// any other type; the caller then prints the tree.
bool y_variant_view_print(const YVariantView &view, bool type_annotate, std::string &out)
    Y_PRIVATE_ABI(y__variant_view_print);
