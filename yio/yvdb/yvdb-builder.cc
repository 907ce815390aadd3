#include "yvdb-builder.h"

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/log.h"
#include "ylem/variant.h"

#include <cstring>
#include <deque>
#include <utility>

namespace {

constexpr yuint32 kHeaderSize = 24;
constexpr yuint32 kItemSize = 24;
constexpr yuint32 kNoParent = 0xFFFFFFFFu;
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

// Offsets inside a 24-byte item record.
enum ItemField : std::size_t {
  kItemHash = 0,
  kItemParent = 4,
  kItemKeyStart = 8,
  kItemKeySize = 12,
  kItemType = 14,
  kItemUnused = 15,
  kItemValue = 16,
};

}  // namespace

struct FileChunk {
  yuint32 offset;
  yuint32 size;
  std::unique_ptr<std::uint8_t[]> data;
};

struct FileBuilder {
  std::deque<FileChunk> chunks;
  std::uint64_t offset = kHeaderSize;
  bool byteswap = false;
  // Set when the tree needs more than the format can address; the write then fails.
  bool overflow = false;
};

// The bucket array of the table being written; chains are linked through `next`.
struct HashTable {
  std::vector<YvdbItem *> buckets;
  yint32 n_buckets;
};

yuint32 djb_hash(std::string_view key) {
  yuint32 hash = 5381;
  for (char c : key) hash = hash * 33 + static_cast<yuint32>(static_cast<yint8>(c));
  return hash;
}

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
  ++table->ref_count;
  return table;
}

void yvdb_hash_table_unref(YvdbHashTable *table) {
  y_return_if_fail(table != nullptr);
  if (--table->ref_count == 0) delete table;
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
  item->hash_value = djb_hash(item->key);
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

void yvdb_item_set_value(YvdbItem *item, YVariant *value) {
  y_return_if_fail(item != nullptr && value != nullptr);
  y_return_if_fail(!item->value && !item->table && !item->child);
  item->value = y_variant_ref_sink(value);
}

void yvdb_item_set_hash_table(YvdbItem *item, YvdbHashTable *table) {
  y_return_if_fail(item != nullptr && table != nullptr);
  y_return_if_fail(!item->value && !item->table && !item->child);
  item->table = yvdb_hash_table_ref(table);
}

void yvdb_item_set_parent(YvdbItem *item, YvdbItem *parent) {
  y_return_if_fail(item != nullptr && parent != nullptr);
  y_return_if_fail(item->key.starts_with(parent->key));
  y_return_if_fail(!parent->value && !parent->table);
  y_return_if_fail(!item->parent && !item->sibling);

  YvdbItem **link = &parent->child;
  while (*link && (*link)->key.compare(item->key) <= 0) link = &(*link)->sibling;
  item->sibling = *link;
  *link = item;
  item->parent = parent;
}

namespace {

// Reserves `size` bytes at the next multiple of `alignment` and points
// `pointer` (an 8-byte field of an already placed chunk) at them.
std::uint8_t *file_builder_allocate(FileBuilder *fb, yuint32 alignment, std::size_t size,
                                    std::uint8_t *pointer) {
  if (size == 0) return nullptr;
  fb->offset += (-fb->offset) & (alignment - 1);
  std::uint64_t end = fb->offset + size;
  if (end > kMaxFileSize) fb->overflow = true;
  FileChunk chunk{static_cast<yuint32>(fb->offset), static_cast<yuint32>(size),
                  std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size])};
  put_u32(pointer, chunk.offset);
  put_u32(pointer + 4, static_cast<yuint32>(end));
  fb->offset = end;
  std::uint8_t *data = chunk.data.get();
  fb->chunks.push_back(std::move(chunk));
  return data;
}

