/* An example test program on the Ylem test framework: three cases, one of
 * which reports a message and a performance figure. */
#include <ylem.h>

static void test_arithmetic(void) {
  y_assert_cmpint(6 * 7, ==, 42);
  y_assert_cmpfloat(0.5 + 0.25, ==, 0.75);
}

static void test_strings(void) { y_assert_cmpstr("ylem", !=, "YLEM"); }

static void test_reports(void) {
  y_test_message("reports reach the XML report");
  y_test_minimized_result(0.002, "seconds per round");
}

int main(int argc, char **argv) {
  y_test_init(&argc, &argv, NULL);
  y_test_add_func("/example/arithmetic", test_arithmetic);
  y_test_add_func("/example/strings", test_strings);
  y_test_add_func("/example/reports", test_reports);
  return y_test_run();
}
