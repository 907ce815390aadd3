// The type registry: fundamental types with fixed identifiers, derived
// types, their classes and the C API over them.
#include "yobject/type.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ylem/log.h"
#include "yobject/object-private.h"
#include "yobject/type-private.h"
#include "ylem/oom.h"

namespace {

// What the registry holds for one registered type. Nodes sit by value in an unordered_map and are
// not erased, so pointers to a node and to its name stay good while other types are added.
struct TypeNode {
  std::string name;
  // 0 for a fundamental type, which is how each walk up the tree knows where to stop.
  YType parent = 0;
  // A fundamental type counts as 1, its direct children as 2.
  yuint depth = 0;
  std::vector<YType> children;
  YTypeInfo info;
  // 0 means the type has no class, and class_ref_locked then returns null.
  yuint class_size = 0;
  YClassInitFunc class_init = nullptr;
  YInstanceInitFunc instance_init = nullptr;
  ypointer class_data = nullptr;
  YTypeClass *klass = nullptr;       // made on first use, lives for the process
  std::vector<YType> prerequisites;  // of an interface
  std::vector<std::pair<YType, YInterfaceInfo>> implements;  // this type's own
  std::unordered_map<YType, YTypeInterface *> vtables;       // made on first use
};

// Derived identifiers start above the fundamental range and keep the low two
// bits clear like the fundamental ones, so any identifier can carry flags.
constexpr YType kFirstDerived = Y_TYPE_FUNDAMENTAL_MAX + 4;

// The parent of every type with an identifier below kFastTypes * 4, stored
// as parent | 1 once the type is registered, so that y_type_is_a and
// y_type_fundamental (on every value access and emission) need no lock.
constexpr YType kFastTypes = 1u << 16;
// An entry of 0 means unregistered, 1 a registered root, and any other value is the parent with
// bit 0 set: a parent of 400 is stored as 401. Without that bit a root, whose parent is 0, would
// look like an empty slot.
std::atomic<YType> fast_parent[kFastTypes];

// Identifiers are multiples of 4, so the shift turns them into dense indexes: 400 is slot 100. An
// identifier with a flag bit set, or one of 262144 and up, has no slot and takes the locked path.
bool fast_range(YType type) { return (type & 3u) == 0 && (type >> 2) < kFastTypes; }

// The release store pairs with the acquire loads in y_type_fundamental and y_type_is_a. An
// identifier without a slot is skipped here and found only through the map.
void publish(YType id, YType parent) {
  if (fast_range(id)) fast_parent[id >> 2].store(parent | 1u, std::memory_order_release);
}

// The mutex is recursive because class_init, interface_init and setup functions run while it is
// held and may call back into the registry from the same thread.
struct Registry {
  std::recursive_mutex lock;
  std::unordered_map<YType, TypeNode> nodes;
  std::unordered_map<std::string, YType> by_name;
  YType next_derived = kFirstDerived;
};

// Copies into the new node what a type inherits: sizes and boxed functions. The class_init,
// instance_init and flags are left out, since the parent's class is copied whole and instance
// inits are gathered along the parent chain. The parent must be registered already, because
// operator[] would otherwise make an empty node for it.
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
    node.info.private_size = p.info.private_size;
  }
  // The reference is taken from the map, not from the local node, because callers go on to fill in
  // the stored one.
  auto &stored = r.nodes.emplace(id, std::move(node)).first->second;
  r.by_name.emplace(name, id);
  if (parent) r.nodes[parent].children.push_back(id);
  publish(id, parent);
  return stored;
}

