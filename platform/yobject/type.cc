// The type registry: fundamental types with fixed identifiers, derived
// types, their classes and the C API over them.
#include "yobject/type.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ylem/log.h"
#include "yobject/type-private.h"
#include "ylem/oom.h"

namespace {

struct TypeNode {
  std::string name;
  YType parent = 0;
  yuint depth = 0;
  std::vector<YType> children;
  YTypeInfo info;
  yuint class_size = 0;
  YClassInitFunc class_init = nullptr;
  YInstanceInitFunc instance_init = nullptr;
  YTypeClass *klass = nullptr;  // made on first use, lives for the process
};

// Derived identifiers start above the fundamental range and keep the low two
// bits clear like the fundamental ones, so any identifier can carry flags.
constexpr YType kFirstDerived = Y_TYPE_FUNDAMENTAL_MAX + 4;

// The parent of every type with an identifier below kFastTypes * 4, stored
// as parent | 1 once the type is registered, so that y_type_is_a and
// y_type_fundamental (on every value access and emission) need no lock.
constexpr YType kFastTypes = 1u << 16;
std::atomic<YType> fast_parent[kFastTypes];

bool fast_range(YType type) { return (type & 3u) == 0 && (type >> 2) < kFastTypes; }

void publish(YType id, YType parent) {
  if (fast_range(id)) fast_parent[id >> 2].store(parent | 1u, std::memory_order_release);
}

struct Registry {
  std::recursive_mutex lock;
  std::unordered_map<YType, TypeNode> nodes;
  std::unordered_map<std::string, YType> by_name;
  YType next_derived = kFirstDerived;
};

void object_dispose(YObject *) {}
// The root of every finalize chain: the instance memory of C-made objects.
void object_finalize(YObject *object) { free(object); }

void object_class_init(ypointer klass, ypointer) {
  auto *object_class = static_cast<YObjectClass *>(klass);
  object_class->dispose = object_dispose;
  object_class->finalize = object_finalize;
}

TypeNode &add_node(Registry &r, YType id, YType parent, const char *name) {
  TypeNode node;
  node.name = name;
  node.parent = parent;
  node.depth = parent ? r.nodes[parent].depth + 1 : 1;
  if (parent) {
    const TypeNode &p = r.nodes[parent];
    node.class_size = p.class_size;
    node.info.instance_size = p.info.instance_size;
    node.info.boxed_copy = p.info.boxed_copy;
    node.info.boxed_free = p.info.boxed_free;
  }
  auto &stored = r.nodes.emplace(id, std::move(node)).first->second;
  r.by_name.emplace(name, id);
  if (parent) r.nodes[parent].children.push_back(id);
  publish(id, parent);
  return stored;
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
  TypeNode &object = r.nodes[Y_TYPE_OBJECT];
  object.class_size = sizeof(YObjectClass);
  object.class_init = object_class_init;
  object.info.instance_size = sizeof(YObject);
  object.info.flags = Y_TYPE_FLAG_ABSTRACT;
  r.nodes[Y_TYPE_INTERFACE].class_size = sizeof(YObjectClass);
  r.nodes[Y_TYPE_INTERFACE].class_init = object_class_init;
  r.nodes[Y_TYPE_PARAM].class_size = sizeof(YTypeClass);

  // Boxed and parameter types of the core facilities.
  for (const char *name :
       {"YStrv", "YBytes", "YError", "YVariantType", "YVariantBuilder", "YMainContext", "YMainLoop",
        "YSource", "YKeyFile", "YMarkupParseContext", "YOptionContext"})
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

TypeNode *find(Registry &r, YType type) {
  auto it = r.nodes.find(type);
  return it == r.nodes.end() ? nullptr : &it->second;
}

// The common part of every registration; the caller holds the lock.
TypeNode *register_locked(Registry &r, YType parent, const char *name, bool *existed) {
  *existed = false;
  if (!find(r, parent)) {
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register type '%s' below unknown type %u",
          name, parent);
    return nullptr;
  }
  auto existing = r.by_name.find(name);
  if (existing != r.by_name.end()) {
    TypeNode &node = r.nodes[existing->second];
    if (node.parent == parent) {
      *existed = true;
      return &node;
    }
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register existing type '%s'", name);
    return nullptr;
  }
  YType id = r.next_derived;
  r.next_derived += 4;
  return &add_node(r, id, parent, name);
}

YType id_of(Registry &r, const TypeNode *node) { return r.by_name[node->name]; }

YTypeClass *class_ref_locked(Registry &r, YType type) {
  TypeNode *node = find(r, type);
  if (!node || node->class_size == 0) return nullptr;
  if (node->klass) return node->klass;
  YTypeClass *parent_class = node->parent ? class_ref_locked(r, node->parent) : nullptr;
  node = find(r, type);  // the parent's class_init may have registered types
  auto *klass = static_cast<YTypeClass *>(calloc(1, node->class_size));
  if (!klass) y_out_of_memory(node->class_size);
  if (parent_class) memcpy(klass, parent_class, find(r, node->parent)->class_size);
  klass->y_type = type;
  node->klass = klass;
  if (node->class_init) node->class_init(klass, nullptr);
  return klass;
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
  bool existed;
  TypeNode *node = register_locked(r, parent, name, &existed);
  if (!node) return 0;
  if (!existed) node->info.instance_size = 0;
  return id_of(r, node);
}

extern "C" {

YType y_type_register_static_simple(YType parent, const char *type_name, yuint class_size,
                                    YClassInitFunc class_init, yuint instance_size,
                                    YInstanceInitFunc instance_init, YTypeFlags flags) {
  y_return_val_if_fail(type_name != nullptr && *type_name, 0);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *parent_node = find(r, parent);
  if (parent_node &&
      (class_size < parent_node->class_size ||
       (parent_node->info.instance_size && instance_size < parent_node->info.instance_size))) {
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL,
          "cannot register type '%s': its class or instance is smaller than its parent's",
          type_name);
    return 0;
  }
  bool existed;
  TypeNode *node = register_locked(r, parent, type_name, &existed);
  if (!node) return 0;
  if (existed) {
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register existing type '%s'", type_name);
    return 0;
  }
  node->class_size = class_size;
  node->class_init = class_init;
  node->info.instance_size = instance_size;
  node->instance_init = instance_init;
  node->info.flags = flags;
  return id_of(r, node);
}

YType y_boxed_type_register_static(const char *name, YBoxedCopyFunc boxed_copy,
                                   YBoxedFreeFunc boxed_free) {
  y_return_val_if_fail(name != nullptr && *name, 0);
  y_return_val_if_fail(boxed_copy != nullptr, 0);
  y_return_val_if_fail(boxed_free != nullptr, 0);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  bool existed;
  TypeNode *node = register_locked(r, Y_TYPE_BOXED, name, &existed);
  if (!node) return 0;
  if (!existed || !node->info.boxed_copy) {
    node->info.boxed_copy = boxed_copy;
    node->info.boxed_free = boxed_free;
  }
  return id_of(r, node);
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
  if (fast_range(type)) {
    registry();
    for (;;) {
      YType entry = fast_parent[type >> 2].load(std::memory_order_acquire);
      if (!(entry & 1u)) return 0;
      if (entry == 1u) return type;
      type = entry & ~1u;
    }
  }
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

yboolean y_type_is_a(YType type, YType is_a_type) {
  if (fast_range(type)) {
    registry();
    for (;;) {
      YType entry = fast_parent[type >> 2].load(std::memory_order_acquire);
      if (!(entry & 1u)) return FALSE;
      if (type == is_a_type) return TRUE;
      type = entry & ~1u;
      if (!type) return FALSE;
      if (!fast_range(type)) break;
    }
  }
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  for (const TypeNode *node = find(r, type); node; node = find(r, type)) {
    if (type == is_a_type) return TRUE;
    type = node->parent;
  }
  return FALSE;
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
  if (!out) y_out_of_memory((n + 1) * sizeof(YType));
  for (size_t i = 0; i < n; ++i) out[i] = node->children[i];
  if (n_children) *n_children = static_cast<yuint>(n);
  return out;
}

ypointer y_type_class_ref(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  return class_ref_locked(r, type);
}

ypointer y_type_class_peek_parent(ypointer g_class) {
  y_return_val_if_fail(g_class != nullptr, nullptr);
  YType parent = y_type_parent(static_cast<YTypeClass *>(g_class)->y_type);
  return parent ? y_type_class_ref(parent) : nullptr;
}

yboolean y_type_check_instance_is_a(YTypeInstance *instance, YType type) {
  return instance && instance->y_class && y_type_is_a(instance->y_class->y_type, type);
}

}  // extern "C"

bool y_type_get_info(YType type, YTypeInfo *info) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  if (!node) return false;
  *info = node->info;
  return true;
}

void y_type_init_instance(YTypeInstance *instance, YType type) {
  std::vector<YInstanceInitFunc> inits;
  {
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    for (const TypeNode *node = find(r, type); node; node = find(r, node->parent)) {
      if (node->instance_init) inits.push_back(node->instance_init);
    }
  }
  std::reverse(inits.begin(), inits.end());
  for (YInstanceInitFunc init : inits) init(instance, instance->y_class);
}
