// The hashed table reader: tables, their keys and values read from a file
// or from memory, every offset checked against the data's end.
#include "yio/yvdb.h"

#include "yio/resource-file.h"
#include "ylem/error.h"
#include "ylem/log.h"
#include "ylem/prefetch.h"
#include "ylem/refcount.h"
#include "ylem/variant.h"
#include "ylem/yvdb-format.h"
#include "ylem/fd.h"
#include "ylem/oom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kHeaderSize = kYvdbHeaderSize;
constexpr std::size_t kItemSize = kYvdbItemSize;
// Tested before the parent's range, so the end of a chain is not mistaken for an index beyond the
// items.
constexpr yuint32 kNoParent = kYvdbNoParent;

// Reads byte by byte, so `at` needs no alignment and the host's byte order does not matter: bytes
// 01 02 00 00 give 0x0201 = 513. The words of the table structure are read this way even when the
// file's values are byte-swapped. The caller must have checked that four bytes are there.
yuint32 get_u32(const std::uint8_t *at) {
  return yuint32{at[0]} | yuint32{at[1]} << 8 | yuint32{at[2]} << 16 | yuint32{at[3]} << 24;
}

// The bytes every table of one file reads, kept alive by tables and values,
// and where they came from.
struct Source {
  YBytes *bytes = nullptr;
  const std::uint8_t *data = nullptr;  // over bytes
  std::size_t size = 0;
  std::string filename;  // empty unless opened from a file
  struct stat identity {};

  // Takes over the caller's reference to `taken`; the destructor drops it, which is also what ends
  // a caller-supplied buffer and runs its notify.
  explicit Source(YBytes *taken) : bytes(taken) {
    ysize n = 0;
    data = static_cast<const std::uint8_t *>(y_bytes_get_data(bytes, &n));
    size = n;
  }
  // A copy would drop the same reference twice, so sharing goes through shared_ptr<Source>
  // instead.
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;
  ~Source() { y_bytes_unref(bytes); }
};

// One decoded item record. Nothing in it has been checked: parent, key range and value range come
// straight from the file, and each user tests the ones it needs. Depending on the type, the value
// range holds a stored variant, an array of child indices or the hash block of a nested table.
struct Item {
  yuint32 hash;
  yuint32 parent;
  yuint32 key_start;
  yuint16 key_size;
  std::uint8_t type;
  yuint32 value_start;
  yuint32 value_end;
};

// What reading items takes from one table: the file's bytes and where the
// table's records start. A copy held in locals lets a loop over many items
// keep it in registers.
struct ItemBytes {
  const std::uint8_t *data;
  std::uint64_t size;
  const std::uint8_t *records;

  // The range [start, end) when it lies inside the data.
  bool range_ok(yuint32 start, yuint32 end) const { return start <= end && end <= size; }

  // Does no range check: `index` must be below the table's n_items, which parse_hash_block derived
  // from the bytes really present.
  const std::uint8_t *record(yuint32 index) const { return records + kItemSize * index; }

  Item item(yuint32 index) const {
    const std::uint8_t *at = record(index);
    return Item{get_u32(at + kYvdbItemHash),
                get_u32(at + kYvdbItemParent),
                get_u32(at + kYvdbItemKeyStart),
                static_cast<yuint16>(at[kYvdbItemKeySize] | at[kYvdbItemKeySize + 1] << 8),
                at[kYvdbItemType],
                get_u32(at + kYvdbItemValue),
                get_u32(at + kYvdbItemValue + 4)};
  }

  std::optional<std::string_view> key_part(const Item &it) const {
    // The sum is taken in 64 bits. A key_start of 0xFFFFFFF0 with a size of 0x20 would wrap to
    // 0x10 in 32 bits and pass the test.
    if (std::uint64_t{it.key_start} + it.key_size > size) return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(data) + it.key_start, it.key_size);
  }

  // The stored bytes of a value item.
  std::optional<std::string_view> value_part(const Item &it) const {
    // The range is tested before the subtraction below, which would wrap around if start lay after
    // end.
    if (it.type != kYvdbValueItem || !range_ok(it.value_start, it.value_end)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char *>(data) + it.value_start,
                            it.value_end - it.value_start);
  }
};

