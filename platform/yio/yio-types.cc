// The object, boxed and interface types of the I/O facilities, registered on
// first need rather than at load time, so that loading costs nothing.
#include "yio/yio-types.h"

#include <initializer_list>
#include <mutex>

#include "yobject/type.h"

namespace {

YType reg(YType parent, const char *name) { return y_type_register_static(parent, name); }

void register_io_types() {
  // Comes first because types below name the object type as their parent.
  y_type_ensure(Y_TYPE_OBJECT);

  reg(Y_TYPE_INTERFACE, "YAppInfo");
  reg(Y_TYPE_INTERFACE, "YFile");

  // The identifier is kept since the two backends that follow derive from it, so it has to be
  // registered before them.
  YType backend = reg(Y_TYPE_OBJECT, "YSettingsBackend");
  reg(backend, "YKeyfileSettingsBackend");
  reg(backend, "YMemorySettingsBackend");
  reg(Y_TYPE_OBJECT, "YSettings");
  reg(Y_TYPE_OBJECT, "YDBusConnection");
  reg(Y_TYPE_OBJECT, "YSubprocess");
  reg(Y_TYPE_OBJECT, "YDesktopAppInfo");
  reg(Y_TYPE_OBJECT, "YFileMonitor");

  for (const char *name :
       {"YResource", "YSettingsSchemaSource", "YSettingsSchema", "YSettingsSchemaKey",
        "YDBusNodeInfo", "YDBusInterfaceInfo", "YDBusMethodInfo", "YDBusSignalInfo",
        "YDBusPropertyInfo", "YDBusArgInfo", "YDBusAnnotationInfo"})
    reg(Y_TYPE_BOXED, name);

  reg(Y_TYPE_ENUM, "YBusType");
  reg(Y_TYPE_FLAGS, "YDBusCallFlags");
  reg(Y_TYPE_FLAGS, "YResourceLookupFlags");
  reg(Y_TYPE_FLAGS, "YSubprocessFlags");
}

}  // namespace

void y_io_types_ensure() {
  static std::once_flag once;
  // Threads that arrive during the first call wait for it to finish, so none goes on with half the
  // types registered. register_io_types must not call back into y_io_types_ensure, which would
  // deadlock on the flag.
  std::call_once(once, register_io_types);
}

YType y_io_type_from_name(const char *name) {
  // Without this, a lookup made before any other use would miss the names.
  y_io_types_ensure();
  return y_type_from_name(name);
}
