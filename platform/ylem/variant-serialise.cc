// The serialised form: writing, reading (bounds-checked, untrusted-safe),
// the normal form and byte swapping.
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"

#include <algorithm>
#include <cstdlib>

using namespace ylem_variant;

namespace {

// The alignment must be a power of two, as align_up works by masking: 5 bytes padded to 4 become
// 8. The fill is zero because skip_padding takes other bytes as not normal.
void pad_to(std::vector<uint8_t> &out, size_t alignment) {
  out.resize(align_up(out.size(), alignment), 0);
}

// Takes an index and not a pointer, since growing the vector may move its bytes. The four bytes at
// `at` must already exist. memcpy is used as the address need not be aligned.
void put_u32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  std::memcpy(out.data() + at, &v, 4);
}

uint32_t get_u32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Distance between the starts of neighbouring elements. With size 5 and alignment 8 it is 8,
// leaving 3 bytes of padding after an element.
size_t stride_of(const Layout &l) { return align_up(l.size, l.alignment); }

// Element count of a fixed array whose elements take `bytes` bytes, or
// SIZE_MAX when `bytes` is no whole number of elements.
size_t fixed_count(const Layout &l, size_t bytes) {
  if (bytes == 0) return 0;
  size_t stride = stride_of(l);
  // The last element has no padding after it, so only the bytes before it must be whole strides.
  // With size 5 and stride 8, 13 bytes give (13 - 5) / 8 + 1 = 2 elements, while 16 bytes are
  // refused. An element size of 0 must be handled by the caller, as the stride would be a zero
  // divisor.
  if (bytes < l.size || (bytes - l.size) % stride) return SIZE_MAX;
  return (bytes - l.size) / stride + 1;
}

}  // namespace

