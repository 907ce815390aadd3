/* The Ylem object system: a registry of types, reference-counted objects,
 * typed values, closures and signals. Marshallers written by ylem-genmarshal
 * include this header and run inside its signal emissions.
 *
 *   typedef struct { YObject parent; int level; } Meter;
 *   typedef struct { YObjectClass parent_class; } MeterClass;
 *   YType t = y_type_register_static_simple (Y_TYPE_OBJECT, "Meter",
 *       sizeof (MeterClass), NULL, sizeof (Meter), NULL, 0);
 *   yuint id = y_signal_new ("moved", t, Y_SIGNAL_RUN_LAST, 0, NULL, NULL,
 *       y_cclosure_marshal_VOID__INT, Y_TYPE_NONE, 1, Y_TYPE_INT);
 *   Meter *m = y_object_new (t, NULL);
 *   y_signal_connect (m, "moved", Y_CALLBACK (on_moved), NULL);
 *   y_signal_emit (m, id, 0, 42);
 *   y_object_unref (m);
 *
 * A broken precondition (a NULL instance, an unknown signal, a value of the
 * wrong type) is a critical report naming the expression; the call then
 * returns without effect. Handlers may emit, connect and disconnect (their
 * own handler too) and drop the last reference to the instance while an
 * emission runs. */
#ifndef YLEM_OBJECT_H
#define YLEM_OBJECT_H

#include <stdarg.h>
#include <ylem.h>
#include <ylem/ylog.h>
#include <ylem/ymem.h>
#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

Y_BEGIN_DECLS

/* ---- Types ---- */

typedef yuint32 YType;

#define Y_TYPE_FUNDAMENTAL_SHIFT 2
#define Y_TYPE_MAKE_FUNDAMENTAL(x) ((YType)((x) << Y_TYPE_FUNDAMENTAL_SHIFT))
#define Y_TYPE_FUNDAMENTAL_MAX Y_TYPE_MAKE_FUNDAMENTAL(255)

#define Y_TYPE_INVALID Y_TYPE_MAKE_FUNDAMENTAL(0)
#define Y_TYPE_NONE Y_TYPE_MAKE_FUNDAMENTAL(1)
#define Y_TYPE_INTERFACE Y_TYPE_MAKE_FUNDAMENTAL(2)
#define Y_TYPE_CHAR Y_TYPE_MAKE_FUNDAMENTAL(3)
#define Y_TYPE_UCHAR Y_TYPE_MAKE_FUNDAMENTAL(4)
#define Y_TYPE_BOOLEAN Y_TYPE_MAKE_FUNDAMENTAL(5)
#define Y_TYPE_INT Y_TYPE_MAKE_FUNDAMENTAL(6)
#define Y_TYPE_UINT Y_TYPE_MAKE_FUNDAMENTAL(7)
#define Y_TYPE_LONG Y_TYPE_MAKE_FUNDAMENTAL(8)
#define Y_TYPE_ULONG Y_TYPE_MAKE_FUNDAMENTAL(9)
#define Y_TYPE_INT64 Y_TYPE_MAKE_FUNDAMENTAL(10)
#define Y_TYPE_UINT64 Y_TYPE_MAKE_FUNDAMENTAL(11)
#define Y_TYPE_ENUM Y_TYPE_MAKE_FUNDAMENTAL(12)
#define Y_TYPE_FLAGS Y_TYPE_MAKE_FUNDAMENTAL(13)
#define Y_TYPE_FLOAT Y_TYPE_MAKE_FUNDAMENTAL(14)
#define Y_TYPE_DOUBLE Y_TYPE_MAKE_FUNDAMENTAL(15)
#define Y_TYPE_STRING Y_TYPE_MAKE_FUNDAMENTAL(16)
#define Y_TYPE_POINTER Y_TYPE_MAKE_FUNDAMENTAL(17)
#define Y_TYPE_BOXED Y_TYPE_MAKE_FUNDAMENTAL(18)
#define Y_TYPE_PARAM Y_TYPE_MAKE_FUNDAMENTAL(19)
#define Y_TYPE_OBJECT Y_TYPE_MAKE_FUNDAMENTAL(20)
#define Y_TYPE_VARIANT Y_TYPE_MAKE_FUNDAMENTAL(21)

/* The first member of every class struct. */
typedef struct {
  YType y_type;
} YTypeClass;

