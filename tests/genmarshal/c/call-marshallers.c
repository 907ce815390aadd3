/* Calls generated marshallers, ordinary and va_list, with hand-made values
 * and checks what the callbacks receive and what is stored as the result.
 * Prints "ok" and exits 0 when every check holds. */
#include "closure-runtime.h"

#include "marshal.h"
#include "plain-marshal.h"

#include <stdlib.h>
#include <string.h>

/* Exercises marshaller functions by building a closure around a local callback, calling a
   marshaller, and checking the shared record `seen` together with the stored result. The ordinary
   form gets its arguments as an array of values with the instance in slot 0; the va_list form gets
   the instance separately and the rest through `call_valist`. Callbacks overwrite `seen`, so a
   test clears it before a new series of calls and otherwise counts on from the earlier ones.
   Ownership is checked through the counters and reference counts of the closure runtime. A failed
   check raises `failures` and the run goes on, so one run can report several; `main` turns the
   total into the exit status. */
static int failures;

/* The do/while wrapper makes the macro a single statement, so it needs its semicolon and nests
   safely under an if. A failed check does not leave the test, so later lines still run with
   whatever state the failure left behind. */
#define CHECK(expr)                                                       \
  do {                                                                    \
    if (!(expr)) {                                                        \
      fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #expr); \
      failures++;                                                         \
    }                                                                     \
  } while (0)

/* `n_params` and `param_types` describe just the arguments in `args`; the instance is not counted.
   The ordinary form does count it, so a signature with two arguments is called with 3 there and
   with 2 here. */
typedef void (*ValistMarshaller) (YClosure *closure, YValue *return_value, ypointer instance,
                                  va_list args, ypointer marshal_data, int n_params,
                                  YType *param_types);

/* Turns a C argument list into the va_list that a marshaller takes. Nothing converts the trailing
   arguments to the expected types: beyond the default promotions (float to double, char to int)
   they travel as written, so their number, order and width must match the signature.
   `marshal_data` is passed as NULL, which leaves the closure's own callback in use. */
static void call_valist (ValistMarshaller marshaller, YCClosure *cc, YValue *return_value,
                         ypointer instance, int n_params, YType *param_types, ...)
{
  va_list args;
  va_start (args, param_types);
  marshaller (&cc->closure, return_value, instance, args, NULL, n_params, param_types);
  /* The marshaller may have consumed `args`, so its value is indeterminate here and it can just be
     ended, not read again. */
  va_end (args);
}

/* Returns the closure by value, so a test owns its copy and can change the flag or the callback
   between calls. The derivative flag starts at 0, which hands the instance to the callback first
   and the data last. */
static YCClosure make_closure (ypointer callback, ypointer data)
{
  YCClosure cc;
  cc.closure.derivative_flag = 0;
  cc.closure.data = data;
  cc.callback = callback;
  return cc;
}

/* Two distinct addresses are all that is needed: the callbacks record these pointers without
   reading through them, and the checks compare them to see in which order they arrived. */
static char instance_storage, user_data_storage;
static ypointer const instance = &instance_storage;
static ypointer const user_data = &user_data_storage;

/* What the last callback saw. */
static struct {
  /* Goes up by one per callback run, so a call that was refused shows as an unchanged count. */
  int calls;
  ypointer data1, data2;
  yint i;
  yboolean b;
  ypointer p0, p1, p2;
  /* Holds the contents of the boxed argument, taken while the callback ran, because a temporary
     copy is gone once the marshaller returns. */
  TestPoint point;
  /* Reference counts as they stood inside the callback. Compared with the counts after the call,
     they show a reference that was held just for its duration. */
  int object_refs, param_refs, variant_refs;
  /* A copy of the string's characters, needed because the pointer in `p0` may refer to a duplicate
     that has been freed by the time of the checks. */
  char text[32];
  yfloat f;
  ychar c;
  yuchar uc;
  ydouble d;
  ylong l;
  yulong ul;
  yint64 i64;
  yuint64 u64;
  yint e;
  yuint flags, u;
} seen;

