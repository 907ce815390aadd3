/* Emits signals through marshallers that ylem-genmarshal generated from
 * object-signatures.list, once through the C marshaller alone and once with
 * the va_list marshaller set, and checks every argument the handlers see and
 * every result the emitter gets. Prints one line per check group and
 * "FAILED ..." for each check that does not hold. */
#include <ylem-object.h>

#include <stdio.h>
#include <string.h>

#include "check.h"

#include "marshal.h"

/* The parent instance comes first so that a pointer to this struct also serves as a YObject
   pointer, which the handlers and y_object_new rely on. */
typedef struct {
  YObject parent;
  int payload;
} Emitter;
/* The parent class comes first for the same reason: emitter_class_init casts the class pointer to
   YObjectClass to replace finalize. */
typedef struct {
  YObjectClass parent_class;
} EmitterClass;

typedef struct {
  int x, y;
} Point;
/* Running totals for the whole program, never reset. Tests take a snapshot and compare against it,
   and main requires the two to be equal at the end, so a leaked or doubly freed copy shows up
   there. */
static int points_copied, points_freed;

/* Copy function of the boxed type. The block comes from y_malloc because point_free hands it to
   y_free, and each copy is counted so that tests can tell a copied argument from one passed
   through. */
static ypointer point_copy(ypointer boxed) {
  Point *copy = y_malloc(sizeof *copy);
  *copy = *(Point *)boxed;
  points_copied++;
  return copy;
}

static void point_free(ypointer boxed) {
  points_freed++;
  y_free(boxed);
}

/* Both are filled in by main before any test runs; new_signal registers on emitter_type, so it
   must not be called earlier. */
static YType emitter_type, point_type;
/* main owns one reference to each of these three. Handlers compare what they receive with them by
   address, and handlers that return one of them take an extra reference first. */
static Emitter *emitter;
static YObject *other;
static YParamSpec *pspec;
static Point point = {3, 4};
/* Just the address of this byte matters, as a pointer value that the handlers can recognise. */
static char marker;
/* The address of user_data is the closure data check_call expects; its value is not read. A test
   sets calls to zero before emitting and then compares it with the number of handler runs it
   expects. */
static int user_data, calls;
static const char *mode_name;

/* A signal of the emitter's type; with_va also sets the va_list marshaller. */
static yuint new_signal(const char *name, YSignalCMarshaller c, YSignalCVaMarshaller va,
                        int with_va, YType return_type, yuint n_params, ...) {
  /* Room for eight types, while the callers pass at most seven. The loop below does not test
     n_params against this size, so a longer signature needs a larger array. */
  YType types[8];
  yuint i, id;
  va_list args;
  char full[64];
  va_start(args, n_params);
  /* Each extra argument is read back as a YType, so callers must pass values of exactly that type;
     a plain int in that place would be undefined behaviour. */
  for (i = 0; i < n_params; i++) types[i] = va_arg(args, YType);
  va_end(args);
  /* Both passes register on the same type, so the suffix keeps their names apart: "small" becomes
     "small-c" in the first pass and "small-va" in the second. */
  snprintf(full, sizeof full, "%s-%s", name, with_va ? "va" : "c");
  /* A variable argument list cannot be built at run time, so each parameter count in use has its
     own call. A new count needs a new case, because the default passes seven entries. */
  switch (n_params) {
    case 0:
      id = y_signal_new(full, emitter_type, Y_SIGNAL_RUN_LAST, 0, NULL, NULL, c, return_type, 0);
      break;
    case 2:
      id = y_signal_new(full, emitter_type, Y_SIGNAL_RUN_LAST, 0, NULL, NULL, c, return_type, 2,
                        types[0], types[1]);
      break;
    case 6:
      id = y_signal_new(full, emitter_type, Y_SIGNAL_RUN_LAST, 0, NULL, NULL, c, return_type, 6,
                        types[0], types[1], types[2], types[3], types[4], types[5]);
      break;
    default:
      id = y_signal_new(full, emitter_type, Y_SIGNAL_RUN_LAST, 0, NULL, NULL, c, return_type, 7,
                        types[0], types[1], types[2], types[3], types[4], types[5], types[6]);
      break;
  }
  CHECK(id != 0);
  /* The C marshaller stays registered in both passes; this call adds the va_list one on top, and
     it needs the id, so it follows the registration. */
  if (with_va) y_signal_set_va_marshaller(id, emitter_type, va);
  return id;
}

