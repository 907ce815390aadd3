/* An application built on the installed platform, beyond what the viewer
 * example shows: the action interfaces called directly, a subclass of
 * YApplication overriding a class handler, the properties, the inactivity
 * timeout ending run, and an instance that does not ask for its id.
 *   application-program actions          (no bus needed)
 *   application-program inactive ID      (prints how run went)
 *   application-program non-unique ID    (runs here even when ID is taken)
 * Prints "ok MODE" when every check held, "FAILED ..." for each that did not. */
#define _POSIX_C_SOURCE 200809L
#include <yio/yio.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "check.h"

/* ---- A subclass with its own "activate" ---- */

Y_DECLARE_FINAL_TYPE(DemoApp, demo_app, DEMO, APP, YApplication);

struct _DemoApp {
  YApplication parent_instance;
  int activations;
  int registered_notes;
};

Y_DEFINE_TYPE(DemoApp, demo_app, y_application_get_type());

static yboolean release_later(ypointer app) {
  y_application_release(Y_APPLICATION(app));
  return Y_SOURCE_REMOVE;
}

static void demo_app_activate(YApplication *app) {
  DemoApp *self = DEMO_APP(app);
  yboolean registered = FALSE;
  self->activations++;
  y_object_get(app, "is-registered", &registered, NULL);
  CHECK(registered);
  CHECK(y_application_get_dbus_connection(app) != NULL);
  /* Held a little while, as if a window were open. */
  y_application_hold(app);
  y_timeout_add(100, release_later, app);
}

static void demo_app_init(DemoApp *self) { (void)self; }

static void demo_app_class_init(DemoAppClass *klass) {
  Y_APPLICATION_CLASS(klass)->activate = demo_app_activate;
}

static void on_registered_note(YObject *object, YParamSpec *pspec, ypointer data) {
  (void)pspec;
  (void)data;
  DEMO_APP(object)->registered_notes++;
}

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static int inactive(const char *id) {
  DemoApp *app =
      y_object_new(demo_app_get_type(), "application-id", id, "inactivity-timeout", 300u, NULL);
  char *read_id = NULL;
  yuint flags = 7, timeout = 0;
  double start;
  int status;
  CHECK(y_type_is_a(demo_app_get_type(), y_application_get_type()));
  CHECK(y_type_is_a(demo_app_get_type(), y_action_map_get_type()));
  CHECK(strcmp(y_application_get_application_id(Y_APPLICATION(app)), id) == 0);
  y_object_get(app, "application-id", &read_id, "flags", &flags, "inactivity-timeout", &timeout,
               NULL);
  CHECK(read_id && strcmp(read_id, id) == 0);
  CHECK(flags == Y_APPLICATION_FLAGS_NONE);
  CHECK(timeout == 300);
  y_free(read_id);
  y_signal_connect(app, "notify::is-registered", Y_CALLBACK(on_registered_note), NULL);
  CHECK(y_application_get_dbus_connection(Y_APPLICATION(app)) == NULL);

  start = now_ms();
  status = y_application_run(Y_APPLICATION(app), 0, NULL);
  /* 100 ms held, then 300 ms without a request. */
  CHECK(now_ms() - start >= 390);
  CHECK(status == 0);
  CHECK(app->activations == 1);
  CHECK(app->registered_notes == 2);
  CHECK(y_application_get_dbus_connection(Y_APPLICATION(app)) == NULL);
  y_object_unref(app);
  return failures ? 1 : 0;
}

/* ---- An instance of its own ---- */

static void say_activated(YApplication *app, ypointer data) {
  (void)app;
  *(int *)data += 1;
}

static int non_unique(const char *id) {
  YApplication *app = y_application_new(id, Y_APPLICATION_FLAGS_NON_UNIQUE);
  int activations = 0;
  y_signal_connect(app, "activate", Y_CALLBACK(say_activated), &activations);
  y_application_set_inactivity_timeout(app, 50);
  CHECK(y_application_run(app, 0, NULL) == 0);
  CHECK(activations == 1);
  y_object_unref(app);
  return failures ? 1 : 0;
}