/* Clears the whole value before storing the pointer, so a test can start from `pointer_value
   (NULL)` and then fill in another union member without stale bytes around it. */
static YValue pointer_value (ypointer p)
{
  YValue v;
  memset (&v, 0, sizeof v);
  v.data[0].v_pointer = p;
  return v;
}

/* VOID:INT,BOOL */

static void cb_int_bool (ypointer data1, yint i, yboolean b, ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.i = i;
  seen.b = b;
  seen.data2 = data2;
}

/* Adds 101 to the count in total, 1 through `cb_int_bool` and 100 here, so the count tells which
   callback ran. */
static void cb_int_bool_other (ypointer data1, yint i, yboolean b, ypointer data2)
{
  cb_int_bool (data1, i, b, data2);
  seen.calls += 100;
}

static void test_int_bool (void)
{
  YCClosure cc = make_closure ((ypointer) cb_int_bool, user_data);
  YValue params[3];
  YType types[2] = { 0, 0 };

  /* Slot 0 is the instance; the signature's own arguments start at slot 1. */
  params[0] = pointer_value (instance);
  params[1] = pointer_value (NULL);
  params[1].data[0].v_int = -42;
  params[2] = pointer_value (NULL);
  params[2].data[0].v_int = TRUE;

  memset (&seen, 0, sizeof seen);
  test_marshal_VOID__INT_BOOL (&cc.closure, NULL, 3, params, NULL, NULL);
  CHECK (seen.calls == 1);
  CHECK (seen.data1 == instance && seen.data2 == user_data);
  CHECK (seen.i == -42 && seen.b == TRUE);

  /* With the flag set, the two outer pointers trade places: the closure's data comes first and the
     instance last. The arguments between them keep their order. */
  cc.closure.derivative_flag = 1;
  test_marshal_VOID__INT_BOOLEAN (&cc.closure, NULL, 3, params, NULL, NULL);
  CHECK (seen.calls == 2);
  CHECK (seen.data1 == user_data && seen.data2 == instance);
  cc.closure.derivative_flag = 0;

  /* marshal_data replaces the closure's callback */
  test_marshal_VOID__INT_BOOLEAN (&cc.closure, NULL, 3, params, NULL, (ypointer) cb_int_bool_other);
  /* The count was 2, and the replacement callback adds 101, giving 103. The closure's own callback
     would have given 3. */
  CHECK (seen.calls == 103);

  /* a wrong parameter count is refused without a call */
  test_marshal_VOID__INT_BOOLEAN (&cc.closure, NULL, 2, params, NULL, NULL);
  CHECK (seen.calls == 103);

  memset (&seen, 0, sizeof seen);
  call_valist (test_marshal_VOID__INT_BOOLEANv, &cc, NULL, instance, 2, types, 7, FALSE);
  CHECK (seen.calls == 1);
  CHECK (seen.data1 == instance && seen.data2 == user_data);
  CHECK (seen.i == 7 && seen.b == FALSE);
}

/* BOOLEAN:BOXED,OBJECT */

static YObject object;

/* Records the object's count from the global `object` rather than through `obj`, so it also works
   when a null object is passed. A null box leaves `seen.point` as it was. */
static yboolean cb_boxed_object (ypointer data1, ypointer boxed, ypointer obj, ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.data2 = data2;
  seen.p0 = boxed;
  seen.p1 = obj;
  if (boxed)
    seen.point = *(TestPoint *) boxed;
  seen.object_refs = object.ref_count;
  return TRUE;
}