namespace ylem_variant {

// Recurses through the tree, with each part padding itself from the start of out. The same value
// can thus take a different number of bytes depending on where it lands.
void serialise_into(YVariant *v, std::vector<uint8_t> &out) {
  char c = v->type[0];
  switch (v->kind) {
    case Kind::Number: {
      size_t n = basic_size(c);
      // For numbers the size is also the alignment: an 8-byte one appended at offset 12 starts at
      // 16.
      pad_to(out, n);
      uint8_t bytes[8];
      std::memcpy(bytes, &v->bits, 8);
      out.insert(out.end(), bytes, bytes + n);
      return;
    }
    case Kind::String: {
      // A signature has a one-byte length and so no padding; the other strings have a four-byte,
      // aligned one. Neither length counts the closing nul.
      if (c == 'g') {
        out.push_back(static_cast<uint8_t>(v->text.size()));
      } else {
        pad_to(out, 4);
        size_t at = out.size();
        out.resize(at + 4);
        put_u32(out, at, static_cast<uint32_t>(v->text.size()));
      }
      out.insert(out.end(), v->text.begin(), v->text.end());
      out.push_back(0);
      return;
    }
    case Kind::Fixed:
    case Kind::Children:
    case Kind::Lazy: break;
  }
  if (c == 'v') {
    std::string_view sig = v->children[0]->type;
    out.push_back(static_cast<uint8_t>(sig.size()));
    out.insert(out.end(), sig.begin(), sig.end());
    out.push_back(0);
    // The child pads itself after the signature, so nothing is aligned here.
    serialise_into(v->children[0], out);
    return;
  }
  if (c == 'a' || c == 'm') {
    pad_to(out, 4);
    size_t at = out.size();
    // The length word is only reserved here and filled in at the end, when the size of the
    // elements is known.
    out.resize(at + 4);
    Layout el = layout_of(element_type(v->type));
    pad_to(out, el.alignment);
    // Taken after the padding, which the length leaves out. For 8-byte elements in an empty
    // buffer, the word is at 0, the elements start at 8 and two of them give a length of 16.
    size_t start = out.size();
    if (el.fixed && el.size == 0) {
      // Elements without bytes still take one zero byte each here, so that
      // the length word counts them and the count is bounded by the data.
      out.resize(out.size() + y_variant_n_children(v), 0);
    } else if (v->kind == Kind::Fixed && v->normal) {
      out.insert(out.end(), v->fixed_data, v->fixed_data + v->fixed_bytes);
    } else if (v->kind == Kind::Lazy) {
      const auto &offsets = *v->lazy_offsets;
      // No type needs more than 8-byte alignment, so the padding inside the elements depends only
      // on the offset modulo 8. When that matches, the old bytes can be copied whole; otherwise
      // the elements are decoded and written again with new padding.
      if (v->normal && !offsets.empty() && offsets[0] % 8 == start % 8) {
        // Same alignment as where the bytes came from: they are the form.
        out.insert(out.end(), v->lazy_base + offsets[0], v->lazy_base + v->lazy_end);
      } else {
        for (size_t i = 0; i < offsets.size(); i++) {
          YVariant *child = lazy_child(v, i);
          serialise_into(child, out);
          y_variant_unref(child);
        }
      }
    } else if (v->kind == Kind::Fixed) {
      // Booleans or padding that were not in normal form: element by element.
      for (size_t i = 0; i < v->n_fixed; i++) {
        YVariant *child = fixed_child(v, i);
        serialise_into(child, out);
        y_variant_unref(child);
      }
    } else {
      for (YVariant *child : v->children) serialise_into(child, out);
    }
    size_t length = out.size() - start;
    y_assert(length <= UINT32_MAX);
    put_u32(out, at, static_cast<uint32_t>(length));
    return;
  }
  // Tuples and dict entries.
  if (!v->children.empty()) pad_to(out, 8);
  for (YVariant *child : v->children) serialise_into(child, out);
}

namespace {

// Where the serialised form of v placed at `off` ends: exact for values
// built in memory, an estimate for arrays still in someone's bytes. It only
// sizes the buffer up front.
size_t measure(YVariant *v, size_t off) {
  // Follows the same steps as serialise_into, so a change to the layout there belongs here too. A
  // wrong result costs only a reallocation or some spare memory.
  char c = v->type[0];
  if (v->kind == Kind::Number) {
    size_t n = basic_size(c);
    return align_up(off, n) + n;
  }
  if (v->kind == Kind::String)
    return (c == 'g' ? off + 1 : align_up(off, 4) + 4) + v->text.size() + 1;
  if (c == 'v') return measure(v->children[0], off + v->children[0]->type.size() + 2);
  if (c == 'a' || c == 'm') {
    Layout el = layout_of(element_type(v->type));
    off = align_up(align_up(off, 4) + 4, el.alignment);
    if (v->kind == Kind::Fixed) return off + (el.size ? v->fixed_bytes : v->n_fixed);
    // The bytes may be copied or written again with other padding, so 8 bytes for each element are
    // added as room for that.
    if (v->kind == Kind::Lazy)
      return off + (v->lazy_offsets->empty() ? 0 : v->lazy_end - (*v->lazy_offsets)[0]) +
             8 * v->lazy_offsets->size();
    if (el.fixed && el.size == 0) return off + v->children.size();
    for (YVariant *child : v->children) off = measure(child, off);
    return off;
  }
  if (!v->children.empty()) off = align_up(off, 8);
  for (YVariant *child : v->children) off = measure(child, off);
  return off;
}

}  // namespace

// Builds the serialised form on first use and keeps it with the value, starting at offset 0. The
// reference returned points into that cache, so it must not outlive the value.
const Serialised &serialised_of(YVariant *value) {
  Serialised *s = value->serialised.load(std::memory_order_acquire);
  if (s) return *s;
  auto *made = new Serialised;
  made->own.reserve(measure(value, 0));
  serialise_into(value, made->own);
  made->data = made->own.data();
  made->size = made->own.size();
  Serialised *expected = nullptr;
  // Two threads may both build the form. One publishes it; the other drops its own copy and
  // returns the published one, so both hand out the same bytes. Release on publishing pairs with
  // the acquire load above, so a reader sees a finished object.
  if (!value->serialised.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    delete made;
    return *expected;
  }
  return *made;
}

namespace {

// Declared ahead because decode_inner calls it for array elements and it calls decode_inner in
// turn.
YVariant *decode_with(std::string_view type, const uint8_t *base, size_t &pos, size_t end,
                      const std::shared_ptr<Backing> &backing, bool &normal, int depth,
                      const std::vector<std::string_view> *known_members);

// Moves pos to the next multiple of `alignment`; false when that leaves
// [.., end). Non-zero padding is not the normal form.
bool skip_padding(const uint8_t *base, size_t &pos, size_t alignment, size_t end, bool &normal) {
  size_t p = align_up(pos, alignment);
  // On failure pos stays where it was. Positions count from base and not from the memory address,
  // so a buffer at an odd address decodes the same way.
  if (p > end) return false;
  for (size_t i = pos; i < p; i++)
    if (base[i]) normal = false;
  pos = p;
  return true;
}

// A fixed array is normal unless its elements hold padding or booleans
// (other bit patterns are all valid numbers).
bool fixed_elements_normal(std::string_view element, const uint8_t *data, size_t n) {
  // A one-letter element other than 'b' has neither padding nor forbidden bits, so large number
  // arrays skip the loop.
  if (element.size() == 1 && element[0] != 'b') return true;
  Layout l = layout_of(element);
  size_t stride = stride_of(l);
  for (size_t i = 0; i < n; i++) {
    bool normal = true;
    size_t pos = 0;
    std::shared_ptr<Backing> none;
    // The element's own start serves as origin. This works because the stride is a multiple of the
    // element's alignment, so the padding inside comes out the same.
    YVariant *child = decode(element, data + i * stride, pos, l.size, none, normal, 0);
    if (child) y_variant_unref(child);
    if (!normal) return false;
    // Decoding one element does not see the gap before the next, so that is checked here. The last
    // element has no gap.
    if (i + 1 < n)
      for (size_t j = l.size; j < stride; j++)
        if (data[i * stride + j]) return false;
  }
  return true;
}

// There are two ways to fail. Null means that the bytes do not fit, so the end of the value is
// unknown and the enclosing value has to deal with it. When the content is bad but its extent is
// known, a default value is returned, normal is cleared and pos is moved past it, so what follows
// can still be read.
YVariant *decode_inner(std::string_view type, const uint8_t *base, size_t &pos, size_t end,
                       const std::shared_ptr<Backing> &backing, bool &normal, int depth,
                       const std::vector<std::string_view> *known_members) {
  if (depth > Y_VARIANT_MAX_RECURSION_DEPTH) return nullptr;
  char c = type[0];
  if (is_fixed_basic_char(c)) {
    size_t n = basic_size(c);
    if (!skip_padding(base, pos, n, end, normal) || end - pos < n) return nullptr;
    uint64_t bits = 0;
    // bits starts at zero, so the bytes above a short number stay zero. They are not
    // sign-extended: an int16 of -1 gives 0xFFFF.
    std::memcpy(&bits, base + pos, n);
    pos += n;
    // Only 0 and 1 are normal booleans; a larger number is read as false.
    if (c == 'b' && bits > 1) {
      normal = false;
      bits = 0;
    }
    return make_number(c, bits);
  }
  if (c == 's' || c == 'o' || c == 'g') {
    size_t length;
    if (c == 'g') {
      if (pos >= end) return nullptr;
      length = base[pos++];
    } else {
      if (!skip_padding(base, pos, 4, end, normal) || end - pos < 4) return nullptr;
      length = get_u32(base + pos);
      pos += 4;
    }
    // The extra byte is the nul, which must also lie inside the range.
    if (end - pos < length + 1) return nullptr;
    std::string_view text(reinterpret_cast<const char *>(base + pos), length);
    bool ok = base[pos + length] == 0 && utf8_valid(text) &&
              (c != 'o' || object_path_valid(text)) && (c != 'g' || signature_valid(text));
    pos += length + 1;
    if (!ok) {
      normal = false;
      return make_default(type);
    }
    return make_string(c, std::string(text));
  }
  if (c == 'v') {
    if (pos >= end) return nullptr;
    size_t length = base[pos++];
    if (end - pos < length + 1) return nullptr;
    std::string_view sig(reinterpret_cast<const char *>(base + pos), length);
    pos += length + 1;
    // The signature must be exactly one complete type with no wildcards: "i" passes, "ii" does
    // not, as scan_type stops after the first i. Without a usable type the child's end can't be
    // known, hence null and not a default.
    if (base[pos - 1] != 0 || sig.empty() || scan_type(sig, depth + 1) != sig.size() ||
        sig.find_first_of("*?r") != std::string_view::npos)
      return nullptr;
    YVariant *child = decode(sig, base, pos, end, backing, normal, depth + 1);
    if (!child) return nullptr;
    YVariant *v = make_value("v", Kind::Children);
    v->children.push_back(child);
    return v;
  }
  if (c == 'a' || c == 'm') {
    if (!skip_padding(base, pos, 4, end, normal) || end - pos < 4) return nullptr;
    size_t length = get_u32(base + pos);
    pos += 4;
    std::string_view element = element_type(type);
    Layout el = layout_of(element);
    if (!skip_padding(base, pos, el.alignment, end, normal)) return nullptr;
    size_t start = pos;
    if (end - start < length) return nullptr;
    if (el.fixed && el.size == 0) {
      // One zero byte for each element that has no bytes of its own.
      if (c == 'm' && length > 1) return nullptr;
      for (size_t i = 0; i < length; i++)
        if (base[start + i]) normal = false;
      pos = start + length;
      if (c == 'm') {
        std::vector<YVariant *> children;
        if (length) children.push_back(y_variant_take_ref(make_default(element)));
        YVariant *v = make_value(type, Kind::Children);
        v->children = std::move(children);
        return v;
      }
      YVariant *v = make_value(type, Kind::Fixed);
      v->n_fixed = length;
      return v;
    }
    if (end - start < length) return nullptr;
    // pos goes to the end given by the length word before the elements are looked at, so a
    // malformed array does not disturb the values after it.
    pos = start + length;
    if (el.fixed && c == 'a') {
      size_t n = fixed_count(el, length);
      if (n == SIZE_MAX) {
        normal = false;
        return make_default(type);
      }
      // The bytes are kept even when they are not normal; the cleared flag makes serialise_into
      // write such an array element by element.
      if (!fixed_elements_normal(element, base + start, n)) normal = false;
      YVariant *v = make_value(type, Kind::Fixed);
      v->fixed_data = base + start;
      v->fixed_bytes = length;
      v->n_fixed = n;
      // The elements are not copied, so the value shares ownership of the buffer they lie in.
      v->backing = backing;
      return v;
    }
    std::vector<YVariant *> children;
    // Elements are decoded against the array's own limit, so one that claims too much can't reach
    // into the bytes that follow.
    size_t q = start, limit = start + length;
    bool ok = true;
    std::vector<std::string_view> element_members;
    if (element[0] == '(' || element[0] == '{') element_members = member_types(element);
    // Arrays keep their bytes and decode elements when asked for (strings
    // are decoded now, as y_variant_get_strv lends out their text).
    bool lazy = c == 'a' && backing && element != "s" && element != "o" && element != "g";
    std::vector<size_t> offsets;
    while (q < limit) {
      size_t at = q;
      YVariant *child =
          decode_with(element, base, q, limit, backing, normal, depth + 1, &element_members);
      if (!child) {
        ok = false;
        break;
      }
      if (lazy) {
        // The element's start: its padding is read again when it is decoded.
        offsets.push_back(at);
        // The element was decoded only to check it, and only its offset is kept. This lets
        // lazy_child assert that decoding works later.
        y_variant_unref(child);
      } else {
        children.push_back(child);
      }
      // A maybe holds at most one element. Bytes left over, such as a length of 8 for an mi whose
      // number takes 4, make q differ from limit and turn it into the default below.
      if (c == 'm') break;
    }
    if (lazy && ok && q == limit) {
      YVariant *v = make_value(type, Kind::Lazy);
      v->lazy_base = base;
      *v->lazy_offsets = std::move(offsets);
      v->lazy_end = limit;
      v->backing = backing;
      // Views into the node's own type text, which stays put with it.
      std::string_view own_element = element_type(v->type.view());
      if (own_element[0] == '(' || own_element[0] == '{')
        *v->lazy_members = member_types(own_element);
      return v;
    }
    // One element that does not fit spoils the whole array: the elements read so far are released
    // and the default takes its place.
    if (!ok || q != limit) {
      for (YVariant *x : children) y_variant_unref(x);
      normal = false;
      return make_default(type);
    }
    YVariant *v = make_value(type, Kind::Children);
    v->children = std::move(children);
    return v;
  }
  // Tuples and dict entries.
  std::vector<std::string_view> own;
  // For array elements the caller has split the type once and passes the result, which saves
  // parsing it again for each element. own must live as long as members, which may refer to it.
  const auto &members =
      known_members && !known_members->empty() ? *known_members : (own = member_types(type));
  if (!members.empty() && !skip_padding(base, pos, 8, end, normal)) return nullptr;
  std::vector<YVariant *> children;
  children.reserve(members.size());
  for (auto m : members) {
    YVariant *child = decode(m, base, pos, end, backing, normal, depth + 1);
    // After a member that does not fit, the place of the next one is unknown, so the whole tuple
    // fails and the members already read are released.
    if (!child) {
      for (YVariant *x : children) y_variant_unref(x);
      return nullptr;
    }
    children.push_back(child);
  }
  YVariant *v = make_value(type, Kind::Children);
  v->children = std::move(children);
  return v;
}

// Gives each value its own normal flag by starting from true, then merges it into the caller's. If
// the second member of a tuple is malformed, the first stays normal while the second and the tuple
// do not.
YVariant *decode_with(std::string_view type, const uint8_t *base, size_t &pos, size_t end,
                      const std::shared_ptr<Backing> &backing, bool &normal, int depth,
                      const std::vector<std::string_view> *known_members) {
  bool outer = normal;
  normal = true;
  YVariant *v = decode_inner(type, base, pos, end, backing, normal, depth, known_members);
  if (v) {
    v->normal = normal;
    // Decoded children are owned by their parent: not floating.
    v->set_floating(false, std::memory_order_relaxed);
  }
  normal = outer && normal;
  return v;
}

}  // namespace

YVariant *decode(std::string_view type, const uint8_t *base, size_t &pos, size_t end,
                 const std::shared_ptr<Backing> &backing, bool &normal, int depth) {
  return decode_with(type, base, pos, end, backing, normal, depth, nullptr);
}

// Decodes again on each call, so asking twice for an index gives two separate values. It uses the
// base of the first reading, as the padding depends on offsets from there. The local flag can be
// dropped because decode_with also stores it in the child.
YVariant *lazy_child(YVariant *array, size_t index) {
  std::string_view element = element_type(array->type);
  size_t pos = (*array->lazy_offsets)[index];
  bool normal = true;
  YVariant *v = decode_with(element, array->lazy_base, pos, array->lazy_end, array->backing, normal,
                            0, array->lazy_members);
  y_assert(v != nullptr);  // checked when the array was read
  return v;
}

YVariant *fixed_child(YVariant *array, size_t index) {
  std::string_view element = element_type(array->type);
  Layout l = layout_of(element);
  if (l.size == 0) return make_default(element);
  // Fixed elements need no offset table: with a stride of 8, element 3 starts at byte 24. Only
  // l.size bytes are offered to the decoder, as the last element has no padding after it.
  size_t offset = index * stride_of(l);
  size_t pos = 0;
  bool normal = true;
  YVariant *v = decode(element, array->fixed_data + offset, pos, l.size, array->backing, normal, 0);
  y_assert(v != nullptr);
  return v;
}

}  // namespace ylem_variant

