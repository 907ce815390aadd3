/* A loadable test module; MODULE_KIND picks what its query function does. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define KIND_TWO 1
#define KIND_EMPTY 2
#define KIND_NULL 3
#define KIND_NO_QUERY 4
#define KIND_MARKER 5

#if MODULE_KIND == KIND_MARKER
/* Loading this module is visible: it touches $YLEM_TEST_MARKER. */
__attribute__((constructor)) static void announce(void) {
  const char *marker = getenv("YLEM_TEST_MARKER");
  FILE *f = marker ? fopen(marker, "a") : NULL;
  if (f) {
    fputs("loaded\n", f);
    fclose(f);
  }
}
#endif

#if MODULE_KIND != KIND_NO_QUERY
char **y_io_module_query(void) {
#if MODULE_KIND == KIND_NULL
  return NULL;
#else
  char **names = calloc(3, sizeof(char *));
#if MODULE_KIND == KIND_TWO
  names[0] = strdup("y-vfs");
  names[1] = strdup("y-volume-monitor");
#elif MODULE_KIND == KIND_MARKER
  names[0] = strdup("y-marker");
#endif
  return names;
#endif
}
#else
int y_io_module_unrelated(void) { return 1; }
#endif
