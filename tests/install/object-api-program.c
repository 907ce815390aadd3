/* Uses the object system's API the way an application does: types, objects,
 * values, parameter specifications, closures, the standard marshallers and
 * signals, including the awkward cases (handlers that disconnect themselves,
 * emit again or drop the last reference; broken preconditions). Prints
 * "ok GROUP" per group and "FAILED ..." for each check that does not hold. */
#include <ylem-object.h>

#include <stdio.h>
#include <string.h>

#include "check.h"

/* The parent comes first so that a Widget pointer can be cast to YObject or YTypeInstance. The
   initialisers add to inits, so its value tells which of them ran. */
typedef struct {
  YObject parent;
  int inits;
} Widget;

/* The parent class comes first for the same casting reason. The clicked slot is found through its
   offset when test_signals registers the signal, so the field may move but must stay in this
   struct. */
typedef struct {
  YObjectClass parent_class;
  void (*clicked)(Widget *widget, int button);
  yboolean (*query)(Widget *widget);
} WidgetClass;

/* Set by test_types and read by each later group, so that group has to run first. */
static YType widget_type, sub_type;
/* Counts finalised widgets over the whole run and is not reset, so later checks compare it with a
   value saved beforehand. */
static int finalized;
/* Handlers append short tokens here, and a test compares the whole text to prove which handlers
   ran and in what order. Setting the first byte to 0 empties it. */
static char log_text[256];

/* The bound leaves room for the terminating zero that strncat adds: with "first;" already stored,
   256 - 6 - 1 = 249 more characters fit. Longer text is cut off, not written past the end. */
static void note(const char *what) {
  strncat(log_text, what, sizeof log_text - strlen(log_text) - 1);
}

/* Filled in by widget_class_init and needed by widget_finalize to chain up. SubWidget registers no
   class initialiser of its own, so nothing overwrites it. */
static YObjectClass *parent_class;

/* Counts first and chains up last, because the object must not be touched once the parent's
   finalize has run. */
static void widget_finalize(YObject *object) {
  finalized++;
  parent_class->finalize(object);
}

/* Class handler of the "clicked" signal. Button 1 logs "class;" and any other button "class?;",
   which lets the log tell an outer emission from a nested one sent with button 2. */
static void widget_clicked_default(Widget *widget, int button) {
  (void)widget;
  note(button == 1 ? "class;" : "class?;");
}

/* Saves the parent class before replacing finalize, since widget_finalize calls through it. */
static void widget_class_init(ypointer klass, ypointer data) {
  (void)data;
  parent_class = y_type_class_peek_parent(klass);
  ((YObjectClass *)klass)->finalize = widget_finalize;
  ((WidgetClass *)klass)->clicked = widget_clicked_default;
}

/* Also runs while a SubWidget is being built; the class passed in and the instance's type must
   agree then too. */
static void widget_init(YTypeInstance *instance, ypointer klass) {
  CHECK(Y_TYPE_FROM_CLASS(klass) == Y_TYPE_FROM_INSTANCE(instance));
  ((Widget *)instance)->inits++;
}

/* Adds 10 where widget_init adds 1, so a total of 11 shows that both initialisers ran exactly
   once. */
static void sub_init(YTypeInstance *instance, ypointer klass) {
  (void)klass;
  ((Widget *)instance)->inits += 10;
}

/* Registers the two types the other groups build on, then checks type queries, class inheritance
   and the life of an instance. */
static void test_types(void) {
  YType *children;
  yuint n = 0;
  WidgetClass *klass;
  Widget *w;

  widget_type = y_type_register_static_simple(Y_TYPE_OBJECT, "Widget", sizeof(WidgetClass),
                                              widget_class_init, sizeof(Widget), widget_init, 0);
  sub_type = y_type_register_static_simple(widget_type, "SubWidget", sizeof(WidgetClass), NULL,
                                           sizeof(Widget), sub_init, 0);
  CHECK(widget_type != 0 && sub_type != 0);
  CHECK(strcmp(y_type_name(sub_type), "SubWidget") == 0);
  CHECK(y_type_from_name("Widget") == widget_type);
  CHECK(y_type_parent(sub_type) == widget_type);
  CHECK(y_type_fundamental(sub_type) == Y_TYPE_OBJECT);
  /* The depth counts the type itself and its ancestors: SubWidget, Widget and Y_TYPE_OBJECT make
     3. */
  CHECK(y_type_depth(sub_type) == 3);
  CHECK(y_type_is_a(sub_type, Y_TYPE_OBJECT) && !y_type_is_a(widget_type, sub_type));
  children = y_type_children(widget_type, &n);
  /* The array carries a 0 after its n entries, so it can be walked without the count. The caller
     frees it. */
  CHECK(n == 1 && children[0] == sub_type && children[1] == 0);
  y_free(children);
  /* a taken name, an unknown parent */
  CHECK(y_type_register_static_simple(Y_TYPE_OBJECT, "Widget", sizeof(WidgetClass), NULL,
                                      sizeof(Widget), NULL, 0) == 0);
  CHECK(y_type_register_static_simple(4000, "Orphan", 0, NULL, 0, NULL, 0) == 0);

  klass = y_type_class_ref(sub_type);
  /* sub_type has no class initialiser, so this pointer can only have come from Widget's class. */
  CHECK(klass->clicked == widget_clicked_default); /* inherited from the parent class */
  CHECK(y_type_class_peek_parent(klass) == y_type_class_ref(widget_type));
  w = y_object_new(sub_type, NULL);
  CHECK(w != NULL && w->inits == 11 && Y_TYPE_CHECK_INSTANCE_TYPE(w, widget_type));
  CHECK(y_type_check_instance_is_a((YTypeInstance *)w, Y_TYPE_OBJECT));
  CHECK(Y_IS_OBJECT(w) && !Y_IS_OBJECT(NULL));
  /* The object now has two references, so the first unref below must leave it alive and the second
     must finalise it. */
  CHECK(y_object_ref(w) == w);
  y_object_unref(w);
  CHECK(finalized == 0);
  y_object_unref(w);
  CHECK(finalized == 1);
  CHECK(y_object_new(Y_TYPE_OBJECT, NULL) == NULL); /* abstract */
  /* An unknown property name makes the whole construction fail with NULL; no object is left to
     release. */
  CHECK(y_object_new(widget_type, "no-such-property", 1, NULL) == NULL);
  printf("ok types and objects\n");
}