/* ---- The action interfaces ---- */

static int seen_activations;
static int enabled_notes;

static void on_activate(YSimpleAction *action, YVariant *parameter, ypointer data) {
  (void)action;
  (void)data;
  seen_activations += parameter ? y_variant_get_int32(parameter) : 1;
}

static void on_enabled_note(YObject *object, YParamSpec *pspec, ypointer data) {
  (void)object;
  (void)pspec;
  (void)data;
  enabled_notes++;
}

static int actions(void) {
  YApplication *app = y_application_new("org.example.Actions", Y_APPLICATION_FLAGS_NONE);
  YSimpleAction *plain = y_simple_action_new("plain", NULL);
  YSimpleAction *counted = y_simple_action_new("count", Y_VARIANT_TYPE("i"));
  YAction *action;
  char *type_text = NULL;
  yboolean enabled = FALSE;

  CHECK(y_type_is_a(y_simple_action_get_type(), y_action_get_type()));
  CHECK(strcmp(y_action_get_name(Y_ACTION(counted)), "count") == 0);
  CHECK(y_action_get_parameter_type(Y_ACTION(plain)) == NULL);
  CHECK(y_variant_type_equal(y_action_get_parameter_type(Y_ACTION(counted)), Y_VARIANT_TYPE("i")));
  y_object_get(counted, "parameter-type", &type_text, "enabled", &enabled, NULL);
  CHECK(type_text && strcmp(type_text, "i") == 0);
  CHECK(enabled);
  y_free(type_text);

  y_signal_connect(plain, "activate", Y_CALLBACK(on_activate), NULL);
  y_signal_connect(counted, "activate", Y_CALLBACK(on_activate), NULL);
  y_signal_connect(counted, "notify::enabled", Y_CALLBACK(on_enabled_note), NULL);
  y_action_activate(Y_ACTION(plain), NULL);
  y_action_activate(Y_ACTION(counted), y_variant_new_int32(10));
  CHECK(seen_activations == 11);

  /* Disabled: activation does nothing; setting the same state again is no change. */
  y_simple_action_set_enabled(counted, FALSE);
  y_simple_action_set_enabled(counted, FALSE);
  CHECK(!y_action_get_enabled(Y_ACTION(counted)));
  CHECK(enabled_notes == 1);
  y_action_activate(Y_ACTION(counted), y_variant_new_int32(100));
  CHECK(seen_activations == 11);

  y_action_map_add_action(Y_ACTION_MAP(app), Y_ACTION(plain));
  y_action_map_add_action(Y_ACTION_MAP(app), Y_ACTION(counted));
  y_object_unref(plain);
  action = y_action_map_lookup_action(Y_ACTION_MAP(app), "plain");
  CHECK(action == Y_ACTION(plain));
  y_action_map_remove_action(Y_ACTION_MAP(app), "plain");
  y_action_map_remove_action(Y_ACTION_MAP(app), "never-added");
  CHECK(y_action_map_lookup_action(Y_ACTION_MAP(app), "plain") == NULL);
  CHECK(y_action_map_lookup_action(Y_ACTION_MAP(app), "count") == Y_ACTION(counted));
  y_object_unref(counted);
  y_object_unref(app);
  return failures ? 1 : 0;
}

int main(int argc, char **argv) {
  int status = 2;
  if (argc == 2 && strcmp(argv[1], "actions") == 0) status = actions();
  if (argc == 3 && strcmp(argv[1], "inactive") == 0) status = inactive(argv[2]);
  if (argc == 3 && strcmp(argv[1], "non-unique") == 0) status = non_unique(argv[2]);
  if (status == 0) printf("ok %s\n", argv[1]);
  return status;
}