// Destroy notify for variants that read the file's bytes in place: `data` is the heap-allocated
// shared_ptr made in value_at, and deleting it gives up that variant's share of the Source.
void free_shared_source(void *data) { delete static_cast<std::shared_ptr<Source> *>(data); }

}  // namespace

struct YvdbTable : YRefCounted<YvdbTable> {
  // Shared with nested tables and with values read in place, so any of them can outlive the table
  // it was taken from.
  std::shared_ptr<Source> source;
  bool byteswapped = false;
  bool trusted = false;
  // This and `items` count from the start of the whole data, not of the hash block, so a nested
  // table works on the same base pointer as its parent.
  std::size_t buckets = 0;  // offset of the bucket words
  yuint32 n_buckets = 0;
  std::size_t items = 0;  // offset of the item records
  yuint32 n_items = 0;

  ItemBytes bytes() const { return ItemBytes{source->data, source->size, source->data + items}; }
  bool range_ok(yuint32 start, yuint32 end) const { return bytes().range_ok(start, end); }
  Item item(yuint32 index) const { return bytes().item(index); }
  std::optional<std::string_view> key_part(const Item &it) const { return bytes().key_part(it); }

  // The stored key part of an item. Below a parent the part is never empty
  // (the full key would repeat the parent's), so each step along a parent
  // chain shortens the key and a damaged chain cannot spin.
  std::optional<std::string_view> chain_part(const Item &it) const {
    auto part = key_part(it);
    if (part && part->empty() && it.parent != kNoParent) return std::nullopt;
    return part;
  }

  // Whether the parts along the parent chain of `index` join up to `key`. A
  // chain longer than the item count loops, and matches nothing.
  bool key_matches(yuint32 index, std::string_view key) const {
    // Keys are stored in pieces, so the match runs from the tail: for key "/a/b" held as "/", "a/"
    // and "b", it strips "b", then "a/", then "/", and matches because nothing is left at the root
    // item. Text left over there means a different key.
    for (yuint32 steps = 0; steps <= n_items; steps++) {
      Item it = item(index);
      auto part = chain_part(it);
      if (!part || !key.ends_with(*part)) return false;
      key.remove_suffix(part->size());
      if (it.parent == kNoParent) return key.empty();
      // The parent index comes from the file; item() on an index past the table's records would
      // read outside them.
      if (it.parent >= n_items) return false;
      index = it.parent;
    }
    return false;
  }

  std::optional<std::string> full_key(yuint32 index) const {
    // Same walk as key_matches, but the pieces are collected leaf first and joined in reverse. A
    // bad piece or parent anywhere on the chain gives nullopt rather than a partial key.
    std::vector<std::string_view> parts;
    for (yuint32 steps = 0; steps <= n_items; steps++) {
      Item it = item(index);
      auto part = chain_part(it);
      if (!part) return std::nullopt;
      parts.push_back(*part);
      if (it.parent == kNoParent) {
        std::string key;
        for (auto p = parts.rbegin(); p != parts.rend(); ++p) key += *p;
        return key;
      }
      if (it.parent >= n_items) return std::nullopt;
      index = it.parent;
    }
    return std::nullopt;
  }

  std::optional<Item> lookup(std::string_view key) const {
    // Guards the modulo below against division by zero; a table without buckets finds nothing.
    if (n_buckets == 0) return std::nullopt;
    yuint32 hash = yvdb_key_hash(key);
    yuint32 bucket = hash % n_buckets;
    const std::uint8_t *words = source->data + buckets;
    // Each bucket word is the index of the bucket's first item. Its items run up to the first item
    // of the next bucket, or to n_items for the last bucket.
    yuint32 first = get_u32(words + 4 * std::size_t{bucket});
    yuint32 last = bucket + 1 < n_buckets ? get_u32(words + 4 * std::size_t{bucket + 1}) : n_items;
    // Bucket words are unchecked file content. Clamping the end is enough, since a `first` at or
    // beyond it leaves the loop without a single read.
    if (last > n_items) last = n_items;
    for (yuint32 index = first; index < last; index++) {
      Item it = item(index);
      // Comparing hashes first avoids walking the parent chain for most items; the key comparison
      // then settles collisions.
      if (it.hash == hash && key_matches(index, key)) return it;
    }
    return std::nullopt;
  }

