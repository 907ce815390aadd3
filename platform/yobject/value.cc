// Typed values. A value's storage follows its fundamental type: the layout
// generated marshallers read directly (booleans and chars in v_int, enums in
// v_long, flags in v_ulong, pointer-like types in v_pointer).
#include <cstring>

#include "ylem/log.h"
#include "ylem/variant.h"
#include "yobject/type-private.h"
#include "yobject/value-private.h"

namespace {

// Set in data[1] when the value does not own its string or boxed pointer.
constexpr yuint kNoCopy = 1u << 27;

// Compares fundamentals, so a value of a derived enum or object type passes as its fundamental. A
// null value fails, and so does a zeroed one, since type 0 matches no fundamental that the
// accessors ask for.
bool holds(const YValue *value, YType fundamental) {
  return value && y_value_fundamental(value->y_type) == fundamental;
}

// Gives up what the value owns but leaves the stored pointer in place, so each caller must
// overwrite or clear data afterwards, or a second release would free it again. The borrowed mark
// counts for strings and boxed values alone; a stored object, param spec or variant always stands
// for one reference.
void release(YValue *value) {
  void *p = value->data[0].v_pointer;
  if (!p) return;
  switch (y_value_fundamental(value->y_type)) {
    case Y_TYPE_STRING:
      if (!(value->data[1].v_uint & kNoCopy)) y_free(p);
      break;
    case Y_TYPE_BOXED:
      if (!(value->data[1].v_uint & kNoCopy)) y_boxed_free(value->y_type, p);
      break;
    case Y_TYPE_OBJECT: y_object_unref(p); break;
    case Y_TYPE_PARAM: y_param_spec_unref(static_cast<YParamSpec *>(p)); break;
    case Y_TYPE_VARIANT: y_variant_unref(static_cast<YVariant *>(p)); break;
    default: break;
  }
}

// Replaces what a pointer-like value holds with `p`, owned or not.
void store(YValue *value, void *p, bool owned) {
  // The old content goes first, so callers must have made their copy or taken their reference on
  // the new one before calling. Both data slots are rewritten, which also clears a borrowed mark
  // left by an earlier static string.
  release(value);
  value->data[0].v_pointer = p;
  value->data[1].v_uint = owned ? 0 : kNoCopy;
}

}  // namespace

// Identifiers up to the fundamental maximum come back unchanged even when nothing is registered
// under them, so 0 gives 0 and callers' switches must have a default.
YType y_value_fundamental(YType type) {
  return type <= Y_TYPE_FUNDAMENTAL_MAX ? type : y_type_fundamental(type);
}

// Decides what y_value_init accepts. Interface types are not listed, so a value cannot be
// initialised with one, although y_value_peek_pointer knows them.
bool y_value_type_is_valid(YType type) {
  switch (y_value_fundamental(type)) {
    case Y_TYPE_CHAR:
    case Y_TYPE_UCHAR:
    case Y_TYPE_BOOLEAN:
    case Y_TYPE_INT:
    case Y_TYPE_UINT:
    case Y_TYPE_LONG:
    case Y_TYPE_ULONG:
    case Y_TYPE_INT64:
    case Y_TYPE_UINT64:
    case Y_TYPE_ENUM:
    case Y_TYPE_FLAGS:
    case Y_TYPE_FLOAT:
    case Y_TYPE_DOUBLE:
    case Y_TYPE_STRING:
    case Y_TYPE_POINTER:
    case Y_TYPE_BOXED:
    case Y_TYPE_PARAM:
    case Y_TYPE_OBJECT:
    case Y_TYPE_VARIANT: return true;  // an unregistered derived type has no fundamental
    default: return false;
  }
}