// Runs once, before any other thread can reach the registry, and so takes no lock.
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
  // Sizes are set on the fundamental nodes before anything is added below them, because add_node
  // copies the parent's values at that moment and later changes do not reach the children.
  TypeNode &object = r.nodes[Y_TYPE_OBJECT];
  object.class_size = sizeof(YObjectClass);
  object.class_init = y_object_class_init_root;
  object.info.instance_size = sizeof(YObject);
  object.info.flags = Y_TYPE_FLAG_ABSTRACT;
  // A nonzero size lets class_ref_locked make a class for interfaces, which serves as their table
  // of defaults.
  r.nodes[Y_TYPE_INTERFACE].class_size = sizeof(YTypeInterface);
  r.nodes[Y_TYPE_PARAM].class_size = sizeof(YTypeClass);

  // Boxed and parameter types of the core facilities.
  for (const char *name :
       {"YStrv", "YBytes", "YError", "YVariantType", "YVariantBuilder", "YMainContext", "YMainLoop",
        "YSource", "YKeyFile", "YMarkupParseContext", "YOptionContext"})
    add_node(r, r.next_derived, Y_TYPE_BOXED, name), r.next_derived += 4;
  // These inherit the class size just given to Y_TYPE_PARAM, so each can have a class of its own.
  for (const char *name : {"YParamBoolean", "YParamInt", "YParamUInt", "YParamString",
                           "YParamBoxed", "YParamObject", "YParamVariant"})
    add_node(r, r.next_derived, Y_TYPE_PARAM, name), r.next_derived += 4;
}

// The function-local static makes the first call build the registry exactly once, even when
// threads race. It is not destroyed, so types remain usable from static destructors.
Registry &registry() {
  static Registry *r = [] {
    auto *reg = new Registry;  // lives for the whole process
    register_core_types(*reg);
    return reg;
  }();
  return *r;
}

// Callers hold the lock. Null for an unregistered identifier, and also for 0, which ends the loops
// that follow node->parent past a root.
TypeNode *find(Registry &r, YType type) {
  auto it = r.nodes.find(type);
  return it == r.nodes.end() ? nullptr : &it->second;
}

// The common part of every registration; the caller holds the lock.
TypeNode *register_locked(Registry &r, YType parent, const char *name, bool *existed) {
  *existed = false;
  // Checked first because add_node relies on the parent's node being there.
  if (!find(r, parent)) {
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register type '%s' below unknown type %u",
          name, parent);
    return nullptr;
  }
  // Names are unique across the whole registry. The same name below the same parent returns the
  // existing node with *existed set, and each caller decides whether that is acceptable; below
  // another parent it is an error.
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
  // Steps of 4 keep the low two bits clear. As identifiers only grow, a parent's is lower than
  // those of the types derived from it.
  YType id = r.next_derived;
  r.next_derived += 4;
  return &add_node(r, id, parent, name);
}

// A node does not store its own identifier, so it is looked up again through its unique name.
YType id_of(Registry &r, const TypeNode *node) { return r.by_name[node->name]; }

// Makes the class on first use, ancestors first, and returns the same pointer from then on. Null
// when the type is unknown or has no class.
YTypeClass *class_ref_locked(Registry &r, YType type) {
  TypeNode *node = find(r, type);
  if (!node || node->class_size == 0) return nullptr;
  if (node->klass) return node->klass;
  YTypeClass *parent_class = node->parent ? class_ref_locked(r, node->parent) : nullptr;
  node = find(r, type);  // the parent's class_init may have registered types
  auto *klass = static_cast<YTypeClass *>(calloc(1, node->class_size));
  if (!klass) y_out_of_memory(node->class_size);
  // The child starts with everything the parent's class_init set, so its own class_init needs to
  // fill in only what differs. The class must be at least as large as the parent's for this copy
  // to fit.
  if (parent_class) memcpy(klass, parent_class, find(r, node->parent)->class_size);
  // Has to follow the copy, which brought in the parent's type.
  klass->y_type = type;
  // Stored before class_init runs, so a class_init that asks for its own class gets this one and
  // does not start making it again.
  node->klass = klass;
  if (node->class_init) node->class_init(klass, node->class_data);
  return klass;
}

