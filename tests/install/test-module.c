/* A module for the module loader's tests, built several times with
 * different settings: MODULE_TAG names its type, extension point and
 * marker files; POINT_NAME, EXTENSION_NAME and PRIORITY describe its extension;
 * NO_LOAD leaves out y_io_module_load; REGISTER_TWICE registers its type a
 * second time. Each entry point appends its name to a marker file in the
 * directory $YIO_TEST_MARKERS. */
#include <yio/yio.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef POINT_NAME
#define POINT_NAME "point-" MODULE_TAG
#endif
#ifndef EXTENSION_NAME
#define EXTENSION_NAME "thing-" MODULE_TAG
#endif
#ifndef PRIORITY
#define PRIORITY 10
#endif

typedef struct {
  YObject parent;
  int made_by_module;
} Thing;
typedef struct {
  YObjectClass parent_class;
} ThingClass;

static void mark(const char *what) {
  const char *dir = getenv("YIO_TEST_MARKERS");
  char path[512];
  FILE *f;
  if (!dir) return;
  snprintf(path, sizeof path, "%s/module-%s.%s", dir, MODULE_TAG, what);
  f = fopen(path, "a");
  if (f) {
    fputs(what, f);
    fputc('\n', f);
    fclose(f);
  }
}

#ifndef NO_LOAD
static void thing_init(YTypeInstance *instance, ypointer klass) {
  (void)klass;
  ((Thing *)instance)->made_by_module = 1;
}

/* Loaded again after an unload, it finds its type (and its extension) in
 * place. */
void y_io_module_load(YIOModule *module) {
  YType type = y_type_from_name("ModuleThing-" MODULE_TAG);
  YIOExtensionPoint *point;
  (void)module;
  mark("loaded");
  if (type) {
    point = y_io_extension_point_lookup(POINT_NAME);
    if (!point || y_io_extension_point_get_extension_by_name(point, EXTENSION_NAME)) return;
  } else {
    type = y_type_register_static_simple(Y_TYPE_OBJECT, "ModuleThing-" MODULE_TAG,
                                         sizeof(ThingClass), NULL, sizeof(Thing), thing_init, 0);
#ifdef REGISTER_TWICE
    type = y_type_register_static_simple(Y_TYPE_OBJECT, "ModuleThing-" MODULE_TAG,
                                         sizeof(ThingClass), NULL, sizeof(Thing), thing_init, 0);
#endif
  }
  y_io_extension_point_implement(POINT_NAME, type, EXTENSION_NAME, PRIORITY);
}
#endif

void y_io_module_unload(YIOModule *module) {
  (void)module;
  mark("unloaded");
}

char **y_io_module_query(void) {
  char **points = y_malloc0(2 * sizeof(char *));
  points[0] = y_strdup(POINT_NAME);
  return points;
}