extern "C" {

// The test runs from the value's type up to the given one: a value of a derived type holds its
// parent type, but not the other way round.
yboolean y_type_check_value_holds(const YValue *value, YType type) {
  return value && value->y_type && y_type_is_a(value->y_type, type);
}

YValue *y_value_init(YValue *value, YType type) {
  y_return_val_if_fail(value != nullptr, nullptr);
  // A value must be zeroed or unset before it is initialised. Overwriting a live one would lose
  // the string or reference it owns, so this refuses and leaves the value as it was.
  y_return_val_if_fail(value->y_type == 0, value);
  y_return_val_if_fail(y_value_type_is_valid(type), value);
  memset(value->data, 0, sizeof value->data);
  value->y_type = type;
  return value;
}

void y_value_unset(YValue *value) {
  y_return_if_fail(value != nullptr);
  // A value that was never initialised has type 0 and nothing to release, so unsetting it again is
  // harmless. Clearing the type as well is what lets y_value_init accept the value once more.
  if (value->y_type) release(value);
  memset(value, 0, sizeof *value);
}

YValue *y_value_reset(YValue *value) {
  y_return_val_if_fail(value != nullptr && value->y_type != 0, value);
  // Unlike y_value_unset this keeps the type, so the value can be set again without a new
  // y_value_init.
  release(value);
  memset(value->data, 0, sizeof value->data);
  return value;
}

void y_value_copy(const YValue *src_value, YValue *dest_value) {
  y_return_if_fail(src_value != nullptr && src_value->y_type != 0);
  y_return_if_fail(dest_value != nullptr);
  // The destination keeps its own type, which must be the source's type or one of its ancestors. A
  // destination of type TestBase can take a TestA value, but not the reverse.
  y_return_if_fail(y_type_is_a(src_value->y_type, dest_value->y_type));
  // Copying a value onto itself must stop here, because the release below would free the very
  // content that is to be copied.
  if (src_value == dest_value) return;
  release(dest_value);
  // This copies the borrowed mark along with the pointer, so a static string stays borrowed in the
  // copy and is not duplicated. For owned content the pointer is shared only until the switch
  // below gives the destination its own copy or reference.
  memcpy(dest_value->data, src_value->data, sizeof dest_value->data);
  void *p = src_value->data[0].v_pointer;
  if (!p) return;
  switch (y_value_fundamental(src_value->y_type)) {
    case Y_TYPE_STRING:
      if (!(src_value->data[1].v_uint & kNoCopy))
        dest_value->data[0].v_pointer = y_strdup(static_cast<char *>(p));
      break;
    case Y_TYPE_BOXED:
      if (!(src_value->data[1].v_uint & kNoCopy))
        dest_value->data[0].v_pointer = y_boxed_copy(src_value->y_type, p);
      break;
    // If both values held the same object, the release above dropped only the destination's
    // reference; the source's own one kept it alive until here.
    case Y_TYPE_OBJECT: y_object_ref(p); break;
    case Y_TYPE_PARAM: y_param_spec_ref(static_cast<YParamSpec *>(p)); break;
    case Y_TYPE_VARIANT: y_variant_ref(static_cast<YVariant *>(p)); break;
    default: break;
  }
}

// TYPE is pasted, so a failed check names the type as written.
#define Y_SCALAR_ACCESSORS(NAME, CTYPE, TYPE, FIELD, STORE) \
  void y_value_set_##NAME(YValue *value, CTYPE v) {         \
    y_return_if_fail(holds(value, Y_TYPE_##TYPE));          \
    value->data[0].FIELD = STORE;                           \
  }                                                         \
  CTYPE y_value_get_##NAME(const YValue *value) {           \
    y_return_val_if_fail(holds(value, Y_TYPE_##TYPE), 0);   \
    return (CTYPE)value->data[0].FIELD;                     \
  }

// Setter and getter use the same slot for each type. A boolean is normalised on the way in, so 5
// is stored and read back as 1. Enums and flags are widened to long and unsigned long, the slots
// that marshallers read, and the getter narrows them again. Nothing here is owned, so the setters
// need no release.
Y_SCALAR_ACCESSORS(boolean, yboolean, BOOLEAN, v_int, v != FALSE)
Y_SCALAR_ACCESSORS(uchar, yuchar, UCHAR, v_uint, v)
Y_SCALAR_ACCESSORS(int, yint, INT, v_int, v)
Y_SCALAR_ACCESSORS(uint, yuint, UINT, v_uint, v)
Y_SCALAR_ACCESSORS(long, ylong, LONG, v_long, v)
Y_SCALAR_ACCESSORS(ulong, yulong, ULONG, v_ulong, v)
Y_SCALAR_ACCESSORS(int64, yint64, INT64, v_int64, v)
Y_SCALAR_ACCESSORS(uint64, yuint64, UINT64, v_uint64, v)
Y_SCALAR_ACCESSORS(enum, yint, ENUM, v_long, v)
Y_SCALAR_ACCESSORS(flags, yuint, FLAGS, v_ulong, v)
Y_SCALAR_ACCESSORS(float, yfloat, FLOAT, v_float, v)
Y_SCALAR_ACCESSORS(double, ydouble, DOUBLE, v_double, v)
#undef Y_SCALAR_ACCESSORS

void y_value_set_char(YValue *value, ychar v_char) {
  y_return_if_fail(holds(value, Y_TYPE_CHAR));
  // Going through a signed 8-bit type gives the same number whether plain char is signed or not:
  // the byte 0xff is stored as -1 on either kind of platform.
  value->data[0].v_int = static_cast<yint8>(v_char);
}

yint8 y_value_get_schar(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_CHAR), 0);
  return static_cast<yint8>(value->data[0].v_int);
}

void y_value_set_string(YValue *value, const char *v_string) {
  y_return_if_fail(holds(value, Y_TYPE_STRING));
  // The duplicate is made before store releases the old string, so passing the value's own current
  // string is fine.
  store(value, y_strdup(v_string), true);
}

void y_value_set_static_string(YValue *value, const char *v_string) {
  y_return_if_fail(holds(value, Y_TYPE_STRING));
  // The value keeps only the pointer, so the string must outlive it and its borrowed copies. The
  // cast drops const for storage; the borrowed mark keeps release from freeing it.
  store(value, const_cast<char *>(v_string), false);
}

void y_value_take_string(YValue *value, char *v_string) {
  y_return_if_fail(holds(value, Y_TYPE_STRING));
  // No copy is made. The value later passes the string to y_free, so it must come from the
  // matching allocator. If the type check above fails, ownership stays with the caller.
  store(value, v_string, true);
}

const char *y_value_get_string(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_STRING), nullptr);
  // The string still belongs to the value and is good only until the value is next set, reset or
  // unset.
  return static_cast<const char *>(value->data[0].v_pointer);
}

