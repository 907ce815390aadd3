// Builders and iterators.
#include "ylem/log.h"
#include "ylem/refcount.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"

#include <cstdlib>

using namespace ylem_variant;

namespace {

// Builds container values from the inside out, and walks the children of finished ones. A builder
// holds a stack of frames, one for each container still open. Opening pushes a frame, added values
// go into the last one, and closing turns the last one into a value that becomes a child of the
// frame below. Ending accepts just the outermost frame, so opens and closes must balance first.
// Children are checked when added and again as a set when their frame is finished. Iterators keep
// a position and a count beside the value and fetch one child at a time.
struct Frame {
  std::string type;                  // may be indefinite
  std::vector<YVariant *> children;  // full references
};

struct BuilderImpl {
  std::vector<Frame> frames;
  // Covers frames still open as well, so a builder dropped halfway releases all it was given.
  ~BuilderImpl() {
    for (Frame &f : frames)
      for (YVariant *c : f.children) y_variant_unref(c);
  }
};

BuilderImpl *impl_of(YVariantBuilder *builder) { return static_cast<BuilderImpl *>(builder->impl); }

// Looks at the first character alone: basic types such as "s" hold no children and are refused, as
// is an empty type.
bool type_ok_for_builder(std::string_view t) {
  char c = t.empty() ? 0 : t[0];
  return c == 'a' || c == 'm' || c == '(' || c == '{' || c == 'v' || c == 'r';
}

// The value a finished frame stands for, or null when its children do not
// fit its type.
YVariant *finish(Frame &f) {
  std::string_view t = f.type;
  char c = t[0];
  std::vector<YVariant *> &ch = f.children;
  YVariant *out = nullptr;
  std::string type;
  if (c == 'v') {
    if (ch.size() != 1) return nullptr;
    type = "v";
  } else if (c == 'a' || c == 'm') {
    if (c == 'm' && ch.size() > 1) return nullptr;
    std::string_view element = element_type(t);
    if (ch.empty()) {
      // With no child to take the element type from, the frame's own type must be definite: an
      // empty "as" can be finished, an empty "ar" cannot.
      if (!y_variant_type_is_definite(Y_VARIANT_TYPE(f.type.c_str()))) return nullptr;
      type = f.type;
    } else {
      for (YVariant *x : ch)
        if (x->type != ch[0]->type ||
            !y_variant_type_is_subtype_of(y_variant_get_type(x), Y_VARIANT_TYPE(element.data())))
          return nullptr;
      // The result takes the type of its first child, not the frame's: a frame "ar" holding "(s)"
      // values becomes "a(s)".
      type = std::string(1, c) + ch[0]->type;
    }
  } else if (c == '{') {
    if (ch.size() != 2 || !is_basic_char(ch[0]->type[0]) || ch[0]->type.size() != 1) return nullptr;
    type = "{" + ch[0]->type + ch[1]->type + "}";
    if (!y_variant_type_is_subtype_of(Y_VARIANT_TYPE(type.c_str()), Y_VARIANT_TYPE(f.type.c_str())))
      return nullptr;
  } else {
    // The type is put together from the children and then compared, which is how a missing member
    // is found: "(sv)" given one string yields "(s)", no subtype of it.
    type = "(";
    for (YVariant *x : ch) type += x->type;
    type += ")";
    if (scan_type(type) != type.size() ||
        !y_variant_type_is_subtype_of(Y_VARIANT_TYPE(type.c_str()), Y_VARIANT_TYPE(f.type.c_str())))
      return nullptr;
  }
  out = make_value(type, Kind::Children);
  out->children = std::move(ch);
  // The new value owns the children from here on. The frame must be left empty, or the builder's
  // destructor would release them a second time.
  ch.clear();
  return out;
}

// Whether `child` may be the next child of the container `f` stands for;
// the complete set is checked again when the container is finished.
bool fits(const Frame &f, YVariant *child) {
  std::string_view t = f.type;
  const std::vector<YVariant *> &ch = f.children;
  const YVariantType *type = y_variant_get_type(child);
  switch (t[0]) {
    case 'v': return ch.empty();
    case 'm':
    case 'a':
      if (t[0] == 'm' && !ch.empty()) return false;
      // Later elements only need the first one's type, which fitted.
      if (!ch.empty()) return ch[0]->type == child->type;
      return y_variant_type_is_subtype_of(type, Y_VARIANT_TYPE(t.data() + 1));
    case '{':
      // The key rule applies to the first child alone; after it, an entry is checked by position
      // just like a tuple.
      if (ch.empty() && !(is_basic_char(child->type[0]) && child->type.size() == 1)) return false;
      [[fallthrough]];
    case '(': {
      std::vector<std::string_view> members = member_types(t);
      if (ch.size() >= members.size()) return false;
      // The number of children so far is the index of the next member. The pointer leads into the
      // type string with no NUL after the member: the second one of "(sv)" reads "v)".
      return y_variant_type_is_subtype_of(type, Y_VARIANT_TYPE(members[ch.size()].data()));
    }
    default: return true;  // "r": any member
  }
}

// Adds a full reference as the next child, or drops it with a report when
// it does not fit.
void add_child(const char *func, Frame &f, YVariant *child) {
  if (!fits(f, child)) {
    y_critical("%s: a value of type '%s' does not fit the container of type '%s' being built", func,
               child->type.c_str(), f.type.c_str());
    y_variant_unref(child);
    return;
  }
  f.children.push_back(child);
}

}  // namespace

