// The hashed table file format, shared by its reader (platform/yio/yvdb) and
// its writer (yio/yvdb): the header, the item records and their fields, the
// item kinds and the key hash. Every number in a file is little-endian
// unless the whole file is byte-swapped, which its signature says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <ylem/ytypes.h>

// The file opens with the signature (8 bytes), a version and options word
// each (zero), then the start and end offsets of the root table's hash block.
inline constexpr std::size_t kYvdbHeaderSize = 24;
inline constexpr char kYvdbSignature[8] = {'Y', 'V', 'a', 'r', 'i', 'a', 'n', 't'};
inline constexpr char kYvdbSwappedSignature[8] = {'r', 'a', 'V', 'Y', 't', 'n', 'a', 'i'};
inline constexpr std::size_t kYvdbRootStart = kYvdbHeaderSize - 8;

// One item record of a hash block.
inline constexpr std::size_t kYvdbItemSize = 24;
enum YvdbItemField : std::size_t {
  kYvdbItemHash = 0,      // the key's hash (yvdb_key_hash)
  kYvdbItemParent = 4,    // the item whose key this one's continues; kYvdbNoParent: none
  kYvdbItemKeyStart = 8,  // offset of the key part
  kYvdbItemKeySize = 12,  // 16 bits
  kYvdbItemType = 14,     // one of the kinds below
  kYvdbItemUnused = 15,
  kYvdbItemValue = 16,  // start and end offsets of the value, or the table's block
};
inline constexpr yuint32 kYvdbNoParent = 0xFFFFFFFFu;

// What an item's value is.
inline constexpr char kYvdbValueItem = 'v';    // a stored variant
inline constexpr char kYvdbListItem = 'L';     // the item indices of a directory's children
inline constexpr char kYvdbNestedTable = 'H';  // a hash block of its own

// The hash of a key, over its bytes taken as signed chars.
inline yuint32 yvdb_key_hash(std::string_view key) {
  yuint32 hash = 5381;
  for (char c : key) hash = hash * 33 + static_cast<yuint32>(static_cast<yint8>(c));
  return hash;
}
