/* A test program built against the installed framework only. */
#include <ylem.h>

static void test_sum(void) { y_assert_cmpint(40 + 2, ==, 42); }

static void test_text(void) {
  y_assert_cmpstr("installed", !=, "uninstalled");
  y_test_message("built from the installed header");
}

int main(int argc, char **argv) {
  y_test_init(&argc, &argv, NULL);
  y_test_add_func("/installed/sum", test_sum);
  y_test_add_func("/installed/text", test_text);
  return y_test_run();
}
