// The hashed table writer: a tree of tables laid out and written in one call.
#include "yvdb-builder.h"

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/log.h"
#include "ylem/variant.h"
#include "ylem/yvdb-format.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "ylem/atomicfile.h"

namespace {

constexpr yuint32 kHeaderSize = kYvdbHeaderSize;
constexpr yuint32 kItemSize = kYvdbItemSize;
constexpr yuint32 kNoParent = kYvdbNoParent;
constexpr yuint32 kBloomShift = 5;
constexpr yuint32 kMaxBloomWords = 1u << 27;
constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 32;
constexpr std::size_t kMaxKeyPart = 0xFFFF;

void put_u32(std::uint8_t *at, yuint32 v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
  at[2] = static_cast<std::uint8_t>(v >> 16);
  at[3] = static_cast<std::uint8_t>(v >> 24);
}

void put_u16(std::uint8_t *at, yuint16 v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// A stretch of the file that is not in the image but copied from the
// source file when the file is written: it goes in front of image[at].
struct ExternalRange {
  std::size_t at;
  std::uint64_t source_offset;
  std::size_t size;
};

// The file image under construction. Blocks are placed one after another,
// each at the next multiple of its alignment, so the image grows at its end
// and positions in it are kept as offsets (the buffer moves as it grows).
// External values take file space but none in the image, so a file offset
// is the image position plus the external bytes placed before it.
struct FileBuilder {
  std::vector<std::uint8_t> image;
  std::vector<ExternalRange> external;
  std::uint64_t external_bytes = 0;
  bool byteswap = false;
  // Set when the tree needs more than the format can address; the write then fails.
  bool overflow = false;

  std::uint64_t end_offset() const { return image.size() + external_bytes; }
};

// The bucket array of the table being written; chains are linked through `next`.
struct HashTable {
  std::vector<YvdbItem *> buckets;
  yint32 n_buckets;
};

YvdbItem::~YvdbItem() {
  if (value) y_variant_unref(value);
  if (table) yvdb_hash_table_unref(table);
}

YvdbHashTable *yvdb_hash_table_new(YvdbHashTable *parent, const char *name_in_parent) {
  auto *table = new YvdbHashTable;
  if (parent) {
    YvdbItem *item = yvdb_hash_table_insert(parent, name_in_parent ? name_in_parent : "");
    yvdb_item_set_hash_table(item, table);
  }
  return table;
}

YvdbHashTable *yvdb_hash_table_ref(YvdbHashTable *table) {
  y_return_val_if_fail(table != nullptr, nullptr);
  table->retain();
  return table;
}

void yvdb_hash_table_unref(YvdbHashTable *table) {
  y_return_if_fail(table != nullptr);
  table->release();
}

YvdbItem *yvdb_hash_table_insert(YvdbHashTable *table, const char *key) {
  y_return_val_if_fail(table != nullptr, nullptr);
  y_return_val_if_fail(key != nullptr, nullptr);
  if (YvdbItem *present = yvdb_hash_table_lookup(table, key)) {
    // Replacing would leave dangling parent and child links behind.
    y_return_if_fail_warning(Y_LOG_DOMAIN, __func__, "key is not yet in the table");
    return present;
  }
  auto item = std::make_unique<YvdbItem>();
  item->key = key;
  item->hash_value = yvdb_key_hash(item->key);
  YvdbItem *raw = item.get();
  table->items.push_back(std::move(item));
  table->by_key.emplace(raw->key, raw);
  return raw;
}

void yvdb_hash_table_insert_string(YvdbHashTable *table, const char *key, const char *value) {
  y_return_if_fail(value != nullptr);
  YvdbItem *item = yvdb_hash_table_insert(table, key);
  if (item) yvdb_item_set_value(item, y_variant_new_string(value));
}

YvdbItem *yvdb_hash_table_lookup(YvdbHashTable *table, const char *key) {
  y_return_val_if_fail(table != nullptr, nullptr);
  y_return_val_if_fail(key != nullptr, nullptr);
  auto found = table->by_key.find(key);
  return found == table->by_key.end() ? nullptr : found->second;
}

yuint32 yvdb_hash_table_size(const YvdbHashTable *table) {
  y_return_val_if_fail(table != nullptr, 0);
  return static_cast<yuint32>(table->items.size());
}

namespace {
bool has_content(const YvdbItem *item) {
  return item->value || item->has_value_bytes || item->has_external_value || item->table ||
         item->child;
}
}  // namespace

void yvdb_item_set_value(YvdbItem *item, YVariant *value) {
  y_return_if_fail(item != nullptr && value != nullptr);
  y_return_if_fail(!has_content(item));
  item->value = y_variant_ref_sink(value);
}

namespace {
int leading_alignment(const char *type);
}  // namespace

void yvdb_item_set_value_bytes(YvdbItem *item, std::string type, std::vector<std::uint8_t> bytes) {
  y_return_if_fail(item != nullptr && leading_alignment(type.c_str()) > 0);
  y_return_if_fail(!has_content(item));
  item->has_value_bytes = true;
  item->value_type = std::move(type);
  item->value_bytes = std::move(bytes);
}

void yvdb_item_set_value_external(YvdbItem *item, std::uint64_t offset, std::size_t size) {
  y_return_if_fail(item != nullptr && size > 0);
  y_return_if_fail(!has_content(item));
  item->has_external_value = true;
  item->external_offset = offset;
  item->external_size = size;
}

void yvdb_item_set_hash_table(YvdbItem *item, YvdbHashTable *table) {
  y_return_if_fail(item != nullptr && table != nullptr);
  y_return_if_fail(!has_content(item));
  item->table = yvdb_hash_table_ref(table);
}

void yvdb_item_set_parent(YvdbItem *item, YvdbItem *parent) {
  y_return_if_fail(item != nullptr && parent != nullptr);
  y_return_if_fail(item->key.starts_with(parent->key));
  y_return_if_fail(!parent->value && !parent->has_value_bytes && !parent->has_external_value &&
                   !parent->table);
  y_return_if_fail(!item->parent && !item->sibling);

  YvdbItem **link = &parent->child;
  while (*link && (*link)->key.compare(item->key) <= 0) link = &(*link)->sibling;
  item->sibling = *link;
  *link = item;
  item->parent = parent;
}

namespace {

// Reserves `size` zeroed bytes at the next multiple of `alignment` and
// points the 8-byte field at `pointer` (an offset in the image) at them.
// Returns the offset of the bytes; nothing is reserved for size 0.
std::size_t file_builder_allocate(FileBuilder *fb, yuint32 alignment, std::size_t size,
                                  std::size_t pointer) {
  if (size == 0) return 0;
  std::uint64_t offset = fb->end_offset();
  std::size_t padding = (-offset) & (alignment - 1);
  offset += padding;
  std::uint64_t end = offset + size;
  if (end > kMaxFileSize) fb->overflow = true;
  std::size_t at = fb->image.size() + padding;
  fb->image.resize(at + size, 0);
  put_u32(&fb->image[pointer], static_cast<yuint32>(offset));
  put_u32(&fb->image[pointer + 4], static_cast<yuint32>(end));
  return at;
}

// Places an external value: padding in the image, then a range to copy.
void file_builder_add_external(FileBuilder *fb, const YvdbItem *item, std::size_t pointer) {
  std::uint64_t offset = fb->end_offset();
  std::size_t padding = (-offset) & 7;
  offset += padding;
  std::uint64_t end = offset + item->external_size;
  if (end > kMaxFileSize) fb->overflow = true;
  fb->image.resize(fb->image.size() + padding, 0);
  fb->external.push_back({fb->image.size(), item->external_offset, item->external_size});
  fb->external_bytes += item->external_size;
  put_u32(&fb->image[pointer], static_cast<yuint32>(offset));
  put_u32(&fb->image[pointer + 4], static_cast<yuint32>(end));
}

void file_builder_add_string(FileBuilder *fb, std::string_view string, std::size_t record) {
  if (string.size() > kMaxKeyPart) fb->overflow = true;
  std::uint64_t offset = fb->end_offset();
  fb->image.insert(fb->image.end(), string.begin(), string.end());
  if (fb->end_offset() > kMaxFileSize) fb->overflow = true;
  put_u32(&fb->image[record + kYvdbItemKeyStart], static_cast<yuint32>(offset));
  put_u16(&fb->image[record + kYvdbItemKeySize], static_cast<yuint16>(string.size()));
}

// Bytes that a value's serialisation puts in front of its first byte when it
// is stored inside a variant, or -1 where the value's bytes depend on more of
// their position than that (arrays, variants, the unit tuple).
int leading_alignment(const char *type) {
  if (std::size_t fixed = y_variant_basic_size(type[0])) return static_cast<int>(fixed);
  switch (type[0]) {
    case 's':
    case 'o': return 4;
    case 'g': return 1;
    case '(':
    case '{': return type[1] == ')' ? -1 : 8;
    default: return -1;
  }
}

// The stored variant is the type signature, padding, then the value's own
// bytes: these do not move with their position when it is aligned.
void file_builder_add_bytes(FileBuilder *fb, std::string_view type, const void *bytes,
                            std::size_t size, std::size_t pointer) {
  std::size_t alignment = static_cast<std::size_t>(leading_alignment(type.data()));
  std::size_t header = (2 + type.size() + alignment - 1) & ~(alignment - 1);
  std::size_t at = file_builder_allocate(fb, 8, header + size, pointer);
  std::uint8_t *data = &fb->image[at];
  data[0] = static_cast<std::uint8_t>(type.size());
  memcpy(data + 1, type.data(), type.size());
  if (size) memcpy(data + header, bytes, size);
}

void file_builder_add_value(FileBuilder *fb, YVariant *value, std::size_t pointer) {
  const char *type = y_variant_get_type_string(value);
  if (!fb->byteswap && leading_alignment(type) > 0 && y_variant_is_normal_form(value)) {
    file_builder_add_bytes(fb, type, y_variant_get_data(value), y_variant_get_size(value), pointer);
    return;
  }
  YVariant *inner = fb->byteswap ? y_variant_byteswap(value) : y_variant_ref(value);
  YVariant *wrapped = y_variant_ref_sink(y_variant_new_variant(inner));
  y_variant_unref(inner);
  YVariant *normal = y_variant_get_normal_form(wrapped);
  y_variant_unref(wrapped);
  std::size_t size = y_variant_get_size(normal);
  std::size_t at = file_builder_allocate(fb, 8, size, pointer);
  if (size) y_variant_store(normal, &fb->image[at]);
  y_variant_unref(normal);
}

// Reserves a hash block (header, bloom words, buckets, item records) and
// hands back the offsets of its bucket words and item records.
void file_builder_allocate_for_hash(FileBuilder *fb, yuint32 n_buckets, yuint32 n_items,
                                    yuint32 bloom_shift, yuint32 n_bloom_words,
                                    std::size_t *buckets, std::size_t *items, std::size_t pointer) {
  y_assert(n_bloom_words < kMaxBloomWords);
  std::size_t size = 8 + 4 * std::size_t{n_bloom_words} + 4 * std::size_t{n_buckets} +
                     kItemSize * std::size_t{n_items};
  std::size_t block = file_builder_allocate(fb, 4, size, pointer);
  put_u32(&fb->image[block], (bloom_shift << 27) | n_bloom_words);
  put_u32(&fb->image[block + 4], n_buckets);
  *buckets = block + 8 + 4 * std::size_t{n_bloom_words};
  *items = *buckets + 4 * std::size_t{n_buckets};
  y_assert(*items + kItemSize * std::size_t{n_items} == block + size);
}

void file_builder_add_hash(FileBuilder *fb, YvdbHashTable *table, std::size_t pointer);

void file_builder_add_item(FileBuilder *fb, YvdbItem *item, std::size_t record) {
  y_assert((item->value != nullptr) + item->has_value_bytes + item->has_external_value +
               (item->table != nullptr) + (item->child != nullptr) <=
           1);
  put_u32(&fb->image[record + kYvdbItemHash], item->hash_value);
  std::string_view stored = item->key;
  if (item->parent) {
    put_u32(&fb->image[record + kYvdbItemParent], item->parent->assigned_index);
    stored.remove_prefix(item->parent->key.size());
  } else {
    put_u32(&fb->image[record + kYvdbItemParent], kNoParent);
  }
  file_builder_add_string(fb, stored, record);

  std::size_t value = record + kYvdbItemValue;
  if (item->value) {
    fb->image[record + kYvdbItemType] = kYvdbValueItem;
    file_builder_add_value(fb, item->value, value);
  } else if (item->has_external_value) {
    fb->image[record + kYvdbItemType] = kYvdbValueItem;
    file_builder_add_external(fb, item, value);
  } else if (item->has_value_bytes && !fb->byteswap) {
    fb->image[record + kYvdbItemType] = kYvdbValueItem;
    file_builder_add_bytes(fb, item->value_type, item->value_bytes.data(), item->value_bytes.size(),
                           value);
  } else if (item->has_value_bytes) {
    fb->image[record + kYvdbItemType] = kYvdbValueItem;
    YVariant *decoded = y_variant_ref_sink(y_variant_new_from_data(
        reinterpret_cast<const YVariantType *>(item->value_type.c_str()), item->value_bytes.data(),
        item->value_bytes.size(), TRUE, nullptr, nullptr));
    file_builder_add_value(fb, decoded, value);
    y_variant_unref(decoded);
  } else if (item->child) {
    fb->image[record + kYvdbItemType] = kYvdbListItem;
    std::size_t n_children = 0;
    for (YvdbItem *child = item->child; child; child = child->sibling) ++n_children;
    std::size_t words = file_builder_allocate(fb, 4, 4 * n_children, value);
    std::size_t written = 0;
    for (YvdbItem *child = item->child; child; child = child->sibling)
      put_u32(&fb->image[words + 4 * written++], child->assigned_index);
    y_assert(written == n_children);
  } else if (item->table) {
    fb->image[record + kYvdbItemType] = kYvdbNestedTable;
    file_builder_add_hash(fb, item->table, value);
  }
  // Otherwise neither value, list nor table: type 0, which no reader acts on.
}

void file_builder_add_hash(FileBuilder *fb, YvdbHashTable *table, std::size_t pointer) {
  yuint32 n_items = static_cast<yuint32>(table->items.size());
  HashTable mytable{std::vector<YvdbItem *>(n_items, nullptr), static_cast<yint32>(n_items)};

  for (const auto &entry : table->items) {
    YvdbItem *item = entry.get();
    yuint32 bucket = item->hash_value % static_cast<yuint32>(mytable.n_buckets);
    item->next = mytable.buckets[bucket];
    mytable.buckets[bucket] = item;
  }

  yuint32 index = 0;
  for (YvdbItem *head : mytable.buckets)
    for (YvdbItem *item = head; item; item = item->next) item->assigned_index = index++;

  std::size_t buckets = 0;
  std::size_t items = 0;
  file_builder_allocate_for_hash(fb, n_items, n_items, kBloomShift, 0, &buckets, &items, pointer);

  index = 0;
  for (yint32 b = 0; b < mytable.n_buckets; b++) {
    put_u32(&fb->image[buckets + 4 * std::size_t(b)], index);
    for (YvdbItem *item = mytable.buckets[b]; item; item = item->next) {
      y_assert(index == item->assigned_index);
      file_builder_add_item(fb, item, items + kItemSize * std::size_t{index});
      index++;
    }
  }
  y_assert(index == n_items);
}

// The value bytes of an item in the file: as given, or decoded and turned
// into the other byte order.
void file_builder_add_value_bytes(FileBuilder *fb, std::string_view type, const std::uint8_t *bytes,
                                  std::size_t size, std::size_t pointer) {
  if (!fb->byteswap) {
    file_builder_add_bytes(fb, type, bytes, size, pointer);
    return;
  }
  std::string type_string(type);
  YVariant *decoded = y_variant_ref_sink(
      y_variant_new_from_data(reinterpret_cast<const YVariantType *>(type_string.c_str()), bytes,
                              size, TRUE, nullptr, nullptr));
  file_builder_add_value(fb, decoded, pointer);
  y_variant_unref(decoded);
}

// A table being laid out and the index arrays its layout needs.
struct FlatLevel {
  YvdbFlatTable table;
  std::vector<yuint32> hashes, head, next, order, assigned, bucket_start;
  std::vector<std::vector<yuint32>> children;
};

// One level per nesting depth, reused from table to table: thousands of
// small tables are laid out without allocating for each.
struct FlatWriter {
  FileBuilder *fb;
  YvdbFlatSource *source;
  std::vector<std::unique_ptr<FlatLevel>> levels;

  void add_hash(yuint32 id, std::size_t depth, std::size_t pointer);
};

void FlatWriter::add_hash(yuint32 id, std::size_t depth, std::size_t pointer) {
  if (levels.size() <= depth) levels.push_back(std::make_unique<FlatLevel>());
  FlatLevel &level = *levels[depth];
  YvdbFlatTable &table = level.table;
  table.clear();
  source->fill(id, table);
  const std::vector<YvdbFlatItem> &items = table.items;
  const yuint32 n_items = static_cast<yuint32>(items.size());

  // Bucket chains exactly as the tree writer links them: each item goes to
  // the head of its bucket's chain, in insertion order.
  std::vector<yuint32> &hashes = level.hashes, &head = level.head, &next = level.next;
  hashes.assign(n_items, 0);
  head.assign(n_items, kNoParent);
  next.assign(n_items, kNoParent);
  for (yuint32 i = 0; i < n_items; i++) {
    hashes[i] = yvdb_key_hash(items[i].key);
    yuint32 bucket = hashes[i] % n_items;
    next[i] = head[bucket];
    head[bucket] = i;
  }
  std::vector<yuint32> &order = level.order;  // insertion index of each assigned index
  order.clear();
  std::vector<yuint32> &assigned = level.assigned, &bucket_start = level.bucket_start;
  assigned.assign(n_items, 0);
  bucket_start.assign(n_items, 0);
  for (yuint32 b = 0; b < n_items; b++) {
    bucket_start[b] = static_cast<yuint32>(order.size());
    for (yuint32 i = head[b]; i != kNoParent; i = next[i]) {
      assigned[i] = static_cast<yuint32>(order.size());
      order.push_back(i);
    }
  }
  // Children of each list item in ascending byte order of their keys.
  std::vector<std::vector<yuint32>> &children = level.children;
  if (children.size() < n_items) children.resize(n_items);
  for (yuint32 i = 0; i < n_items; i++) children[i].clear();
  for (yuint32 i = 0; i < n_items; i++)
    if (items[i].parent != kYvdbFlatNoParent) children[items[i].parent].push_back(i);
  for (yuint32 i = 0; i < n_items; i++)
    std::sort(children[i].begin(), children[i].end(),
              [&](yuint32 a, yuint32 b) { return items[a].key < items[b].key; });

  std::size_t buckets = 0;
  std::size_t records = 0;
  file_builder_allocate_for_hash(fb, n_items, n_items, kBloomShift, 0, &buckets, &records, pointer);
  for (yuint32 b = 0; b < n_items; b++)
    put_u32(&fb->image[buckets + 4 * std::size_t{b}], bucket_start[b]);

  for (yuint32 index = 0; index < n_items; index++) {
    const YvdbFlatItem &item = items[order[index]];
    std::size_t record = records + kItemSize * std::size_t{index};
    put_u32(&fb->image[record + kYvdbItemHash], hashes[order[index]]);
    std::string_view stored = item.key;
    if (item.parent != kYvdbFlatNoParent) {
      put_u32(&fb->image[record + kYvdbItemParent], assigned[item.parent]);
      stored.remove_prefix(items[item.parent].key.size());
    } else {
      put_u32(&fb->image[record + kYvdbItemParent], kNoParent);
    }
    file_builder_add_string(fb, stored, record);
    std::size_t value = record + kYvdbItemValue;
    const std::vector<yuint32> &kids = children[order[index]];
    switch (item.kind) {
      case YvdbFlatKind::kValue: {
        fb->image[record + kYvdbItemType] = kYvdbValueItem;
        file_builder_add_value_bytes(
            fb, std::string_view(table.types).substr(item.type_start, item.type_size),
            table.values.data() + item.value_start, item.value_size, value);
        break;
      }
      case YvdbFlatKind::kList: {
        if (kids.empty()) break;  // as an item without children: nothing
        fb->image[record + kYvdbItemType] = kYvdbListItem;
        std::size_t words = file_builder_allocate(fb, 4, 4 * kids.size(), value);
        for (std::size_t k = 0; k < kids.size(); k++)
          put_u32(&fb->image[words + 4 * k], assigned[kids[k]]);
        break;
      }
      case YvdbFlatKind::kTable:
        fb->image[record + kYvdbItemType] = kYvdbNestedTable;
        // The nested table reuses the next depth's buffers; this one's
        // items stay where they are.
        add_hash(item.table, depth + 1, value);
        break;
      case YvdbFlatKind::kEmpty: break;
    }
  }
}

// The header: signature, version and options, the root pointer (filled in
// when the root table is placed).
void file_builder_start(FileBuilder *fb) {
  // The signature follows the byte order of the values: little-endian images
  // "YVar" "iant", reversed within each word when the values are big-endian.
  bool values_big_endian = fb->byteswap == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  const char *sig = values_big_endian ? kYvdbSwappedSignature : kYvdbSignature;
  fb->image.assign(kHeaderSize, 0);
  memcpy(fb->image.data(), sig, 8);
}

}  // namespace

namespace {

bool lay_out(YvdbHashTable *table, bool byteswap, std::size_t size_hint, FileBuilder *fb,
             YError **error) {
  fb->byteswap = byteswap;
  fb->image.reserve(std::min<std::uint64_t>(size_hint, kMaxFileSize));
  file_builder_start(fb);
  file_builder_add_hash(fb, table, kYvdbRootStart);
  if (fb->overflow) {
    y_set_error_literal(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED,
                        "Table too large for the hashed table format");
    return false;
  }
  return true;
}

// Copies `size` bytes at `offset` of `source` to the end of `file`: inside
// the kernel where it can (copy_file_range between files, sendfile to
// anything else), else through a buffer.
bool copy_range(int source, std::uint64_t offset, std::size_t size, YAtomicFile &file,
                YError **error) {
  auto in_offset = static_cast<off_t>(offset);
  bool kernel_copy = true;
  bool use_sendfile = false;
  while (size > 0 && kernel_copy) {
    ssize_t n = use_sendfile ? sendfile(file.fd(), source, &in_offset, size)
                             : copy_file_range(source, &in_offset, file.fd(), nullptr, size, 0);
    if (n > 0) {
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EINVAL || errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                  errno == EBADF)) {
      if (use_sendfile) kernel_copy = false;
      use_sendfile = true;
      continue;
    }
    if (n < 0) {
      file.set_write_error(errno, error);
      return false;
    }
    kernel_copy = false;  // the source ended early: the buffered copy reports it
  }
  std::vector<char> buffer(size ? std::min<std::size_t>(size, 1 << 20) : 0);
  while (size > 0) {
    ssize_t n = pread(source, buffer.data(), std::min(size, buffer.size()), in_offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file.set_write_error(n < 0 ? errno : EIO, error);
      return false;
    }
    if (!file.write(buffer.data(), static_cast<std::size_t>(n), error)) return false;
    in_offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool yvdb_table_get_contents(YvdbHashTable *table, bool byteswap, std::vector<std::uint8_t> *out,
                             YError **error, std::size_t size_hint) {
  y_return_val_if_fail(table != nullptr, false);
  y_return_val_if_fail(out != nullptr, false);
  FileBuilder fb;
  if (!lay_out(table, byteswap, size_hint, &fb, error)) return false;
  // External values exist only in the file they are copied from.
  y_return_val_if_fail(fb.external.empty(), false);
  *out = std::move(fb.image);
  return true;
}

YvdbFlatItem &YvdbFlatTable::add_value(std::string_view key, yuint32 parent, std::string_view type,
                                       const std::uint8_t *bytes, std::size_t size) {
  YvdbFlatItem &item = add_item(key, parent, YvdbFlatKind::kValue);
  item.type_start = static_cast<yuint32>(types.size());
  item.type_size = static_cast<yuint32>(type.size());
  types.append(type);
  item.value_start = values.size();
  item.value_size = size;
  values.insert(values.end(), bytes, bytes + size);
  return item;
}

YvdbFlatItem &YvdbFlatTable::add_item(std::string_view key, yuint32 parent, YvdbFlatKind kind,
                                      yuint32 table) {
  YvdbFlatItem &item = items.emplace_back();
  item.key = key;
  item.parent = parent;
  item.kind = kind;
  item.table = table;
  return item;
}

void YvdbFlatTable::clear() {
  items.clear();
  types.clear();
  values.clear();
}

bool yvdb_flat_get_contents(YvdbFlatSource &source, yuint32 root, bool byteswap,
                            std::vector<std::uint8_t> *out, YError **error, std::size_t size_hint) {
  y_return_val_if_fail(out != nullptr, false);
  FileBuilder fb;
  fb.byteswap = byteswap;
  fb.image.reserve(std::min<std::uint64_t>(size_hint, kMaxFileSize));
  file_builder_start(&fb);
  FlatWriter writer{&fb, &source, {}};
  writer.add_hash(root, 0, kYvdbRootStart);
  if (fb.overflow) {
    y_set_error_literal(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED,
                        "Table too large for the hashed table format");
    return false;
  }
  *out = std::move(fb.image);
  return true;
}

bool yvdb_table_write_contents(YvdbHashTable *table, const char *filename, bool byteswap,
                               YError **error, std::size_t size_hint) {
  y_return_val_if_fail(filename != nullptr, false);
  std::vector<std::uint8_t> contents;
  if (!yvdb_table_get_contents(table, byteswap, &contents, error, size_hint)) return false;
  return y_file_set_contents(filename, reinterpret_cast<const char *>(contents.data()),
                             static_cast<yssize>(contents.size()), error);
}

namespace {

// The output of a write with external values, gathered in a 1 MiB buffer:
// an entry's bytes between its values and its small values go out together
// in few writes; a large value is copied inside the kernel.
class ValueWriter {
 public:
  ValueWriter(YAtomicFile &file, const YvdbValueSource &source) : file_(file), source_(source) {}

  bool put(const void *data, std::size_t size, YError **error) {
    if (used_ + size > kSize && !flush(error)) return false;
    if (size >= kSize) return file_.write(data, size, error);
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
    return true;
  }

  bool put_value(const ExternalRange &range, YError **error) {
    if (range.source_offset >= source_.file_size) {
      std::uint64_t at = range.source_offset - source_.file_size;
      y_return_val_if_fail(at + range.size <= source_.tail_size, false);
      return put(source_.tail + at, range.size, error);
    }
    if (range.size > kSmallValue)
      return flush(error) && copy_range(source_.fd, range.source_offset, range.size, file_, error);
    if (used_ + range.size > kSize && !flush(error)) return false;
    std::size_t done = 0;
    while (done < range.size) {
      ssize_t n = pread(source_.fd, buffer_.get() + used_ + done, range.size - done,
                        static_cast<off_t>(range.source_offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        file_.set_write_error(n < 0 ? errno : EIO, error);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    used_ += range.size;
    return true;
  }

  bool flush(YError **error) {
    bool ok = used_ == 0 || file_.write(buffer_.get(), used_, error);
    used_ = 0;
    return ok;
  }

 private:
  // Values up to this size are read into the buffer rather than copied.
  static constexpr std::size_t kSmallValue = 64 * 1024;
  static constexpr std::size_t kSize = 1 << 20;
  YAtomicFile &file_;
  const YvdbValueSource &source_;
  std::unique_ptr<std::uint8_t[]> buffer_{new std::uint8_t[kSize]};
  std::size_t used_ = 0;
};

}  // namespace

bool yvdb_table_write_with_source(YvdbHashTable *table, const char *filename, bool byteswap,
                                  const YvdbValueSource &source, YError **error) {
  y_return_val_if_fail(table != nullptr && filename != nullptr, false);
  FileBuilder fb;
  if (!lay_out(table, byteswap, 0, &fb, error)) return false;
  YAtomicFile file;
  if (!file.open(filename, -1, error)) return false;
  ValueWriter out(file, source);
  std::size_t written = 0;
  for (const ExternalRange &range : fb.external) {
    if (!out.put(fb.image.data() + written, range.at - written, error) ||
        !out.put_value(range, error))
      return false;
    written = range.at;
  }
  return out.put(fb.image.data() + written, fb.image.size() - written, error) && out.flush(error) &&
         file.commit(error);
}
