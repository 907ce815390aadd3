// Extension points: named lists of types that modules (or the program)
// provide, with the modules that a module cache promises for each point,
// loaded when the point is first asked for its extensions.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ylem/log.h"
#include "yio/io-module-private.h"
#include "yobject/object.h"

// Owned by its point through a unique_ptr and not removed once added, so the raw pointers that the
// calls below hand out stay valid.
struct _YIOExtension {
  std::string name;
  YType type;
  yint priority;
};

// A point may exist with lazy modules before the program registers it; registering later finds the
// same object, with its modules still waiting.
struct _YIOExtensionPoint {
  std::string name;
  std::vector<std::unique_ptr<YIOExtension>> extensions;  // highest priority first
  std::vector<YIOModule *> lazy_modules;                  // references, loaded on first ask
};

namespace {

// The one lock guards the map and also both vectors inside every point. Points are added but not
// erased, so a pointer to one can be used after the lock is dropped.
struct Points {
  std::mutex lock;
  // std::less<> lets find() take a string_view without building a std::string first.
  std::map<std::string, std::unique_ptr<YIOExtensionPoint>, std::less<>> by_name;
};

Points &points() {
  static Points *p = new Points;  // lives for the whole process
  return *p;
}

// The caller holds the lock.
YIOExtensionPoint *find_locked(Points &p, std::string_view name) {
  auto it = p.by_name.find(name);
  return it == p.by_name.end() ? nullptr : it->second.get();
}

// Registering a name twice gives the same point back, with its extensions and lazy modules
// untouched. The caller holds the lock.
YIOExtensionPoint *register_locked(Points &p, const char *name) {
  if (YIOExtensionPoint *existing = find_locked(p, name)) return existing;
  auto point = std::make_unique<YIOExtensionPoint>();
  point->name = name;
  return p.by_name.emplace(name, std::move(point)).first->second.get();
}

// Loads the modules that were promised for the point; each loads once
// however many points list it.
void load_lazy_modules(YIOExtensionPoint *point) {
  // The list is moved out under the lock but loaded without it. A module's load function may call
  // y_io_extension_point_implement(), which takes the same non-recursive mutex and would deadlock
  // if it were still held here.
  std::vector<YIOModule *> modules;
  {
    std::lock_guard<std::mutex> guard(points().lock);
    modules.swap(point->lazy_modules);
  }
  for (YIOModule *module : modules) {
    // A module that fails to load does not stop the ones after it. No unuse follows, so the module
    // stays in use; the unref only gives back the reference taken when it was added.
    y_io_module_use(module);
    y_object_unref(module);
  }
}

}  // namespace

void y_io_extension_point_add_lazy_module(const char *point_name, YIOModule *module) {
  Points &p = points();
  std::lock_guard<std::mutex> guard(p.lock);
  // Creates the point when the name is new, so a directory can be scanned before the program has
  // registered its points.
  register_locked(p, point_name)
      ->lazy_modules.push_back(static_cast<YIOModule *>(y_object_ref(module)));
}

extern "C" {

YIOExtensionPoint *y_io_extension_point_register(const char *name) {
  y_return_val_if_fail(name != nullptr && *name, nullptr);
  Points &p = points();
  std::lock_guard<std::mutex> guard(p.lock);
  return register_locked(p, name);
}

// Finds points known only from a module cache too, and loads no modules.
YIOExtensionPoint *y_io_extension_point_lookup(const char *name) {
  y_return_val_if_fail(name != nullptr, nullptr);
  Points &p = points();
  std::lock_guard<std::mutex> guard(p.lock);
  return find_locked(p, name);
}

YIOExtension *y_io_extension_point_implement(const char *extension_point_name, YType type,
                                             const char *extension_name, yint priority) {
  y_return_val_if_fail(extension_point_name != nullptr, nullptr);
  y_return_val_if_fail(extension_name != nullptr, nullptr);
  Points &p = points();
  std::lock_guard<std::mutex> guard(p.lock);
  // Unlike the lazy-module path, this does not create the point: it must have been registered or
  // named by a cache before.
  YIOExtensionPoint *point = find_locked(p, extension_point_name);
  if (!point) {
    y_warning("Tried to implement the extension point '%s', which is not registered",
              extension_point_name);
    return nullptr;
  }
  if (!y_type_name(type)) {
    y_warning("Tried to implement the extension point '%s' with an unregistered type",
              extension_point_name);
    return nullptr;
  }
  // Names are unique within a point. The first extension to take a name keeps it, and a later one
  // gets null whatever its priority.
  for (const auto &e : point->extensions)
    if (e->name == extension_name) {
      y_warning("The extension point '%s' already has an extension named '%s'",
                extension_point_name, extension_name);
      return nullptr;
    }
  auto extension = std::make_unique<YIOExtension>(YIOExtension{extension_name, type, priority});
  // Stops at the first strictly lower priority, so equal priorities stay in the order they were
  // added. With 10, 5, 5 present, a 7 goes to index 1 and another 5 goes to the end.
  auto at = std::find_if(point->extensions.begin(), point->extensions.end(),
                         [&](const auto &e) { return e->priority < priority; });
  // Inserting may move the unique_ptrs within the vector, but not the extensions they point to.
  return point->extensions.insert(at, std::move(extension))->get();
}

YIOExtension **y_io_extension_point_get_extensions(YIOExtensionPoint *extension_point,
                                                   yuint *n_extensions) {
  y_return_val_if_fail(extension_point != nullptr, nullptr);
  // Must come before the guard below, because it takes the same lock itself.
  load_lazy_modules(extension_point);
  std::lock_guard<std::mutex> guard(points().lock);
  size_t n = extension_point->extensions.size();
  // One slot more than n, zeroed by y_malloc0, ends the array with a null, so a caller can walk it
  // without the count. The array is a new allocation for the caller; the extensions in it still
  // belong to the point.
  auto *out = static_cast<YIOExtension **>(y_malloc0((n + 1) * sizeof(YIOExtension *)));
  for (size_t i = 0; i < n; i++) out[i] = extension_point->extensions[i].get();
  if (n_extensions) *n_extensions = static_cast<yuint>(n);
  return out;
}

YIOExtension *y_io_extension_point_get_extension_by_name(YIOExtensionPoint *extension_point,
                                                         const char *name) {
  y_return_val_if_fail(extension_point != nullptr, nullptr);
  y_return_val_if_fail(name != nullptr, nullptr);
  // All waiting modules of the point are loaded, even when the name is already present.
  load_lazy_modules(extension_point);
  std::lock_guard<std::mutex> guard(points().lock);
  for (const auto &e : extension_point->extensions)
    if (e->name == name) return e.get();
  return nullptr;
}

// These getters take no lock, because an extension's fields are not changed after it is added.
YType y_io_extension_get_type(YIOExtension *extension) {
  y_return_val_if_fail(extension != nullptr, 0);
  return extension->type;
}

// The string belongs to the extension and must not be freed.
const char *y_io_extension_get_name(YIOExtension *extension) {
  y_return_val_if_fail(extension != nullptr, nullptr);
  return extension->name.c_str();
}

yint y_io_extension_get_priority(YIOExtension *extension) {
  y_return_val_if_fail(extension != nullptr, 0);
  return extension->priority;
}

}  // extern "C"