/* The first member of every instance struct. */
typedef struct {
  YTypeClass *y_class;
} YTypeInstance;

typedef enum {
  Y_TYPE_FLAG_NONE = 0,
  Y_TYPE_FLAG_ABSTRACT = 1 << 4 /* y_object_new refuses it */
} YTypeFlags;

/* Run once when the class is made, after the parent's class was copied in. */
typedef void (*YClassInitFunc)(ypointer klass, ypointer class_data);
/* Run for each new instance, the parent's first. */
typedef void (*YInstanceInitFunc)(YTypeInstance *instance, ypointer klass);

/* The registered name of type (NULL when it is not registered). */
const char *y_type_name(YType type);
/* The identifier of the named type, 0 when there is none. */
YType y_type_from_name(const char *name);
/* The parent; 0 for fundamental and unknown types. */
YType y_type_parent(YType type);
/* The fundamental type at the root of type's branch (0 when unknown). */
YType y_type_fundamental(YType type);
/* 1 for a fundamental type, one more per level below, 0 when unknown. */
yuint y_type_depth(YType type);
/* Whether type is is_a_type or derives from it. */
yboolean y_type_is_a(YType type, YType is_a_type);
/* The direct children in registration order, ended by 0; the array is the
 * caller's (free with y_free). n_children may be NULL. */
YType *y_type_children(YType type, yuint *n_children);
/* Registers a class below parent with its class and instance sizes (at least
 * the parent's) and init functions (may be NULL). Returns the identifier, or
 * 0 with a critical report when the name is taken or parent is unknown. */
YType y_type_register_static_simple(YType parent, const char *type_name, yuint class_size,
                                    YClassInitFunc class_init, yuint instance_size,
                                    YInstanceInitFunc instance_init, YTypeFlags flags);
/* The class struct of a classed type, made on first use (lives for the
 * process); NULL for a type without a class. */
ypointer y_type_class_ref(YType type);
/* The parent type's class struct of the class g_class (NULL at the root). */
ypointer y_type_class_peek_parent(ypointer g_class);
/* Whether instance is non-NULL and of type or a type below it. */
yboolean y_type_check_instance_is_a(YTypeInstance *instance, YType type);

#define Y_TYPE_FROM_CLASS(klass) (((YTypeClass *)(klass))->y_type)
#define Y_TYPE_FROM_INSTANCE(instance) (Y_TYPE_FROM_CLASS(((YTypeInstance *)(instance))->y_class))
#define Y_TYPE_CHECK_INSTANCE_TYPE(instance, type) \
  (y_type_check_instance_is_a((YTypeInstance *)(instance), (type)))

/* ---- Boxed types ---- */

typedef ypointer (*YBoxedCopyFunc)(ypointer boxed);
typedef void (*YBoxedFreeFunc)(ypointer boxed);

/* Registers a boxed type copied and freed by the given functions; registering
 * the same name again returns the existing identifier. */
YType y_boxed_type_register_static(const char *name, YBoxedCopyFunc boxed_copy,
                                   YBoxedFreeFunc boxed_free);
/* A copy of src_boxed (NULL gives NULL), the caller's. */
ypointer y_boxed_copy(YType boxed_type, yconstpointer src_boxed);
void y_boxed_free(YType boxed_type, ypointer boxed);

/* ---- Objects ---- */

typedef struct _YObject YObject;
typedef struct _YObjectClass YObjectClass;

/* The first member of an object's instance struct. */
struct _YObject {
  YTypeInstance y_type_instance;
  /*< private >*/
  yint ref_count;
  ypointer qdata;
};

/* The first member of an object's class struct. finalize releases what the
 * instance holds and chains up to the parent class's finalize last. */
struct _YObjectClass {
  YTypeClass y_type_class;
  void (*dispose)(YObject *object);
  void (*finalize)(YObject *object);
  /*< private >*/
  ypointer reserved[6];
};

#define Y_OBJECT(object) ((YObject *)(object))
#define Y_OBJECT_GET_CLASS(object) ((YObjectClass *)((YTypeInstance *)(object))->y_class)
#define Y_IS_OBJECT(object) (Y_TYPE_CHECK_INSTANCE_TYPE((object), Y_TYPE_OBJECT))

/* A new instance of the object type object_type with one reference, the
 * caller's. This object system has no properties: the argument list must be
 * just NULL. */