// ---- public operations ---------------------------------------------------------

ysize y_variant_get_size(YVariant *value) {
  y_return_val_if_fail(value != nullptr, 0);
  return serialised_of(value).size;
}

// The form is built on the first call and cached. The pointer is borrowed from the value, and may
// be null when the size is 0.
yconstpointer y_variant_get_data(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  return serialised_of(value).data;
}

// The caller must provide as many bytes as y_variant_get_size reports. data may be null only for a
// value that takes no bytes.
void y_variant_store(YVariant *value, ypointer data) {
  y_return_if_fail(value != nullptr);
  const Serialised &s = serialised_of(value);
  y_return_if_fail(data != nullptr || s.size == 0);
  if (s.size) std::memcpy(data, s.data, s.size);
}

namespace {

// A value over the bytes of `bytes`, whose reference it takes.
YVariant *read_in_place(std::string_view type, YBytes *bytes) {
  auto backing = std::make_shared<Backing>(bytes);
  ysize size = 0;
  static const uint8_t empty = 0;
  const auto *base = static_cast<const uint8_t *>(y_bytes_get_data(bytes, &size));
  // An empty buffer may have no data pointer; the static byte gives the decoder a valid base, and
  // with a size of 0 it is not read.
  if (!base) base = &empty;
  size_t pos = 0;
  bool normal = true;
  YVariant *v = decode(type, base, pos, size, backing, normal, 0);
  if (!v) {
    v = make_default(type);
    normal = false;
  }
  // Bytes left over after the value are not part of the normal form, even if the value itself
  // decoded well.
  if (pos != size) normal = false;
  v->normal = normal;
  // decode_with cleared the floating flag, as it does for children, but this is a root handed to
  // the caller as a new value.
  v->set_floating(true);
  v->backing = backing;
  // Normal bytes already are the serialised form, so they go into the cache and y_variant_get_data
  // returns them without a copy. Otherwise the cache stays empty and is later built from the tree,
  // with defaults in place of the malformed parts.
  if (normal) {
    auto *s = new Serialised;
    s->backing = backing;
    s->data = base;
    s->size = size;
    delete v->serialised.exchange(s);
  }
  return v;
}

}  // namespace