char *y_value_dup_string(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_STRING), nullptr);
  return y_strdup(static_cast<const char *>(value->data[0].v_pointer));
}

void y_value_set_param(YValue *value, YParamSpec *param) {
  y_return_if_fail(holds(value, Y_TYPE_PARAM));
  // The reference is taken before store drops the old one. Setting the param that the value
  // already holds would otherwise let its last reference go.
  if (param) y_param_spec_ref(param);
  store(value, param, true);
}

void y_value_take_param(YValue *value, YParamSpec *param) {
  y_return_if_fail(holds(value, Y_TYPE_PARAM));
  store(value, param, true);
}

YParamSpec *y_value_get_param(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_PARAM), nullptr);
  return static_cast<YParamSpec *>(value->data[0].v_pointer);
}

YParamSpec *y_value_dup_param(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_PARAM), nullptr);
  auto *param = static_cast<YParamSpec *>(value->data[0].v_pointer);
  return param ? y_param_spec_ref(param) : nullptr;
}

void y_value_set_boxed(YValue *value, yconstpointer v_boxed) {
  y_return_if_fail(holds(value, Y_TYPE_BOXED));
  // Copied by the value's exact type, not the boxed fundamental, since each boxed type brings its
  // own copy function. release uses the same type to free it.
  store(value, v_boxed ? y_boxed_copy(value->y_type, v_boxed) : nullptr, true);
}