// The vtable of `iface` as `type` implements it: a type that lists the
// interface itself gets its own copy of its parent's implementation (or of
// the interface's defaults) passed through its init function; others share
// their parent's.
YTypeInterface *vtable_locked(Registry &r, YType type, YType iface) {
  // Only vtables made for this very type are cached here. If A lists the interface and B below it
  // does not, asking for B returns A's vtable, whose y_instance_type is A.
  TypeNode *node = find(r, type);
  if (!node) return nullptr;
  auto made = node->vtables.find(iface);
  if (made != node->vtables.end()) return made->second;
  auto own = std::find_if(node->implements.begin(), node->implements.end(),
                          [iface](const auto &entry) { return entry.first == iface; });
  bool implements_itself = own != node->implements.end();
  // Taken by value because the calls below may run init functions that add to `implements`, which
  // would leave `own` dangling.
  YInterfaceInfo info = implements_itself ? own->second : YInterfaceInfo{};
  YType parent = node->parent;
  YTypeInterface *base = parent ? vtable_locked(r, parent, iface) : nullptr;
  // Null here means that no ancestor implements the interface either.
  if (!implements_itself) return base;
  // The defaults: the interface's own class, made by its default_init.
  if (!base) base = reinterpret_cast<YTypeInterface *>(class_ref_locked(r, iface));
  if (!base) return nullptr;
  yuint size = find(r, iface)->class_size;
  auto *vtable = static_cast<YTypeInterface *>(calloc(1, size));
  if (!vtable) y_out_of_memory(size);
  memcpy(vtable, base, size);
  // Both fields are set after the copy, which carried over those of the parent's vtable or of the
  // interface's class.
  vtable->y_type = iface;
  vtable->y_instance_type = type;
  // Cached before interface_init runs, so a lookup made from inside it finds this vtable.
  node->vtables.emplace(iface, vtable);
  if (info.interface_init) info.interface_init(vtable, info.interface_data);
  return vtable;
}

// An interface counts when the type or an ancestor lists it by that exact identifier;
// prerequisites of listed interfaces are not followed.
bool implements_locked(Registry &r, YType type, YType iface) {
  for (const TypeNode *node = find(r, type); node; node = find(r, node->parent))
    for (const auto &entry : node->implements)
      if (entry.first == iface) return true;
  return false;
}

// The registry keeps a type's functions for the life of the process, so
// the module that holds them must stay mapped even when it is closed: it is
// made resident. Loading it again then finds its types by name.
void keep_code_mapped(void *code) {
  // A type defined without a class_init gives no address to look up, and nothing is pinned for it.
  Dl_info where;
  if (!code || !dladdr(code, &where) || !where.dli_fname) return;
  // The handle is never closed: that is what keeps the module in place.
  dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

const char *name_or_unknown(Registry &r, YType type) {
  const TypeNode *node = find(r, type);
  return node ? node->name.c_str() : "(unknown)";
}

// Whether `type` implements the interface `iface`; only asked once the
// parent chain did not lead to it, so ordinary checks pay nothing for it.
bool implements_interface(YType type, YType iface) {
  // Settles most failed checks against ordinary types without the lock: only a type derived from
  // Y_TYPE_INTERFACE can be implemented, not Y_TYPE_INTERFACE itself.
  if (y_type_fundamental(iface) != Y_TYPE_INTERFACE || iface == Y_TYPE_INTERFACE) return false;
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  return implements_locked(r, type, iface);
}

}  // namespace

// Registers nothing: it logs a warning for an unknown identifier and lets 0 pass silently.
void y_type_ensure(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  if (type && !find(r, type))
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_WARNING, "cannot ensure unregistered type %u", type);
}

namespace {

// Registers name below parent, or finds it there, and lets `set_up` (told
// whether the type is new) fill in the node, all under the lock.
template <typename SetUp>
YType register_static_with(YType parent, const char *name, SetUp set_up) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  bool existed;
  TypeNode *node = register_locked(r, parent, name, &existed);
  if (!node) return 0;
  // Runs before the lock is released, so no other thread can find the type through the locked
  // calls with its node half filled.
  set_up(*node, !existed);
  return id_of(r, node);
}

}  // namespace