typedef struct {
  int x, y;
} Point;
/* Number of heap copies made by point_copy and not yet freed. A Point on the stack is not counted,
   which lets the tests tell a copied value from a borrowed one. */
static int points_live;
/* Copy function of the boxed type; each copy must later reach point_free exactly once to keep the
   count balanced. */
static ypointer point_copy(ypointer p) {
  Point *copy = y_malloc(sizeof *copy);
  *copy = *(Point *)p;
  points_live++;
  return copy;
}
static void point_free(ypointer p) {
  points_live--;
  y_free(p);
}

/* Follows ownership through values: set copies or takes a reference, dup gives the caller one of
   its own, take hands the caller's over, and the static setters borrow. Also registers "Point",
   which test_standard_marshallers looks up by name. */
static void test_values(void) {
  YType point_type = y_boxed_type_register_static("Point", point_copy, point_free);
  Point p = {1, 2}, *q;
  YValue v = Y_VALUE_INIT, w = Y_VALUE_INIT;
  YParamSpec *ip = y_param_spec_int("volume", "Volume", "How loud", 0, 11, 5, Y_PARAM_READWRITE);
  YParamSpec *sp = y_param_spec_string("title", NULL, NULL, "none", Y_PARAM_READABLE);
  YVariant *var = y_variant_new_uint32(7);
  Widget *obj = y_object_new(widget_type, NULL);
  char *s;

  /* Registering a boxed name again returns the existing type, whereas
     y_type_register_static_simple returns 0 for a taken name. */
  CHECK(y_boxed_type_register_static("Point", point_copy, point_free) == point_type);
  q = y_boxed_copy(point_type, &p);
  CHECK(q != &p && q->y == 2 && points_live == 1);
  y_boxed_free(point_type, q);

  CHECK(ip && strcmp(y_param_spec_get_name(ip), "volume") == 0);
  CHECK(strcmp(y_param_spec_get_nick(ip), "Volume") == 0 &&
        strcmp(y_param_spec_get_blurb(ip), "How loud") == 0);
  CHECK(((YParamSpecInt *)ip)->maximum == 11 && ip->value_type == Y_TYPE_INT);
  /* A NULL nick falls back to the name, but a NULL blurb stays NULL. */
  CHECK(strcmp(y_param_spec_get_nick(sp), "title") == 0 && y_param_spec_get_blurb(sp) == NULL);
  CHECK(strcmp(((YParamSpecString *)sp)->default_value, "none") == 0);
  /* The name contains a space and the default 5 lies outside 0..1. The result is NULL, so there is
     no specification to release. */
  CHECK(y_param_spec_int("bad name", NULL, NULL, 0, 1, 5, 0) == NULL);

/* Setter and getter names are separate because a char is read back with the schar getter. VALUE is
   expanded twice, so it must have no side effects. The value is unset at the end, leaving v ready
   for the next type; the caller supplies the last semicolon. */
#define ROUND_TRIP(TYPE, NAME, GET, VALUE)                    \
  y_value_init(&v, TYPE);                                     \
  y_value_set_##NAME(&v, VALUE);                              \
  CHECK(y_value_get_##GET(&v) == VALUE);                      \
  CHECK(Y_VALUE_HOLDS(&v, TYPE) && Y_VALUE_TYPE(&v) == TYPE); \
  y_value_unset(&v)
  ROUND_TRIP(Y_TYPE_BOOLEAN, boolean, boolean, TRUE);
  ROUND_TRIP(Y_TYPE_CHAR, char, schar, -100);
  ROUND_TRIP(Y_TYPE_UCHAR, uchar, uchar, 200);
  ROUND_TRIP(Y_TYPE_INT, int, int, -5);
  /* Above 2147483647, so a detour through a signed int would change it. */
  ROUND_TRIP(Y_TYPE_UINT, uint, uint, 4000000000u);
  /* The long and ulong samples fit in 32 bits, because long is no wider than that on some
     platforms. */
  ROUND_TRIP(Y_TYPE_LONG, long, long, -2000000000L);
  ROUND_TRIP(Y_TYPE_ULONG, ulong, ulong, 4000000000UL);
  ROUND_TRIP(Y_TYPE_INT64, int64, int64, -((yint64)1 << 62));
  /* Bit 63 alone exceeds the largest signed 64-bit number, so this catches signed storage. */
  ROUND_TRIP(Y_TYPE_UINT64, uint64, uint64, (yuint64)1 << 63);
  ROUND_TRIP(Y_TYPE_ENUM, enum, enum, 3);
  ROUND_TRIP(Y_TYPE_FLAGS, flags, flags, 0x11u);
  ROUND_TRIP(Y_TYPE_FLOAT, float, float, 0.5f);
  /* Far below the smallest float, so a detour through float would turn it into 0. */
  ROUND_TRIP(Y_TYPE_DOUBLE, double, double, 1e-300);
  ROUND_TRIP(Y_TYPE_POINTER, pointer, pointer, (ypointer)&p);
#undef ROUND_TRIP

  y_value_init(&v, Y_TYPE_STRING);
  y_value_set_string(&v, "copied");
  y_value_init(&w, Y_TYPE_STRING);
  /* The target must already be initialised. The text is duplicated, hence the check that the two
     pointers differ. */
  y_value_copy(&v, &w);
  CHECK(strcmp(y_value_get_string(&w), "copied") == 0 &&
        y_value_get_string(&w) != y_value_get_string(&v));
  s = y_value_dup_string(&w);
  CHECK(strcmp(s, "copied") == 0);
  /* w adopts s without copying it and frees it when unset, so s must not be freed here. */
  y_value_take_string(&w, s);
  CHECK(y_value_get_string(&w) == s);
  y_value_set_static_string(&v, "static");
  CHECK(strcmp(y_value_peek_pointer(&v), "static") == 0);
  /* Resetting clears the content but keeps the type, so the value still has to be unset. */
  y_value_reset(&v);
  CHECK(y_value_get_string(&v) == NULL);
  y_value_unset(&v);
  y_value_unset(&w);

  y_value_init(&v, point_type);
  y_value_set_boxed(&v, &p);
  /* The value holds its own copy, so one Point is live. */
  CHECK(y_value_get_boxed(&v) != &p && points_live == 1);
  q = y_value_dup_boxed(&v);
  CHECK(q->x == 1 && points_live == 2);
  /* The value frees its earlier copy and adopts q, bringing the count from 2 to 1; q is no longer
     ours to free. */
  y_value_take_boxed(&v, q);
  CHECK(y_value_get_boxed(&v) == q && points_live == 1);
  /* Frees q and borrows the address of p. Unsetting the value afterwards must not pass this stack
     variable to point_free. */
  y_value_set_static_boxed(&v, &p);
  CHECK(y_value_get_boxed(&v) == &p && points_live == 0);
  y_value_unset(&v);

  y_value_init(&v, Y_TYPE_PARAM);
  y_value_set_param(&v, ip);
  /* One reference is ours and one the value's; the dup below adds a third. */
  CHECK(y_value_get_param(&v) == ip && ip->ref_count == 2);
  CHECK(y_value_dup_param(&v) == ip && ip->ref_count == 3);
  y_value_take_param(&v, ip); /* the reference dup gave */
  CHECK(ip->ref_count == 2);
  y_value_unset(&v);
  CHECK(ip->ref_count == 1);

  y_value_init(&v, widget_type);
  y_value_set_object(&v, obj);
  CHECK(y_value_get_object(&v) == obj && obj->parent.ref_count == 2);
  CHECK(y_value_dup_object(&v) == obj && obj->parent.ref_count == 3);
  /* The value drops the reference it held and adopts the one from dup, so the count goes from 3 to
     2. Unsetting then leaves only ours. */
  y_value_take_object(&v, obj);
  CHECK(obj->parent.ref_count == 2);
  y_value_unset(&v);
  CHECK(obj->parent.ref_count == 1);

  y_value_init(&v, Y_TYPE_VARIANT);
  y_value_set_variant(&v, var); /* sinks the floating reference */
  CHECK(y_value_get_variant(&v) == var && !y_variant_is_floating(var));
  /* The reference that dup gives belongs to the caller, so it is released at once. */
  y_variant_unref(y_value_dup_variant(&v));
  /* Replacing the content releases the value's reference to var, the last one, so var must not be
     used after this. */
  y_value_take_variant(&v, y_variant_new_string("taken"));
  CHECK(strcmp(y_variant_get_string(y_value_get_variant(&v), NULL), "taken") == 0);
  y_value_unset(&v);

  /* a value of the wrong type is refused and left as it was */
  y_value_init(&v, Y_TYPE_INT);
  y_value_set_int(&v, 9);
  y_value_set_string(&v, "wrong");
  y_value_set_double(&v, 1.0);
  /* Asking an int value for a string gives NULL; the stored 9 has survived both refused setters. */
  CHECK(y_value_get_int(&v) == 9 && y_value_get_string(&v) == NULL);
  y_value_unset(&v);
  /* A type of 0 marks an unset value, which is what allows the same variable to be initialised
     again. */
  CHECK(v.y_type == 0);

  y_param_spec_unref(sp);
  y_param_spec_unref(ip);
  y_object_unref(obj);
  printf("ok values and parameter specifications\n");
}

/* The addresses of these counters double as notifier data, so each callback can check that it was
   handed its own. */
static int invalidated, finalized_closures;
static void on_invalidate(ypointer data, YClosure *closure) {
  (void)closure;
  CHECK(data == &invalidated);
  invalidated++;
}
static void on_finalize(ypointer data, YClosure *closure) {
  (void)closure;
  CHECK(data == &finalized_closures);
  finalized_closures++;
}

/* Running total over all invocations in test_closures; a call that must not happen shows as an
   unchanged total. */
static int sum;
/* Adds n times the factor that data points to, or n itself when data is NULL. */
static void add(Widget *w, int n, ypointer data) {
  (void)w;
  sum += n * (data ? *(int *)data : 1);
}
/* Counterpart of add for a swapped closure: the data arrives first and the instance last. */
static void add_swapped(ypointer data, int n, Widget *w) {
  (void)w;
  sum += n * *(int *)data;
}

/* Closures start with a floating reference, so each is referenced and then sunk to leave exactly
   one owned reference. Their data points at the local factor, so they must not be invoked after
   this function returns. */
static void test_closures(void) {
  int factor = 10;
  Widget *w = y_object_new(widget_type, NULL);
  YValue params[2] = {Y_VALUE_INIT, Y_VALUE_INIT};
  YClosure *c = y_cclosure_new(Y_CALLBACK(add), &factor, NULL);
  YClosure *swapped = y_cclosure_new_swap(Y_CALLBACK(add_swapped), &factor, NULL);
  YClosure *simple = y_closure_new_simple(sizeof(YClosure), NULL);

  y_value_init(&params[0], widget_type);
  y_value_set_object(&params[0], w);
  y_value_init(&params[1], Y_TYPE_INT);
  y_value_set_int(&params[1], 3);
  y_closure_ref(c); /* the closure is ours; sinking drops only the floating reference */
  y_closure_sink(c);
  y_closure_set_marshal(c, y_cclosure_marshal_VOID__INT);
  /* params[0] is the instance and params[1] the argument: 3 * 10 = 30. There is no return value to
     store, hence the NULL. */
  y_closure_invoke(c, NULL, 2, params, NULL);
  CHECK(sum == 30);
  y_closure_ref(swapped);
  y_closure_sink(swapped);
  y_closure_set_marshal(swapped, y_cclosure_marshal_VOID__INT);
  /* The same marshaller serves a swapped closure; the total grows by another 3 * 10 to 60. */
  y_closure_invoke(swapped, NULL, 2, params, NULL);
  CHECK(sum == 60);

  y_closure_add_invalidate_notifier(c, &invalidated, on_invalidate);
  y_closure_add_finalize_notifier(c, &finalized_closures, on_finalize);
  /* Keeps a second reference, so the first unref below must not finalise the closure. */
  CHECK(y_closure_ref(c) == c);
  y_closure_invalidate(c);
  /* A repeated invalidation does not run the notifier again. */
  y_closure_invalidate(c);
  CHECK(invalidated == 1);
  y_closure_invoke(c, NULL, 2, params, NULL); /* an invalid closure is not called */
  CHECK(sum == 60);
  y_closure_unref(c);
  CHECK(finalized_closures == 0);
  /* The last reference goes here: the finalize notifier runs, and the invalidate notifier does not
     run a second time. */
  y_closure_unref(c);
  CHECK(finalized_closures == 1 && invalidated == 1);
  y_closure_unref(swapped);

  y_closure_ref(simple);
  y_closure_sink(simple);
  /* Shares the counter with c, whose end already made it 1, so the expected total is 2. No
     marshaller is set because this closure is not invoked. */
  y_closure_add_finalize_notifier(simple, &finalized_closures, on_finalize);
  y_closure_unref(simple);
  CHECK(finalized_closures == 2);
  y_value_unset(&params[0]);
  y_value_unset(&params[1]);
  y_object_unref(w);
  printf("ok closures\n");
}

/* Each standard marshaller, with and without its va_list twin, delivers its
 * arguments and result. */
static int std_calls;
/* Only its address matters: it is the handlers' user data and also the sample pointer argument. */
static char std_marker;
/* Emitter of all "std-" signals; each handler checks that it receives exactly this instance. Valid
   only inside test_standard_marshallers. */
static Widget *std_widget;
/* Defines a handler std_NAME with one argument. EXPECT is an expression over the parameter arg,
   and std_calls proves that the handler ran at all. */
#define STD_HANDLER(NAME, CTYPE, EXPECT)                        \
  static void std_##NAME(Widget *w, CTYPE arg, ypointer data) { \
    CHECK(w == std_widget && data == &std_marker);              \
    CHECK(EXPECT);                                              \
    std_calls++;                                                \
  }