ypointer y_object_new(YType object_type, const char *first_property_name, ...);
/* Adds a reference; returns object. */
ypointer y_object_ref(ypointer object);
/* Drops a reference; the last one disconnects the handlers and finalises. */
void y_object_unref(ypointer object);

/* ---- Parameter specifications ---- */

typedef enum {
  Y_PARAM_READABLE = 1 << 0,
  Y_PARAM_WRITABLE = 1 << 1,
  Y_PARAM_READWRITE = Y_PARAM_READABLE | Y_PARAM_WRITABLE,
  Y_PARAM_CONSTRUCT = 1 << 2,
  Y_PARAM_STATIC_STRINGS = 0xe0
} YParamFlags;

typedef struct _YParamSpec YParamSpec;
struct _YParamSpec {
  YTypeInstance y_type_instance;
  const char *name;
  YParamFlags flags;
  YType value_type;
  YType owner_type;
  /*< private >*/
  char *nick_;
  char *blurb_;
  yint ref_count;
};

typedef struct {
  YParamSpec parent_instance;
  yint minimum;
  yint maximum;
  yint default_value;
} YParamSpecInt;

typedef struct {
  YParamSpec parent_instance;
  char *default_value;
} YParamSpecString;

/* New specifications with one reference, the caller's; NULL with a critical
 * report for a name that is empty or has characters other than letters,
 * digits and '-', or for minimum <= default <= maximum not holding. */
YParamSpec *y_param_spec_int(const char *name, const char *nick, const char *blurb, yint minimum,
                             yint maximum, yint default_value, YParamFlags flags);
YParamSpec *y_param_spec_string(const char *name, const char *nick, const char *blurb,
                                const char *default_value, YParamFlags flags);
YParamSpec *y_param_spec_ref(YParamSpec *pspec); /* returns pspec */
void y_param_spec_unref(YParamSpec *pspec);
const char *y_param_spec_get_name(YParamSpec *pspec);  /* owned by pspec */
const char *y_param_spec_get_nick(YParamSpec *pspec);  /* owned by pspec; the name if none */
const char *y_param_spec_get_blurb(YParamSpec *pspec); /* owned by pspec; may be NULL */

/* ---- Values ---- */

typedef struct _YValue YValue;
struct _YValue {
  YType y_type;
  union {
    yint v_int;
    yuint v_uint;
    ylong v_long;
    yulong v_ulong;
    yint64 v_int64;
    yuint64 v_uint64;
    yfloat v_float;
    ydouble v_double;
    ypointer v_pointer;
  } data[2];
};

/* clang-format off */
#define Y_VALUE_INIT {0, {{0}, {0}}}
/* clang-format on */
#define Y_VALUE_TYPE(value) (((YValue *)(value))->y_type)
/* Whether value holds type or a type below it. */
yboolean y_type_check_value_holds(const YValue *value, YType type);
#define Y_VALUE_HOLDS(value, type) (y_type_check_value_holds((const YValue *)(value), (type)))

/* Makes a zeroed value (Y_VALUE_INIT) hold the default of type; returns value. */
YValue *y_value_init(YValue *value, YType type);
/* Releases what the value holds and makes it zeroed again. */
void y_value_unset(YValue *value);
/* Sets dest_value (initialised to src_value's type) to a copy of src_value. */
void y_value_copy(const YValue *src_value, YValue *dest_value);
/* Back to the default of its type; returns value. */
YValue *y_value_reset(YValue *value);

void y_value_set_boolean(YValue *value, yboolean v_boolean);
yboolean y_value_get_boolean(const YValue *value);
void y_value_set_char(YValue *value, ychar v_char);
yint8 y_value_get_schar(const YValue *value);
void y_value_set_uchar(YValue *value, yuchar v_uchar);
yuchar y_value_get_uchar(const YValue *value);
void y_value_set_int(YValue *value, yint v_int);
yint y_value_get_int(const YValue *value);
void y_value_set_uint(YValue *value, yuint v_uint);
yuint y_value_get_uint(const YValue *value);
void y_value_set_long(YValue *value, ylong v_long);
ylong y_value_get_long(const YValue *value);
void y_value_set_ulong(YValue *value, yulong v_ulong);
yulong y_value_get_ulong(const YValue *value);
void y_value_set_int64(YValue *value, yint64 v_int64);
yint64 y_value_get_int64(const YValue *value);
void y_value_set_uint64(YValue *value, yuint64 v_uint64);
yuint64 y_value_get_uint64(const YValue *value);
void y_value_set_enum(YValue *value, yint v_enum);
yint y_value_get_enum(const YValue *value);
void y_value_set_flags(YValue *value, yuint v_flags);
yuint y_value_get_flags(const YValue *value);
void y_value_set_float(YValue *value, yfloat v_float);
yfloat y_value_get_float(const YValue *value);
void y_value_set_double(YValue *value, ydouble v_double);
ydouble y_value_get_double(const YValue *value);