YType y_type_register_static(YType parent, const char *name, YClassInitFunc class_init) {
  y_return_val_if_fail(name && *name, 0);
  return register_static_with(parent, name, [class_init](TypeNode &node, bool fresh) {
    // Clears the size add_node copied from the parent, for instance sizeof(YObject), since 0 marks
    // a type whose instances come from C++ constructors.
    if (fresh) node.info.instance_size = 0;
    // A repeated registration may still supply a class_init if none was set, but only until the
    // class is made; after that it would not be run.
    if (class_init && !node.class_init && !node.klass) node.class_init = class_init;
  });
}

YType y_type_register_static_with_data(YType parent, const char *name, yuint class_size,
                                       YClassInitFunc class_init, ypointer class_data) {
  y_return_val_if_fail(name && *name, 0);
  return register_static_with(parent, name, [&](TypeNode &node, bool fresh) {
    // The first registration's table stays; later calls just get the identifier.
    if (!fresh) return;
    node.class_size = class_size;
    node.class_init = class_init;
    node.class_data = class_data;
  });
}

extern "C" {

YType y_type_register_static_simple(YType parent, const char *type_name, yuint class_size,
                                    YClassInitFunc class_init, yuint instance_size,
                                    YInstanceInitFunc instance_init, YTypeFlags flags) {
  y_return_val_if_fail(type_name != nullptr && *type_name, 0);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // A class or instance smaller than the parent's could not hold the parent's part. The instance
  // is compared only when the parent has a size, and an unknown parent falls through to
  // register_locked, which reports it.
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
  // Stricter than y_type_register_static: a name already in use is an error even below the same
  // parent.
  if (existed) {
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register existing type '%s'", type_name);
    return 0;
  }
  // Replaces the sizes inherited from the parent; the private size stays as inherited.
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
  // The first functions given are kept. Core types such as YStrv are registered without any, so
  // the first call naming one of them supplies them and gets the existing identifier.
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
  // The pointer remains usable after the lock is released, since names are not changed or removed.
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
  // 0 stands both for a fundamental type and for an unknown one.
  return node ? node->parent : 0;
}

YType y_type_fundamental(YType type) {
  if (fast_range(type)) {
    // Called for its side effect: the core types must be published before the table is read.
    registry();
    for (;;) {
      // Climbs one parent per turn. With 400 below root 200, slot 100 holds 201, so the type
      // becomes 200; slot 50 holds 1, so 200 is returned. No range check is needed on the way,
      // because parents have lower identifiers than their children.
      YType entry = fast_parent[type >> 2].load(std::memory_order_acquire);
      if (!(entry & 1u)) return 0;
      if (entry == 1u) return type;
      type = entry & ~1u;
    }
  }
  // For identifiers without a slot; an unregistered one gives 0.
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
  // The climb below overwrites `type`, while the interface check needs the type first asked about.
  YType start = type;
  if (fast_range(type)) {
    registry();
    for (;;) {
      YType entry = fast_parent[type >> 2].load(std::memory_order_acquire);
      // Comes before the comparison, so an unregistered identifier is not even a type of its own
      // kind.
      if (!(entry & 1u)) return FALSE;
      if (type == is_a_type) return TRUE;
      type = entry & ~1u;
      // The root has been passed without a match, so only an interface can still make the answer
      // true.
      if (!type) return implements_interface(start, is_a_type);
      if (!fast_range(type)) break;
    }
  }
  {
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    // Starts wherever the fast loop stopped, or at the type itself when it has no slot.
    for (const TypeNode *node = find(r, type); node; node = find(r, type)) {
      if (type == is_a_type) return TRUE;
      type = node->parent;
    }
  }
  return implements_interface(start, is_a_type);
}

yuint y_type_depth(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  return node ? node->depth : 0;
}

// Direct children only. The caller owns the array, which ends with a 0 entry; an unknown type
// gives an array holding just that 0.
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

// No count is kept and there is nothing to give back, as classes are not freed.
ypointer y_type_class_ref(YType type) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  return class_ref_locked(r, type);
}

