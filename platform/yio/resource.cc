// Resources: bundles read through the hashed table reader. A file entry
// holds a "(uuay)" value (size, flags, data); a directory entry lists its
// children.
#include "yio/resource.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/prefetch.h"
#include "ylem/ptr.h"
#include "ylem/refcount.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "yio/resource-zlib.h"
#include "yio/resource-file.h"
#include "yio/yvdb.h"

struct _YResource : YThreadSafeRefCounted<_YResource> {
  YvdbTablePtr table;
};

namespace {

using VariantPtr = YPtr<YVariant, y_variant_unref>;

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

enum class YResourceFound { kEntry, kMissing, kDamaged };

yuint32 stored_u32(const char *at, bool swapped) {
  yuint32 v;
  memcpy(&v, at, 4);
  return swapped ? __builtin_bswap32(v) : v;
}

// The usual form of a stored entry, read straight from the wrapper's bytes:
// the type header of "(uuay)", size, flags, the data's length and the data.
// False for anything else, which the variant reader then judges.
bool parse_stored_entry(std::string_view raw, bool swapped, YResourceEntry *entry) {
  static const char kHeader[8] = {6, '(', 'u', 'u', 'a', 'y', ')', 0};
  if (raw.size() < 20 || memcmp(raw.data(), kHeader, sizeof kHeader) != 0) return false;
  yuint32 n = stored_u32(raw.data() + 16, swapped);
  if (raw.size() - 20 != n) return false;
  entry->size = stored_u32(raw.data() + 8, swapped);
  entry->flags = stored_u32(raw.data() + 12, swapped);
  entry->data = raw.data() + 20;
  entry->n_data = n;
  return true;
}

YResourceFound check_entry(const YResourceEntry &entry) {
  if (entry.flags & ~yuint32{Y_RESOURCE_FLAGS_COMPRESSED}) return YResourceFound::kDamaged;
  // Uncompressed data carries one zero byte after the content.
  if (!(entry.flags & Y_RESOURCE_FLAGS_COMPRESSED) && entry.n_data != std::size_t{entry.size} + 1)
    return YResourceFound::kDamaged;
  return YResourceFound::kEntry;
}

YResourceFound read_entry_as_variant(YResource *resource, const char *path, YResourceEntry *entry) {
  VariantPtr value(yvdb_table_get_value(resource->table.get(), path));
  if (!value) return YResourceFound::kMissing;
  if (strcmp(y_variant_get_type_string(value.get()), "(uuay)") != 0)
    return YResourceFound::kDamaged;
  VariantPtr size(y_variant_get_child_value(value.get(), 0));
  VariantPtr flags(y_variant_get_child_value(value.get(), 1));
  entry->size = y_variant_get_uint32(size.get());
  entry->flags = y_variant_get_uint32(flags.get());
  entry->keep.reset(y_variant_get_child_value(value.get(), 2));
  ysize n = 0;
  entry->data = y_variant_get_fixed_array(entry->keep.get(), &n, 1);
  entry->n_data = n;
  return check_entry(*entry);
}

YResourceFound read_entry(YResource *resource, const char *path, YResourceEntry *entry) {
  if (!path || !*path) return YResourceFound::kMissing;
  VariantPtr raw(yvdb_table_get_raw_value(resource->table.get(), path));
  if (!raw) return YResourceFound::kMissing;
  std::string_view bytes(static_cast<const char *>(y_variant_get_data(raw.get())),
                         y_variant_get_size(raw.get()));
  if (parse_stored_entry(bytes, yvdb_table_is_byteswapped(resource->table.get()), entry)) {
    entry->keep = std::move(raw);
    return check_entry(*entry);
  }
  return read_entry_as_variant(resource, path, entry);
}

// Every name of a listing goes through the two checks below, so they read
// the name eight bytes at a time (never past its end).
std::uint64_t load_word(const char *at) {
  std::uint64_t word;
  memcpy(&word, at, 8);
  return word;
}

// The high bit of every zero byte of `word`, and perhaps of bytes above the
// lowest one (the borrow runs on): exact as a test for any zero byte.
std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  return (word - kOnes) & ~word & (kOnes << 7);
}