void y_value_set_static_boxed(YValue *value, yconstpointer v_boxed) {
  y_return_if_fail(holds(value, Y_TYPE_BOXED));
  store(value, const_cast<void *>(v_boxed), false);
}

void y_value_take_boxed(YValue *value, yconstpointer v_boxed) {
  y_return_if_fail(holds(value, Y_TYPE_BOXED));
  // Ownership passes to the value, which will free the pointer with y_boxed_free for its own type;
  // the caller must not free it afterwards.
  store(value, const_cast<void *>(v_boxed), true);
}

ypointer y_value_get_boxed(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_BOXED), nullptr);
  return value->data[0].v_pointer;
}

ypointer y_value_dup_boxed(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_BOXED), nullptr);
  void *p = value->data[0].v_pointer;
  return p ? y_boxed_copy(value->y_type, p) : nullptr;
}

void y_value_set_pointer(YValue *value, ypointer v_pointer) {
  y_return_if_fail(holds(value, Y_TYPE_POINTER));
  // A plain pointer is never owned, so nothing is released and the borrowed mark plays no part.
  value->data[0].v_pointer = v_pointer;
}

ypointer y_value_get_pointer(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_POINTER), nullptr);
  return value->data[0].v_pointer;
}

void y_value_set_object(YValue *value, ypointer v_object) {
  y_return_if_fail(holds(value, Y_TYPE_OBJECT));
  // The instance must match the value's own type, not merely be a YObject: a value made for TestA
  // refuses a TestB instance and keeps what it held.
  y_return_if_fail(v_object == nullptr || Y_TYPE_CHECK_INSTANCE_TYPE(v_object, value->y_type));
  if (v_object) y_object_ref(v_object);
  store(value, v_object, true);
}

void y_value_take_object(YValue *value, ypointer v_object) {
  y_return_if_fail(holds(value, Y_TYPE_OBJECT));
  y_return_if_fail(v_object == nullptr || Y_TYPE_CHECK_INSTANCE_TYPE(v_object, value->y_type));
  // The caller's reference becomes the value's, which is why no y_object_ref is made here as in
  // y_value_set_object.
  store(value, v_object, true);
}

ypointer y_value_get_object(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_OBJECT), nullptr);
  return value->data[0].v_pointer;
}

ypointer y_value_dup_object(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_OBJECT), nullptr);
  void *p = value->data[0].v_pointer;
  return p ? y_object_ref(p) : nullptr;
}

void y_value_set_variant(YValue *value, YVariant *variant) {
  y_return_if_fail(holds(value, Y_TYPE_VARIANT));
  // Sinking lets a freshly built variant with a floating reference be passed directly: the value
  // claims that reference. A variant that is not floating gains one more, and the caller keeps its
  // own.
  store(value, variant ? y_variant_ref_sink(variant) : nullptr, true);
}

void y_value_take_variant(YValue *value, YVariant *variant) {
  y_return_if_fail(holds(value, Y_TYPE_VARIANT));
  // Here the caller's reference is handed over; if it is still floating it becomes a full one, so
  // release can drop it like any other.
  store(value, variant ? y_variant_take_ref(variant) : nullptr, true);
}

YVariant *y_value_get_variant(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_VARIANT), nullptr);
  return static_cast<YVariant *>(value->data[0].v_pointer);
}

YVariant *y_value_dup_variant(const YValue *value) {
  y_return_val_if_fail(holds(value, Y_TYPE_VARIANT), nullptr);
  auto *v = static_cast<YVariant *>(value->data[0].v_pointer);
  return v ? y_variant_ref(v) : nullptr;
}