/* Strings: set copies, set_static keeps the pointer (it must outlive the
 * value), take adopts a y_malloc'ed string; get borrows, dup copies. */
void y_value_set_string(YValue *value, const char *v_string);
void y_value_set_static_string(YValue *value, const char *v_string);
void y_value_take_string(YValue *value, char *v_string);
const char *y_value_get_string(const YValue *value);
char *y_value_dup_string(const YValue *value);

/* Parameter specifications, boxed values, objects and variants: set adds a
 * reference (copies a boxed value), take adopts the caller's, get borrows,
 * dup returns a new reference (a copy) for the caller. */
void y_value_set_param(YValue *value, YParamSpec *param);
void y_value_take_param(YValue *value, YParamSpec *param);
YParamSpec *y_value_get_param(const YValue *value);
YParamSpec *y_value_dup_param(const YValue *value);
void y_value_set_boxed(YValue *value, yconstpointer v_boxed);
void y_value_set_static_boxed(YValue *value, yconstpointer v_boxed);
void y_value_take_boxed(YValue *value, yconstpointer v_boxed);
ypointer y_value_get_boxed(const YValue *value);
ypointer y_value_dup_boxed(const YValue *value);
void y_value_set_pointer(YValue *value, ypointer v_pointer);
ypointer y_value_get_pointer(const YValue *value);
void y_value_set_object(YValue *value, ypointer v_object);
void y_value_take_object(YValue *value, ypointer v_object);
ypointer y_value_get_object(const YValue *value);
ypointer y_value_dup_object(const YValue *value);
/* A floating variant is sunk by set and take. */
void y_value_set_variant(YValue *value, YVariant *variant);
void y_value_take_variant(YValue *value, YVariant *variant);
YVariant *y_value_get_variant(const YValue *value);
YVariant *y_value_dup_variant(const YValue *value);
/* The pointer a value of a pointer-like type holds (an instance, string,
 * boxed value, ...), borrowed; NULL for other types. */
ypointer y_value_peek_pointer(const YValue *value);

/* ---- Closures ---- */

typedef void (*YCallback)(void);
#define Y_CALLBACK(f) ((YCallback)(f))

typedef struct _YClosure YClosure;
typedef void (*YClosureNotify)(ypointer data, YClosure *closure);
/* Calls the closure's callback with param_values (the instance first) and
 * stores its result in return_value (NULL for none). */
typedef void (*YClosureMarshal)(YClosure *closure, YValue *return_value, yuint n_param_values,
                                const YValue *param_values, ypointer invocation_hint,
                                ypointer marshal_data);
/* The same with the arguments after the instance still in a va_list;
 * param_types carry Y_SIGNAL_TYPE_STATIC_SCOPE where set. */
typedef void (*YVaClosureMarshal)(YClosure *closure, YValue *return_value, ypointer instance,
                                  va_list args, ypointer marshal_data, int n_params,
                                  YType *param_types);

struct _YClosure {
  /*< private >*/
  yint ref_count;
  yuint floating : 1;
  yuint in_marshal : 1;
  yuint is_invalid : 1;
  /*< public >*/
  yuint derivative_flag : 1; /* set: the user data is the first argument */
  YClosureMarshal marshal;
  ypointer data;
  /*< private >*/
  ypointer reserved;
  ypointer notifiers;
};

typedef struct _YCClosure YCClosure;
/* A closure around a C function. */
struct _YCClosure {
  YClosure closure;
  ypointer callback;
};

#define Y_CCLOSURE_SWAP_DATA(cclosure) (((YClosure *)(cclosure))->derivative_flag)
#define Y_CLOSURE_NEEDS_MARSHAL(closure) (((YClosure *)(closure))->marshal == NULL)
#define Y_VA_COPY(ap1, ap2) va_copy(ap1, ap2)

/* A closure of sizeof_closure bytes (at least sizeof (YClosure)) holding
 * data; floating: the first owner sinks it. */