static void test_boxed_object (void)
{
  YCClosure cc = make_closure ((ypointer) cb_boxed_object, user_data);
  TestPoint point = { 3, 4 };
  YValue params[3], result;
  /* The first id must be exactly `TEST_TYPE_POINT` once the scope bit is removed, since the
     runtime aborts on a boxed copy or free with another type. */
  YType types[2] = { TEST_TYPE_POINT, 0x50 };

  object.ref_count = 1;
  params[0] = pointer_value (instance);
  params[1] = pointer_value (&point);
  params[2] = pointer_value (&object);
  result = pointer_value (NULL);

  memset (&seen, 0, sizeof seen);
  test_marshal_BOOLEAN__BOXED_OBJECT (&cc.closure, &result, 3, params, NULL, NULL);
  CHECK (seen.calls == 1);
  /* The ordinary form passes the pointers held in the values straight through, so the addresses
     match. */
  CHECK (seen.p0 == &point && seen.p1 == &object);
  CHECK (result.data[0].v_int == TRUE);

  /* the va_list form copies the boxed value and references the object for
   * the time of the call */
  result = pointer_value (NULL);
  call_valist (test_marshal_BOOLEAN__BOXED_OBJECTv, &cc, &result, instance, 2, types, &point,
               &object);
  CHECK (seen.calls == 2);
  CHECK (seen.data1 == instance && seen.data2 == user_data);
  /* `seen.p0` points to freed memory by now, so it is compared just as an address; the coordinates
     come from the copy made inside the callback. */
  CHECK (seen.p0 != &point && seen.point.x == 3 && seen.point.y == 4);
  /* The boxed counters are not reset in this test, so the later checks for 1 and 1 mean that no
     further copy or free took place. They also rely on no boxed copy having been made before this
     test. */
  CHECK (test_boxed_copied == 1 && test_boxed_freed == 1);
  /* The count goes from 1 to 2 for the call and back to 1 afterwards. */
  CHECK (seen.p1 == &object && seen.object_refs == 2 && object.ref_count == 1);
  CHECK (result.data[0].v_int == TRUE);

  /* static scope: no boxed copy, but the object is still referenced */
  types[0] |= Y_SIGNAL_TYPE_STATIC_SCOPE;
  types[1] |= Y_SIGNAL_TYPE_STATIC_SCOPE;
  call_valist (test_marshal_BOOLEAN__BOXED_OBJECTv, &cc, &result, instance, 2, types, &point,
               &object);
  CHECK (seen.p0 == &point && test_boxed_copied == 1 && test_boxed_freed == 1);
  CHECK (seen.object_refs == 2 && object.ref_count == 1);

  /* null values are passed on without copies */
  types[0] = TEST_TYPE_POINT;
  call_valist (test_marshal_BOOLEAN__BOXED_OBJECTv, &cc, &result, instance, 2, types,
               (ypointer) NULL, (ypointer) NULL);
  /* This is the fourth call since `seen` was cleared, the static-scope call being the third. */
  CHECK (seen.calls == 4 && seen.p0 == NULL && seen.p1 == NULL);
  /* The runtime's boxed free counts a null pointer too, so an unchanged counter shows that it was
     not called at all. */
  CHECK (test_boxed_copied == 1 && test_boxed_freed == 1);
}

/* STRING:STRING,FLOAT,CHAR,UCHAR,DOUBLE */

static ychar *cb_string_etc (ypointer data1, ypointer text, yfloat f, ychar c, yuchar uc,
                             ydouble d, ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.data2 = data2;
  seen.p0 = text;
  snprintf (seen.text, sizeof seen.text, "%s", (const char *) text);
  seen.f = f;
  seen.c = c;
  seen.uc = uc;
  seen.d = d;
  return y_strdup ("result");
}