ypointer y_value_peek_pointer(const YValue *value) {
  y_return_val_if_fail(value != nullptr, nullptr);
  switch (y_value_fundamental(value->y_type)) {
    case Y_TYPE_STRING:
    case Y_TYPE_POINTER:
    case Y_TYPE_BOXED:
    case Y_TYPE_PARAM:
    case Y_TYPE_OBJECT:
    case Y_TYPE_VARIANT:
    case Y_TYPE_INTERFACE: return value->data[0].v_pointer;
    default:
      // The name can itself be null: a zeroed value has type 0, which has no name, and the report
      // then says (invalid).
      y_critical("y_value_peek_pointer: a value of type '%s' holds no pointer",
                 y_type_name(value->y_type) ? y_type_name(value->y_type) : "(invalid)");
      return nullptr;
  }
}

}  // extern "C"

void *y_value_steal_pointer(YValue *value) {
  void *p = value->data[0].v_pointer;
  if (!p) return nullptr;
  bool owned = !(value->data[1].v_uint & kNoCopy);
  switch (y_value_fundamental(value->y_type)) {
    case Y_TYPE_STRING:
      // The caller will free the result, so a borrowed string has to be duplicated before it is
      // handed out; an owned one moves as it is.
      if (!owned) p = y_strdup(static_cast<char *>(p));
      break;
    case Y_TYPE_BOXED:
      if (!owned) p = y_boxed_copy(value->y_type, p);
      break;
    case Y_TYPE_OBJECT:
    case Y_TYPE_PARAM:
    // The value's own reference is passed on, so none is added.
    case Y_TYPE_VARIANT: break;
    default: return p;  // plain pointers own nothing
  }
  // With the pointer gone, a later unset or store finds nothing to release and cannot free what
  // the caller now owns.
  value->data[0].v_pointer = nullptr;
  return p;
}

// Reads one argument of `type` into `value` (zeroed), or only skips it.
void y_value_collect(YValue *value, YType type, YVaArgs *args, bool store) {
  // The scope flag travels inside the type identifier and must be masked off before any look-up.
  // It matters for strings and boxed values only. The argument list comes by pointer, so the
  // caller's position moves on with each call.
  bool static_scope = type & Y_SIGNAL_TYPE_STATIC_SCOPE;
  type &= ~Y_SIGNAL_TYPE_STATIC_SCOPE;
  YType fundamental = y_value_fundamental(type);
  if (store) y_value_init(value, type);
  switch (fundamental) {
    case Y_TYPE_BOOLEAN:
    case Y_TYPE_CHAR:
    case Y_TYPE_INT:
    case Y_TYPE_ENUM: {
      // The argument is read even when it is only skipped, or the next one would be read from the
      // wrong place. Types narrower than int arrive as int through C's default promotions, so they
      // must be fetched as int and narrowed after: a char passed as 200 is stored as -56, a
      // boolean 7 as 1.
      int v = va_arg(args->ap, int);
      if (store)
        fundamental == Y_TYPE_ENUM
            ? (void)(value->data[0].v_long = v)
            : (void)(value->data[0].v_int = fundamental == Y_TYPE_CHAR      ? static_cast<yint8>(v)
                                            : fundamental == Y_TYPE_BOOLEAN ? v != 0
                                                                            : v);
      break;
    }
    case Y_TYPE_UCHAR:
    case Y_TYPE_UINT:
    case Y_TYPE_FLAGS: {
      // An unsigned char is promoted as well, so it is fetched at full width and cut back: 300 is
      // stored as 44.
      unsigned v = va_arg(args->ap, unsigned);
      if (store)
        fundamental == Y_TYPE_FLAGS
            ? (void)(value->data[0].v_ulong = v)
            : (void)(value->data[0].v_uint =
                         fundamental == Y_TYPE_UCHAR ? static_cast<yuchar>(v) : v);
      break;
    }
    case Y_TYPE_LONG: {
      // Long has a case of its own because its width differs between platforms, and va_arg must
      // name the type that was passed.
      long v = va_arg(args->ap, long);
      if (store) value->data[0].v_long = v;
      break;
    }
    case Y_TYPE_ULONG: {
      unsigned long v = va_arg(args->ap, unsigned long);
      if (store) value->data[0].v_ulong = v;
      break;
    }
    case Y_TYPE_INT64: {
      yint64 v = va_arg(args->ap, yint64);
      if (store) value->data[0].v_int64 = v;
      break;
    }
    case Y_TYPE_UINT64: {
      yuint64 v = va_arg(args->ap, yuint64);
      if (store) value->data[0].v_uint64 = v;
      break;
    }
    case Y_TYPE_FLOAT:
    case Y_TYPE_DOUBLE: {
      // A float passed through variable arguments arrives as a double, so both types are fetched
      // the same way.
      double v = va_arg(args->ap, double);
      if (store)
        fundamental == Y_TYPE_FLOAT ? (void)(value->data[0].v_float = static_cast<float>(v))
                                    : (void)(value->data[0].v_double = v);
      break;
    }
    default: {
      // Types without a case above are taken to be passed as pointers.
      void *p = va_arg(args->ap, void *);
      if (!store) break;
      switch (fundamental) {
        case Y_TYPE_STRING:
          // With static scope the value borrows the caller's string for as long as it lives;
          // otherwise it gets a copy of its own.
          static_scope ? y_value_set_static_string(value, static_cast<char *>(p))
                       : y_value_set_string(value, static_cast<char *>(p));
          break;
        case Y_TYPE_BOXED:
          static_scope ? y_value_set_static_boxed(value, p) : y_value_set_boxed(value, p);
          break;
        case Y_TYPE_PARAM: y_value_set_param(value, static_cast<YParamSpec *>(p)); break;
        case Y_TYPE_OBJECT: y_value_set_object(value, p); break;
        case Y_TYPE_VARIANT: y_value_set_variant(value, static_cast<YVariant *>(p)); break;
        default: value->data[0].v_pointer = p; break;
      }
    }
  }
}