YClosure *y_closure_new_simple(yuint sizeof_closure, ypointer data);
/* A closure calling callback_func(instance, args..., user_data); swap puts
 * user_data first. destroy_data(user_data, closure) runs at finalisation. */
YClosure *y_cclosure_new(YCallback callback_func, ypointer user_data, YClosureNotify destroy_data);
YClosure *y_cclosure_new_swap(YCallback callback_func, ypointer user_data,
                              YClosureNotify destroy_data);
YClosure *y_closure_ref(YClosure *closure); /* returns closure */
/* Takes over the floating reference, or adds one when there is none. */
void y_closure_sink(YClosure *closure);
/* The last reference invalidates, runs the finalize notifiers and frees. */
void y_closure_unref(YClosure *closure);
/* Runs the invalidate notifiers once; an invalid closure is never invoked. */
void y_closure_invalidate(YClosure *closure);
void y_closure_set_marshal(YClosure *closure, YClosureMarshal marshal);
void y_closure_add_invalidate_notifier(YClosure *closure, ypointer notify_data,
                                       YClosureNotify notify_func);
void y_closure_add_finalize_notifier(YClosure *closure, ypointer notify_data,
                                     YClosureNotify notify_func);
/* Calls the closure's marshaller (a critical report when it has none). */
void y_closure_invoke(YClosure *closure, YValue *return_value, yuint n_param_values,
                      const YValue *param_values, ypointer invocation_hint);

/* The standard marshallers (handlers taking the instance, the arguments and
 * the user data) and their va_list twins. */