bool valid_child_name(std::string_view name) {
  // A NUL would cut the name short in the C API's strings; a slash may only
  // end a directory's name.
  if (name.empty() || name.back() == '\0') return false;
  const char *p = name.data();
  std::size_t n = name.size() - 1;  // the last byte may be a slash
  auto bad = [](std::uint64_t word) {
    return zero_bytes(word) | zero_bytes(word ^ 0x2F2F2F2F2F2F2F2Fu);
  };
  if (n < 8) {
    for (std::size_t i = 0; i < n; i++)
      if (p[i] == '\0' || p[i] == '/') return false;
    return true;
  }
  // The first eight and the last eight, overlapping; most names need no more.
  std::uint64_t found = bad(load_word(p)) | bad(load_word(p + n - 8));
  for (std::size_t i = 8; i + 8 < n; i += 8) found |= bad(load_word(p + i));
  return found == 0;
}

// Whether `a` sorts before `b` in unsigned byte order, as the writer lists
// names.
bool sorts_before(std::string_view a, std::string_view b) {
  auto word_before = [](std::uint64_t x, std::uint64_t y) {
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      x = __builtin_bswap64(x);  // the first byte the most significant
      y = __builtin_bswap64(y);
    }
    return x < y;
  };
  std::size_t n = std::min(a.size(), b.size());
  if (n < 8) {
    for (std::size_t i = 0; i < n; i++)
      if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    return a.size() < b.size();
  }
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t x = load_word(a.data() + i), y = load_word(b.data() + i);
    if (x != y) return word_before(x, y);
  }
  // The last eight, overlapping bytes already found equal.
  std::uint64_t x = load_word(a.data() + n - 8), y = load_word(b.data() + n - 8);
  if (x != y) return word_before(x, y);
  return a.size() < b.size();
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
  YvdbTable *table =
      yvdb_table_new_from_data(bytes, size, false, bytes_unref_notify, data, table_error.out());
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
  resource->retain();
  return resource;
}

void y_resource_unref(YResource *resource) {
  if (!resource) return;
  resource->release();
}

YBytes *y_resource_lookup_data(YResource *resource, const char *path,
                               YResourceLookupFlags lookup_flags, YError **error) {
  y_return_val_if_fail(resource != nullptr, nullptr);
  y_return_val_if_fail(path != nullptr, nullptr);
  (void)lookup_flags;
  YResourceEntry entry;
  if (!y_resource_find_entry(resource, path, &entry, error)) return nullptr;
  if (entry.flags & Y_RESOURCE_FLAGS_COMPRESSED) {
    void *inflated = nullptr;
    if (!y_resource_zlib_inflate(entry.data, entry.n_data, entry.size, &inflated, nullptr)) {
      set_damaged(error, path);
      return nullptr;
    }
    return y_bytes_new_take(inflated, entry.size);
  }
  if (entry.size == 0) return y_bytes_new_static(nullptr, 0);
  // The buffer shares the bundle's bytes for as long as it lives.
  YVariant *keep = entry.keep.release();
  return y_bytes_new_with_free_func(entry.data, entry.size, variant_unref_notify, keep);
}

yboolean y_resource_get_info(YResource *resource, const char *path,
                             YResourceLookupFlags lookup_flags, ysize *size, yuint32 *flags,
                             YError **error) {
  y_return_val_if_fail(resource != nullptr, FALSE);
  y_return_val_if_fail(path != nullptr, FALSE);
  (void)lookup_flags;
  YResourceEntry entry;
  if (!y_resource_find_entry(resource, path, &entry, error)) return FALSE;
  if (size) *size = entry.size;
  if (flags) *flags = entry.flags;
  return TRUE;
}

