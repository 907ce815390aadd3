/* Loads the module typed-module.c defines (the path is the argument), makes
 * and drops one of its objects, closes the module, and does it all again:
 * the type is registered once and its objects keep working. Prints one line
 * per round: "round N: same type, objects made and finalised". */
#include <stdio.h>
#include <ylem-object.h>
#include <ymodule.h>

#include "check.h"

typedef YType (*TypeFunc)(void);
typedef YObject *(*NewFunc)(void);
typedef int (*CountFunc)(void);

static int round_of(const char *path, int round, YType *type) {
  YModule *module = y_module_open(path, Y_MODULE_BIND_LAZY);
  union {
    ypointer p;
    TypeFunc f;
  } get_type;
  union {
    ypointer p;
    NewFunc f;
  } make;
  union {
    ypointer p;
    CountFunc f;
  } finalized;
  YObject *object;
  if (!module) {
    printf("FAILED to open: %s\n", y_module_error());
    return 0;
  }
  CHECK(y_module_symbol(module, "typed_module_type", &get_type.p));
  CHECK(y_module_symbol(module, "typed_module_new", &make.p));
  CHECK(y_module_symbol(module, "typed_module_finalized", &finalized.p));
  if (round == 1) *type = get_type.f();
  CHECK(get_type.f() == *type && *type != 0);
  CHECK(y_type_from_name("ModWidget") == *type);
  object = make.f();
  CHECK(object && Y_TYPE_CHECK_INSTANCE_TYPE(object, *type));
  y_object_unref(object);
  CHECK(finalized.f() == round);
  CHECK(y_module_close(module));
  printf("round %d: same type, objects made and finalised\n", round);
  return 1;
}

int main(int argc, char **argv) {
  YType type = 0;
  if (argc != 2) return 2;
  if (!round_of(argv[1], 1, &type) || !round_of(argv[1], 2, &type)) return 1;
  return failures ? 1 : 0;
}