YVariant *y_variant_new_from_data(const YVariantType *type, yconstpointer data, ysize size,
                                  yboolean trusted, YDestroyNotify notify, ypointer user_data) {
  (void)trusted;  // the checks are cheap enough to keep for every caller
  y_return_val_if_fail(type != nullptr && y_variant_type_is_definite(type), nullptr);
  y_return_val_if_fail(data != nullptr || size == 0, nullptr);
  return read_in_place(y_variant_type_view(type),
                       y_bytes_new_with_free_func(data, size, notify, user_data));
}

YVariant *y_variant_new_from_bytes(const YVariantType *type, YBytes *bytes, yboolean trusted) {
  (void)trusted;
  y_return_val_if_fail(type != nullptr && y_variant_type_is_definite(type), nullptr);
  y_return_val_if_fail(bytes != nullptr, nullptr);
  // read_in_place takes over a reference, so one is added here and the caller keeps its own.
  return read_in_place(y_variant_type_view(type), y_bytes_ref(bytes));
}

YBytes *y_variant_get_data_as_bytes(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  const Serialised &s = serialised_of(value);
  auto release = [](void *p) { y_variant_unref(static_cast<YVariant *>(p)); };
  // The bytes belong to the value's cache, so the new buffer holds a reference to the value and
  // drops it when the buffer is freed.
  return y_bytes_new_with_free_func(s.size ? s.data : nullptr, s.size, release,
                                    y_variant_ref(value));
}