// Stores the emission's result where the emitter's pointer says.
void y_value_store_to(YValue *result, void *location) {
  // An emitter that does not want the result passes null. The result then stays in the value, for
  // the owner of the value to unset.
  if (!location) return;
  switch (y_value_fundamental(result->y_type)) {
    case Y_TYPE_BOOLEAN:
    case Y_TYPE_INT: *static_cast<yint *>(location) = result->data[0].v_int; break;
    // The caller's variable is a single byte, so storing the whole int would overwrite its
    // neighbours. Enums and flags are likewise narrowed from their long slots to int size.
    case Y_TYPE_CHAR:
      *static_cast<ychar *>(location) = static_cast<ychar>(result->data[0].v_int);
      break;
    case Y_TYPE_UCHAR:
      *static_cast<yuchar *>(location) = static_cast<yuchar>(result->data[0].v_uint);
      break;
    case Y_TYPE_UINT: *static_cast<yuint *>(location) = result->data[0].v_uint; break;
    case Y_TYPE_ENUM:
      *static_cast<yint *>(location) = static_cast<yint>(result->data[0].v_long);
      break;
    case Y_TYPE_FLAGS:
      *static_cast<yuint *>(location) = static_cast<yuint>(result->data[0].v_ulong);
      break;
    case Y_TYPE_LONG: *static_cast<ylong *>(location) = result->data[0].v_long; break;
    case Y_TYPE_ULONG: *static_cast<yulong *>(location) = result->data[0].v_ulong; break;
    case Y_TYPE_INT64: *static_cast<yint64 *>(location) = result->data[0].v_int64; break;
    case Y_TYPE_UINT64: *static_cast<yuint64 *>(location) = result->data[0].v_uint64; break;
    case Y_TYPE_FLOAT: *static_cast<yfloat *>(location) = result->data[0].v_float; break;
    case Y_TYPE_DOUBLE: *static_cast<ydouble *>(location) = result->data[0].v_double; break;
    // Pointer-like results change owner here: the caller gets a string, copy or reference of its
    // own, or null when the value held none.
    default: *static_cast<void **>(location) = y_value_steal_pointer(result); break;
  }
}
