/* Just enough of the closure and value API for generated marshallers to
 * run: values are plain unions, reference counts are plain integers, and
 * every copy and release is counted so the tests can check them. */
#include "closure-runtime.h"

#include <stdlib.h>
#include <string.h>

/* Backs the marshallers with plain storage and bookkeeping. Getters and setters read and write the
   first union slot of a value without any type check, so a value must be read through the member
   it was written to. String and boxed copies are real allocations tallied in the counters here,
   which tests read and may reset. Parameter specifications, objects and variants just have their
   counts moved, and memory is not released when a count reaches 0. Misuse such as releasing too
   often aborts the process. */
int test_strings_copied;
int test_strings_freed;
int test_boxed_copied;
int test_boxed_freed;

/* Does not return, so callers need no error path after it. It bypasses the tests' failure count
   and ends the program on the spot. */
static void fail (const char *what)
{
  fprintf (stderr, "closure runtime: %s\n", what);
  abort ();
}

yboolean y_value_get_boolean (const YValue *value) { return value->data[0].v_int; }
/* Narrows the stored int back to 8 bits; a stored -5 comes back as -5. */
yint8 y_value_get_schar (const YValue *value) { return (yint8) value->data[0].v_int; }
yuchar y_value_get_uchar (const YValue *value) { return (yuchar) value->data[0].v_uint; }
yint y_value_get_int (const YValue *value) { return value->data[0].v_int; }
yuint y_value_get_uint (const YValue *value) { return value->data[0].v_uint; }
ylong y_value_get_long (const YValue *value) { return value->data[0].v_long; }
yulong y_value_get_ulong (const YValue *value) { return value->data[0].v_ulong; }
yint64 y_value_get_int64 (const YValue *value) { return value->data[0].v_int64; }
yuint64 y_value_get_uint64 (const YValue *value) { return value->data[0].v_uint64; }
/* Enum and flags values live in the long members and are narrowed on reading, so they must be
   stored there too. */
yint y_value_get_enum (const YValue *value) { return (yint) value->data[0].v_long; }
yuint y_value_get_flags (const YValue *value) { return (yuint) value->data[0].v_ulong; }
yfloat y_value_get_float (const YValue *value) { return value->data[0].v_float; }
ydouble y_value_get_double (const YValue *value) { return value->data[0].v_double; }
/* Returns the stored pointer itself, without a copy; the caller must not free it on the strength
   of this call. */
const ychar *y_value_get_string (const YValue *value) { return value->data[0].v_pointer; }
YParamSpec *y_value_get_param (const YValue *value) { return value->data[0].v_pointer; }
ypointer y_value_get_boxed (const YValue *value) { return value->data[0].v_pointer; }
ypointer y_value_get_pointer (const YValue *value) { return value->data[0].v_pointer; }
ypointer y_value_get_object (const YValue *value) { return value->data[0].v_pointer; }
YVariant *y_value_get_variant (const YValue *value) { return value->data[0].v_pointer; }
ypointer y_value_peek_pointer (const YValue *value) { return value->data[0].v_pointer; }

/* Reduces any nonzero input to 1, so a callback returning 5 is stored as TRUE. */
void y_value_set_boolean (YValue *value, yboolean v) { value->data[0].v_int = v != FALSE; }
void y_value_set_char (YValue *value, ychar v) { value->data[0].v_int = v; }
void y_value_set_uchar (YValue *value, yuchar v) { value->data[0].v_uint = v; }
void y_value_set_int (YValue *value, yint v) { value->data[0].v_int = v; }
void y_value_set_uint (YValue *value, yuint v) { value->data[0].v_uint = v; }
void y_value_set_long (YValue *value, ylong v) { value->data[0].v_long = v; }
void y_value_set_ulong (YValue *value, yulong v) { value->data[0].v_ulong = v; }
void y_value_set_int64 (YValue *value, yint64 v) { value->data[0].v_int64 = v; }
void y_value_set_uint64 (YValue *value, yuint64 v) { value->data[0].v_uint64 = v; }
void y_value_set_enum (YValue *value, yint v) { value->data[0].v_long = v; }
void y_value_set_flags (YValue *value, yuint v) { value->data[0].v_ulong = v; }
void y_value_set_float (YValue *value, yfloat v) { value->data[0].v_float = v; }
void y_value_set_double (YValue *value, ydouble v) { value->data[0].v_double = v; }
/* The take functions store the pointer as it is, so ownership moves to the value with no copy or
   extra reference. A pointer already in the value is overwritten without being released. */