  // A variant over [start, end) of the data, keeping the data alive.
  YVariant *value_at(yuint32 start, yuint32 end, const YVariantType *type) const {
    // The caller must have passed the range through range_ok; no check is made here.
    const std::uint8_t *bytes = source->data + start;
    std::size_t size = end - start;
    if (reinterpret_cast<std::uintptr_t>(bytes) % 8 != 0) {
      // Values are read from 8-aligned buffers; misaligned input is copied.
      void *copy = malloc(size ? size : 1);
      // At least one byte is requested, so null can only mean that memory ran out, not that the
      // value is empty.
      if (!copy) return nullptr;
      if (size) memcpy(copy, bytes, size);
      // The variant owns this copy and frees it itself, so it holds no share of the Source.
      return y_variant_ref_sink(y_variant_new_from_data(type, copy, size, trusted, free, copy));
    }
    // The variant's notify takes a plain pointer, so the share of the Source travels in a
    // heap-allocated shared_ptr that free_shared_source deletes.
    auto *keep = new std::shared_ptr<Source>(source);
    return y_variant_ref_sink(
        y_variant_new_from_data(type, bytes, size, trusted, free_shared_source, keep));
  }
};

namespace {

// Fills the block fields of `table` from the hash block at [start, end).
bool parse_hash_block(YvdbTable *table, yuint32 start, yuint32 end) {
  // The block starts with two words, 8 bytes, that must be present before they are read. range_ok
  // comes first so that end - start cannot wrap.
  if (!table->range_ok(start, end) || end - start < 8) return false;
  const std::uint8_t *block = table->source->data + start;
  std::size_t size = end - start;
  // The low 27 bits count the bloom filter words. The filter is stepped over, not consulted:
  // lookup goes directly to the buckets.
  std::uint64_t n_bloom_words = get_u32(block) & ((1u << 27) - 1);
  yuint32 n_buckets = get_u32(block + 4);
  std::uint64_t bucket_offset = 8 + 4 * n_bloom_words;
  // Computed in 64 bits: 0x40000000 buckets take 2^32 bytes, which would become 0 in 32 bits and
  // slip past the size test.
  std::uint64_t item_offset = bucket_offset + 4 * std::uint64_t{n_buckets};
  if (item_offset > size) return false;
  // Fields are set only after the checks have passed. A block of 84 bytes with no bloom words and
  // one bucket has its bucket word at 8 and its items at 12, leaving 72 / 24 = 3 items; a
  // remainder too short for a record is ignored.
  table->buckets = start + bucket_offset;
  table->n_buckets = n_buckets;
  table->items = start + item_offset;
  table->n_items = static_cast<yuint32>((size - item_offset) / kItemSize);
  return true;
}

// Shared end of the ways to open a table. On failure the unfinished table is destroyed along with
// its share of the source, so a caller's notify runs in that case too.
YvdbTable *table_from_source(std::shared_ptr<Source> source, bool trusted, const char *what,
                             YError **error) {
  constexpr bool kHostLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

  auto table = std::make_unique<YvdbTable>();
  table->source = std::move(source);
  table->trusted = trusted;
  const std::uint8_t *data = table->source->data;
  bool valid = table->source->size >= kHeaderSize;
  if (valid && memcmp(data, kYvdbSignature, 8) == 0) {
    // The signature tells the byte order of the values, so whether they need swapping depends on
    // the host as well.
    table->byteswapped = !kHostLittle;
  } else if (valid && memcmp(data, kYvdbSwappedSignature, 8) == 0) {
    table->byteswapped = kHostLittle;
  } else {
    valid = false;
  }
  // `valid` must be tested first: with a short or empty input there are no root words to read.
  if (!valid || !parse_hash_block(table.get(), get_u32(data + kYvdbRootStart),
                                  get_u32(data + kYvdbRootStart + 4))) {
    y_set_error(error, Y_FILE_ERROR, Y_FILE_ERROR_INVAL, "Invalid hashed table file%s%s",
                *what ? " " : "", what);
    return nullptr;
  }
  // This is unique_ptr's release: the table passes to the caller, who gives it up with
  // yvdb_table_unref.
  return table.release();
}

std::string quoted(const char *filename) { return std::string("“") + filename + "”"; }

}  // namespace