/* Each expected value must match the one passed to STD1 for the same name in
   test_standard_marshallers, so change them in pairs. */
STD_HANDLER(boolean, yboolean, arg == TRUE)
STD_HANDLER(char, ychar, arg == -3)
STD_HANDLER(uchar, yuchar, arg == 254)
STD_HANDLER(int, yint, arg == -70000)
STD_HANDLER(uint, yuint, arg == 70000u)
STD_HANDLER(long, ylong, arg == -2000000000L)
STD_HANDLER(ulong, yulong, arg == 4000000000UL)
STD_HANDLER(enum, yint, arg == 2)
STD_HANDLER(flags, yuint, arg == 6u)
STD_HANDLER(float, yfloat, arg == 2.5f)
STD_HANDLER(double, ydouble, arg == -0.25)
STD_HANDLER(string, const char *, strcmp(arg, "word") == 0)
STD_HANDLER(param, YParamSpec *, strcmp(y_param_spec_get_name(arg), "p") == 0)
STD_HANDLER(boxed, Point *, arg->x == 5)
STD_HANDLER(pointer, ypointer, arg == &std_marker)
STD_HANDLER(object, Widget *, arg == std_widget)
STD_HANDLER(variant, YVariant *, y_variant_get_int32(arg) == 12)

static void std_void(Widget *w, ypointer data) {
  CHECK(w == std_widget && data == &std_marker);
  std_calls++;
}
static void std_uint_pointer(Widget *w, yuint u, ypointer p, ypointer data) {
  CHECK(w == std_widget && data == &std_marker && u == 8u && p == &std_marker);
  std_calls++;
}
static yboolean std_boolean_flags(Widget *w, yuint f, ypointer data) {
  CHECK(w == std_widget && data == &std_marker && f == 3u);
  std_calls++;
  return TRUE;
}
/* The returned string is allocated; ownership passes to the emitter, which frees it. */
static char *std_string_object_pointer(Widget *w, Widget *o, ypointer p, ypointer data) {
  CHECK(w == std_widget && data == &std_marker && o == std_widget && p == &std_marker);
  std_calls++;
  return y_strdup("made");
}
/* The points are {5, 0} and {0, 6}, so looking at a->x and b->y also catches the two arguments
   arriving in the wrong order. */