static void test_string_etc (void)
{
  YCClosure cc = make_closure ((ypointer) cb_string_etc, user_data);
  char text[] = "hello";
  YValue params[6], result;
  YType types[5] = { 0x10, 0x14, 0x18, 0x1c, 0x20 };
  int i;

  /* Six values for five arguments, the extra one being the instance. */
  for (i = 0; i < 6; i++)
    params[i] = pointer_value (NULL);
  params[0].data[0].v_pointer = instance;
  params[1].data[0].v_pointer = text;
  params[2].data[0].v_float = 1.5f;
  /* A char is kept in the signed int member and an unsigned char in the unsigned one, as the
     runtime's getters expect. The floating-point values used here have exact binary forms, so
     comparing them with == is reliable. */
  params[3].data[0].v_int = -5;
  params[4].data[0].v_uint = 200;
  params[5].data[0].v_double = 2.25;
  result = pointer_value (NULL);

  memset (&seen, 0, sizeof seen);
  test_strings_copied = test_strings_freed = 0;
  test_marshal_STRING__STRING_FLOAT_CHAR_UCHAR_DOUBLE (&cc.closure, &result, 6, params, NULL, NULL);
  CHECK (seen.calls == 1 && seen.p0 == text && strcmp (seen.text, "hello") == 0);
  CHECK (seen.f == 1.5f && seen.c == -5 && seen.uc == 200 && seen.d == 2.25);
  CHECK (result.data[0].v_pointer && strcmp (result.data[0].v_pointer, "result") == 0);
  y_free (result.data[0].v_pointer);

  /* float and char travel promoted through the va_list; the string is
   * duplicated for the call and freed after it */
  memset (&seen, 0, sizeof seen);
  /* The `y_free` just above raised the freed counter, so both counters must be zeroed again before
     the exact counts below mean anything. */
  test_strings_copied = test_strings_freed = 0;
  result = pointer_value (NULL);
  /* The casts do not stop promotion: the float arrives as a double and both chars as ints. The
     value 1e300 is beyond the range of a float, so a double narrowed on the way would not compare
     equal. */
  call_valist (test_marshal_STRING__STRING_FLOAT_CHAR_UCHAR_DOUBLEv, &cc, &result, instance, 5,
               types, text, (yfloat) -0.75f, (ychar) 'z', (yuchar) 255, 1e300);
  CHECK (seen.calls == 1 && seen.p0 != text && strcmp (seen.text, "hello") == 0);
  CHECK (seen.f == -0.75f && seen.c == 'z' && seen.uc == 255 && seen.d == 1e300);
  CHECK (test_strings_copied == 2 && test_strings_freed == 1); /* the argument and the result */
  CHECK (result.data[0].v_pointer && strcmp (result.data[0].v_pointer, "result") == 0);
  y_free (result.data[0].v_pointer);

  /* a static-scope string is passed as it is */
  types[0] |= Y_SIGNAL_TYPE_STATIC_SCOPE;
  call_valist (test_marshal_STRING__STRING_FLOAT_CHAR_UCHAR_DOUBLEv, &cc, &result, instance, 5,
               types, text, 0.0f, 'a', 'b', 0.0);
  CHECK (seen.p0 == text);
  /* Every call stores a newly allocated result, and the value does not release an earlier one, so
     the string is freed before the value is reused or dropped. */
  y_free (result.data[0].v_pointer);
}

/* INT64:LONG,ULONG,INT64,UINT64,ENUM,FLAGS,UINT */

static yint64 cb_integers (ypointer data1, ylong l, yulong ul, yint64 i64, yuint64 u64, yint e,
                           yuint flags, yuint u, ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.data2 = data2;
  seen.l = l;
  seen.ul = ul;
  seen.i64 = i64;
  seen.u64 = u64;
  seen.e = e;
  seen.flags = flags;
  seen.u = u;
  /* Minus 2 to the power 40 has 32 zero low bits, so a result cut to 32 bits would show up as 0. */
  return -((yint64) 1 << 40);
}

/* Shared by both call forms, which must deliver the same seven values. Several are chosen to
   reveal a wrong width or sign: -3000000000 does not fit in 32 bits, so `ylong` must be wider than
   that here, and 0xffffffff would turn into -1 as a signed int. */
static void check_integers (void)
{
  CHECK (seen.l == -3000000000L && seen.ul == 4000000000UL);
  CHECK (seen.i64 == -((yint64) 1 << 50) && seen.u64 == ((yuint64) 1 << 63));
  CHECK (seen.e == 3 && seen.flags == 0x81 && seen.u == 0xffffffffu);
}

