/* A program with its files built in: the resource compiler turns
 * data/resources/example.yresource.xml into app-res.c, which registers the
 * bundle when the program starts.
 *
 *   ylem-compile-resources --sourcedir=data/resources/example --generate-source \
 *       --c-name=app --target=app-res.c data/resources/example.yresource.xml
 *   cc -o resource-app examples/resource-app.c app-res.c $(pkg-config --cflags --libs yio-2.0)
 */
#include <stdio.h>
#include <yio/yio.h>

int main(void) {
  YError *error = NULL;
  YBytes *readme =
      y_resources_lookup_data("/org/example/app/README.txt", Y_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  char **children;
  int i;

  if (!readme) {
    fprintf(stderr, "resource-app: %s\n", error->message);
    y_error_free(error);
    return 1;
  }
  fwrite(y_bytes_get_data(readme, NULL), 1, y_bytes_get_size(readme), stdout);
  y_bytes_unref(readme);

  children =
      y_resources_enumerate_children("/org/example/app/ui", Y_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!children) {
    fprintf(stderr, "resource-app: %s\n", error->message);
    y_error_free(error);
    return 1;
  }
  for (i = 0; children[i]; i++) printf("ui/%s\n", children[i]);
  y_strfreev(children);
  return 0;
}
