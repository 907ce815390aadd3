/* Test-only stand-in for the closure and value API that generated
 * marshallers use: just the types, macros and functions they name, with a
 * small implementation in closure-runtime.c that counts copies and releases. */
#ifndef TEST_YLEM_OBJECT_H
#define TEST_YLEM_OBJECT_H

#include <stdarg.h>
#include <stdio.h>

#include <ylem/ytypes.h>

/* Models callbacks and their arguments for C marshaller code. A YValue pairs a type tag with a
   small union, and a YCClosure extends a YClosure with the function to call. Arguments come out of
   values through the typed y_value_get_* calls, and a result goes back through y_value_set_* or
   y_value_take_*. The copy, ref and release functions at the end handle arguments that have to be
   held for the length of a call. */
Y_BEGIN_DECLS

typedef ysize YType;

/* Set on a parameter type when the value outlives the emission. */
#define Y_SIGNAL_TYPE_STATIC_SCOPE ((YType) 1)

typedef struct _YValue YValue;
/* The members of a slot overlap, so a slot has to be read through the member it was written with:
   after v_int = 5, reading v_double gives a meaningless number. */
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

typedef struct _YClosure YClosure;
struct _YClosure {
  yuint derivative_flag; /* set: the user data goes first */
  ypointer data;
};

typedef struct _YCClosure YCClosure;
/* closure has to stay the first member: a pointer to this struct is then also a valid YClosure
   pointer, which the cast in Y_CCLOSURE_SWAP_DATA depends on. */
struct _YCClosure {
  YClosure closure;
  ypointer callback;
};

#define Y_CCLOSURE_SWAP_DATA(cclosure) (((YClosure *) (cclosure))->derivative_flag)
/* ap1 can be walked without using up ap2, and needs its own va_end. */
#define Y_VA_COPY(ap1, ap2) va_copy (ap1, ap2)

/* The bare return limits this to functions returning void. #expr prints the condition as written
   in the source, such as 'n_param_values == 1', and the program carries on after the report. */
#define y_return_if_fail(expr)                                          \
  do {                                                                  \
    if (!(expr)) {                                                      \
      fprintf (stderr, "CRITICAL: %s: assertion '%s' failed\n", __func__, #expr); \
      return;                                                           \
    }                                                                   \
  } while (0)

typedef struct _YParamSpec YParamSpec;
typedef struct _YObject YObject;
typedef struct _YVariant YVariant;

struct _YParamSpec { int ref_count; };
struct _YObject { int ref_count; };
struct _YVariant { int ref_count; int floating; };

yboolean y_value_get_boolean (const YValue *value);
yint8 y_value_get_schar (const YValue *value);
yuchar y_value_get_uchar (const YValue *value);
yint y_value_get_int (const YValue *value);
yuint y_value_get_uint (const YValue *value);
ylong y_value_get_long (const YValue *value);
yulong y_value_get_ulong (const YValue *value);
yint64 y_value_get_int64 (const YValue *value);
yuint64 y_value_get_uint64 (const YValue *value);
yint y_value_get_enum (const YValue *value);
yuint y_value_get_flags (const YValue *value);
yfloat y_value_get_float (const YValue *value);
ydouble y_value_get_double (const YValue *value);
const ychar *y_value_get_string (const YValue *value);
YParamSpec *y_value_get_param (const YValue *value);
ypointer y_value_get_boxed (const YValue *value);
ypointer y_value_get_pointer (const YValue *value);
ypointer y_value_get_object (const YValue *value);
YVariant *y_value_get_variant (const YValue *value);
ypointer y_value_peek_pointer (const YValue *value);

void y_value_set_boolean (YValue *value, yboolean v);
void y_value_set_char (YValue *value, ychar v);
void y_value_set_uchar (YValue *value, yuchar v);
void y_value_set_int (YValue *value, yint v);
void y_value_set_uint (YValue *value, yuint v);
void y_value_set_long (YValue *value, ylong v);
void y_value_set_ulong (YValue *value, yulong v);
void y_value_set_int64 (YValue *value, yint64 v);
void y_value_set_uint64 (YValue *value, yuint64 v);
void y_value_set_enum (YValue *value, yint v);
void y_value_set_flags (YValue *value, yuint v);
void y_value_set_float (YValue *value, yfloat v);
void y_value_set_double (YValue *value, ydouble v);
void y_value_take_string (YValue *value, ychar *v);
void y_value_take_param (YValue *value, YParamSpec *v);
void y_value_take_boxed (YValue *value, yconstpointer v);
void y_value_set_pointer (YValue *value, ypointer v);
void y_value_take_object (YValue *value, ypointer v);
void y_value_take_variant (YValue *value, YVariant *v);

ychar *y_strdup (const ychar *str);
void y_free (ypointer mem);
YParamSpec *y_param_spec_ref (YParamSpec *pspec);
void y_param_spec_unref (YParamSpec *pspec);
/* Needs the type as well, unlike y_strdup or y_object_ref, because a ypointer says nothing about
   how its target is copied. */
ypointer y_boxed_copy (YType boxed_type, yconstpointer src_boxed);
void y_boxed_free (YType boxed_type, ypointer boxed);
ypointer y_object_ref (ypointer object);
void y_object_unref (ypointer object);
YVariant *y_variant_ref_sink (YVariant *value);
void y_variant_unref (YVariant *value);

Y_END_DECLS

#endif