void y_variant_builder_init(YVariantBuilder *builder, const YVariantType *type) {
  y_return_if_fail(builder != nullptr);
  builder->impl = nullptr;  // a builder that failed to start stays safe to clear
  // Zero marks a stack builder, which ref and unref refuse. If one of the checks below fails, impl
  // stays null, and add_value, open, close and end then turn the builder away.
  builder->reserved[0] = 0;
  y_return_if_fail(type != nullptr);
  std::string_view t = y_variant_type_view(type);
  y_return_if_fail(type_ok_for_builder(t));
  auto *impl = new BuilderImpl;
  impl->frames.push_back(Frame{std::string(t), {}});
  builder->impl = impl;
}

// Drops everything collected but not the builder struct itself. Calling it again is harmless, as
// deleting null does nothing.
void y_variant_builder_clear(YVariantBuilder *builder) {
  y_return_if_fail(builder != nullptr);
  delete impl_of(builder);
  builder->impl = nullptr;
}

YVariantBuilder *y_variant_builder_new(const YVariantType *type) {
  auto *b = static_cast<YVariantBuilder *>(std::calloc(1, sizeof(YVariantBuilder)));
  y_variant_builder_init(b, type);
  if (!b->impl) {  // reported by _init
    std::free(b);
    return nullptr;
  }
  // Has to follow y_variant_builder_init, which sets this slot to 0.
  b->reserved[0] = 1;  // reference count of a heap builder
  return b;
}

// A heap builder counts its references in reserved[0]; a stack builder
// keeps it 0 and cannot be shared.
YVariantBuilder *y_variant_builder_ref(YVariantBuilder *builder) {
  y_return_val_if_fail(builder != nullptr && y_ref_count_get(builder->reserved[0]) > 0, nullptr);
  y_ref_count_inc(builder->reserved[0]);
  return builder;
}

void y_variant_builder_unref(YVariantBuilder *builder) {
  y_return_if_fail(builder != nullptr && y_ref_count_get(builder->reserved[0]) > 0);
  if (!y_ref_count_dec(builder->reserved[0])) return;
  y_variant_builder_clear(builder);
  std::free(builder);
}

void y_variant_builder_add_value(YVariantBuilder *builder, YVariant *value) {
  y_return_if_fail(builder != nullptr && builder->impl != nullptr && value != nullptr);
  // add_child takes over this reference and releases it when the value does not fit, so the caller
  // has nothing to undo after a rejected value.
  add_child(__func__, impl_of(builder)->frames.back(), y_variant_ref_sink(value));
}

void y_variant_builder_add(YVariantBuilder *builder, const ychar *format, ...) {
  va_list ap;
  va_start(ap, format);
  YVariant *v = y_variant_new_va(format, nullptr, &ap);
  va_end(ap);
  if (v) y_variant_builder_add_value(builder, v);
}

void y_variant_builder_open(YVariantBuilder *builder, const YVariantType *type) {
  y_return_if_fail(builder != nullptr && builder->impl != nullptr && type != nullptr);
  std::string_view t = y_variant_type_view(type);
  y_return_if_fail(type_ok_for_builder(t));
  // Whether the new container fits its parent is not checked here; a mismatch is reported when it
  // is closed and added as a child.
  impl_of(builder)->frames.push_back(Frame{std::string(t), {}});
}

