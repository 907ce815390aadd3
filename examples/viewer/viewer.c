/* A D-Bus activatable application: one instance per session, started by
 * `yapplication launch org.example.Viewer [FILE...]` or by the bus, told
 * what to do with `yapplication action org.example.Viewer ACTION [PARAMETER]`.
 * It shows nothing: it says on standard output what it was asked.
 *
 * Actions: "zoom" (an int32 percentage), "print" (disabled until "unlock"
 * enables it), "unlock", and "quit". */
#include <yio/yio.h>

#include <stdio.h>
#include <stdlib.h>

static void say(const char *text) {
  printf("%s\n", text);
  fflush(stdout);
}

static void on_startup(YApplication *app, ypointer data) {
  (void)data;
  /* Runs until asked to quit, as a window would keep it. */
  y_application_hold(app);
  say("startup");
}

static void on_activate(YApplication *app, ypointer data) {
  const char *startup_id = getenv("DESKTOP_STARTUP_ID");
  (void)app;
  (void)data;
  printf("activate%s%s\n", startup_id ? " " : "", startup_id ? startup_id : "");
  fflush(stdout);
}

static void on_open(YApplication *app, char **uris, yint n_uris, ypointer data) {
  yint i;
  (void)app;
  (void)data;
  printf("open %d:", n_uris);
  for (i = 0; i < n_uris; i++) printf(" %s", uris[i]);
  printf("\n");
  fflush(stdout);
}

static void on_shutdown(YApplication *app, ypointer data) {
  (void)app;
  (void)data;
  say("shutdown");
}

static void on_zoom(YSimpleAction *action, YVariant *parameter, ypointer data) {
  (void)action;
  (void)data;
  printf("zoom %d%%\n", (int)y_variant_get_int32(parameter));
  fflush(stdout);
}

static void on_print(YSimpleAction *action, YVariant *parameter, ypointer data) {
  (void)action;
  (void)parameter;
  (void)data;
  say("print");
}

static void on_unlock(YSimpleAction *action, YVariant *parameter, ypointer app) {
  YAction *print = y_action_map_lookup_action(Y_ACTION_MAP(app), "print");
  (void)action;
  (void)parameter;
  y_simple_action_set_enabled(Y_SIMPLE_ACTION(print), TRUE);
  say("unlocked");
}

static void on_quit(YSimpleAction *action, YVariant *parameter, ypointer app) {
  (void)action;
  (void)parameter;
  say("quit");
  y_application_release(Y_APPLICATION(app));
  y_application_quit(Y_APPLICATION(app));
}

static void add_action(YApplication *app, const char *name, const char *parameter_type,
                       YCallback handler) {
  YSimpleAction *action =
      y_simple_action_new(name, parameter_type ? Y_VARIANT_TYPE(parameter_type) : NULL);
  y_signal_connect(action, "activate", handler, app);
  y_action_map_add_action(Y_ACTION_MAP(app), Y_ACTION(action));
  y_object_unref(action);
}

int main(int argc, char **argv) {
  YApplication *app = y_application_new("org.example.Viewer", Y_APPLICATION_FLAGS_HANDLES_OPEN);
  int status;

  add_action(app, "zoom", "i", Y_CALLBACK(on_zoom));
  add_action(app, "print", NULL, Y_CALLBACK(on_print));
  add_action(app, "unlock", NULL, Y_CALLBACK(on_unlock));
  add_action(app, "quit", NULL, Y_CALLBACK(on_quit));
  y_simple_action_set_enabled(
      Y_SIMPLE_ACTION(y_action_map_lookup_action(Y_ACTION_MAP(app), "print")), FALSE);

  y_signal_connect(app, "startup", Y_CALLBACK(on_startup), NULL);
  y_signal_connect(app, "activate", Y_CALLBACK(on_activate), NULL);
  y_signal_connect(app, "open", Y_CALLBACK(on_open), NULL);
  y_signal_connect(app, "shutdown", Y_CALLBACK(on_shutdown), NULL);

  status = y_application_run(app, argc, argv);
  y_object_unref(app);
  return status;
}
