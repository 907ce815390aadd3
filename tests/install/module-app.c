/* An application of the module loader, for the loader's tests:
 *   module-app scan DIR POINT...      registers the points, scans DIR, then
 *                                     lists the first point's extensions
 *   module-app load-all DIR POINT...  the same with every module loaded
 *   module-app use FILE               one module object used twice, then
 *                                     once more after its last use ended
 *   module-app ymodule FILE           plain module loading
 * An extension is printed as "NAME PRIORITY TYPE" and "instance" when an
 * instance of its type could be made. */
#include <yio/yio.h>
#include <ymodule.h>

#include <stdio.h>
#include <string.h>

static void list_extensions(const char *point_name) {
  YIOExtensionPoint *point = y_io_extension_point_lookup(point_name);
  YIOExtension **all;
  yuint i, n = 0;
  all = y_io_extension_point_get_extensions(point, &n);
  for (i = 0; i < n; i++) {
    YType type = y_io_extension_get_type(all[i]);
    YObject *instance = y_object_new(type, NULL);
    printf("%s %d %s%s\n", y_io_extension_get_name(all[i]), y_io_extension_get_priority(all[i]),
           y_type_name(type), instance ? " instance" : "");
    if (instance) y_object_unref(instance);
    if (y_io_extension_point_get_extension_by_name(point, y_io_extension_get_name(all[i])) !=
        all[i])
      printf("FAILED lookup by name of %s\n", y_io_extension_get_name(all[i]));
  }
  y_free(all);
}

int main(int argc, char **argv) {
  int i;
  if (argc >= 4 && (strcmp(argv[1], "scan") == 0 || strcmp(argv[1], "load-all") == 0)) {
    for (i = 3; i < argc; i++)
      if (y_io_extension_point_register(argv[i]) != y_io_extension_point_register(argv[i]))
        printf("FAILED registering %s twice\n", argv[i]);
    if (argv[1][0] == 's')
      y_io_modules_scan_all_in_directory(argv[2]);
    else
      printf("loaded %u\n", y_io_modules_load_all_in_directory(argv[2]));
    list_extensions(argv[3]);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "use") == 0) {
    YIOModule *module = y_io_module_new(argv[2]);
    if (!y_type_is_a(Y_TYPE_FROM_INSTANCE(module), y_io_module_get_type()))
      printf("FAILED module type\n");
    printf("%s\n", strcmp(y_io_module_get_filename(module), argv[2]) == 0 ? "filename ok"
                                                                          : "FAILED filename");
    printf("use %d\n", y_io_module_use(module));
    printf("use %d\n", y_io_module_use(module));
    y_io_module_unuse(module);
    y_io_module_unuse(module);
    printf("use %d\n", y_io_module_use(module));
    y_io_module_unuse(module);
    y_object_unref(module);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "ymodule") == 0) {
    YModule *module;
    ypointer symbol = NULL;
    yboolean found;
    if (!y_module_supported()) return 1;
    module = y_module_open(argv[2], Y_MODULE_BIND_LAZY);
    if (!module) {
      printf("open failed: %s\n", y_module_error() ? "with a reason" : "FAILED no reason");
      return 0;
    }
    printf("name %s\n", strcmp(y_module_name(module), argv[2]) == 0 ? "ok" : "FAILED");
    printf("query %d\n", y_module_symbol(module, "y_io_module_query", &symbol) && symbol);
    found = y_module_symbol(module, "no_such_symbol", &symbol);
    printf("missing %d %s\n", found,
           symbol == NULL && y_module_error() ? "with a reason" : "FAILED");
    printf("close %d\n", y_module_close(module));
    return 0;
  }
  fprintf(stderr, "usage: module-app scan|load-all DIR POINT... | use FILE | ymodule FILE\n");
  return 2;
}
