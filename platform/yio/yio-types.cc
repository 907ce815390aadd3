// Registers the object, boxed and interface types of the I/O facilities
// when the library is loaded, so the type tree shows what the platform has.
#include <initializer_list>

#include "yobject/type.h"

namespace {

YType reg(YType parent, const char *name) { return y_type_register_static(parent, name); }

__attribute__((constructor)) void register_io_types() {
  y_type_ensure(Y_TYPE_OBJECT);

  reg(Y_TYPE_INTERFACE, "YAppInfo");
  reg(Y_TYPE_INTERFACE, "YFile");

  YType backend = reg(Y_TYPE_OBJECT, "YSettingsBackend");
  reg(backend, "YKeyfileSettingsBackend");
  reg(backend, "YMemorySettingsBackend");
  reg(Y_TYPE_OBJECT, "YSettings");
  reg(Y_TYPE_OBJECT, "YDBusConnection");
  reg(Y_TYPE_OBJECT, "YSubprocess");
  reg(Y_TYPE_OBJECT, "YDesktopAppInfo");
  reg(Y_TYPE_OBJECT, "YFileMonitor");

  for (const char *name : {"YResource", "YSettingsSchemaSource", "YSettingsSchema",
                           "YSettingsSchemaKey", "YDBusNodeInfo", "YDBusInterfaceInfo",
                           "YDBusMethodInfo", "YDBusSignalInfo", "YDBusPropertyInfo",
                           "YDBusArgInfo", "YDBusAnnotationInfo"})
    reg(Y_TYPE_BOXED, name);

  reg(Y_TYPE_ENUM, "YBusType");
  reg(Y_TYPE_FLAGS, "YDBusCallFlags");
  reg(Y_TYPE_FLAGS, "YResourceLookupFlags");
  reg(Y_TYPE_FLAGS, "YSubprocessFlags");
}

}  // namespace