YVariant *y_variant_new_from_data_checked(const YVariantType *type, yconstpointer data, ysize size,
                                          YError **error) {
  y_return_val_if_fail(type != nullptr && y_variant_type_is_definite(type), nullptr);
  void *copy = std::malloc(size ? size : 1);
  if (size) std::memcpy(copy, data, size);
  // The value reads the copy in place and std::free releases it with the last reference, so the
  // caller's data is not needed after the return.
  YVariant *v = y_variant_new_from_data(type, copy, size, FALSE, std::free, copy);
  // Stricter than y_variant_new_from_data, which puts defaults in place of malformed parts: here
  // non-zero padding or bytes left over are also an error.
  if (!v->normal) {
    y_variant_unref(v);
    y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_DATA,
                        _("The data is not a valid serialised value of the type"));
    return nullptr;
  }
  return v;
}

yboolean y_variant_is_normal_form(YVariant *value) {
  y_return_val_if_fail(value != nullptr, FALSE);
  return value->normal;
}

YVariant *y_variant_get_normal_form(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  if (value->normal) return y_variant_ref(value);
  // The tree already holds defaults where the bytes were malformed, so its
  // own serialisation is the normal form.
  std::vector<uint8_t> bytes;
  serialise_into(value, bytes);
  auto *copy = new std::vector<uint8_t>(std::move(bytes));
  // Reading the new bytes back gives a tree whose flags are set afresh. The vector lives on the
  // heap because the value points into it until the callback deletes it.
  YVariant *v = y_variant_new_from_data(
      y_variant_get_type(value), copy->data(), copy->size(), TRUE,
      [](void *p) { delete static_cast<std::vector<uint8_t> *>(p); }, copy);
  return y_variant_take_ref(v);
}