void y_value_take_string (YValue *value, ychar *v) { value->data[0].v_pointer = v; }
void y_value_take_param (YValue *value, YParamSpec *v) { value->data[0].v_pointer = v; }
void y_value_take_boxed (YValue *value, yconstpointer v) { value->data[0].v_pointer = (ypointer) v; }
void y_value_set_pointer (YValue *value, ypointer v) { value->data[0].v_pointer = v; }
void y_value_take_object (YValue *value, ypointer v) { value->data[0].v_pointer = v; }
void y_value_take_variant (YValue *value, YVariant *v) { value->data[0].v_pointer = v; }

/* A null string gives NULL and is not counted, so the counter equals the number of real
   allocations, including those made by callbacks. */
ychar *y_strdup (const ychar *str)
{
  ychar *copy;
  if (!str)
    return NULL;
  copy = malloc (strlen (str) + 1);
  if (!copy)
    fail ("out of memory");
  strcpy (copy, str);
  test_strings_copied++;
  return copy;
}

/* Null is ignored and not counted, which keeps this counter comparable with the one for copies.
   Calls made by the tests themselves count as well. */
void y_free (ypointer mem)
{
  if (mem)
    test_strings_freed++;
  free (mem);
}

YParamSpec *y_param_spec_ref (YParamSpec *pspec)
{
  pspec->ref_count++;
  return pspec;
}

void y_param_spec_unref (YParamSpec *pspec)
{
  /* The check comes before the decrement: going from 1 to 0 is allowed, and a further release
     aborts. */
  if (pspec->ref_count <= 0)
    fail ("parameter specification released too often");
  pspec->ref_count--;
}

/* The type must match exactly, so an id that still carries the static-scope bit aborts here. The
   source must not be null, because it is dereferenced. */
ypointer y_boxed_copy (YType boxed_type, yconstpointer src_boxed)
{
  TestPoint *copy;
  if (boxed_type != TEST_TYPE_POINT)
    fail ("boxed copy with a wrong type");
  copy = malloc (sizeof *copy);
  if (!copy)
    fail ("out of memory");
  *copy = *(const TestPoint *) src_boxed;
  test_boxed_copied++;
  return copy;
}

void y_boxed_free (YType boxed_type, ypointer boxed)
{
  if (boxed_type != TEST_TYPE_POINT)
    fail ("boxed free with a wrong type");
  /* Counts even when `boxed` is null, so a needless call for a null argument shows up in the
     counter. */
  test_boxed_freed++;
  free (boxed);
}

/* Returns the same pointer, so the call can be used as an expression. The argument must not be
   null. */
ypointer y_object_ref (ypointer object)
{
  ((YObject *) object)->ref_count++;
  return object;
}

void y_object_unref (ypointer object)
{
  YObject *o = object;
  if (o->ref_count <= 0)
    fail ("object released too often");
  o->ref_count--;
}

/* A floating variant gives its existing reference to the caller: the mark is cleared and a count
   of 1 stays 1. One that is not floating gains a reference, so 1 becomes 2. Either way the caller
   owes one release. */
YVariant *y_variant_ref_sink (YVariant *value)
{
  if (value->floating)
    value->floating = 0;
  else
    value->ref_count++;
  return value;
}

/* Lowers the count without looking at the floating mark, so a variant sunk at count 1 ends at 0. */
void y_variant_unref (YVariant *value)
{
  if (value->ref_count <= 0)
    fail ("variant released too often");
  value->ref_count--;
}