void y_variant_builder_close(YVariantBuilder *builder) {
  y_return_if_fail(builder != nullptr && builder->impl != nullptr);
  BuilderImpl *impl = impl_of(builder);
  // The outermost frame is reserved for y_variant_builder_end, so closing needs at least two.
  y_return_if_fail(impl->frames.size() > 1);
  YVariant *v = finish(impl->frames.back());
  // On failure the frame stays open and keeps its children, to be released when the builder is
  // cleared.
  y_return_if_fail(v != nullptr);
  // The finished frame must go first, so that back() below is its parent.
  impl->frames.pop_back();
  add_child(__func__, impl->frames.back(), y_variant_take_ref(v));
}

YVariant *y_variant_builder_end(YVariantBuilder *builder) {
  y_return_val_if_fail(builder != nullptr && builder->impl != nullptr, nullptr);
  BuilderImpl *impl = impl_of(builder);
  y_return_val_if_fail(impl->frames.size() == 1, nullptr);
  YVariant *v = finish(impl->frames.back());
  // After a null result the builder still holds its storage and has to be cleared.
  y_return_val_if_fail(v != nullptr, nullptr);
  // Ending releases the storage, so a stack builder needs no _clear after it.
  delete impl;
  builder->impl = nullptr;
  return v;
}

// ---- iterators ---------------------------------------------------------------

ysize y_variant_iter_init(YVariantIter *iter, YVariant *value) {
  y_return_val_if_fail(iter != nullptr && value != nullptr, 0);
  iter->value = value;
  iter->n = y_variant_n_children(value);
  iter->i = 0;
  iter->loop_started = 0;
  iter->owns_value = 0;
  return iter->n;
}

YVariantIter *y_variant_iter_new(YVariant *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  auto *iter = static_cast<YVariantIter *>(std::calloc(1, sizeof(YVariantIter)));
  y_variant_iter_init(iter, y_variant_ref_sink(value));
  // Set after y_variant_iter_init, which zeroes it; it makes y_variant_iter_free release the
  // reference taken above.
  iter->owns_value = 1;
  return iter;
}

void y_variant_iter_free(YVariantIter *iter) {
  if (!iter) return;
  if (iter->owns_value) y_variant_unref(iter->value);
  std::free(iter);
}

ysize y_variant_iter_n_children(YVariantIter *iter) {
  y_return_val_if_fail(iter != nullptr, 0);
  return iter->n;
}

// The caller must unref the child it gets. Past the end the position stays put and the result is
// null every time.
YVariant *y_variant_iter_next_value(YVariantIter *iter) {
  y_return_val_if_fail(iter != nullptr, nullptr);
  if (iter->i >= iter->n) return nullptr;
  return y_variant_get_child_value(iter->value, iter->i++);
}

// In variant-format.cc: releases what a get with `format` wrote into the
// pointers of `ap`.
void ylem_variant_release_va(const ychar *format, va_list *ap);

yboolean y_variant_iter_next(YVariantIter *iter, const ychar *format, ...) {
  YVariant *child = y_variant_iter_next_value(iter);
  if (!child) return FALSE;
  va_list ap;
  va_start(ap, format);
  y_variant_get_va(child, format, nullptr, &ap);
  va_end(ap);
  y_variant_unref(child);
  return TRUE;
}

// Each call releases what the previous round wrote before writing anew, so the caller passes the
// same pointers every round and does not free their contents inside the loop. The call that
// returns FALSE has already released the last round's values; leaving the loop early leaves them
// to the caller.
yboolean y_variant_iter_loop(YVariantIter *iter, const ychar *format, ...) {
  y_return_val_if_fail(iter != nullptr && format != nullptr, FALSE);
  va_list ap;
  va_start(ap, format);
  // On the first call the pointers may hold uninitialized values, so nothing is released yet.
  if (iter->loop_started) {
    va_list copy;
    // Releasing walks through the arguments; the copy leaves ap at the first pointer for
    // y_variant_get_va.
    va_copy(copy, ap);
    ylem_variant_release_va(format, &copy);
    va_end(copy);
  }
  iter->loop_started = 1;
  YVariant *child = y_variant_iter_next_value(iter);
  if (child) {
    y_variant_get_va(child, format, nullptr, &ap);
    y_variant_unref(child);
  }
  va_end(ap);
  return child != nullptr;
}