namespace {

void swap_bytes(uint8_t *p, size_t n) { std::reverse(p, p + n); }

// Swaps the numbers of one fixed-size element laid out at p.
void swap_fixed(std::string_view type, uint8_t *p) {
  char c = type[0];
  if (is_fixed_basic_char(c)) {
    // Booleans are left alone, as decode accepts only 0 and 1 for them.
    if (c != 'b') swap_bytes(p, basic_size(c));
    return;
  }
  size_t offset = 0;
  for (auto m : member_types(type)) {
    Layout l = layout_of(m);
    // Offsets count from the start of the element, which the array has already aligned. In a (yu),
    // the byte is at 0 and the number at align_up(1, 4) = 4.
    offset = align_up(offset, l.alignment);
    swap_fixed(m, p + offset);
    offset += l.size;
  }
}

// Returns a full reference, which is v itself where there is nothing to swap, as for strings and
// booleans.
YVariant *byteswapped(YVariant *v) {
  switch (v->kind) {
    case Kind::Number: {
      if (v->type[0] == 'b') return y_variant_ref(v);
      uint64_t bits = v->bits;
      // Only the low bytes that belong to the type are reversed: a uint16 of 0x1234 becomes
      // 0x3412, and the upper bytes of bits stay as they are.
      swap_bytes(reinterpret_cast<uint8_t *>(&bits), basic_size(v->type[0]));
      return y_variant_take_ref(make_number(v->type[0], bits));
    }
    case Kind::String: return y_variant_ref(v);
    case Kind::Fixed: {
      std::vector<uint8_t> serial;
      serialise_into(v, serial);
      std::string_view element = element_type(v->type);
      Layout l = layout_of(element);
      if (l.size) {
        // The fresh form starts with the length word at 0, which is not swapped. The elements
        // follow at 4, or at 8 when their alignment is 8.
        size_t start = align_up(4, l.alignment), stride = stride_of(l);
        for (size_t i = 0; i < v->n_fixed; i++)
          swap_fixed(element, serial.data() + start + i * stride);
      }
      if (l.size == 0) return y_variant_ref(v);
      return y_variant_take_ref(make_fixed_array_owned(v->type, std::move(serial)));
    }
    case Kind::Children:
    case Kind::Lazy: break;
  }
  std::vector<YVariant *> children;
  size_t n = y_variant_n_children(v);
  // Containers are rebuilt from swapped children, which also decodes lazy arrays one element at a
  // time. Length words are no part of the tree and so are not swapped.
  for (size_t i = 0; i < n; i++) {
    YVariant *c = y_variant_get_child_value(v, i);
    children.push_back(byteswapped(c));
    y_variant_unref(c);
  }
  YVariant *out = make_container(v->type, {});
  out->children = std::move(children);  // already full references
  out->set_floating(false);
  return out;
}

}  // namespace

// The result is not floating and may be value itself, so the caller releases one reference in
// either case and must not expect a separate copy.
YVariant *y_variant_byteswap(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  return byteswapped(value);
}