/* Shared by the handlers and return functions. A marshaller that swapped or shifted arguments
   would fail here, because the instance must arrive first and the data pointer last. */
static void check_call(Emitter *e, ypointer data) {
  calls++;
  CHECK(e == emitter);
  CHECK(data == &user_data);
}

/* The values expose a mix-up of signed and unsigned types: 250 does not fit a signed 8-bit type
   and 4000000000 exceeds the signed 32-bit maximum of 2147483647. The long values stay within 32
   bits, since long may be that narrow. */
static void on_small(Emitter *e, yboolean b, ychar c, yuchar uc, yint i, yuint u, ylong l,
                     yulong ul, ypointer data) {
  check_call(e, data);
  CHECK(b == TRUE);
  CHECK(c == -7);
  CHECK(uc == 250);
  CHECK(i == -100000);
  CHECK(u == 4000000000u);
  CHECK(l == -2000000000L);
  CHECK(ul == 4000000000UL);
}

/* Both 64-bit values would lose their set bits if cut to 32, and 1 << 63 is beyond the signed
   64-bit range. 1.5 and 2.25 are exact in binary, so comparing with == is valid. */
static void on_wide(Emitter *e, yint64 i64, yuint64 u64, yint en, yuint fl, yfloat f, ydouble d,
                    ypointer data) {
  check_call(e, data);
  CHECK(i64 == -((yint64)1 << 50));
  CHECK(u64 == ((yuint64)1 << 63));
  CHECK(en == 3);
  CHECK(fl == 0x81u);
  CHECK(f == 1.5f);
  CHECK(d == 2.25);
}

/* Parameter spec, pointer and object are compared by address, but string, boxed and variant by
   content, since the marshalling may hand over a copy. on_scoped reuses this and adds the address
   checks. */
static void on_pointers(Emitter *e, const char *s, YParamSpec *p, Point *b, ypointer ptr,
                        YObject *o, YVariant *v, ypointer data) {
  check_call(e, data);
  CHECK(s != NULL && strcmp(s, "text") == 0);
  CHECK(p == pspec && strcmp(y_param_spec_get_name(p), "level") == 0);
  CHECK(b != NULL && b->x == 3 && b->y == 4);
  CHECK(ptr == &marker);
  CHECK(o == other);
  CHECK(v != NULL && y_variant_get_int32(v) == 5);
}

static void on_standard(Emitter *e, yuint u, ypointer ptr, ypointer data) {
  check_call(e, data);
  CHECK(u == 77u && ptr == &marker);
}

