/* Uses the core library for applications, built against the installed
 * headers only: memory, errors and quarks, the logger, variant values, the
 * main loop and the test log codec. Prints what it saw, one line a check. */
#define _POSIX_C_SOURCE 200809L
#include <ylem.h>

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* Runs one group of library calls after another and reports each expectation through check, which
   prints a line and counts failures without stopping the run. The count decides the exit status.
   Groups release what they allocate, so they share little beyond this counter and the tick and
   idle counts. The order of groups matters in one place: the assertion group relies on the main
   loop group having already raised ticks above zero. */
static int failures = 0;

static void check(int ok, const char *what) {
  printf("%s %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) failures++;
}

/* Turns its variable arguments into a va_list, the only way to reach the _valist constructor. The
   caller owns the returned error, whose domain is "app-error" and whose code is 7. */
static YError *error_from_valist(const char *format, ...) {
  va_list args;
  YError *error;
  va_start(args, format);
  error = y_error_new_valist(y_quark_from_static_string("app-error"), 7, format, args);
  va_end(args);
  return error;
}

static void log_valist(const char *format, ...) {
  va_list args;
  va_start(args, format);
  y_logv("app", Y_LOG_LEVEL_MESSAGE, format, args);
  va_end(args);
}

static void memory_and_errors(void) {
  char *text = y_malloc(4);
  char *zeroes = y_malloc0(8);
  /* Three zeroed slots for two strings: the last stays NULL and ends the list for y_strv_length
     and y_strfreev. */
  char **words = y_malloc0(3 * sizeof(char *));
  YError *error = NULL, *moved = NULL, *copy;
  YQuark domain = y_quark_from_string("app-error");

  /* Four bytes take in the terminator, which strcat needs after the block has grown to 64 bytes. */
  memcpy(text, "abc", 4);
  text = y_realloc(text, 64);
  strcat(text, "def");
  check(strcmp(text, "abcdef") == 0 && zeroes[7] == 0, "y_malloc, y_malloc0, y_realloc");
  words[0] = y_strdup("one");
  words[1] = y_strdup_printf("%s-%d", "two", 2);
  check(y_strv_length(words) == 2 && strcmp(words[1], "two-2") == 0,
        "y_strdup_printf, y_strv_length");
  y_strfreev(words);
  y_free(zeroes);
  y_free(text);

  check(domain == y_quark_from_static_string("app-error") &&
            strcmp(y_quark_to_string(domain), "app-error") == 0,
        "quarks");
  y_set_error(&error, domain, 3, "bad %s", "thing");
  y_prefix_error(&error, "while %s: ", "testing");
  check(
      y_error_matches(error, domain, 3) && strcmp(error->message, "while testing: bad thing") == 0,
      "y_set_error, y_prefix_error");
  copy = y_error_copy(error);
  /* Propagating hands over the same pointer instead of a copy, so moved now owns the error. The
     variable error must be reset before it is used again, or the next y_set_error_literal would be
     given an error that is already set and, by then, freed. */
  y_propagate_error(&moved, error);
  check(moved == error && strcmp(copy->message, moved->message) == 0,
        "y_error_copy, y_propagate_error");
  error = NULL;
  y_clear_error(&moved);
  check(moved == NULL, "y_clear_error");
  y_error_free(copy);
  /* The %s has to survive unchanged, which shows that the literal variant does no formatting. */
  y_set_error_literal(&error, domain, 4, "literal %s");
  check(strcmp(error->message, "literal %s") == 0, "y_set_error_literal");
  y_error_free(error);
  error = y_error_new(domain, 5, "number %d", 5);
  copy = y_error_new_literal(domain, 6, "plain");
  moved = error_from_valist("from %s", "va_list");
  check(error->code == 5 && copy->code == 6 && strcmp(moved->message, "from va_list") == 0,
        "y_error_new, _new_literal, _new_valist");
  y_error_free(error);
  y_error_free(copy);
  y_error_free(moved);
}

/* With value -1 the precondition fails and the function returns FALSE early; with 1 it reaches the
   last line. The program goes on in both cases. */
static yboolean guarded(int value) {
  y_return_val_if_fail(value > 0, FALSE);
  return TRUE;
}

static void logger(void) {
  y_log("app", Y_LOG_LEVEL_MESSAGE, "a %s message", "logged");
  log_valist("a %s message", "va_list");
  y_warning("a warning");
  check(!guarded(-1) && guarded(1), "y_return_val_if_fail");
}

static void variants(void) {
  YError *error = NULL;
  YVariantType *type = y_variant_type_new("a{sv}");
  YVariantType *copy = y_variant_type_copy(type);
  char *text;
  YVariant *basics[13], *tuple, *parsed, *child, *inner, *dict, *maybe, *array, *strv;
  const char *names[] = {"x", "y", NULL};
  const char **borrowed;
  ysize length = 0, i;

  text = y_variant_type_dup_string(copy);
  /* "a{vs}" is refused because a dictionary key must be a basic type, and v is not one. */
  check(y_variant_type_string_is_valid("a{sv}") && !y_variant_type_string_is_valid("a{vs}") &&
            y_variant_type_equal(type, copy) && y_variant_type_is_definite(type) &&
            y_variant_type_get_string_length(type) == 5 &&
            strncmp(y_variant_type_peek_string(type), "a{sv}", 5) == 0 &&
            strcmp(text, "a{sv}") == 0 &&
            y_variant_type_is_subtype_of(type, Y_VARIANT_TYPE_DICTIONARY),
        "variant types");
  y_free(text);
  y_variant_type_free(copy);
  y_variant_type_free(type);

  /* Most integers here would not survive a narrower or wrongly signed type: 200 exceeds a signed
     byte, 60000 exceeds int16, 4000000000 exceeds int32, and 10000000000 exceeds uint32. The order
     of the slots must match both the type string "(bynqiuxthdsog)" and the switch further down. */
  basics[0] = y_variant_new_boolean(TRUE);
  basics[1] = y_variant_new_byte(200);
  basics[2] = y_variant_new_int16(-300);
  basics[3] = y_variant_new_uint16(60000);
  basics[4] = y_variant_new_int32(-70000);
  basics[5] = y_variant_new_uint32(4000000000u);
  basics[6] = y_variant_new_int64(-5000000000LL);
  basics[7] = y_variant_new_uint64(10000000000ULL);
  basics[8] = y_variant_new_handle(3);
  basics[9] = y_variant_new_double(1.5);
  basics[10] = y_variant_new_string("text");
  basics[11] = y_variant_new_object_path("/org/example");
  basics[12] = y_variant_new_signature("a{sv}");
  check(y_variant_is_floating(basics[0]), "constructors give floating values");
  /* The tuple takes over the 13 floating values, so they are not released one by one. Sinking the
     tuple gives this function its own reference, dropped at the end. */
  tuple = y_variant_ref_sink(y_variant_new_tuple(basics, 13));
  /* Printing with type annotations lets the parser, which is given no expected type, rebuild the
     exact integer types instead of guessing a default. */
  text = y_variant_print(tuple, TRUE);
  printf("%s\n", text);
  parsed = y_variant_parse(NULL, text, NULL, NULL, &error);
  check(parsed != NULL && y_variant_equal(parsed, tuple), "print, then parse back");
  y_free(text);
  check(y_variant_n_children(tuple) == 13 &&
            strcmp(y_variant_get_type_string(tuple), "(bynqiuxthdsog)") == 0 &&
            y_variant_is_container(tuple) && y_variant_is_of_type(tuple, Y_VARIANT_TYPE_TUPLE) &&
            y_variant_type_equal(y_variant_get_type(tuple), Y_VARIANT_TYPE("(bynqiuxthdsog)")),
        "tuple type");
  for (i = 0; i < 13; i++) {
    /* Each child comes with its own reference, released at the bottom of the loop. */
    child = y_variant_get_child_value(tuple, i);
    switch (i) {
      case 0: check(y_variant_get_boolean(child) == TRUE, "boolean"); break;
      case 1: check(y_variant_get_byte(child) == 200, "byte"); break;
      case 2: check(y_variant_get_int16(child) == -300, "int16"); break;
      case 3: check(y_variant_get_uint16(child) == 60000, "uint16"); break;
      case 4: check(y_variant_get_int32(child) == -70000, "int32"); break;
      case 5: check(y_variant_get_uint32(child) == 4000000000u, "uint32"); break;
      case 6: check(y_variant_get_int64(child) == -5000000000LL, "int64"); break;
      case 7: check(y_variant_get_uint64(child) == 10000000000ULL, "uint64"); break;
      case 8: check(y_variant_get_handle(child) == 3, "handle"); break;
      case 9: check(y_variant_get_double(child) == 1.5, "double"); break;
      case 10:
        check(strcmp(y_variant_get_string(child, &length), "text") == 0 && length == 4, "string");
        break;
      case 11: {
        char *dup = y_variant_dup_string(child, NULL);
        check(strcmp(dup, "/org/example") == 0, "object path");
        y_free(dup);
        break;
      }
      default: check(strcmp(y_variant_get_string(child, NULL), "a{sv}") == 0, "signature"); break;
    }
    y_variant_unref(child);
  }
  check(y_variant_is_object_path("/a/b") && !y_variant_is_object_path("/a/") &&
            y_variant_is_signature("a{sv}") && !y_variant_is_signature("a{"),
        "path and signature checks");

  /* The number is boxed in a variant so that the entry has type {sv}. The array's element type is
     passed as NULL and taken from its single entry, which would not work for an empty array. */
  inner = y_variant_new_variant(y_variant_new_int32(42));
  dict = y_variant_ref_sink(y_variant_new_array(
      NULL, (YVariant *[]){y_variant_new_dict_entry(y_variant_new_string("answer"), inner)}, 1));
  child = y_variant_lookup_value(dict, "answer", Y_VARIANT_TYPE_INT32);
  check(child && y_variant_get_int32(child) == 42, "dictionary lookup");
  y_variant_unref(child);
  child = y_variant_get_child_value(dict, 0);
  /* The same number is now reached by hand: entry, then its value at index 1, then the content of
     the box. The box holds its own reference, so the entry can be released before it is opened. */
  inner = y_variant_get_child_value(child, 1);
  y_variant_unref(child);
  child = y_variant_get_variant(inner);
  check(y_variant_get_int32(child) == 42, "variant inside a dictionary entry");
  y_variant_unref(child);
  y_variant_unref(inner);
  y_variant_unref(dict);

  maybe = y_variant_ref_sink(y_variant_new_maybe(Y_VARIANT_TYPE_STRING, NULL));
  check(y_variant_get_maybe(maybe) == NULL, "nothing");
  y_variant_unref(maybe);
  /* Two references exist after this line, one from the constructor and one from y_variant_ref,
     hence the two unrefs below. */
  array = y_variant_ref(y_variant_new_array(Y_VARIANT_TYPE_INT32, NULL, 0));
  text = y_variant_print(array, TRUE);
  check(strcmp(text, "@ai []") == 0, "empty array printed with its type");
  y_free(text);
  y_variant_unref(array);
  y_variant_unref(array);
  /* A length of -1 means that the names run up to the NULL. */
  strv = y_variant_ref_sink(y_variant_new_strv(names, -1));
  borrowed = y_variant_get_strv(strv, &length);
  check(length == 2 && strcmp(borrowed[1], "y") == 0 && borrowed[2] == NULL, "string arrays");
  /* Only the array is freed, since its strings belong to strv and go with it. */
  y_free(borrowed);
  y_variant_unref(strv);

  check(y_variant_parse(Y_VARIANT_TYPE_INT32, "[1, foo]", NULL, NULL, &error) == NULL &&
            error->domain == Y_VARIANT_PARSE_ERROR,
        "parse error");
  /* The context is built from the error's position in the source text, so the same string has to
     be passed again. */
  text = y_variant_parse_error_print_context(error, "[1, foo]");
  printf("%s", text);
  y_free(text);
  y_error_free(error);
  y_variant_unref(parsed);
  y_variant_unref(tuple);
}

static int ticks = 0;
static int idles = 0;

/* Returns TRUE on the first two calls to stay scheduled. The third stops the loop and returns
   FALSE, which removes the source, so main_loop has no id to clean up for it. */
static yboolean tick(ypointer data) {
  YMainLoop *loop = data;
  if (++ticks < 3) return TRUE;
  y_main_loop_quit(loop);
  return FALSE;
}

/* Keeps its source alive by returning TRUE, which is why main_loop must remove it by id. */
static yboolean idle(ypointer data) {
  (void)data;
  idles++;
  return TRUE;
}

static yboolean never(ypointer data) {
  (void)data;
  return FALSE;
}

static void main_loop(void) {
  YMainLoop *loop = y_main_loop_new(NULL, FALSE);
  yuint idle_id, unused_id;
  check(!y_main_loop_is_running(loop), "a new loop is not running");
  y_main_loop_ref(loop);
  y_main_loop_unref(loop);
  y_timeout_add(5, tick, loop);
  idle_id = y_idle_add(idle, NULL);
  /* Due after a minute while the third tick comes after about 15 ms, so this source is still
     pending when the loop ends and its removal must succeed. */
  unused_id = y_timeout_add(60000, never, NULL);
  y_main_loop_run(loop);
  check(ticks == 3 && idles > 0, "timeouts and idles ran until quit");
  check(y_source_remove(idle_id) && y_source_remove(unused_id), "sources removed");
  y_main_loop_unref(loop);
}

static void test_log_codec(void) {
  const char *strings[] = {"/case/path"};
  long double nums[] = {0};
  ysize size = 0;
  yuint8 *record = y_test_log_encode(Y_TEST_LOG_START_CASE, 1, strings, 0, nums, &size);
  YTestLogBuffer *buffer = y_test_log_buffer_new();
  YTestLogMsg *msg;
  /* Everything but the last byte goes in first, so the decoder must hold back and keep size - 1
     bytes pending. The final byte then completes the record. */
  y_test_log_buffer_push(buffer, (yuint)(size - 1), record);
  check(y_test_log_buffer_pop(buffer) == NULL && y_test_log_buffer_pending(buffer) == size - 1,
        "a partial record waits");
  y_test_log_buffer_push(buffer, 1, record + size - 1);
  msg = y_test_log_buffer_pop(buffer);
  check(msg && msg->log_type == Y_TEST_LOG_START_CASE &&
            strcmp(msg->strings[0], "/case/path") == 0 &&
            strcmp(y_test_log_type_name(msg->log_type), "start") == 0,
        "a whole record decodes");
  y_test_log_msg_free(msg);
  y_test_log_buffer_free(buffer);
  y_free(record);
}

static void report_hook(const char *report) { fprintf(stderr, "hook: %s\n", report); }

/* Each failed check aborts; the hook sees the report first. */
static void assertions(void) {
  int i;
  for (i = 0; i < 2; i++) {
    int status = 0;
    pid_t pid;
    /* Empties the buffer before the fork, so the child does not inherit lines that could be
       printed twice. */
    fflush(stdout);
    pid = fork();
    if (pid == 0) {
      y_assertion_set_hook(report_hook);
      /* Fails on purpose: ticks is 3 after main_loop. The second round skips this and reaches the
         explicit message. */
      if (i == 0) y_assert(ticks == 0);
      y_assertion_message("app", __FILE__, __LINE__, __func__, "explicit failure");
    }
    waitpid(pid, &status, 0);
    check(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT,
          i == 0 ? "y_assert aborts" : "y_assertion_message aborts");
  }
}

int main(void) {
  memory_and_errors();
  logger();
  variants();
  main_loop();
  test_log_codec();
  assertions();
  return failures == 0 ? 0 : 1;
}