void y_cclosure_marshal_VOID__VOID(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
void y_cclosure_marshal_VOID__VOIDv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
void y_cclosure_marshal_VOID__BOOLEAN(YClosure *closure, YValue *return_value, yuint n_param_values,
                                      const YValue *param_values, ypointer invocation_hint,
                                      ypointer marshal_data);
void y_cclosure_marshal_VOID__BOOLEANv(YClosure *closure, YValue *return_value, ypointer instance,
                                       va_list args, ypointer marshal_data, int n_params,
                                       YType *param_types);
void y_cclosure_marshal_VOID__CHAR(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
void y_cclosure_marshal_VOID__CHARv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
void y_cclosure_marshal_VOID__UCHAR(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
void y_cclosure_marshal_VOID__UCHARv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
void y_cclosure_marshal_VOID__INT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                  const YValue *param_values, ypointer invocation_hint,
                                  ypointer marshal_data);
void y_cclosure_marshal_VOID__INTv(YClosure *closure, YValue *return_value, ypointer instance,
                                   va_list args, ypointer marshal_data, int n_params,
                                   YType *param_types);
void y_cclosure_marshal_VOID__UINT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
void y_cclosure_marshal_VOID__UINTv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
void y_cclosure_marshal_VOID__LONG(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
void y_cclosure_marshal_VOID__LONGv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
void y_cclosure_marshal_VOID__ULONG(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
void y_cclosure_marshal_VOID__ULONGv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
void y_cclosure_marshal_VOID__ENUM(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
void y_cclosure_marshal_VOID__ENUMv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
void y_cclosure_marshal_VOID__FLAGS(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
void y_cclosure_marshal_VOID__FLAGSv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
void y_cclosure_marshal_VOID__FLOAT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
void y_cclosure_marshal_VOID__FLOATv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
void y_cclosure_marshal_VOID__DOUBLE(YClosure *closure, YValue *return_value, yuint n_param_values,
                                     const YValue *param_values, ypointer invocation_hint,
                                     ypointer marshal_data);
void y_cclosure_marshal_VOID__DOUBLEv(YClosure *closure, YValue *return_value, ypointer instance,
                                      va_list args, ypointer marshal_data, int n_params,
                                      YType *param_types);
void y_cclosure_marshal_VOID__STRING(YClosure *closure, YValue *return_value, yuint n_param_values,
                                     const YValue *param_values, ypointer invocation_hint,
                                     ypointer marshal_data);
void y_cclosure_marshal_VOID__STRINGv(YClosure *closure, YValue *return_value, ypointer instance,
                                      va_list args, ypointer marshal_data, int n_params,
                                      YType *param_types);
void y_cclosure_marshal_VOID__PARAM(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
void y_cclosure_marshal_VOID__PARAMv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
void y_cclosure_marshal_VOID__BOXED(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
void y_cclosure_marshal_VOID__BOXEDv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
void y_cclosure_marshal_VOID__POINTER(YClosure *closure, YValue *return_value, yuint n_param_values,
                                      const YValue *param_values, ypointer invocation_hint,
                                      ypointer marshal_data);
void y_cclosure_marshal_VOID__POINTERv(YClosure *closure, YValue *return_value, ypointer instance,
                                       va_list args, ypointer marshal_data, int n_params,
                                       YType *param_types);
void y_cclosure_marshal_VOID__OBJECT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                     const YValue *param_values, ypointer invocation_hint,
                                     ypointer marshal_data);
void y_cclosure_marshal_VOID__OBJECTv(YClosure *closure, YValue *return_value, ypointer instance,
                                      va_list args, ypointer marshal_data, int n_params,
                                      YType *param_types);
void y_cclosure_marshal_VOID__VARIANT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                      const YValue *param_values, ypointer invocation_hint,
                                      ypointer marshal_data);
void y_cclosure_marshal_VOID__VARIANTv(YClosure *closure, YValue *return_value, ypointer instance,
                                       va_list args, ypointer marshal_data, int n_params,
                                       YType *param_types);
void y_cclosure_marshal_VOID__UINT_POINTER(YClosure *closure, YValue *return_value,
                                           yuint n_param_values, const YValue *param_values,
                                           ypointer invocation_hint, ypointer marshal_data);
void y_cclosure_marshal_VOID__UINT_POINTERv(YClosure *closure, YValue *return_value,
                                            ypointer instance, va_list args, ypointer marshal_data,
                                            int n_params, YType *param_types);
void y_cclosure_marshal_BOOLEAN__FLAGS(YClosure *closure, YValue *return_value,
                                       yuint n_param_values, const YValue *param_values,
                                       ypointer invocation_hint, ypointer marshal_data);
void y_cclosure_marshal_BOOLEAN__FLAGSv(YClosure *closure, YValue *return_value, ypointer instance,
                                        va_list args, ypointer marshal_data, int n_params,
                                        YType *param_types);
void y_cclosure_marshal_STRING__OBJECT_POINTER(YClosure *closure, YValue *return_value,
                                               yuint n_param_values, const YValue *param_values,
                                               ypointer invocation_hint, ypointer marshal_data);
void y_cclosure_marshal_STRING__OBJECT_POINTERv(YClosure *closure, YValue *return_value,
                                                ypointer instance, va_list args,
                                                ypointer marshal_data, int n_params,
                                                YType *param_types);
void y_cclosure_marshal_BOOLEAN__BOXED_BOXED(YClosure *closure, YValue *return_value,
                                             yuint n_param_values, const YValue *param_values,
                                             ypointer invocation_hint, ypointer marshal_data);
void y_cclosure_marshal_BOOLEAN__BOXED_BOXEDv(YClosure *closure, YValue *return_value,
                                              ypointer instance, va_list args,
                                              ypointer marshal_data, int n_params,
                                              YType *param_types);
/* The older spellings of two of them. */
#define y_cclosure_marshal_BOOL__FLAGS y_cclosure_marshal_BOOLEAN__FLAGS
#define y_cclosure_marshal_BOOL__FLAGSv y_cclosure_marshal_BOOLEAN__FLAGSv
#define y_cclosure_marshal_BOOL__BOXED_BOXED y_cclosure_marshal_BOOLEAN__BOXED_BOXED
#define y_cclosure_marshal_BOOL__BOXED_BOXEDv y_cclosure_marshal_BOOLEAN__BOXED_BOXEDv

/* ---- Signals ---- */

typedef enum {
  Y_SIGNAL_RUN_FIRST = 1 << 0, /* the class handler runs before the handlers */
  Y_SIGNAL_RUN_LAST = 1 << 1,  /* the class handler runs after them, before "after" ones */
  Y_SIGNAL_RUN_CLEANUP = 1 << 2,
  Y_SIGNAL_NO_RECURSE = 1 << 3,
  Y_SIGNAL_DETAILED = 1 << 4, /* connections and emissions may carry a detail */
  Y_SIGNAL_ACTION = 1 << 5,
  Y_SIGNAL_NO_HOOKS = 1 << 6
} YSignalFlags;

typedef enum {
  Y_CONNECT_AFTER = 1 << 0,  /* runs after the RUN_LAST class handler */
  Y_CONNECT_SWAPPED = 1 << 1 /* the user data is the first argument */
} YConnectFlags;

/* Set on a parameter type when the value outlives the emission, so the
 * va_list path need not copy it. */
#define Y_SIGNAL_TYPE_STATIC_SCOPE ((YType)1)

typedef struct {
  yuint signal_id;
  YQuark detail;
  YSignalFlags run_type;
} YSignalInvocationHint;

/* Folds one handler's result into the emission's; FALSE stops the emission. */
typedef yboolean (*YSignalAccumulator)(YSignalInvocationHint *ihint, YValue *return_accu,
                                       const YValue *handler_return, ypointer data);
typedef YClosureMarshal YSignalCMarshaller;
typedef YVaClosureMarshal YSignalCVaMarshaller;

/* Creates the signal name on itype and its descendants; class_offset (0 for
 * none) is where the class struct holds the class handler. The n_params
 * parameter types follow. Returns the signal id, 0 on a broken precondition. */
yuint y_signal_new(const char *signal_name, YType itype, YSignalFlags signal_flags,
                   yuint class_offset, YSignalAccumulator accumulator, ypointer accu_data,
                   YSignalCMarshaller c_marshaller, YType return_type, yuint n_params, ...);
/* Lets emissions with a va_list call handlers through va_marshaller. */
void y_signal_set_va_marshaller(yuint signal_id, YType instance_type,
                                YSignalCVaMarshaller va_marshaller);
/* The id of the signal name of itype or an ancestor, 0 when there is none. */
yuint y_signal_lookup(const char *name, YType itype);
const char *y_signal_name(yuint signal_id); /* owned by the registry */

/* Connects to "name" or "name::detail"; returns the handler id (> 0), or 0
 * on a broken precondition. destroy_data(data, closure) runs when the
 * handler goes. */
yulong y_signal_connect_data(ypointer instance, const char *detailed_signal, YCallback c_handler,
                             ypointer data, YClosureNotify destroy_data,
                             YConnectFlags connect_flags);
#define y_signal_connect(instance, detailed_signal, c_handler, data) \
  y_signal_connect_data((instance), (detailed_signal), (c_handler), (data), NULL, (YConnectFlags)0)
#define y_signal_connect_after(instance, detailed_signal, c_handler, data) \
  y_signal_connect_data((instance), (detailed_signal), (c_handler), (data), NULL, Y_CONNECT_AFTER)
#define y_signal_connect_swapped(instance, detailed_signal, c_handler, data) \
  y_signal_connect_data((instance), (detailed_signal), (c_handler), (data), NULL, Y_CONNECT_SWAPPED)
/* Connects a closure (sinking it); its marshaller is the signal's when it
 * has none. */
yulong y_signal_connect_closure(ypointer instance, const char *detailed_signal, YClosure *closure,
                                yboolean after);
yulong y_signal_connect_closure_by_id(ypointer instance, yuint signal_id, YQuark detail,
                                      YClosure *closure, yboolean after);
/* Disconnects; a running handler finishes its call and is not called again. */
void y_signal_handler_disconnect(ypointer instance, yulong handler_id);
yboolean y_signal_handler_is_connected(ypointer instance, yulong handler_id);

/* Emits: the signal's parameters follow, then, for a signal with a return
 * type, a pointer to where the result goes (the caller owns a result that
 * holds a reference, string or copy). */
void y_signal_emit(ypointer instance, yuint signal_id, YQuark detail, ...);
void y_signal_emit_valist(ypointer instance, yuint signal_id, YQuark detail, va_list var_args);
/* detailed_signal is "name" or "name::detail". */
void y_signal_emit_by_name(ypointer instance, const char *detailed_signal, ...);
/* instance_and_params[0] holds the instance; return_value is initialised to
 * the return type, or NULL for a signal without one. */
void y_signal_emitv(const YValue *instance_and_params, yuint signal_id, YQuark detail,
                    YValue *return_value);

/* Accumulators: true_handled stops at the first handler returning TRUE;
 * first_wins keeps the first handler's result. */
yboolean y_signal_accumulator_true_handled(YSignalInvocationHint *ihint, YValue *return_accu,
                                           const YValue *handler_return, ypointer dummy);
yboolean y_signal_accumulator_first_wins(YSignalInvocationHint *ihint, YValue *return_accu,
                                         const YValue *handler_return, ypointer dummy);

Y_END_DECLS

#endif