YvdbTable *yvdb_table_new(const char *filename, bool trusted, YError **error) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  Fd fd(open(filename, O_RDONLY | O_CLOEXEC));
  auto fail = [&](int err) -> YvdbTable * {
    y_set_error(error, Y_FILE_ERROR, y_file_error_from_errno(err), "Failed to open file %s: %s",
                quoted(filename).c_str(), strerror(err));
    return nullptr;
  };
  if (!fd) return fail(errno);
  struct stat identity;
  if (fstat(fd.get(), &identity) != 0) return fail(errno);
  // Opening a directory read-only succeeds, so it has to be turned into an error here.
  if (S_ISDIR(identity.st_mode)) return fail(EISDIR);
  // Only a regular file long enough for a header is read: anything else is
  // not a table, and a FIFO or device is never read from.
  YBytes *bytes = nullptr;
  if (S_ISREG(identity.st_mode) && static_cast<std::size_t>(identity.st_size) >= kHeaderSize) {
    bytes = y_resource_map_fd(fd.get(), filename, false, error);
    if (!bytes) return nullptr;
  } else {
    // Empty bytes fail the header size test in table_from_source, which gives these files the same
    // "invalid" error as a bad signature.
    bytes = y_bytes_new_static(nullptr, 0);
  }
  auto source = std::make_shared<Source>(bytes);
  source->filename = filename;
  // Taken from the open descriptor, not the path, so it describes the file that was mapped even if
  // the path is replaced meanwhile. yvdb_table_is_valid compares against it.
  source->identity = identity;
  return table_from_source(std::move(source), trusted, quoted(filename).c_str(), error);
}

YvdbTable *yvdb_table_new_from_data(const void *data, std::size_t size, bool trusted,
                                    YDestroyNotify notify, void *user_data, YError **error) {
  // A null `data` counts as empty whatever `size` says. The notify belongs to the bytes object, so
  // it runs when the last share of the Source goes.
  auto source = std::make_shared<Source>(
      y_bytes_new_with_free_func(data, data ? size : 0, notify, user_data));
  return table_from_source(std::move(source), trusted, "", error);
}

YvdbTable *yvdb_table_new_from_bytes(const void *data, std::size_t size, bool trusted,
                                     YError **error) {
  auto source = std::make_shared<Source>(y_bytes_new(data, size));
  return table_from_source(std::move(source), trusted, "", error);
}

void yvdb_table_unref(YvdbTable *table) {
  y_return_if_fail(table != nullptr);
  table->release();
}

YVariant *yvdb_table_get_raw_value(YvdbTable *table, std::string_view key) {
  y_return_val_if_fail(table != nullptr, nullptr);
  auto it = table->lookup(key);
  if (!it || it->type != kYvdbValueItem || !table->range_ok(it->value_start, it->value_end))
    return nullptr;
  return table->value_at(it->value_start, it->value_end, Y_VARIANT_TYPE_VARIANT);
}

YVariant *yvdb_table_get_value(YvdbTable *table, std::string_view key) {
  YVariant *raw = yvdb_table_get_raw_value(table, key);
  if (!raw) return nullptr;
  // Unwraps the "v" container; the inner value stays usable after the wrapper's reference is
  // dropped.
  YVariant *value = y_variant_get_variant(raw);
  y_variant_unref(raw);
  // Swapping yields a separate value, so the reference to the stored one is dropped.
  if (value && table->byteswapped) {
    YVariant *swapped = y_variant_byteswap(value);
    y_variant_unref(value);
    value = swapped;
  }
  return value;
}

bool yvdb_table_has_value(YvdbTable *table, std::string_view key) {
  y_return_val_if_fail(table != nullptr, false);
  auto it = table->lookup(key);
  return it && it->type == kYvdbValueItem && table->range_ok(it->value_start, it->value_end);
}

YvdbTable *yvdb_table_get_table(YvdbTable *table, std::string_view key) {
  y_return_val_if_fail(table != nullptr, nullptr);
  auto it = table->lookup(key);
  if (!it || it->type != kYvdbNestedTable) return nullptr;
  auto nested = std::make_unique<YvdbTable>();
  // Only the Source is shared; the nested table's offsets are parsed afresh on each call. One
  // level is opened at a time, so a damaged file whose nested table points back at its parent
  // causes no recursion.
  nested->source = table->source;
  nested->byteswapped = table->byteswapped;
  nested->trusted = table->trusted;
  if (!parse_hash_block(nested.get(), it->value_start, it->value_end)) return nullptr;
  return nested.release();
}