void file_builder_add_string(FileBuilder *fb, std::string_view string, std::uint8_t *record) {
  if (string.size() > kMaxKeyPart) fb->overflow = true;
  FileChunk chunk{static_cast<yuint32>(fb->offset), static_cast<yuint32>(string.size()),
                  std::unique_ptr<std::uint8_t[]>(new std::uint8_t[string.size()])};
  if (!string.empty()) memcpy(chunk.data.get(), string.data(), string.size());
  put_u32(record + kItemKeyStart, chunk.offset);
  put_u16(record + kItemKeySize, static_cast<yuint16>(string.size()));
  fb->offset += string.size();
  if (fb->offset > kMaxFileSize) fb->overflow = true;
  fb->chunks.push_back(std::move(chunk));
}

void file_builder_add_value(FileBuilder *fb, YVariant *value, std::uint8_t *pointer) {
  YVariant *inner = fb->byteswap ? y_variant_byteswap(value) : y_variant_ref(value);
  YVariant *wrapped = y_variant_ref_sink(y_variant_new_variant(inner));
  y_variant_unref(inner);
  YVariant *normal = y_variant_get_normal_form(wrapped);
  y_variant_unref(wrapped);
  std::size_t size = y_variant_get_size(normal);
  std::uint8_t *data = file_builder_allocate(fb, 8, size, pointer);
  if (data) y_variant_store(normal, data);
  y_variant_unref(normal);
}

// Reserves a hash block and hands back its bucket words and item records.
std::uint8_t *file_builder_allocate_for_hash(FileBuilder *fb, yuint32 n_buckets, yuint32 n_items,
                                             yuint32 bloom_shift, yuint32 n_bloom_words,
                                             std::uint8_t **buckets, std::uint8_t **items,
                                             std::uint8_t *pointer) {
  y_assert(n_bloom_words < kMaxBloomWords);
  std::size_t size = 8 + 4 * std::size_t{n_bloom_words} + 4 * std::size_t{n_buckets} +
                     kItemSize * std::size_t{n_items};
  std::uint8_t *block = file_builder_allocate(fb, 4, size, pointer);
  put_u32(block, (bloom_shift << 27) | n_bloom_words);
  put_u32(block + 4, n_buckets);
  std::uint8_t *bloom = block + 8;
  memset(bloom, 0, 4 * std::size_t{n_bloom_words});
  *buckets = bloom + 4 * std::size_t{n_bloom_words};
  *items = *buckets + 4 * std::size_t{n_buckets};
  y_assert(*items + kItemSize * std::size_t{n_items} == block + size);
  return block;
}

void file_builder_add_hash(FileBuilder *fb, YvdbHashTable *table, std::uint8_t *pointer);

void file_builder_add_item(FileBuilder *fb, YvdbItem *item, std::uint8_t *record) {
  y_assert((item->value != nullptr) + (item->table != nullptr) + (item->child != nullptr) <= 1);
  put_u32(record + kItemHash, item->hash_value);
  std::string_view stored = item->key;
  if (item->parent) {
    put_u32(record + kItemParent, item->parent->assigned_index);
    stored.remove_prefix(item->parent->key.size());
  } else {
    put_u32(record + kItemParent, kNoParent);
  }
  record[kItemUnused] = 0;
  file_builder_add_string(fb, stored, record);

  std::uint8_t *value = record + kItemValue;
  memset(value, 0, 8);
  if (item->value) {
    record[kItemType] = 'v';
    file_builder_add_value(fb, item->value, value);
  } else if (item->child) {
    record[kItemType] = 'L';
    std::size_t n_children = 0;
    for (YvdbItem *child = item->child; child; child = child->sibling) ++n_children;
    std::uint8_t *words = file_builder_allocate(fb, 4, 4 * n_children, value);
    std::size_t written = 0;
    for (YvdbItem *child = item->child; child; child = child->sibling)
      put_u32(words + 4 * written++, child->assigned_index);
    y_assert(written == n_children);
  } else if (item->table) {
    record[kItemType] = 'H';
    file_builder_add_hash(fb, item->table, value);
  } else {
    // Neither value, list nor table: a type no reader acts on.
    record[kItemType] = 0;
  }
}

