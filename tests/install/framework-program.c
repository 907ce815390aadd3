/* A test program built against the installed framework only; it uses every
 * function of the framework's header. */
#include <ylem.h>

#include <string.h>

/* Setup copies the case's data into this field and the test compares the two, so the case passes
   only if setup ran first and both were handed the same pointer. */
typedef struct {
  int value;
} Fixture;

static void test_sum(void) { y_assert_cmpint(40 + 2, ==, 42); }

static void test_text(void) {
  y_assert_cmpstr("installed", !=, "uninstalled");
  y_test_message("built from the installed header");
}

static void test_modes(void) {
  /* Exactly one speed mode is in force; the default is quick. */
  y_assert_true(y_test_quick() != y_test_slow());
  y_assert_false(y_test_thorough() && y_test_quick());
  y_assert_false(y_test_perf());
  y_assert_true(y_test_undefined());
  /* Holds with neither flag set as well as with one of them, so the case also passes when the
     runner is given --verbose. */
  y_assert_true(!(y_test_verbose() && y_test_quiet()));
  y_assert_false(y_test_failed());
}

static void test_numbers(void) {
  yint32 r = y_test_rand_int_range(10, 20);
  (void)y_test_rand_int();
  /* The range is half open: 10 may come up and 20 may not. */
  y_assert_cmpint(r, >=, 10);
  y_assert_cmpint(r, <, 20);
  y_assert_cmpuint(7u, ==, 7u);
  y_assert_cmphex(0xffu, ==, 255u);
  y_assert_cmpfloat(0.5, <, 1.0);
  y_test_minimized_result(0.25, "time %s", "spent");
  y_test_maximized_result(4.0, "rate %d", 4);
  /* The text is joined to the base that main sets, and the install test looks for the joined
     address in the XML report. */
  y_test_bug("42");
}

static void test_data(yconstpointer data) { y_assert_cmpstr(data, ==, "payload"); }

static void fixture_setup(ypointer fixture, yconstpointer data) {
  ((Fixture *)fixture)->value = *(const int *)data;
}
static void fixture_test(ypointer fixture, yconstpointer data) {
  y_assert_cmpint(((Fixture *)fixture)->value, ==, *(const int *)data);
}
static void fixture_teardown(ypointer fixture, yconstpointer data) {
  (void)data;
  ((Fixture *)fixture)->value = 0;
}

static void test_skipped(void) { y_test_skip("nothing to do here"); }

static void test_marked_failed(void) {
  /* Marking the case failed does not leave the function, so the next line runs and sees the mark. */
  y_test_fail();
  y_assert_true(y_test_failed());
}

int main(int argc, char **argv) {
  static const int seven = 7;
  y_test_init(&argc, &argv, NULL);
  y_test_bug_base("https://bugs.example.org/");
  y_test_add_func("/installed/sum", test_sum);
  y_test_add_func("/installed/text", test_text);
  y_test_add_func("/installed/modes", test_modes);
  y_test_add_func("/installed/numbers", test_numbers);
  y_test_add_data_func("/installed/data", "payload", test_data);
  y_test_add_vtable("/installed/fixture", sizeof(Fixture), &seven, fixture_setup, fixture_test,
                    fixture_teardown);
  y_test_add_func("/installed/skipped", test_skipped);
  /* The separate "failing" path lets a run leave this case out with -s or pick it alone with -p;
     otherwise its deliberate failure would fail the whole program. */
  y_test_add_func("/installed/failing/marked", test_marked_failed);
  return y_test_run();
}