static yboolean std_boolean_boxed_boxed(Widget *w, Point *a, Point *b, ypointer data) {
  CHECK(w == std_widget && data == &std_marker && a->x == 5 && b->y == 6);
  std_calls++;
  return TRUE;
}

/* Registers a signal, connects the handler to std_widget and returns the id. Callers use the
   result as an argument of y_signal_emit, so the connection is in place before the emission
   starts. t1 and t2 are ignored beyond the first n. */
static yuint std_signal(const char *name, int with_va, YSignalCMarshaller c,
                        YSignalCVaMarshaller va, YType ret, yuint n, YType t1, YType t2,
                        YCallback handler) {
  char full[64];
  yuint id;
  /* Adding with_va gives each round its own names, such as "std-int-0" and "std-int-1"; a signal
     name cannot be registered twice on one type. */
  snprintf(full, sizeof full, "std-%s-%d", name, with_va);
  /* The variable arguments must match the declared count, so each count needs its own call. */
  if (n == 0)
    id = y_signal_new(full, widget_type, Y_SIGNAL_RUN_LAST, 0, NULL, NULL, c, ret, 0);
  else if (n == 1)
    id = y_signal_new(full, widget_type, Y_SIGNAL_RUN_LAST, 0, NULL, NULL, c, ret, 1, t1);
  else
    id = y_signal_new(full, widget_type, Y_SIGNAL_RUN_LAST, 0, NULL, NULL, c, ret, 2, t1, t2);
  CHECK(id != 0 && y_signal_lookup(full, widget_type) == id);
  if (with_va) y_signal_set_va_marshaller(id, widget_type, va);
  y_signal_connect(std_widget, full, handler, &std_marker);
  return id;
}