void file_builder_add_hash(FileBuilder *fb, YvdbHashTable *table, std::uint8_t *pointer) {
  yuint32 n_items = static_cast<yuint32>(table->items.size());
  HashTable mytable{std::vector<YvdbItem *>(n_items, nullptr), static_cast<yint32>(n_items)};

  for (const auto &entry : table->items) {
    YvdbItem *item = entry.get();
    yuint32 bucket = djb_hash(item->key) % static_cast<yuint32>(mytable.n_buckets);
    item->next = mytable.buckets[bucket];
    mytable.buckets[bucket] = item;
  }

  yuint32 index = 0;
  for (YvdbItem *head : mytable.buckets)
    for (YvdbItem *item = head; item; item = item->next) item->assigned_index = index++;

  std::uint8_t *buckets = nullptr;
  std::uint8_t *items = nullptr;
  file_builder_allocate_for_hash(fb, n_items, n_items, kBloomShift, 0, &buckets, &items, pointer);

  index = 0;
  for (yint32 b = 0; b < mytable.n_buckets; b++) {
    put_u32(buckets + 4 * std::size_t(b), index);
    for (YvdbItem *item = mytable.buckets[b]; item; item = item->next) {
      y_assert(index == item->assigned_index);
      file_builder_add_item(fb, item, items + kItemSize * std::size_t{index});
      index++;
    }
  }
  y_assert(index == n_items);
}

std::vector<std::uint8_t> file_builder_serialise(FileBuilder *fb, const std::uint8_t root[8]) {
  std::vector<std::uint8_t> out;
  out.reserve(fb->offset);
  static const char signature[8] = {'Y', 'V', 'a', 'r', 'i', 'a', 'n', 't'};
  static const char swapped[8] = {'r', 'a', 'V', 'Y', 't', 'n', 'a', 'i'};
  // The signature follows the byte order of the values: little-endian images
  // "YVar" "iant", reversed within each word when the values are big-endian.
  bool values_big_endian = fb->byteswap == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  const char *sig = values_big_endian ? swapped : signature;
  out.insert(out.end(), sig, sig + 8);
  std::uint8_t words[8] = {};  // version and options
  out.insert(out.end(), words, words + 8);
  out.insert(out.end(), root, root + 8);

  while (!fb->chunks.empty()) {
    FileChunk &chunk = fb->chunks.front();
    // Chunks come in placement order; only alignment padding lies between them.
    y_assert(chunk.offset >= out.size() && chunk.offset - out.size() < 8);
    out.resize(chunk.offset, 0);
    out.insert(out.end(), chunk.data.get(), chunk.data.get() + chunk.size);
    fb->chunks.pop_front();
  }
  return out;
}

}  // namespace

bool yvdb_table_get_contents(YvdbHashTable *table, bool byteswap, std::vector<std::uint8_t> *out,
                             YError **error) {
  y_return_val_if_fail(table != nullptr, false);
  y_return_val_if_fail(out != nullptr, false);
  FileBuilder fb;
  fb.byteswap = byteswap;
  std::uint8_t root[8] = {};
  file_builder_add_hash(&fb, table, root);
  if (fb.overflow) {
    y_set_error_literal(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED,
                        "Table too large for the hashed table format");
    return false;
  }
  *out = file_builder_serialise(&fb, root);
  return true;
}

bool yvdb_table_write_contents(YvdbHashTable *table, const char *filename, bool byteswap,
                               YError **error) {
  y_return_val_if_fail(filename != nullptr, false);
  std::vector<std::uint8_t> contents;
  if (!yvdb_table_get_contents(table, byteswap, &contents, error)) return false;
  return y_file_set_contents(filename, reinterpret_cast<const char *>(contents.data()),
                             static_cast<yssize>(contents.size()), error);
}
