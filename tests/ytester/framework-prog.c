/* A test program on the real framework: five cases under /seq, the third of
 * which crashes when CRASH_THIRD is set or ends the program with status 0
 * when EXIT_IN_THIRD is set, plus reports of every kind. */
#include <stdlib.h>
#include <ylem.h>

static void test_ok(void) { y_assert_cmpint(2 + 2, ==, 4); }

static void test_third(void) {
  /* A failed assertion logs itself and aborts the program. */
  if (getenv("CRASH_THIRD")) y_assert_cmpint(1 + 1, ==, 3);
  if (getenv("EXIT_IN_THIRD")) exit(0);
  y_test_message("third ran");
}

static void test_reports(void) {
  y_test_message("hello & <goodbye>");
  y_test_minimized_result(0.125, "time per item");
  y_test_maximized_result(12345.5, "items per second");
}

static void test_soft_failure(void) {
  if (getenv("SOFT_FAIL")) y_test_fail();
}

int main(int argc, char **argv) {
  y_test_init(&argc, &argv, NULL);
  y_test_add_func("/seq/one", test_ok);
  y_test_add_func("/seq/two", test_ok);
  y_test_add_func("/seq/three", test_third);
  y_test_add_func("/seq/four", test_reports);
  y_test_add_func("/seq/five", test_soft_failure);
  return y_test_run();
}
