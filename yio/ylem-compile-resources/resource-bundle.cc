// The bundle table: a file entry per resource path, whose value lies in the
// spill, and a directory entry for every directory above one.
#include <algorithm>
#include <string>

#include "resource-compiler.h"

YvdbItem *get_parent(YvdbHashTable *table, char *key, std::size_t length,
                     std::vector<std::pair<YvdbItem *, YvdbItem *>> *links) {
  if (length == 1) return nullptr;
  length--;
  while (length > 0 && key[length - 1] != '/') length--;
  key[length] = '\0';
  if (YvdbItem *parent = yvdb_hash_table_lookup(table, key)) return parent;
  YvdbItem *parent = yvdb_hash_table_insert(table, key);
  if (YvdbItem *grandparent = get_parent(table, key, length, links)) {
    if (links)
      links->emplace_back(parent, grandparent);
    else
      yvdb_item_set_parent(parent, grandparent);
  }
  return parent;
}

YvdbHashTablePtr build_bundle_table(const FileMap &files) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  // Items go in in the resource file's order, which fixes the file's layout;
  // the links wait, so that each child list is filled once in sorted order.
  std::vector<std::pair<YvdbItem *, YvdbItem *>> links;
  links.reserve(files.entries.size() * 2);
  std::string copy;
  for (const auto &[path, data] : files.entries) {
    YvdbItem *item = yvdb_hash_table_insert(root.get(), path.c_str());
    yvdb_item_set_value_external(item, data.spill_offset, data.spill_size);
    copy = path;
    if (YvdbItem *parent = get_parent(root.get(), copy.data(), copy.size(), &links))
      links.emplace_back(item, parent);
  }
  // A child list is kept in ascending key order and each link walks it from
  // its head: linking in descending order puts every child at the head.
  std::sort(links.begin(), links.end(),
            [](const auto &a, const auto &b) { return a.first->key > b.first->key; });
  for (const auto &[item, parent] : links) yvdb_item_set_parent(item, parent);
  return root;
}
