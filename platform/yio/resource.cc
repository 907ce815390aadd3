// Resources: bundles read through the hashed table reader. A file entry
// holds a "(uuay)" value (size, flags, data); a directory entry lists its
// children.
#include "yio/resource.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "yio/resource-zlib.h"
#include "yio/resource-file.h"
#include "yio/yvdb.h"

struct _YResource {
  std::atomic<int> ref_count{1};
  YvdbTablePtr table;
};

namespace {

struct VariantUnref {
  void operator()(YVariant *value) const { y_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<YVariant, VariantUnref>;

void bytes_unref_notify(void *bytes) { y_bytes_unref(static_cast<YBytes *>(bytes)); }
void variant_unref_notify(void *value) { y_variant_unref(static_cast<YVariant *>(value)); }

void set_not_found(YError **error, const char *path) {
  y_set_error(error, Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND,
              _("The resource at '%s' does not exist"), path);
}

void set_damaged(YError **error, const char *path) {
  y_set_error(error, Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_INTERNAL,
              _("The resource at '%s' is damaged"), path);
}

// A file entry as stored: the content length, the flags and the data bytes.
struct Entry {
  yuint32 size = 0;
  yuint32 flags = 0;
  VariantPtr data;  // the "ay" child
  const void *bytes = nullptr;
  std::size_t n_bytes = 0;
};

enum class Found { kEntry, kMissing, kDamaged };

Found read_entry(YResource *resource, const char *path, Entry *entry) {
  if (!path || !*path) return Found::kMissing;
  VariantPtr value(yvdb_table_get_value(resource->table.get(), path));
  if (!value) return Found::kMissing;
  if (strcmp(y_variant_get_type_string(value.get()), "(uuay)") != 0) return Found::kDamaged;
  VariantPtr size(y_variant_get_child_value(value.get(), 0));
  VariantPtr flags(y_variant_get_child_value(value.get(), 1));
  entry->size = y_variant_get_uint32(size.get());
  entry->flags = y_variant_get_uint32(flags.get());
  entry->data.reset(y_variant_get_child_value(value.get(), 2));
  ysize n = 0;
  entry->bytes = y_variant_get_fixed_array(entry->data.get(), &n, 1);
  entry->n_bytes = n;
  if (entry->flags & ~yuint32{Y_RESOURCE_FLAGS_COMPRESSED}) return Found::kDamaged;
  // Uncompressed data carries one zero byte after the content.
  if (!(entry->flags & Y_RESOURCE_FLAGS_COMPRESSED) && entry->n_bytes != std::size_t{entry->size} + 1)
    return Found::kDamaged;
  return Found::kEntry;
}

bool valid_child_name(std::string_view name) {
  // A NUL would cut the name short in the C API's strings.
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  auto slash = name.find('/');
  return slash == std::string_view::npos || slash == name.size() - 1;
}

}  // namespace

extern "C" {

YQuark y_resource_error_quark(void) { return y_quark_from_static_string("y-resource-error-quark"); }

YResource *y_resource_new_from_data(YBytes *data, YError **error) {
  y_return_val_if_fail(data != nullptr, nullptr);
  ysize size = 0;
  const void *bytes = y_bytes_get_data(data, &size);
  y_bytes_ref(data);
  YErrorHolder table_error;
  YvdbTable *table = yvdb_table_new_from_data(bytes, size, false, bytes_unref_notify, data,
                                              table_error.out());
  if (!table) {
    y_set_error_literal(error, Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_INTERNAL,
                        _("The data is not a valid resource bundle"));
    return nullptr;
  }
  auto *resource = new YResource;
  resource->table.reset(table);
  return resource;
}

YResource *y_resource_load(const char *filename, YError **error) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  YBytes *bytes = y_resource_map_file(filename, error);
  if (!bytes) return nullptr;
  YResource *resource = y_resource_new_from_data(bytes, error);
  y_bytes_unref(bytes);
  return resource;
}

YResource *y_resource_ref(YResource *resource) {
  y_return_val_if_fail(resource != nullptr, nullptr);
  resource->ref_count.fetch_add(1, std::memory_order_relaxed);
  return resource;
}

void y_resource_unref(YResource *resource) {
  if (!resource) return;
  if (resource->ref_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete resource;
}

YBytes *y_resource_lookup_data(YResource *resource, const char *path,
                               YResourceLookupFlags lookup_flags, YError **error) {
  y_return_val_if_fail(resource != nullptr, nullptr);
  y_return_val_if_fail(path != nullptr, nullptr);
  (void)lookup_flags;
  Entry entry;
  switch (read_entry(resource, path, &entry)) {
    case Found::kMissing: set_not_found(error, path); return nullptr;
    case Found::kDamaged: set_damaged(error, path); return nullptr;
    case Found::kEntry: break;
  }
  if (entry.flags & Y_RESOURCE_FLAGS_COMPRESSED) {
    void *inflated = nullptr;
    if (!y_resource_zlib_inflate(entry.bytes, entry.n_bytes, entry.size, &inflated, nullptr)) {
      set_damaged(error, path);
      return nullptr;
    }
    return y_bytes_new_take(inflated, entry.size);
  }
  if (entry.size == 0) return y_bytes_new_static(nullptr, 0);
  // The buffer shares the bundle's bytes for as long as it lives.
  YVariant *keep = entry.data.release();
  return y_bytes_new_with_free_func(entry.bytes, entry.size, variant_unref_notify, keep);
}

yboolean y_resource_get_info(YResource *resource, const char *path,
                             YResourceLookupFlags lookup_flags, ysize *size, yuint32 *flags,
                             YError **error) {
  y_return_val_if_fail(resource != nullptr, FALSE);
  y_return_val_if_fail(path != nullptr, FALSE);
  (void)lookup_flags;
  Entry entry;
  switch (read_entry(resource, path, &entry)) {
    case Found::kMissing: set_not_found(error, path); return FALSE;
    case Found::kDamaged: set_damaged(error, path); return FALSE;
    case Found::kEntry: break;
  }
  if (size) *size = entry.size;
  if (flags) *flags = entry.flags;
  return TRUE;
}

char **y_resource_enumerate_children(YResource *resource, const char *path,
                                     YResourceLookupFlags lookup_flags, YError **error) {
  y_return_val_if_fail(resource != nullptr, nullptr);
  y_return_val_if_fail(path != nullptr, nullptr);
  (void)lookup_flags;
  std::string dir = path;
  if (dir.empty() || dir.back() != '/') dir += '/';
  auto names = y_resource_list_directory(resource, dir);
  if (!names) {
    set_not_found(error, path);
    return nullptr;
  }
  auto **strv = static_cast<char **>(y_malloc0_n(names->size() + 1, sizeof(char *)));
  for (std::size_t i = 0; i < names->size(); i++) strv[i] = y_strdup((*names)[i].c_str());
  return strv;
}

}  // extern "C"

std::optional<std::vector<std::string>> y_resource_list_directory(YResource *resource,
                                                                  const std::string &path) {
  auto names = yvdb_table_list(resource->table.get(), path);
  if (!names) return std::nullopt;
  // A damaged list could name its own directory again, a deeper path or one
  // child many times over. Only plain names, each once, are children, so a
  // walk of the tree visits every key at most once.
  std::unordered_set<std::string> seen;
  std::vector<std::string> children;
  children.reserve(names->size());
  for (const auto &name : *names)
    if (valid_child_name(name) && seen.insert(name).second) children.push_back(name);
  return children;
}
