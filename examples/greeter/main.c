/* The greeter program: whom to greet and how often come from the settings
 * schema org.example.greeter once it is installed (defaults otherwise). */
#include <stdio.h>
#include <yio/yio.h>

#include "greeter.h"

static void on_greeted(YObject *greeter, int times, const char *name, ypointer data) {
  (void)greeter;
  printf("%s: greeted %s %d times\n", (const char *)data, name, times);
}

int main(void) {
  YSettingsSchemaSource *source = y_settings_schema_source_get_default();
  YSettingsSchema *schema =
      source ? y_settings_schema_source_lookup(source, "org.example.greeter", TRUE) : NULL;
  char *name = NULL;
  int times = 1;

  if (schema) {
    YSettings *settings = y_settings_new("org.example.greeter");
    name = y_settings_get_string(settings, "name");
    times = y_settings_get_int(settings, "times");
    y_object_unref(settings);
    y_settings_schema_unref(schema);
  } else {
    printf("(the settings schema is not installed)\n");
  }
  greeter_greet(name ? name : "you", times, Y_CALLBACK(on_greeted), "signal");
  y_free(name);
  return 0;
}