char **y_resource_enumerate_children(YResource *resource, const char *path,
                                     YResourceLookupFlags lookup_flags, YError **error) {
  y_return_val_if_fail(resource != nullptr, nullptr);
  y_return_val_if_fail(path != nullptr, nullptr);
  (void)lookup_flags;
  auto children = y_resource_list_entries(resource, path, error);
  if (!children) return nullptr;
  auto **strv = static_cast<char **>(y_malloc0_n(children->size() + 1, sizeof(char *)));
  for (std::size_t i = 0; i < children->size(); i++)
    strv[i] = y_strndup((*children)[i].name.data(), (*children)[i].name.size());
  return strv;
}

}  // extern "C"

bool y_resource_find_entry(YResource *resource, const char *path, YResourceEntry *entry,
                           YError **error) {
  switch (read_entry(resource, path, entry)) {
    case YResourceFound::kMissing: set_not_found(error, path); return false;
    case YResourceFound::kDamaged: set_damaged(error, path); return false;
    case YResourceFound::kEntry: return true;
  }
  return false;
}

std::optional<std::vector<YResourceChild>> y_resource_list_entries(YResource *resource,
                                                                   const std::string &path,
                                                                   YError **error) {
  YvdbTable *table = resource->table.get();
  std::string dir = path;
  if (dir.empty() || dir.back() != '/') dir += '/';
  auto listed = yvdb_table_list_children(table, dir);
  if (!listed) {
    set_not_found(error, path.c_str());
    return std::nullopt;
  }
  // A damaged list could name its own directory again, a deeper path or one
  // child many times over. Only plain names, each once, are children, so a
  // walk of the tree visits every key at most once.
  // The writer lists children in ascending order, where a repeat cannot
  // hide; only from where a list leaves that order are the names
  // remembered. One pass, so that each name is fetched from the bundle once.
  std::unordered_set<std::string_view> seen;
  bool ascending = true;
  std::string_view previous;
  const YvdbChild *listed_at = listed->data();
  std::size_t n = listed->size();
  std::vector<YResourceChild> children;
  children.reserve(n);
  bool swapped = yvdb_table_is_byteswapped(table);
  // Each child's name and entry lie where its record points, all over the
  // bundle: they are fetched a few children ahead.
  constexpr std::size_t kAhead = 16;
  auto fetch = [&](std::size_t i) {
    if (i >= n) return;
    y_prefetch(listed_at[i].name.data());
    if (listed_at[i].value) y_prefetch(listed_at[i].value->data());
  };
  for (std::size_t i = 0; i < kAhead; i++) fetch(i);
  for (std::size_t i = 0; i < n; i++) {
    fetch(i + kAhead);
    const YvdbChild &child = listed_at[i];
    if (ascending && i > 0 && !sorts_before(previous, child.name)) {
      ascending = false;
      // Every name so far was distinct, being in ascending order.
      for (const YResourceChild &kept : children) seen.insert(kept.name);
    }
    previous = child.name;
    if (!valid_child_name(child.name) || (!ascending && !seen.insert(child.name).second)) continue;
    YResourceChild &out = children.emplace_back();
    out.name = child.name;
    // Each child is read once where the list points; only an entry of an
    // unusual form is looked up again by its path.
    if (!child.value) continue;
    YResourceEntry entry;
    YResourceFound found =
        parse_stored_entry(*child.value, swapped, &entry)
            ? check_entry(entry)
            : read_entry_as_variant(resource, (dir + std::string(out.name)).c_str(), &entry);
    out.is_file = found == YResourceFound::kEntry;
    out.size = entry.size;
    out.flags = entry.flags;
  }
  return children;
}

std::optional<std::vector<std::string>> y_resource_list_directory(YResource *resource,
                                                                  const std::string &path) {
  auto children = y_resource_list_entries(resource, path, nullptr);
  if (!children) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(children->size());
  for (const auto &child : *children) names.emplace_back(child.name);
  return names;
}