static void test_arguments(int with_va) {
  /* The type list, the marshaller and the handler's parameters must agree in order and kind.
     Y_CALLBACK hides the handler's signature from the compiler, so a mismatch would not be caught
     when building. */
  yuint small = new_signal("small", test_marshal_VOID__BOOLEAN_CHAR_UCHAR_INT_UINT_LONG_ULONG,
                           test_marshal_VOID__BOOLEAN_CHAR_UCHAR_INT_UINT_LONG_ULONGv, with_va,
                           Y_TYPE_NONE, 7, Y_TYPE_BOOLEAN, Y_TYPE_CHAR, Y_TYPE_UCHAR, Y_TYPE_INT,
                           Y_TYPE_UINT, Y_TYPE_LONG, Y_TYPE_ULONG);
  yuint wide = new_signal("wide", test_marshal_VOID__INT64_UINT64_ENUM_FLAGS_FLOAT_DOUBLE,
                          test_marshal_VOID__INT64_UINT64_ENUM_FLAGS_FLOAT_DOUBLEv, with_va,
                          Y_TYPE_NONE, 6, Y_TYPE_INT64, Y_TYPE_UINT64, Y_TYPE_ENUM, Y_TYPE_FLAGS,
                          Y_TYPE_FLOAT, Y_TYPE_DOUBLE);
  yuint pointers = new_signal(
      "pointers", test_marshal_VOID__STRING_PARAM_BOXED_POINTER_OBJECT_VARIANT,
      test_marshal_VOID__STRING_PARAM_BOXED_POINTER_OBJECT_VARIANTv, with_va, Y_TYPE_NONE, 6,
      Y_TYPE_STRING, Y_TYPE_PARAM, point_type, Y_TYPE_POINTER, Y_TYPE_OBJECT, Y_TYPE_VARIANT);
  yuint standard =
      new_signal("standard", test_marshal_VOID__UINT_POINTER, test_marshal_VOID__UINT_POINTERv,
                 with_va, Y_TYPE_NONE, 2, Y_TYPE_UINT, Y_TYPE_POINTER);
  /* Sinking the new variant's floating reference makes it ours, so it outlives the emission and is
     released once by the unref at the end of the function. */
  YVariant *variant = y_variant_ref_sink(y_variant_new_int32(5));
  /* In the second pass the total already includes copies from the first one, so the check further
     down looks at the difference. */
  int copied = points_copied;

  calls = 0;
  y_signal_connect(emitter, with_va ? "small-va" : "small-c", Y_CALLBACK(on_small), &user_data);
  y_signal_connect(emitter, with_va ? "wide-va" : "wide-c", Y_CALLBACK(on_wide), &user_data);
  y_signal_connect(emitter, with_va ? "pointers-va" : "pointers-c", Y_CALLBACK(on_pointers),
                   &user_data);
  y_signal_connect(emitter, with_va ? "standard-va" : "standard-c", Y_CALLBACK(on_standard),
                   &user_data);
  /* These arguments travel through "...", where no conversion to the parameter types takes place.
     Each constant therefore needs the right width itself, such as the UL suffix for the ulong
     parameter. */
  y_signal_emit(emitter, small, 0, TRUE, (ychar)-7, (yuchar)250, -100000, 4000000000u, -2000000000L,
                4000000000UL);
  y_signal_emit(emitter, wide, 0, -((yint64)1 << 50), (yuint64)1 << 63, 3, 0x81u, 1.5f, 2.25);
  y_signal_emit(emitter, pointers, 0, "text", pspec, &point, &marker, other, variant);
  y_signal_emit(emitter, standard, 0, 77u, &marker);
  /* Four signals with one handler each were emitted once, so a handler that was skipped or ran
     twice changes the count. */
  CHECK(calls == 4);
  /* the boxed argument was copied for the call and that copy freed */
  CHECK(points_copied == copied + 1 && points_freed == points_copied);
  y_variant_unref(variant);
  printf("%s: arguments checked\n", mode_name);
}

/* Defines the handler return_NAME. VALUE is evaluated anew on each call, so y_strdup or
   y_object_ref there gives every emission a string or reference of its own to hand over. */
#define RETURNER(NAME, CTYPE, VALUE)                      \
  static CTYPE return_##NAME(Emitter *e, ypointer data) { \
    check_call(e, data);                                  \
    return VALUE;                                         \
  }
RETURNER(boolean, yboolean, TRUE)
RETURNER(char, ychar, -5)
RETURNER(uchar, yuchar, 200)
RETURNER(int, yint, -3)
RETURNER(uint, yuint, 3000000000u)
RETURNER(long, ylong, -2000000000L)
RETURNER(ulong, yulong, 4000000000UL)
RETURNER(int64, yint64, -((yint64)1 << 40))
RETURNER(uint64, yuint64, (yuint64)1 << 63)
RETURNER(enum, yint, 4)
RETURNER(flags, yuint, 0x90u)
RETURNER(float, yfloat, 0.125f)
RETURNER(double, ydouble, 1e300)
RETURNER(string, char *, y_strdup("result"))
RETURNER(param, YParamSpec *, y_param_spec_ref(pspec))
RETURNER(boxed, Point *, point_copy(&point))
RETURNER(pointer, ypointer, &marker)
RETURNER(object, YObject *, y_object_ref(other))
RETURNER(variant, YVariant *, y_variant_new_string("back"))