static void test_integers (void)
{
  YCClosure cc = make_closure ((ypointer) cb_integers, user_data);
  YValue params[8], result;
  YType types[7] = { 0 };
  int i;

  for (i = 0; i < 8; i++)
    params[i] = pointer_value (NULL);
  params[0].data[0].v_pointer = instance;
  params[1].data[0].v_long = -3000000000L;
  params[2].data[0].v_ulong = 4000000000UL;
  params[3].data[0].v_int64 = -((yint64) 1 << 50);
  params[4].data[0].v_uint64 = (yuint64) 1 << 63;
  /* Enum and flags values are stored in the long members, not the int ones, because the runtime
     reads them from there and narrows them. */
  params[5].data[0].v_long = 3;
  params[6].data[0].v_ulong = 0x81;
  params[7].data[0].v_uint = 0xffffffffu;
  result = pointer_value (NULL);

  memset (&seen, 0, sizeof seen);
  test_marshal_INT64__LONG_ULONG_INT64_UINT64_ENUM_FLAGS_UINT (&cc.closure, &result, 8, params,
                                                               NULL, NULL);
  CHECK (seen.calls == 1);
  check_integers ();
  CHECK (result.data[0].v_int64 == -((yint64) 1 << 40));

  /* Clearing the record and the result ensures that the values checked next come from the va_list
     call and are not left over from the ordinary one. */
  memset (&seen, 0, sizeof seen);
  result = pointer_value (NULL);
  /* Each constant carries the suffix or cast that gives it the width of its parameter; a plain int
     in place of a 64-bit argument would be undefined behaviour when read from the va_list. */
  call_valist (test_marshal_INT64__LONG_ULONG_INT64_UINT64_ENUM_FLAGS_UINTv, &cc, &result,
               instance, 7, types, -3000000000L, 4000000000UL, -((yint64) 1 << 50),
               (yuint64) 1 << 63, 3, 0x81u, 0xffffffffu);
  CHECK (seen.calls == 1 && seen.data1 == instance);
  check_integers ();
  CHECK (result.data[0].v_int64 == -((yint64) 1 << 40));
}

/* VOID:PARAM,VARIANT,POINTER,NONE */

static YParamSpec pspec;
static YVariant variant;

static void cb_param_variant (ypointer data1, ypointer param, ypointer var, ypointer p,
                              ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.data2 = data2;
  seen.p0 = param;
  seen.p1 = var;
  seen.p2 = p;
  /* Both counts are read from the globals at this moment, since the marshaller may drop its
     references as soon as the callback returns. */
  seen.param_refs = pspec.ref_count;
  seen.variant_refs = variant.ref_count;
}

static void test_param_variant (void)
{
  YCClosure cc = make_closure ((ypointer) cb_param_variant, user_data);
  YValue params[4];
  YType types[3] = { 0 };
  char other;

  pspec.ref_count = 1;
  variant.ref_count = 1;
  variant.floating = 0;
  params[0] = pointer_value (instance);
  params[1] = pointer_value (&pspec);
  params[2] = pointer_value (&variant);
  params[3] = pointer_value (&other);

  memset (&seen, 0, sizeof seen);
  test_marshal_VOID__PARAM_VARIANT_POINTER_VOID (&cc.closure, NULL, 4, params, NULL, NULL);
  CHECK (seen.calls == 1 && seen.p0 == &pspec && seen.p1 == &variant && seen.p2 == &other);
  /* The ordinary form takes no references of its own: the values keep the objects alive, so both
     counts are still 1 inside the callback. */
  CHECK (seen.param_refs == 1 && seen.variant_refs == 1);

  call_valist (test_marshal_VOID__PARAM_VARIANT_POINTER_VOIDv, &cc, NULL, instance, 3, types,
               &pspec, &variant, &other);
  CHECK (seen.calls == 2 && seen.p0 == &pspec && seen.p1 == &variant && seen.p2 == &other);
  /* The va_list form holds one extra reference to each during the call, so 1 becomes 2, and then 1
     again once it returns. */
  CHECK (seen.param_refs == 2 && seen.variant_refs == 2);
  CHECK (pspec.ref_count == 1 && variant.ref_count == 1);

  /* a floating variant is sunk: the call consumes its floating reference */
  variant.floating = 1;
  call_valist (test_marshal_VOID__PARAM_VARIANT_POINTER_VOIDv, &cc, NULL, instance, 3, types,
               &pspec, &variant, &other);
  /* Sinking clears the floating mark and leaves the count at 1; the release after the call brings
     it to 0. The variant is static storage and the runtime frees nothing at 0, so its fields can
     still be read. */
  CHECK (seen.variant_refs == 1 && variant.ref_count == 0 && variant.floating == 0);
}

