#include "yobject/type.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ylem/log.h"

namespace {

struct TypeNode {
  std::string name;
  YType parent = 0;
  yuint depth = 0;
  std::vector<YType> children;
};

// Derived identifiers start above the fundamental range and keep the low two
// bits clear like the fundamental ones, so any identifier can carry flags.
constexpr YType kFirstDerived = Y_TYPE_FUNDAMENTAL_MAX + 4;

struct Registry {
  std::recursive_mutex lock;
  std::unordered_map<YType, TypeNode> nodes;
  std::unordered_map<std::string, YType> by_name;
  YType next_derived = kFirstDerived;
};

void add_node(Registry &r, YType id, YType parent, const char *name) {
  TypeNode node;
  node.name = name;
  node.parent = parent;
  node.depth = parent ? r.nodes[parent].depth + 1 : 1;
  r.nodes.emplace(id, std::move(node));
  r.by_name.emplace(name, id);
  if (parent) r.nodes[parent].children.push_back(id);
}

void register_core_types(Registry &r) {
  static const struct {
    YType id;
    const char *name;
  } fundamentals[] = {
      {Y_TYPE_NONE, "void"},         {Y_TYPE_INTERFACE, "YInterface"}, {Y_TYPE_CHAR, "ychar"},
      {Y_TYPE_UCHAR, "yuchar"},      {Y_TYPE_BOOLEAN, "yboolean"},     {Y_TYPE_INT, "yint"},
      {Y_TYPE_UINT, "yuint"},        {Y_TYPE_LONG, "ylong"},           {Y_TYPE_ULONG, "yulong"},
      {Y_TYPE_INT64, "yint64"},      {Y_TYPE_UINT64, "yuint64"},       {Y_TYPE_ENUM, "YEnum"},
      {Y_TYPE_FLAGS, "YFlags"},      {Y_TYPE_FLOAT, "yfloat"},         {Y_TYPE_DOUBLE, "ydouble"},
      {Y_TYPE_STRING, "ychararray"}, {Y_TYPE_POINTER, "ypointer"},     {Y_TYPE_BOXED, "YBoxed"},
      {Y_TYPE_PARAM, "YParam"},      {Y_TYPE_OBJECT, "YObject"},       {Y_TYPE_VARIANT, "YVariant"},
  };
  for (const auto &f : fundamentals) add_node(r, f.id, 0, f.name);

  // Boxed and parameter types of the core facilities.
  for (const char *name : {"YStrv", "YBytes", "YError", "YVariantType", "YVariantBuilder",
                           "YMainContext", "YMainLoop", "YSource", "YKeyFile",
                           "YMarkupParseContext", "YOptionContext"})
    add_node(r, r.next_derived, Y_TYPE_BOXED, name), r.next_derived += 4;
  for (const char *name : {"YParamBoolean", "YParamInt", "YParamUInt", "YParamString",
                           "YParamBoxed", "YParamObject", "YParamVariant"})
    add_node(r, r.next_derived, Y_TYPE_PARAM, name), r.next_derived += 4;
}

Registry &registry() {
  static Registry *r = [] {
    auto *reg = new Registry;  // lives for the whole process
    register_core_types(*reg);
    return reg;
  }();
  return *r;
}

const TypeNode *find(Registry &r, YType type) {
  auto it = r.nodes.find(type);
  return it == r.nodes.end() ? nullptr : &it->second;
}

}  // namespace

void y_type_ensure(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (type && !find(r, type))
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_WARNING, "cannot ensure unregistered type %u", type);
}

YType y_type_register_static(YType parent, const char *name) {
  y_return_val_if_fail(name && *name, 0);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (!find(r, parent)) {
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register type '%s' below unknown type %u",
          name, parent);
    return 0;
  }
  auto existing = r.by_name.find(name);
  if (existing != r.by_name.end()) {
    if (r.nodes[existing->second].parent == parent) return existing->second;
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register existing type '%s'", name);
    return 0;
  }
  YType id = r.next_derived;
  r.next_derived += 4;
  add_node(r, id, parent, name);
  return id;
}

const char *y_type_name(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  return node ? node->name.c_str() : nullptr;
}

YType y_type_from_name(const char *name) {
  y_return_val_if_fail(name != nullptr, 0);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  auto it = r.by_name.find(name);
  return it == r.by_name.end() ? 0 : it->second;
}

YType y_type_parent(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  return node ? node->parent : 0;
}

YType y_type_fundamental(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  if (!node) return 0;
  while (node->parent) {
    type = node->parent;
    node = find(r, type);
  }
  return type;
}

bool y_type_is_a(YType type, YType is_a_type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (const TypeNode *node = find(r, type); node; node = find(r, type)) {
    if (type == is_a_type) return true;
    type = node->parent;
  }
  return false;
}

yuint y_type_depth(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  return node ? node->depth : 0;
}

YType *y_type_children(YType type, yuint *n_children) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  size_t n = node ? node->children.size() : 0;
  auto *out = static_cast<YType *>(calloc(n + 1, sizeof(YType)));
  if (!out) abort();
  for (size_t i = 0; i < n; ++i) out[i] = node->children[i];
  if (n_children) *n_children = static_cast<yuint>(n);
  return out;
}
