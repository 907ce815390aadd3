/* Opens a bundle file (argv[1]) every way the resource API offers and reads
 * it back: loaded from its file, over bytes in memory, registered in the
 * process-wide list and as a static record. Prints one line a check. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yio/yio.h>

/* Sends one bundle through several ways of opening it and turns the number of failed checks into
   the exit status. main checks plain byte buffers first, then opens the same file as loaded and as
   in_memory and passes both to resource, which expects the same answers from each. The
   process-wide list and the static record follow, and the memory they rest on is released last. */
static int failures = 0;

static void check(int ok, const char *what) {
  printf("%s %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) failures++;
}

static int freed = 0;
/* Free function of the custom buffer in bytes; the counter shows when it has run. */
static void count_free(ypointer data) {
  free(data);
  freed++;
}

/* Returns a malloc'd buffer for the caller to free, or NULL with *size untouched if the file
   cannot be opened. *size is the number of bytes fread delivered. */
static char *read_whole(const char *name, ysize *size) {
  FILE *f = fopen(name, "rb");
  char *data;
  long n;
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  n = ftell(f);
  fseek(f, 0, SEEK_SET);
  data = malloc((size_t)n);
  *size = fread(data, 1, (size_t)n, f);
  fclose(f);
  return data;
}

static void bytes(void) {
  static const char text[] = "static text";
  YBytes *copied = y_bytes_new("abc", 3);
  /* Hands the malloc'd block over, so nothing here frees it. Four bytes hold "xyz" and its
     terminator; the length of 3 leaves the terminator out. */
  YBytes *taken = y_bytes_new_take(strcpy(malloc(4), "xyz"), 3);
  YBytes *fixed = y_bytes_new_static(text, sizeof text - 1);
  char *four = strcpy(malloc(5), "four");
  YBytes *custom = y_bytes_new_with_free_func(four, 4, count_free, four);
  ysize size = 0;
  /* Getting the address of text back shows that the static buffer is used in place. */
  check(y_bytes_get_size(copied) == 3 && memcmp(y_bytes_get_data(taken, &size), "xyz", 3) == 0 &&
            size == 3 && y_bytes_get_data(fixed, NULL) == (yconstpointer)text,
        "bytes");
  /* The references go from 1 to 2 and back to 1, so freed stays 0; the next unref drops the last
     one and count_free runs. */
  y_bytes_ref(custom);
  y_bytes_unref(custom);
  check(freed == 0, "a shared buffer stays");
  y_bytes_unref(custom);
  check(freed == 1, "the last reference frees it with its function");
  y_bytes_unref(copied);
  y_bytes_unref(taken);
  y_bytes_unref(fixed);
}

static void resource(YResource *resource, const char *how) {
  YError *error = NULL;
  ysize size = 0;
  yuint32 flags = 0;
  char **children;
  char what[128];
  YBytes *data;

  snprintf(what, sizeof what, "%s: info of a compressed entry", how);
  check(y_resource_get_info(resource, "/org/example/demo/data/packed.txt",
                            Y_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, &error) &&
            size == 200 && (flags & Y_RESOURCE_FLAGS_COMPRESSED),
        what);
  children = y_resource_enumerate_children(resource, "/org/example/demo",
                                           Y_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  snprintf(what, sizeof what, "%s: two children", how);
  check(children && y_strv_length(children) == 2, what);
  y_strfreev(children);
  data = y_resource_lookup_data(resource, "/org/example/demo/missing", Y_RESOURCE_LOOKUP_FLAGS_NONE,
                                &error);
  snprintf(what, sizeof what, "%s: a missing entry is an error", how);
  check(!data && error && error->domain == Y_RESOURCE_ERROR &&
            error->code == Y_RESOURCE_ERROR_NOT_FOUND,
        what);
  y_error_free(error);
}

int main(int argc, char **argv) {
  YError *error = NULL;
  ysize size = 0, info_size = 0;
  char *file_data;
  YBytes *bytes_of_file;
  YResource *loaded, *in_memory;
  YStaticResource record = {NULL, 0, NULL, NULL, NULL};
  yuint32 flags = 0;

  if (argc != 2) return 2;
  bytes();

  loaded = y_resource_load(argv[1], &error);
  check(loaded != NULL, "y_resource_load");
  resource(loaded, "loaded");
  file_data = read_whole(argv[1], &size);
  bytes_of_file = y_bytes_new(file_data, size);
  in_memory = y_resource_new_from_data(bytes_of_file, &error);
  check(in_memory != NULL, "y_resource_new_from_data");
  /* resource drops no reference, so the extra one is released on the next line and main's own
     lasts until the end. */
  resource(y_resource_ref(in_memory), "in memory");
  y_resource_unref(in_memory);

  y_resources_register(loaded);
  check(y_resources_get_info("/org/example/demo/hello.txt", Y_RESOURCE_LOOKUP_FLAGS_NONE,
                             &info_size, &flags, &error) &&
            info_size == 30 && flags == 0,
        "registered: y_resources_get_info");
  y_resources_unregister(loaded);
  check(!y_resources_get_info("/org/example/demo/hello.txt", Y_RESOURCE_LOOKUP_FLAGS_NONE, NULL,
                              NULL, &error),
        "unregistered: gone from the list");
  /* The failed lookup has set error; it is cleared so that the next lookup starts from NULL. */
  y_error_free(error);
  error = NULL;

  /* The record points into file_data, so that buffer has to stay allocated until
     y_static_resource_fini has run. */
  record.data = (const yuint8 *)file_data;
  record.data_len = size;
  y_static_resource_init(&record);
  check(y_static_resource_get_resource(&record) != NULL &&
            y_resources_get_info("/org/example/demo/hello.txt", Y_RESOURCE_LOOKUP_FLAGS_NONE, NULL,
                                 NULL, &error),
        "a static record registers itself");
  y_static_resource_fini(&record);

  y_resource_unref(in_memory);
  y_resource_unref(loaded);
  y_bytes_unref(bytes_of_file);
  free(file_data);
  return failures == 0 ? 0 : 1;
}