std::optional<std::vector<YvdbChild>> yvdb_table_list_children(YvdbTable *table,
                                                               std::string_view key) {
  y_return_val_if_fail(table != nullptr, std::nullopt);
  auto it = table->lookup(key);
  if (!it) return std::nullopt;
  std::vector<YvdbChild> children;
  // An item of type 0 has no content: it lists as empty, unlike a missing key or another type,
  // which give nullopt.
  if (it->type == 0) return children;
  if (it->type != kYvdbListItem || !table->range_ok(it->value_start, it->value_end) ||
      (it->value_end - it->value_start) % 4 != 0)
    return std::nullopt;
  const ItemBytes bytes = table->bytes();
  const yuint32 n_items = table->n_items;
  const std::uint8_t *words = bytes.data + it->value_start;
  std::size_t n = (it->value_end - it->value_start) / 4;
  // Children lie all over the file: their records are fetched ahead, so the
  // memory reads overlap instead of waiting one after the other.
  constexpr std::size_t kAhead = 16;
  auto fetch = [&](std::size_t i) {
    yuint32 index = get_u32(words + 4 * i);
    // Prefetching skips bad indices silently; the main loop is what rejects them.
    if (index < n_items) y_prefetch(bytes.record(index));
  };
  // Primes the first 16 records; the main loop then stays 16 ahead. With 40 children, 0 to 15 are
  // fetched here and 16 to 39 during steps 0 to 23.
  for (std::size_t i = 0; i < n && i < kAhead; i++) fetch(i);
  // `n` is bounded by the data's size, since the list's range was checked, so a damaged count
  // cannot ask for unlimited memory.
  children.resize(n);
  for (std::size_t i = 0; i < n; i++) {
    if (i + kAhead < n) fetch(i + kAhead);
    yuint32 index = get_u32(words + 4 * i);
    // One bad child rejects the whole list, so callers never get a partial one.
    if (index >= n_items) return std::nullopt;
    Item item = bytes.item(index);
    auto name = bytes.key_part(item);
    if (!name) return std::nullopt;
    children[i].name = *name;
    // A child that is no value item, or whose value range is bad, is still listed, with its name
    // alone.
    if (auto value = bytes.value_part(item)) children[i].value = *value;
  }
  return children;
}

std::optional<std::vector<std::string>> yvdb_table_list(YvdbTable *table, std::string_view key) {
  auto children = yvdb_table_list_children(table, key);
  if (!children) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(children->size());
  for (const YvdbChild &child : *children) names.emplace_back(child.name);
  return names;
}

std::optional<std::string_view> yvdb_table_raw_value(YvdbTable *table, std::string_view key) {
  y_return_val_if_fail(table != nullptr, std::nullopt);
  auto it = table->lookup(key);
  if (!it) return std::nullopt;
  return table->bytes().value_part(*it);
}

std::vector<std::string> yvdb_table_get_names(YvdbTable *table) {
  y_return_val_if_fail(table != nullptr, std::vector<std::string>());
  std::vector<std::string> names;
  // Items whose key cannot be rebuilt are left out, so the result can be shorter than n_items.
  for (yuint32 index = 0; index < table->n_items; index++)
    if (auto key = table->full_key(index)) names.push_back(std::move(*key));
  return names;
}

bool yvdb_table_is_valid(YvdbTable *table) {
  y_return_val_if_fail(table != nullptr, false);
  const Source &source = *table->source;
  if (source.filename.empty()) return true;
  struct stat now {};
  // Looks the path up again: a file renamed over it shows as another inode, a change in place as a
  // new size or modification time. A path that can no longer be examined counts as changed.
  if (stat(source.filename.c_str(), &now) != 0) return false;
  const struct stat &then = source.identity;
  return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
         now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

bool yvdb_table_is_byteswapped(const YvdbTable *table) {
  y_return_val_if_fail(table != nullptr, false);
  return table->byteswapped;
}