/* FLOAT:VOID */

static yfloat cb_float (ypointer data1, ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.data2 = data2;
  return 0.125f;
}

static void test_float_return (void)
{
  YCClosure cc = make_closure ((ypointer) cb_float, user_data);
  YValue params[1], result;

  params[0] = pointer_value (instance);
  result = pointer_value (NULL);
  memset (&seen, 0, sizeof seen);
  test_marshal_FLOAT__VOID (&cc.closure, &result, 1, params, NULL, NULL);
  CHECK (seen.calls == 1 && result.data[0].v_float == 0.125f);

  /* a result is required */
  test_marshal_FLOAT__VOID (&cc.closure, NULL, 1, params, NULL, NULL);
  /* The callback is not run when there is nowhere to store the result, so the count stays at 1. */
  CHECK (seen.calls == 1);

  result = pointer_value (NULL);
  /* With no arguments beyond the instance, the type array may be NULL and nothing follows it. */
  call_valist (test_marshal_FLOAT__VOIDv, &cc, &result, instance, 0, NULL);
  CHECK (seen.calls == 2 && seen.data1 == instance && result.data[0].v_float == 0.125f);
}

/* Without standard marshallers: VOID:VOID and NONE:BOOL */

static void cb_void (ypointer data1, ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.data2 = data2;
}

static void cb_bool (ypointer data1, yboolean b, ypointer data2)
{
  seen.calls++;
  seen.data1 = data1;
  seen.b = b;
  seen.data2 = data2;
}

static void test_plain (void)
{
  YCClosure cc = make_closure ((ypointer) cb_void, user_data);
  YValue params[2];
  YType types[1] = { 0 };

  params[0] = pointer_value (instance);
  params[1] = pointer_value (NULL);
  params[1].data[0].v_int = TRUE;
  memset (&seen, 0, sizeof seen);
  plain_marshal_VOID__VOID (&cc.closure, NULL, 1, params, NULL, NULL);
  CHECK (seen.calls == 1 && seen.data1 == instance && seen.data2 == user_data);
  call_valist (plain_marshal_VOID__VOIDv, &cc, NULL, instance, 0, NULL);
  CHECK (seen.calls == 2 && seen.data1 == instance);

  /* The same closure is reused with another callback, whose signature must match the marshaller
     called next, since the cast to a pointer hides any mismatch from the compiler. */
  cc.callback = (ypointer) cb_bool;
  memset (&seen, 0, sizeof seen);
  plain_marshal_NONE__BOOL (&cc.closure, NULL, 2, params, NULL, NULL);
  CHECK (seen.calls == 1 && seen.b == TRUE && seen.data1 == instance);
  /* Passes FALSE where the ordinary call passed TRUE, so the check below cannot be met by the
     value recorded earlier. */
  call_valist (plain_marshal_VOID__BOOLEANv, &cc, NULL, instance, 1, types, FALSE);
  CHECK (seen.calls == 2 && seen.b == FALSE);
}

/* The tests run in sequence within one process and share `seen` and the runtime counters. Failed
   checks let the later tests run, but an abort in the runtime ends the program at once. */
int main (void)
{
  test_int_bool ();
  test_boxed_object ();
  test_string_etc ();
  test_integers ();
  test_param_variant ();
  test_float_return ();
  test_plain ();
  if (failures)
    return 1;
  printf ("ok\n");
  return 0;
}
