/* Reads back the resources that the generated source embeds: through the
 * process-wide lookup (the bundle registered itself at load time) and
 * through the bundle's own accessor. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yio/yio.h>

#include "demo-resources.h"

static int by_name(const void *a, const void *b) {
  return strcmp(*(char *const *)a, *(char *const *)b);
}

static int print_entry(YBytes *bytes, YError *error, const char *path) {
  ysize size = 0;
  const char *data;
  if (!bytes) {
    fprintf(stderr, "%s: %s\n", path, error ? error->message : "not found");
    if (error) y_error_free(error);
    return 0;
  }
  data = y_bytes_get_data(bytes, &size);
  printf("%s: %.*s\n", path, (int)size, data);
  y_bytes_unref(bytes);
  return 1;
}

int main(void) {
  YError *error = NULL;
  char **children;
  size_t count, i;
  int ok = 1;

  ok &= print_entry(
      y_resources_lookup_data("/org/example/demo/hello.txt", Y_RESOURCE_LOOKUP_FLAGS_NONE, &error),
      error, "hello.txt");
  error = NULL;
  ok &= print_entry(y_resource_lookup_data(demo_get_resource(), "/org/example/demo/data/packed.txt",
                                           Y_RESOURCE_LOOKUP_FLAGS_NONE, &error),
                    error, "packed.txt");
  error = NULL;
  children =
      y_resources_enumerate_children("/org/example/demo/", Y_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!children) {
    fprintf(stderr, "children: %s\n", error ? error->message : "none");
    return 1;
  }
  for (count = 0; children[count]; count++)
    ;
  qsort(children, count, sizeof *children, by_name); /* the bundle's order is its own */
  for (i = 0; i < count; i++) printf("child %s\n", children[i]);
  y_strfreev(children);
  return ok ? 0 : 1;
}