/* Pastes SIG into the names of both marshallers, the second ending in v, and expects a variable
   with_va where it is used. The 0 after TYPE fills the unused t2; the one before ARG is the
   detail. */
#define STD1(NAME, SIG, TYPE, ARG)                                                                \
  y_signal_emit(std_widget,                                                                       \
                std_signal(#NAME, with_va, y_cclosure_marshal_##SIG, y_cclosure_marshal_##SIG##v, \
                           Y_TYPE_NONE, 1, TYPE, 0, Y_CALLBACK(std_##NAME)),                      \
                0, ARG)

/* Relies on test_types for widget_type and on test_values for the "Point" type. */
static void test_standard_marshallers(void) {
  YType point_type = y_type_from_name("Point");
  YParamSpec *p = y_param_spec_int("p", NULL, NULL, 0, 1, 0, 0);
  /* Sinking makes the reference ours, so v stays valid through both rounds. */
  YVariant *v = y_variant_ref_sink(y_variant_new_int32(12));
  Point a = {5, 0}, b = {0, 6};
  int with_va;
  std_widget = y_object_new(widget_type, NULL);
  /* Round 0 leaves the va_list marshaller unset; round 1 sets it for the same signatures. */
  for (with_va = 0; with_va < 2; with_va++) {
    yboolean handled = FALSE;
    char *made = NULL;
    std_calls = 0;
    y_signal_emit(
        std_widget,
        std_signal("void", with_va, y_cclosure_marshal_VOID__VOID, y_cclosure_marshal_VOID__VOIDv,
                   Y_TYPE_NONE, 0, 0, 0, Y_CALLBACK(std_void)),
        0);
    STD1(boolean, VOID__BOOLEAN, Y_TYPE_BOOLEAN, TRUE);
    STD1(char, VOID__CHAR, Y_TYPE_CHAR, -3);
    STD1(uchar, VOID__UCHAR, Y_TYPE_UCHAR, 254);
    STD1(int, VOID__INT, Y_TYPE_INT, -70000);
    STD1(uint, VOID__UINT, Y_TYPE_UINT, 70000u);
    STD1(long, VOID__LONG, Y_TYPE_LONG, -2000000000L);
    STD1(ulong, VOID__ULONG, Y_TYPE_ULONG, 4000000000UL);
    STD1(enum, VOID__ENUM, Y_TYPE_ENUM, 2);
    STD1(flags, VOID__FLAGS, Y_TYPE_FLAGS, 6u);
    STD1(float, VOID__FLOAT, Y_TYPE_FLOAT, 2.5f);
    STD1(double, VOID__DOUBLE, Y_TYPE_DOUBLE, -0.25);
    STD1(string, VOID__STRING, Y_TYPE_STRING, "word");
    STD1(param, VOID__PARAM, Y_TYPE_PARAM, p);
    STD1(boxed, VOID__BOXED, point_type, &a);
    STD1(pointer, VOID__POINTER, Y_TYPE_POINTER, &std_marker);
    STD1(object, VOID__OBJECT, widget_type, std_widget);
    STD1(variant, VOID__VARIANT, Y_TYPE_VARIANT, v);
    y_signal_emit(std_widget,
                  std_signal("uint-pointer", with_va, y_cclosure_marshal_VOID__UINT_POINTER,
                             y_cclosure_marshal_VOID__UINT_POINTERv, Y_TYPE_NONE, 2, Y_TYPE_UINT,
                             Y_TYPE_POINTER, Y_CALLBACK(std_uint_pointer)),
                  0, 8u, &std_marker);
    /* For a signal with a result, the address to store it in follows the signal's own arguments. */
    y_signal_emit(std_widget,
                  std_signal("boolean-flags", with_va, y_cclosure_marshal_BOOLEAN__FLAGS,
                             y_cclosure_marshal_BOOLEAN__FLAGSv, Y_TYPE_BOOLEAN, 1, Y_TYPE_FLAGS, 0,
                             Y_CALLBACK(std_boolean_flags)),
                  0, 3u, &handled);
    CHECK(handled == TRUE);
    y_signal_emit(
        std_widget,
        std_signal("string-object-pointer", with_va, y_cclosure_marshal_STRING__OBJECT_POINTER,
                   y_cclosure_marshal_STRING__OBJECT_POINTERv, Y_TYPE_STRING, 2, widget_type,
                   Y_TYPE_POINTER, Y_CALLBACK(std_string_object_pointer)),
        0, std_widget, &std_marker, &made);
    CHECK(made != NULL && strcmp(made, "made") == 0);
    y_free(made);
    /* Cleared so that the TRUE from the boolean-flags signal cannot satisfy the next check. */
    handled = FALSE;
    y_signal_emit(std_widget,
                  std_signal("boolean-boxed-boxed", with_va, y_cclosure_marshal_BOOL__BOXED_BOXED,
                             y_cclosure_marshal_BOOL__BOXED_BOXEDv, Y_TYPE_BOOLEAN, 2, point_type,
                             point_type, Y_CALLBACK(std_boolean_boxed_boxed)),
                  0, &a, &b, &handled);
    CHECK(handled == TRUE);
    /* Per round: one void signal, 17 through STD1 and four with two arguments or a result. Adding
       a signal means raising this number. */
    CHECK(std_calls == 22);
    (void)y_cclosure_marshal_BOOL__FLAGS;
    (void)y_cclosure_marshal_BOOL__FLAGSv;
    (void)y_cclosure_marshal_BOOLEAN__BOXED_BOXED;
    (void)y_cclosure_marshal_BOOLEAN__BOXED_BOXEDv;
  }
  /* Whatever copies of boxed arguments the emissions made have been freed again. */
  CHECK(points_live == 0);
  y_variant_unref(v);
  y_param_spec_unref(p);
  y_object_unref(std_widget);
  printf("ok standard marshallers\n");
}

/* Signals: stages, details, accumulators, changes during an emission. */
static yuint clicked_id, query_id, changed_id;
/* Handlers are not told their own id, so the self-disconnecting one reads it here. It must be set
   before the signal is emitted. */
static yulong self_id;

/* The user data is the token to log, so one function can stand for several distinguishable
   handlers. */
static void on_clicked(Widget *w, int button, ypointer data) {
  (void)w;
  (void)button;
  note((const char *)data);
}

/* Leaves the handler list while the emission is still walking it; the remaining handlers must
   still run. */
static void on_clicked_disconnects_itself(Widget *w, int button, ypointer data) {
  (void)button;
  (void)data;
  note("self;");
  y_signal_handler_disconnect(w, self_id);
  CHECK(!y_signal_handler_is_connected(w, self_id));
}

static int depth;
/* Only an outer emission with button 1 emits again. The nested one uses button 2 and finds depth
   at 1, so the recursion stops after one level. */
static void on_clicked_reenters(Widget *w, int button, ypointer data) {
  (void)data;
  if (button != 1 || depth > 0) return;
  depth++;
  note("reenter;");
  y_signal_emit(w, clicked_id, 0, 2);
  depth--;
}

/* Logs label, key and semicolon, for instance "any:volume;". */
static void on_changed(Widget *w, const char *key, ypointer data) {
  (void)w;
  note((const char *)data);
  note(key);
  note(";");
}

/* Returns TRUE only for the handler connected with "yes;", which gives the accumulators a known
   sequence of results. */
static yboolean answer(Widget *w, yuint flags, ypointer data) {
  (void)w;
  CHECK(flags == 0u);
  note((const char *)data);
  return strcmp((const char *)data, "yes;") == 0;
}

/* Releases the test's only reference to the instance, so during the rest of the emission only the
   emission itself can keep it alive. */
static void on_clicked_drops_last_reference(Widget *w, int button, ypointer data) {
  (void)button;
  (void)data;
  note("drop;");
  y_object_unref(w);
}

static int destroyed_data;
/* Connected swapped, so the data comes first and the instance last. */
static void on_swapped(ypointer data, int button, Widget *w) {
  CHECK(data == &destroyed_data && button == 1 && Y_IS_OBJECT(w));
  note("swapped;");
}

/* Must run exactly once for its connection; here that happens when the instance goes away. */
static void destroy_data(ypointer data, YClosure *closure) {
  (void)closure;
  CHECK(data == &destroyed_data);
  destroyed_data++;
}

static void clicked_value_handler(ypointer data, YValue *return_value, yuint n,
                                  const YValue *params) {
  (void)data;
  (void)return_value;
  CHECK(n == 2 && Y_VALUE_HOLDS(&params[1], Y_TYPE_INT));
  note("closure;");
}

/* Called in place of a standard marshaller. During a signal emission the hint points to a
   YSignalInvocationHint, which names the running signal; the values are passed on unconverted. */
static void marshal_by_hand(YClosure *closure, YValue *return_value, yuint n_param_values,
                            const YValue *param_values, ypointer invocation_hint,
                            ypointer marshal_data) {
  YSignalInvocationHint *hint = invocation_hint;
  (void)marshal_data;
  CHECK(hint->signal_id == clicked_id);
  clicked_value_handler(closure->data, return_value, n_param_values, param_values);
}

/* An application's own emitter with a variable argument list. */
static void emit_with_list(Widget *w, yuint signal_id, ...) {
  va_list args;
  va_start(args, signal_id);
  y_signal_emit_valist(w, signal_id, 0, args);
  va_end(args);
}

/* The handlers on w pile up from one block to the next, so each expected log depends on what
   earlier blocks connected and disconnected. Keep that in mind when moving or adding blocks. */
static void test_signals(void) {
  Widget *w = y_object_new(widget_type, NULL);
  YValue args[2] = {Y_VALUE_INIT, Y_VALUE_INIT}, result = Y_VALUE_INIT;
  YClosure *closure;
  yulong a, b;

  /* The offset of the clicked slot makes widget_clicked_default the class handler; the signals
     registered with 0 have none. */
  clicked_id =
      y_signal_new("clicked", widget_type, Y_SIGNAL_RUN_LAST, (yuint)offsetof(WidgetClass, clicked),
                   NULL, NULL, y_cclosure_marshal_VOID__INT, Y_TYPE_NONE, 1, Y_TYPE_INT);
  y_signal_set_va_marshaller(clicked_id, widget_type, y_cclosure_marshal_VOID__INTv);
  query_id =
      y_signal_new("query", widget_type, Y_SIGNAL_RUN_LAST, 0, y_signal_accumulator_true_handled,
                   NULL, y_cclosure_marshal_BOOLEAN__FLAGS, Y_TYPE_BOOLEAN, 1, Y_TYPE_FLAGS);
  /* Y_SIGNAL_DETAILED permits names such as "changed::volume". The static scope flag promises that
     the string outlives the emission, so it need not be copied. */
  changed_id = y_signal_new("changed", widget_type, Y_SIGNAL_RUN_FIRST | Y_SIGNAL_DETAILED, 0, NULL,
                            NULL, y_cclosure_marshal_VOID__STRING, Y_TYPE_NONE, 1,
                            Y_TYPE_STRING | Y_SIGNAL_TYPE_STATIC_SCOPE);
  CHECK(clicked_id && query_id && changed_id);
  CHECK(strcmp(y_signal_name(clicked_id), "clicked") == 0);
  /* A signal is found from a derived type but not from an ancestor of the type that owns it. */
  CHECK(y_signal_lookup("clicked", sub_type) == clicked_id);
  CHECK(y_signal_lookup("clicked", Y_TYPE_OBJECT) == 0);

  /* stages: handlers, the RUN_LAST class handler, then "after" handlers */
  log_text[0] = 0;
  /* Connected before the others on purpose: its token must still come last. */
  y_signal_connect_after(w, "clicked", Y_CALLBACK(on_clicked), "after;");
  a = y_signal_connect(w, "clicked", Y_CALLBACK(on_clicked), "first;");
  b = y_signal_connect(w, "clicked", Y_CALLBACK(on_clicked), "second;");
  CHECK(a > 0 && b > a && y_signal_handler_is_connected(w, a));
  y_signal_emit(w, clicked_id, 0, 1);
  CHECK(strcmp(log_text, "first;second;class;after;") == 0);

  /* a handler that disconnects itself runs once; one disconnected by an
   * earlier handler of the same emission does not run at all */
  log_text[0] = 0;
  y_signal_handler_disconnect(w, a);
  self_id = y_signal_connect(w, "clicked", Y_CALLBACK(on_clicked_disconnects_itself), NULL);
  y_signal_emit_by_name(w, "clicked", 1);
  /* The second emission goes through the va_list route and no longer shows "self;". */
  emit_with_list(w, clicked_id, 1);
  CHECK(strcmp(log_text, "second;self;class;after;second;class;after;") == 0);

  /* emission during emission */
  log_text[0] = 0;
  y_signal_handler_disconnect(w, b);
  y_signal_connect(w, "clicked", Y_CALLBACK(on_clicked_reenters), NULL);
  y_signal_emit(w, clicked_id, 0, 1);
  /* The outer call logs "reenter;", the nested emission with button 2 runs to its end as
     "class?;after;", and only then does the outer one go on with "class;after;". */
  CHECK(strcmp(log_text, "reenter;class?;after;class;after;") == 0);

  /* a closure connected by id, marshalled by hand, through y_signal_emitv */
  log_text[0] = 0;
  closure = y_closure_new_simple(sizeof(YClosure), NULL);
  y_closure_set_marshal(closure, marshal_by_hand);
  /* The signal takes over the floating closure, so it is not released here. The 0 means no detail,
     FALSE means before the class handler. */
  CHECK(y_signal_connect_closure_by_id(w, clicked_id, 0, closure, FALSE) > 0);
  y_value_init(&args[0], widget_type);
  y_value_set_object(&args[0], w);
  y_value_init(&args[1], Y_TYPE_INT);
  y_value_set_int(&args[1], 1);
  y_signal_emitv(args, clicked_id, 0, NULL);
  /* Only searched for, because the re-entering handler is still connected and the whole log holds
     tokens of a nested emission too. */
  CHECK(strstr(log_text, "closure;") != NULL);

  /* details: a handler with a detail sees only its own */
  log_text[0] = 0;
  y_signal_connect(w, "changed", Y_CALLBACK(on_changed), "any:");
  y_signal_connect(w, "changed::volume", Y_CALLBACK(on_changed), "volume:");
  y_signal_connect_closure(w, "changed::title",
                           y_cclosure_new(Y_CALLBACK(on_changed), "title:", NULL), TRUE);
  y_signal_emit(w, changed_id, y_quark_from_string("volume"), "volume");
  y_signal_emit_by_name(w, "changed::title", "title");
  y_signal_emit_by_name(w, "changed", "other");
  /* The handler without a detail sees all three emissions; "other" is sent without a detail, so
     only that handler logs it. */
  CHECK(strcmp(log_text, "any:volume;volume:volume;any:title;title:title;any:other;") == 0);

  /* accumulators: true_handled stops at the first TRUE; without handlers
   * the result stays FALSE */
  {
    /* Starts as TRUE so that the expected FALSE can only have been written by the emission. */
    yboolean handled = TRUE;
    log_text[0] = 0;
    y_signal_emit(w, query_id, 0, 0u, &handled);
    CHECK(handled == FALSE);
    y_signal_connect(w, "query", Y_CALLBACK(answer), "no;");
    y_signal_connect(w, "query", Y_CALLBACK(answer), "yes;");
    y_signal_connect(w, "query", Y_CALLBACK(answer), "never;");
    y_signal_emit(w, query_id, 0, 0u, &handled);
    CHECK(handled == TRUE && strcmp(log_text, "no;yes;") == 0);
    y_value_unset(&args[1]);
    /* Freshly initialised flags are 0, which is the value answer insists on. */
    y_value_init(&args[1], Y_TYPE_FLAGS);
    /* The result value must be initialised to the signal's return type before the emission. */
    y_value_init(&result, Y_TYPE_BOOLEAN);
    y_signal_emitv(args, query_id, 0, &result);
    CHECK(y_value_get_boolean(&result) == TRUE);
    y_value_unset(&result);
    /* the result may be left out */
    log_text[0] = 0;
    y_signal_emitv(args, query_id, 0, NULL);
    CHECK(strcmp(log_text, "no;yes;") == 0);
  }
  {
    yuint first =
        y_signal_new("first", widget_type, Y_SIGNAL_RUN_LAST, 0, y_signal_accumulator_first_wins,
                     NULL, y_cclosure_marshal_BOOLEAN__FLAGS, Y_TYPE_BOOLEAN, 1, Y_TYPE_FLAGS);
    yboolean got = FALSE;
    log_text[0] = 0;
    y_signal_connect(w, "first", Y_CALLBACK(answer), "yes;");
    y_signal_connect(w, "first", Y_CALLBACK(answer), "no;");
    /* The first handler's result ends the emission, so "no;" is neither logged nor able to
       overwrite TRUE. */
    y_signal_emit(w, first, 0, 0u, &got);
    CHECK(got == TRUE && strcmp(log_text, "yes;") == 0);
  }

  /* finalising the instance from its own handler */
  {
    Widget *doomed = y_object_new(widget_type, NULL);
    int before = finalized;
    log_text[0] = 0;
    y_signal_connect_data(doomed, "clicked", Y_CALLBACK(on_clicked_drops_last_reference), NULL,
                          NULL, 0);
    y_signal_connect_data(doomed, "clicked", Y_CALLBACK(on_swapped), &destroyed_data, destroy_data,
                          Y_CONNECT_SWAPPED);
    /* Disconnected before the emission, so it must add nothing to the log. */
    y_signal_handler_disconnect(
        doomed, y_signal_connect_swapped(doomed, "clicked", Y_CALLBACK(on_clicked), NULL));
    y_signal_emit(doomed, clicked_id, 0, 1);
    /* The instance was finalised by the time the emission returned, which also ran destroy_data.
       doomed must not be used from here on. */
    CHECK(finalized == before + 1 && destroyed_data == 1);
    /* The last reference went in the first handler, yet the swapped handler and the class handler
       still ran on a living object. */
    CHECK(strcmp(log_text, "drop;swapped;class;") == 0);
  }

  /* broken preconditions: reported, no effect */
  y_signal_emit(NULL, clicked_id, 0, 1);
  y_signal_emit(w, 9999, 0, 1);
  y_signal_emit_by_name(w, "no-such-signal", 1);
  /* "clicked" was registered without Y_SIGNAL_DETAILED, so a detail is refused. */
  y_signal_emit_by_name(w, "clicked::detail", 1);
  CHECK(y_signal_connect(w, "no-such-signal", Y_CALLBACK(on_clicked), NULL) == 0);
  CHECK(y_signal_connect(NULL, "clicked", Y_CALLBACK(on_clicked), NULL) == 0);
  y_value_unset(&args[1]);
  y_value_init(&args[1], Y_TYPE_STRING);
  y_value_set_static_string(&args[1], "not an int");
  /* The signal takes an int but args[1] holds a string, so the emission is refused. */
  y_signal_emitv(args, clicked_id, 0, NULL);
  y_signal_handler_disconnect(w, 123456);
  y_object_unref(NULL);

  /* args[0] holds a reference to w, so both this and the unref below are needed to end the widget. */
  y_value_unset(&args[0]);
  y_value_unset(&args[1]);
  y_object_unref(w);
  printf("ok signals\n");
}

/* The order matters: test_types registers the widget types used by all other groups, and
   test_values registers "Point" before the marshaller group looks it up. The exit status is 1 if
   any check failed, otherwise 0. */
int main(void) {
  test_types();
  test_values();
  test_closures();
  test_standard_marshallers();
  test_signals();
  printf(failures ? "FAILED\n" : "all checks passed\n");
  return failures != 0;
}