ypointer y_type_class_peek_parent(ypointer g_class) {
  y_return_val_if_fail(g_class != nullptr, nullptr);
  // Works from inside a class_init too, because y_type is set before that function is called. The
  // parent's class exists by then, and a root gives null.
  YType parent = y_type_parent(static_cast<YTypeClass *>(g_class)->y_type);
  return parent ? y_type_class_ref(parent) : nullptr;
}

yboolean y_type_check_instance_is_a(YTypeInstance *instance, YType type) {
  return instance && instance->y_class && y_type_is_a(instance->y_class->y_type, type);
}

YType y_type_define_static(YType parent, const char *type_name, yuint class_size,
                           YClassInitFunc class_init, yuint instance_size,
                           YInstanceInitFunc instance_init, YTypeFlags flags,
                           YTypeSetupFunc setup) {
  y_return_val_if_fail(type_name != nullptr && *type_name, 0);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // Lookup and registration happen under one hold of the lock, so when two threads define the same
  // type the second waits and gets the first one's identifier, with setup already done.
  auto existing = r.by_name.find(type_name);
  if (existing != r.by_name.end()) {
    if (r.nodes[existing->second].parent == parent) return existing->second;
    y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "cannot register existing type '%s'", type_name);
    return 0;
  }
  YType type = y_type_register_static_simple(parent, type_name, class_size, class_init,
                                             instance_size, instance_init, flags);
  if (!type) return 0;
  keep_code_mapped(reinterpret_cast<void *>(class_init));
  // Runs once, before the class is normally asked for, which is when private data and interfaces
  // can be added.
  if (setup) setup(type);
  return type;
}

yint y_type_add_instance_private(YType instance_type, ysize private_size) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  TypeNode *node = find(r, instance_type);
  y_return_val_if_fail(node != nullptr && node->info.instance_size > 0, 0);
  // Children copy private_size when they are registered, so a later change would not reach them
  // and their private parts would overlap this type's.
  y_return_val_if_fail(node->klass == nullptr && node->children.empty(), 0);
  TypeNode *parent = find(r, node->parent);
  // Private parts sit before the instance, the root's nearest, so a type's
  // offset stays the same in every type below it.
  constexpr ysize kAlign = 2 * sizeof(void *);
  // Rounds up to a multiple of two pointers. With 8-byte pointers, 20 bytes become 32; if the
  // ancestors use 16, the total is 48 and the offset returned is -48.
  ysize own = (private_size + kAlign - 1) / kAlign * kAlign;
  node->info.private_size = (parent ? parent->info.private_size : 0) + static_cast<yuint>(own);
  return -static_cast<yint>(node->info.private_size);
}

void y_type_add_interface_static(YType instance_type, YType interface_type,
                                 const YInterfaceInfo *info) {
  y_return_if_fail(info != nullptr);
  y_return_if_fail(Y_TYPE_IS_INTERFACE(interface_type) && interface_type != Y_TYPE_INTERFACE);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  TypeNode *node = find(r, instance_type);
  y_return_if_fail(node != nullptr && node->class_size > 0);
  // The type must already meet every prerequisite, so an interface that another one requires has
  // to be added first.
  for (YType prerequisite : find(r, interface_type)->prerequisites)
    if (!y_type_is_a(instance_type, prerequisite)) {
      y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL,
            "cannot add interface '%s' to type '%s', which is not a '%s'",
            name_or_unknown(r, interface_type), node->name.c_str(),
            name_or_unknown(r, prerequisite));
      return;
    }
  node = find(r, instance_type);
  // Only the type's own list is searched. Listing an interface that an ancestor implements is
  // allowed, and vtable_locked then starts from the ancestor's vtable.
  for (const auto &entry : node->implements)
    if (entry.first == interface_type) {
      y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_CRITICAL, "type '%s' already implements interface '%s'",
            node->name.c_str(), name_or_unknown(r, interface_type));
      return;
    }
  // Stores a copy, so the caller's YInterfaceInfo need not outlive the call.
  node->implements.emplace_back(interface_type, *info);
}

