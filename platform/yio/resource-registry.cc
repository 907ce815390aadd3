// The process-wide list of registered resources and the static resources
// that generated sources register when they are loaded.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include "yio/resource.h"

namespace {

// Constructors of generated sources may run before any other static
// initialisation, so the list is created on first use and never destroyed.
struct Registry {
  // Guards `resources`. It is held only to change or copy the list, not while a resource is
  // searched.
  std::mutex lock;
  std::vector<YResource *> resources;  // one reference each, registration order
};

// The language makes the first call initialise the static once even when threads race, so they all
// get the same list.
Registry &registry() {
  static Registry *instance = new Registry;
  return *instance;
}

// A snapshot with a reference to each resource, so lookups run unlocked.
std::vector<YResourcePtr> snapshot() {
  Registry &r = registry();
  std::lock_guard guard(r.lock);
  std::vector<YResourcePtr> list;
  list.reserve(r.resources.size());
  // The reference taken here keeps a resource alive through a lookup even if another thread
  // unregisters it meanwhile.
  for (YResource *resource : r.resources) list.emplace_back(y_resource_ref(resource));
  return list;
}

void set_not_found(YError **error, const char *path) {
  y_set_error(error, Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND,
              _("The resource at '%s' does not exist"), path);
}

// Guards the `resource` and `next` fields of the static records. It is released before the
// registry is called, so the two locks are not held together.
std::mutex &static_lock() {
  static std::mutex *lock = new std::mutex;
  return *lock;
}

// Opens the record's data in place. The resource takes its own reference to the bytes, so the
// local one is dropped at once; data that is not a valid bundle gives null.
YResource *open_static(YStaticResource *static_resource) {
  YBytes *bytes = y_bytes_new_static(static_resource->data, static_resource->data_len);
  YResource *resource = y_resource_new_from_data(bytes, nullptr);
  y_bytes_unref(bytes);
  return resource;
}

}  // namespace

extern "C" {

// The list takes its own reference and the caller keeps theirs. Registering a resource twice adds
// two entries, each of which needs its own unregister.
void y_resources_register(YResource *resource) {
  y_return_if_fail(resource != nullptr);
  Registry &r = registry();
  std::lock_guard guard(r.lock);
  r.resources.push_back(y_resource_ref(resource));
}

void y_resources_unregister(YResource *resource) {
  y_return_if_fail(resource != nullptr);
  Registry &r = registry();
  YResource *found = nullptr;
  {
    std::lock_guard guard(r.lock);
    auto it = std::find(r.resources.begin(), r.resources.end(), resource);
    if (it != r.resources.end()) {
      // The list's reference moves to `found` and is dropped after the lock is released, because
      // dropping the last one destroys the resource.
      found = *it;
      r.resources.erase(it);
    }
  }
  if (!found) {
    y_warning("y_resources_unregister: the resource was not registered");
    return;
  }
  y_resource_unref(found);
}

// Asks the resources in registration order and returns the first hit, so an earlier resource hides
// the same path in a later one.
YBytes *y_resources_lookup_data(const char *path, YResourceLookupFlags lookup_flags,
                                YError **error) {
  y_return_val_if_fail(path != nullptr, nullptr);
  for (const auto &resource : snapshot()) {
    YErrorHolder local;
    if (YBytes *data = y_resource_lookup_data(resource.get(), path, lookup_flags, local.out()))
      return data;
    // Only "not found" moves the search on. A damaged entry ends it with that error, even if a
    // later resource holds a good copy.
    if (!y_error_matches(local.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND)) {
      y_propagate_error(error, local.release());
      return nullptr;
    }
  }
  set_not_found(error, path);
  return nullptr;
}

// Searches in the same order and with the same stop rule as y_resources_lookup_data, so both
// answer for the same resource while the list is unchanged.
yboolean y_resources_get_info(const char *path, YResourceLookupFlags lookup_flags, ysize *size,
                              yuint32 *flags, YError **error) {
  y_return_val_if_fail(path != nullptr, FALSE);
  for (const auto &resource : snapshot()) {
    YErrorHolder local;
    if (y_resource_get_info(resource.get(), path, lookup_flags, size, flags, local.out()))
      return TRUE;
    if (!y_error_matches(local.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND)) {
      y_propagate_error(error, local.release());
      return FALSE;
    }
  }
  set_not_found(error, path);
  return FALSE;
}

// Merges the directory's children from all registered resources. A name keeps the place where it
// was first seen: a, b from one and b, c from the next give a, b, c.
char **y_resources_enumerate_children(const char *path, YResourceLookupFlags lookup_flags,
                                      YError **error) {
  y_return_val_if_fail(path != nullptr, nullptr);
  (void)lookup_flags;
  std::string dir = path;
  if (dir.empty() || dir.back() != '/') dir += '/';
  std::vector<std::string> names;
  // Kept apart from `names`, since a directory that exists but has no children gives an empty
  // list, not an error.
  bool any = false;
  for (const auto &resource : snapshot()) {
    auto children = y_resource_list_directory(resource.get(), dir);
    if (!children) continue;
    any = true;
    for (auto &name : *children)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (!any) {
    set_not_found(error, path);
    return nullptr;
  }
  // The extra zeroed slot is the null that ends the array.
  auto **strv = static_cast<char **>(y_malloc0_n(names.size() + 1, sizeof(char *)));
  for (std::size_t i = 0; i < names.size(); i++) strv[i] = y_strdup(names[i].c_str());
  return strv;
}

void y_static_resource_init(YStaticResource *static_resource) {
  y_return_if_fail(static_resource != nullptr);
  YResource *registered = nullptr;
  {
    std::lock_guard guard(static_lock());
    if (static_resource->next) return;  // already registered
    // y_static_resource_get_resource may have opened it already; then that same resource is
    // registered.
    if (!static_resource->resource) static_resource->resource = open_static(static_resource);
    if (!static_resource->resource) return;
    // `next` only marks the record as registered here.
    static_resource->next = static_resource;
    registered = static_resource->resource;
  }
  y_resources_register(registered);
}

// Two references may have to go: the list's, dropped by unregistering, and the record's own from
// open_static. Clearing both fields under the lock makes a second call do nothing and lets a later
// init start afresh.
void y_static_resource_fini(YStaticResource *static_resource) {
  y_return_if_fail(static_resource != nullptr);
  YResource *resource = nullptr;
  bool was_registered = false;
  {
    std::lock_guard guard(static_lock());
    resource = static_resource->resource;
    was_registered = static_resource->next != nullptr;
    static_resource->resource = nullptr;
    static_resource->next = nullptr;
  }
  if (!resource) return;
  if (was_registered) y_resources_unregister(resource);
  y_resource_unref(resource);
}

// Opens the resource on first use without registering it. The returned pointer is borrowed from
// the record, so a caller that needs it beyond y_static_resource_fini must take a reference.
YResource *y_static_resource_get_resource(YStaticResource *static_resource) {
  y_return_val_if_fail(static_resource != nullptr, nullptr);
  std::lock_guard guard(static_lock());
  if (!static_resource->resource) static_resource->resource = open_static(static_resource);
  return static_resource->resource;
}

}  // extern "C"