#define EMIT_RETURN(NAME, SIG, YTYPE, CTYPE, CHECK_EXPR)                                           \
  do {                                                                                             \
    CTYPE got = (CTYPE)0;                                                                          \
    yuint id =                                                                                     \
        new_signal("return-" #NAME, test_marshal_##SIG, test_marshal_##SIG##v, with_va, YTYPE, 0); \
    calls = 0;                                                                                     \
    y_signal_connect(emitter, y_signal_name(id), Y_CALLBACK(return_##NAME), &user_data);           \
    y_signal_emit(emitter, id, 0, &got);                                                           \
    CHECK(calls == 1);                                                                             \
    CHECK(CHECK_EXPR);                                                                             \
  } while (0)

static void test_returns(int with_va) {
  /* Taken before the emissions, to show that the boxed result is not freed on its way to the
     emitter. */
  int before = points_freed;
  /* The macro reads with_va from this function and passes &got as the last argument of the
     emission, where the result is stored. Its block gives each use a separate got and id. */
  EMIT_RETURN(boolean, BOOLEAN__VOID, Y_TYPE_BOOLEAN, yboolean, got == TRUE);
  EMIT_RETURN(char, CHAR__VOID, Y_TYPE_CHAR, ychar, got == -5);
  EMIT_RETURN(uchar, UCHAR__VOID, Y_TYPE_UCHAR, yuchar, got == 200);
  EMIT_RETURN(int, INT__VOID, Y_TYPE_INT, yint, got == -3);
  EMIT_RETURN(uint, UINT__VOID, Y_TYPE_UINT, yuint, got == 3000000000u);
  EMIT_RETURN(long, LONG__VOID, Y_TYPE_LONG, ylong, got == -2000000000L);
  EMIT_RETURN(ulong, ULONG__VOID, Y_TYPE_ULONG, yulong, got == 4000000000UL);
  EMIT_RETURN(int64, INT64__VOID, Y_TYPE_INT64, yint64, got == -((yint64)1 << 40));
  EMIT_RETURN(uint64, UINT64__VOID, Y_TYPE_UINT64, yuint64, got == (yuint64)1 << 63);
  EMIT_RETURN(enum, ENUM__VOID, Y_TYPE_ENUM, yint, got == 4);
  EMIT_RETURN(flags, FLAGS__VOID, Y_TYPE_FLAGS, yuint, got == 0x90u);
  EMIT_RETURN(float, FLOAT__VOID, Y_TYPE_FLOAT, yfloat, got == 0.125f);
  /* 1e300 is far beyond the range of a float, so a result narrowed on the way would not compare
     equal. */
  EMIT_RETURN(double, DOUBLE__VOID, Y_TYPE_DOUBLE, ydouble, got == 1e300);
  {
    /* Written out instead of using the macro, because got belongs to the emitter and must still be
       in scope to be freed after the comparison. */
    char *got = NULL;
    yuint id = new_signal("return-string", test_marshal_STRING__VOID, test_marshal_STRING__VOIDv,
                          with_va, Y_TYPE_STRING, 0);
    y_signal_connect(emitter, y_signal_name(id), Y_CALLBACK(return_string), &user_data);
    y_signal_emit(emitter, id, 0, &got);
    CHECK(got != NULL && strcmp(got, "result") == 0);
    y_free(got);
  }
  EMIT_RETURN(param, PARAM__VOID, Y_TYPE_PARAM, YParamSpec *, got == pspec);
  y_param_spec_unref(pspec); /* the result was the emitter's reference */
  {
    Point *got = NULL;
    yuint id = new_signal("return-boxed", test_marshal_BOXED__VOID, test_marshal_BOXED__VOIDv,
                          with_va, point_type, 0);
    y_signal_connect(emitter, y_signal_name(id), Y_CALLBACK(return_boxed), &user_data);
    y_signal_emit(emitter, id, 0, &got);
    /* The address must differ from the static point, as return_boxed returned a copy of it, and
       the contents must match. */
    CHECK(got != NULL && got != &point && got->x == 3 && got->y == 4);
    CHECK(points_freed == before);
    /* Frees through the registered type, which runs point_free and keeps the two totals balanced
       for the check in main. */
    y_boxed_free(point_type, got);
  }
  EMIT_RETURN(pointer, POINTER__VOID, Y_TYPE_POINTER, ypointer, got == &marker);
  EMIT_RETURN(object, OBJECT__VOID, Y_TYPE_OBJECT, YObject *, got == other);
  /* Drops the reference that return_object took. Without this the object would survive main's
     unref and the finalized count would fall short. */
  y_object_unref(other);
  {
    YVariant *got = NULL;
    yuint id = new_signal("return-variant", test_marshal_VARIANT__VOID, test_marshal_VARIANT__VOIDv,
                          with_va, Y_TYPE_VARIANT, 0);
    y_signal_connect(emitter, y_signal_name(id), Y_CALLBACK(return_variant), &user_data);
    y_signal_emit(emitter, id, 0, &got);
    /* return_variant returns a new, floating variant; the emitter must get it as a full reference,
       which the unref below then releases. */
    CHECK(got != NULL && !y_variant_is_floating(got) &&
          strcmp(y_variant_get_string(got, NULL), "back") == 0);
    y_variant_unref(got);
  }
  printf("%s: results checked\n", mode_name);
}

/* A named array has one known address to compare with, whereas two equal string literals may or
   may not share storage. */
static char scoped_text[] = "text";

static void on_scoped(Emitter *e, const char *s, YParamSpec *p, Point *b, ypointer ptr, YObject *o,
                      YVariant *v, ypointer data) {
  on_pointers(e, s, p, b, ptr, o, v, data);
  CHECK(s == scoped_text && b == &point);
}

/* Static-scope arguments reach the handler as they are, without copies. */
static void test_static_scope(int with_va) {
  /* The static scope flag is added to the string and boxed types alone, and those are the two
     whose addresses on_scoped compares. */
  yuint id = new_signal("scoped", test_marshal_VOID__STRING_PARAM_BOXED_POINTER_OBJECT_VARIANT,
                        test_marshal_VOID__STRING_PARAM_BOXED_POINTER_OBJECT_VARIANTv, with_va,
                        Y_TYPE_NONE, 6, Y_TYPE_STRING | Y_SIGNAL_TYPE_STATIC_SCOPE, Y_TYPE_PARAM,
                        point_type | Y_SIGNAL_TYPE_STATIC_SCOPE, Y_TYPE_POINTER, Y_TYPE_OBJECT,
                        Y_TYPE_VARIANT);
  YVariant *variant = y_variant_ref_sink(y_variant_new_int32(5));
  int copied = points_copied;
  calls = 0;
  y_signal_connect(emitter, y_signal_name(id), Y_CALLBACK(on_scoped), &user_data);
  y_signal_emit(emitter, id, 0, scoped_text, pspec, &point, &marker, other, variant);
  CHECK(calls == 1 && points_copied == copied);
  y_variant_unref(variant);
}

/* Returns 99 where return_int returns -3, so the result reveals which of the two callbacks ran. */
static yint return_other(Emitter *e, ypointer data) {
  check_call(e, data);
  return 99;
}

/* Generated marshallers called directly: the closure's callback, or the
 * marshal data in its place; a wrong argument count is refused. */
static void test_direct_calls(void) {
  YValue params[1] = {Y_VALUE_INIT}, result = Y_VALUE_INIT;
  YClosure *closure = y_cclosure_new(Y_CALLBACK(return_int), &user_data, NULL);
  /* ISO C defines no conversion between function and object pointers, so the callback is stored as
     one member and read as the other. */
  union {
    YCallback f;
    ypointer p;
  } other_callback;
  other_callback.f = Y_CALLBACK(return_other);
  /* A new closure starts with a floating reference. Adding one and sinking the floating one leaves
     a single reference of our own, released by the unref near the end. */
  y_closure_ref(closure);
  y_closure_sink(closure);
  /* The first value stands for the emitting instance, so a count of 1 means a handler with no
     arguments beyond the instance and the data. */
  y_value_init(&params[0], emitter_type);
  y_value_set_object(&params[0], emitter);
  y_value_init(&result, Y_TYPE_INT);
  calls = 0;
  test_marshal_INT__VOID(closure, &result, 1, params, NULL, NULL);
  CHECK(calls == 1 && y_value_get_int(&result) == -3);
  test_marshal_INT__VOID(closure, &result, 1, params, NULL, other_callback.p);
  CHECK(calls == 2 && y_value_get_int(&result) == 99);
  /* The array holds one value but the count says 2. The call must return without running a
     callback, so calls stays at 2. */
  test_marshal_INT__VOID(closure, &result, 2, params, NULL, NULL);
  CHECK(calls == 2);
  y_closure_invoke(closure, &result, 1, params, NULL);
  CHECK(calls == 2); /* no marshaller of its own yet */
  y_closure_set_marshal(closure, test_marshal_INT__VOID);
  /* The result still held 99 from the earlier call, so reading -3 proves that this invocation
     wrote it. */
  y_closure_invoke(closure, &result, 1, params, NULL);
  CHECK(calls == 3 && y_value_get_int(&result) == -3);
  y_closure_unref(closure);
  y_value_unset(&params[0]);
  y_value_unset(&result);
  printf("direct calls checked\n");
}

static int finalized;
static YObjectClass *parent_class;

/* Counts first, then calls the parent's finalize, which must run last because it completes the
   destruction of the object. */
static void emitter_finalize(YObject *object) {
  finalized++;
  parent_class->finalize(object);
}

static void emitter_class_init(ypointer klass, ypointer data) {
  (void)data;
  parent_class = y_type_class_peek_parent(klass);
  ((YObjectClass *)klass)->finalize = emitter_finalize;
}

/* Types come first, then the shared objects, then both marshaller passes and the direct calls. The
   totals are checked after the references are released, and the exit status is 1 if a check
   failed. */
int main(void) {
  int with_va;
  emitter_type = y_type_register_static_simple(Y_TYPE_OBJECT, "Emitter", sizeof(EmitterClass),
                                               emitter_class_init, sizeof(Emitter), NULL, 0);
  point_type = y_boxed_type_register_static("Point", point_copy, point_free);
  CHECK(y_type_is_a(emitter_type, Y_TYPE_OBJECT) && y_type_is_a(point_type, Y_TYPE_BOXED));
  emitter = y_object_new(emitter_type, NULL);
  other = y_object_new(emitter_type, NULL);
  pspec = y_param_spec_int("level", "Level", "How high", 0, 10, 5, Y_PARAM_READWRITE);
  for (with_va = 0; with_va < 2; with_va++) {
    mode_name = with_va ? "va_list marshallers" : "C marshallers";
    test_arguments(with_va);
    test_returns(with_va);
    test_static_scope(with_va);
  }
  test_direct_calls();
  y_param_spec_unref(pspec);
  y_object_unref(other);
  y_object_unref(emitter);
  /* emitter and other have the same type, hence two. A reference leaked by one of the tests would
     keep its object alive and leave the count lower. */
  CHECK(finalized == 2);
  CHECK(points_copied == points_freed);
  printf(failures ? "FAILED\n" : "all checks passed\n");
  return failures != 0;
}