void y_type_interface_add_prerequisite(YType interface_type, YType prerequisite_type) {
  y_return_if_fail(Y_TYPE_IS_INTERFACE(interface_type));
  y_return_if_fail(y_type_is_a(prerequisite_type, Y_TYPE_OBJECT) ||
                   Y_TYPE_IS_INTERFACE(prerequisite_type));
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // Consulted only when the interface is added to a type later on; types that already list it are
  // not checked again.
  find(r, interface_type)->prerequisites.push_back(prerequisite_type);
}

ypointer y_type_interface_peek(ypointer instance_class, YType interface_type) {
  y_return_val_if_fail(instance_class != nullptr, nullptr);
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  // The first request may build the vtable and run interface_init functions under the lock.
  return vtable_locked(r, static_cast<YTypeClass *>(instance_class)->y_type, interface_type);
}

YType *y_type_interfaces(YType type, yuint *n_interfaces) {
  std::vector<YType> found;
  {
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    // Goes from the type up to its root, so its own interfaces come first, and one listed at
    // several levels is reported once.
    for (const TypeNode *node = find(r, type); node; node = find(r, node->parent))
      for (const auto &entry : node->implements)
        if (std::find(found.begin(), found.end(), entry.first) == found.end())
          found.push_back(entry.first);
  }
  auto *out = static_cast<YType *>(calloc(found.size() + 1, sizeof(YType)));
  if (!out) y_out_of_memory((found.size() + 1) * sizeof(YType));
  std::copy(found.begin(), found.end(), out);
  if (n_interfaces) *n_interfaces = static_cast<yuint>(found.size());
  return out;
}

// A failed cast is only logged: the same pointer comes back either way, so callers cannot use the
// result as a type test. Null passes without a message.
YTypeInstance *y_type_check_instance_cast(YTypeInstance *instance, YType type) {
  if (!instance) return nullptr;
  if (!instance->y_class) {
    y_critical("invalid cast of an uninstantiated instance to '%s'",
               y_type_name(type) ? y_type_name(type) : "(unknown)");
  } else if (!y_type_is_a(instance->y_class->y_type, type)) {
    const char *from = y_type_name(instance->y_class->y_type);
    const char *to = y_type_name(type);
    y_critical("invalid cast from '%s' to '%s'", from ? from : "(unknown)", to ? to : "(unknown)");
  }
  return instance;
}

// Behaves like y_type_check_instance_cast: a mismatch is logged and the pointer returned
// unchanged.
YTypeClass *y_type_check_class_cast(YTypeClass *klass, YType type) {
  if (!klass) return nullptr;
  if (!y_type_is_a(klass->y_type, type)) {
    const char *from = y_type_name(klass->y_type);
    const char *to = y_type_name(type);
    y_critical("invalid class cast from '%s' to '%s'", from ? from : "(unknown)",
               to ? to : "(unknown)");
  }
  return klass;
}

}  // extern "C"

// Handing out a copy lets the caller read it without the lock. On false, *info is left untouched.
bool y_type_get_info(YType type, YTypeInfo *info) {
  Registry &r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  const TypeNode *node = find(r, type);
  if (!node) return false;
  *info = node->info;
  return true;
}

void y_type_init_instance(YTypeInstance *instance, YType type) {
  // Gathered under the lock but run after it is released, so init functions do not hold up other
  // threads' use of the registry.
  std::vector<YInstanceInitFunc> inits;
  {
    Registry &r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    for (const TypeNode *node = find(r, type); node; node = find(r, node->parent)) {
      if (node->instance_init) inits.push_back(node->instance_init);
    }
  }
  // The walk went upwards: for C below B below A it collected C, B, A, and A has to be set up
  // first.
  std::reverse(inits.begin(), inits.end());
  // Every init gets the instance's actual class, not that of the level it belongs to, so y_class
  // must be set before this is called.
  for (YInstanceInitFunc init : inits) init(instance, instance->y_class);
}
