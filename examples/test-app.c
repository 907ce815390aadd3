/* A test program on the framework: run it alone, or under ytester for a
 * report of every case.
 *
 *   cc -o test-app examples/test-app.c $(pkg-config --cflags --libs ylem-2.0)
 *   ./test-app
 *   ytester --keep-going -o report.xml ./test-app
 */
#include <string.h>
#include <ylem.h>

static void test_arithmetic(void) {
  y_assert_cmpint(6 * 7, ==, 42);
  y_assert_cmpfloat(0.1 + 0.2, >, 0.3 - 1e-9);
}

static void test_variant_text(void) {
  YError *error = NULL;
  YVariant *value = y_variant_parse(NULL, "[1, 2, 3]", NULL, NULL, &error);
  char *text;
  y_assert_true(value != NULL);
  y_variant_ref_sink(value);
  y_assert_cmpuint(y_variant_n_children(value), ==, 3);
  text = y_variant_print(value, TRUE);
  y_assert_cmpstr(text, ==, "[1, 2, 3]");
  y_free(text);
  y_variant_unref(value);
}

static void test_parse_error(void) {
  YError *error = NULL;
  y_assert_true(y_variant_parse(Y_VARIANT_TYPE_INT32, "'text'", NULL, NULL, &error) == NULL);
  y_assert_true(error->domain == Y_VARIANT_PARSE_ERROR);
  y_test_message("the parser said: %s", error->message);
  y_error_free(error);
}

int main(int argc, char **argv) {
  y_test_init(&argc, &argv, NULL);
  y_test_add_func("/app/arithmetic", test_arithmetic);
  y_test_add_func("/app/variant/text", test_variant_text);
  y_test_add_func("/app/variant/parse-error", test_parse_error);
  return y_test_run();
}
