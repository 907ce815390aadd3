// Properties: the parameter specs a class installs, read and
// written through the class's get_property / set_property, with "notify"
// emitted per change (held while frozen, then once per property).
#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ylem/log.h"
#include "yobject/object-private.h"
#include "yobject/value-private.h"

namespace {

// The process-wide table of installed specs, keyed by the class that installed them. Inherited
// properties are not copied into a subclass's entry, so readers walk the parent chain. The lock
// covers the map and its vectors.
struct Properties {
  std::mutex lock;
  std::unordered_map<YType, std::vector<YParamSpec *>> by_owner;  // installed, in order
};

Properties &properties() {
  // Made once, on first use, and not destroyed at exit, so code running in late static destructors
  // can still look properties up.
  static Properties *p = new Properties;  // lives for the whole process
  return *p;
}

// Must replace the same characters as new_spec does when it stores a name; otherwise "max_size"
// would no longer find the property kept as "max-size".
std::string canonical(const char *name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Searches from the given type up through its parents and returns the first match, so a subclass's
// property hides a parent's of the same name. The pointer returned is borrowed: no reference is
// added. Null means no class in the chain has it.
YParamSpec *find_in_chain(YType type, const char *name) {
  std::string wanted = canonical(name);
  Properties &p = properties();
  std::lock_guard<std::mutex> guard(p.lock);
  for (; type; type = y_type_parent(type)) {
    auto it = p.by_owner.find(type);
    if (it == p.by_owner.end()) continue;
    for (YParamSpec *pspec : it->second)
      if (wanted == pspec->name) return pspec;
  }
  return nullptr;
}

const char *type_name_of(YObject *object) { return y_type_name(Y_TYPE_FROM_INSTANCE(object)); }

// The property, or null after a critical report naming the caller.
YParamSpec *lookup(const char *func, YObject *object, const char *name) {
  YParamSpec *pspec = find_in_chain(Y_TYPE_FROM_INSTANCE(object), name);
  if (!pspec)
    y_critical("%s: object class '%s' has no property named '%s'", func, type_name_of(object),
               name);
  return pspec;
}

// The check for callers outside construction, made by y_object_set_property and y_object_set. It
// is kept apart from y_object_set_property_now, which does not look at these flags and so can also
// store construct-only properties.
bool writable_after_construction(const char *func, YObject *object, YParamSpec *pspec) {
  if (!(pspec->flags & Y_PARAM_WRITABLE)) {
    y_critical("%s: property '%s' of object class '%s' is not writable", func, pspec->name,
               type_name_of(object));
    return false;
  }
  if (pspec->flags & Y_PARAM_CONSTRUCT_ONLY) {
    y_critical("%s: construct property '%s' of object class '%s' can't be set after construction",
               func, pspec->name, type_name_of(object));
    return false;
  }
  return true;
}

bool readable(const char *func, YObject *object, YParamSpec *pspec) {
  if (pspec->flags & Y_PARAM_READABLE) return true;
  y_critical("%s: property '%s' of object class '%s' is not readable", func, pspec->name,
             type_name_of(object));
  return false;
}

// The class that installed the property, which may be a parent of the object's class. Property ids
// are chosen per class, so id 1 can mean different things in parent and child; only the owner's
// get_property and set_property know what param_id_ stands for.
YObjectClass *owner_class(YParamSpec *pspec) {
  return static_cast<YObjectClass *>(y_type_class_ref(pspec->owner_type));
}

// Reads the property into `value`, initialised to the property's type.
void get_now(YObject *object, YParamSpec *pspec, YValue *value) {
  YObjectClass *klass = owner_class(pspec);
  if (!klass->get_property) {
    y_critical("object class '%s' cannot read its property '%s'", y_type_name(pspec->owner_type),
               pspec->name);
    return;
  }
  klass->get_property(object, pspec->param_id_, value, pspec);
}

// The property name goes along as the signal's detail, so a handler can connect to "notify::width"
// and hear of that property alone. The signal id is looked up once, at the first emission.
void emit_notify(YObject *object, YParamSpec *pspec) {
  static yuint notify_signal = y_signal_lookup("notify", Y_TYPE_OBJECT);
  y_signal_emit(object, notify_signal, y_quark_from_string(pspec->name), pspec);
}

}  // namespace

// The common path for storing a property: check the type, check the value, call the owner's
// setter, then notify. It returns false after a critical report, with the setter not called, when
// a check fails. No conversion between types is attempted. The caller chooses through `notify`
// whether a change is announced here.
bool y_object_set_property_now(YObject *object, YParamSpec *pspec, const YValue *value,
                               bool notify) {
  if (!Y_VALUE_HOLDS(value, pspec->value_type)) {
    y_critical("unable to set property '%s' of type '%s' from a value of type '%s'", pspec->name,
               y_type_name(pspec->value_type),
               y_type_name(value->y_type) ? y_type_name(value->y_type) : "(invalid)");
    return false;
  }
  if (!y_param_value_is_valid(pspec, value)) {
    y_critical("value for property '%s' of object class '%s' is out of range or of the wrong type",
               pspec->name, type_name_of(object));
    return false;
  }
  YObjectClass *klass = owner_class(pspec);
  if (!klass->set_property) {
    y_critical("object class '%s' cannot set its property '%s'", y_type_name(pspec->owner_type),
               pspec->name);
    return false;
  }
  y_object_ref(object);  // a notify handler may drop the last other reference
  klass->set_property(object, pspec->param_id_, value, pspec);
  // Notification follows the setter, so handlers see the new value. It is sent even if the value
  // is unchanged; a property marked Y_PARAM_EXPLICIT_NOTIFY leaves it to the class to notify when
  // it sees fit.
  if (notify && !(pspec->flags & Y_PARAM_EXPLICIT_NOTIFY)) y_object_notify_by_pspec(object, pspec);
  y_object_unref_valid(object);
  return true;
}

extern "C" {

// Attaches a spec to a class. The id must be above 0 and the spec must not belong to a class yet,
// since owner_type and param_id_ are stored in the spec itself and have room for one owner.
void y_object_class_install_property(YObjectClass *oclass, yuint property_id, YParamSpec *pspec) {
  y_return_if_fail(oclass != nullptr && y_type_is_a(Y_TYPE_FROM_CLASS(oclass), Y_TYPE_OBJECT));
  y_return_if_fail(property_id > 0);
  y_return_if_fail(pspec != nullptr && pspec->owner_type == 0);
  // Construct properties are given their values by being set, so one that cannot be written is
  // refused.
  if ((pspec->flags & (Y_PARAM_CONSTRUCT | Y_PARAM_CONSTRUCT_ONLY)) &&
      !(pspec->flags & Y_PARAM_WRITABLE)) {
    y_critical("construct property '%s' of object class '%s' must be writable", pspec->name,
               y_type_name(Y_TYPE_FROM_CLASS(oclass)));
    return;
  }
  YType type = Y_TYPE_FROM_CLASS(oclass);
  Properties &p = properties();
  std::lock_guard<std::mutex> guard(p.lock);
  std::vector<YParamSpec *> &own = p.by_owner[type];
  // Only this class's own list is searched, so a subclass may install a name its parent already
  // has. Both names are canonical by now, which makes "a_b" and "a-b" clash.
  for (YParamSpec *existing : own)
    if (std::string_view(existing->name) == pspec->name) {
      y_critical("object class '%s' already has a property named '%s'", y_type_name(type),
                 pspec->name);
      return;
    }
  pspec->owner_type = type;
  pspec->param_id_ = property_id;
  own.push_back(pspec);  // the class keeps the caller's reference
}

YParamSpec *y_object_class_find_property(YObjectClass *oclass, const char *property_name) {
  y_return_val_if_fail(oclass != nullptr && property_name != nullptr, nullptr);
  return find_in_chain(Y_TYPE_FROM_CLASS(oclass), property_name);
}

// Returns the class's properties with those it inherits, in a new array the caller must free. The
// specs in it are borrowed. A name installed by both parent and child appears twice.
YParamSpec **y_object_class_list_properties(YObjectClass *oclass, yuint *n_properties) {
  y_return_val_if_fail(oclass != nullptr, nullptr);
  std::vector<YType> chain;
  for (YType t = Y_TYPE_FROM_CLASS(oclass); t; t = y_type_parent(t)) chain.push_back(t);
  std::vector<YParamSpec *> found;
  {
    Properties &p = properties();
    std::lock_guard<std::mutex> guard(p.lock);
    // The chain was built from the class upwards; walking it backwards puts the root's properties
    // first and the class's own last, each group in order of installation.
    for (auto t = chain.rbegin(); t != chain.rend(); ++t) {
      auto it = p.by_owner.find(*t);
      if (it != p.by_owner.end()) found.insert(found.end(), it->second.begin(), it->second.end());
    }
  }
  // One slot more than needed, left zero, ends the array with null: three properties give four
  // slots. With none, the result is still an array, holding just the null.
  auto **out = static_cast<YParamSpec **>(y_malloc0((found.size() + 1) * sizeof(YParamSpec *)));
  std::copy(found.begin(), found.end(), out);
  if (n_properties) *n_properties = static_cast<yuint>(found.size());
  return out;
}

void y_object_set_property(YObject *object, const char *property_name, const YValue *value) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(property_name != nullptr);
  y_return_if_fail(value != nullptr && value->y_type != 0);
  YParamSpec *pspec = lookup(__func__, object, property_name);
  if (!pspec || !writable_after_construction(__func__, object, pspec)) return;
  y_object_set_property_now(object, pspec, value, true);
}

// Accepts a value in two states. With y_type 0 it is initialised to the property's type and filled
// directly. Otherwise it keeps its type, which must be the property's type or a parent of it.
void y_object_get_property(YObject *object, const char *property_name, YValue *value) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(property_name != nullptr && value != nullptr);
  YParamSpec *pspec = lookup(__func__, object, property_name);
  if (!pspec || !readable(__func__, object, pspec)) return;
  if (!value->y_type) {
    y_value_init(value, pspec->value_type);
    get_now(object, pspec, value);
    return;
  }
  if (!y_type_is_a(pspec->value_type, value->y_type)) {
    y_critical("%s: cannot read property '%s' of type '%s' into a value of type '%s'", __func__,
               pspec->name, y_type_name(pspec->value_type), y_type_name(value->y_type));
    return;
  }
  // The getter is handed a value of the property's exact type, so a caller's value of a parent
  // type is filled by way of a temporary.
  YValue read = Y_VALUE_INIT;
  y_value_init(&read, pspec->value_type);
  get_now(object, pspec, &read);
  y_value_copy(&read, value);
  y_value_unset(&read);
}

// Sets several properties from a list of name and value pairs ended by a null name. Notifications
// are frozen for the whole list, so handlers run after the last value is stored, once per
// property. Pairs before an unknown name stay set.
void y_object_set(ypointer object, const char *first_property_name, ...) {
  y_return_if_fail(Y_IS_OBJECT(object));
  auto *o = static_cast<YObject *>(object);
  y_object_freeze_notify(o);
  YVaArgs args;
  va_start(args.ap, first_property_name);
  for (const char *name = first_property_name; name; name = va_arg(args.ap, const char *)) {
    // A value of an unknown type cannot be skipped: the list ends here.
    YParamSpec *pspec = lookup(__func__, o, name);
    if (!pspec) break;
    YValue value = Y_VALUE_INIT;
    // The argument is collected before the writable check: even a refused property must have its
    // value taken off the list, or the next name would be read from the wrong place.
    y_value_collect(&value, pspec->value_type, &args, true);
    if (writable_after_construction(__func__, o, pspec))
      y_object_set_property_now(o, pspec, &value, true);
    y_value_unset(&value);
  }
  va_end(args.ap);
  y_object_thaw_notify(o);
}

// The reading counterpart of y_object_set: each name is followed by the address that receives the
// value. An unknown name ends the list, leaving the remaining addresses untouched.
void y_object_get(ypointer object, const char *first_property_name, ...) {
  y_return_if_fail(Y_IS_OBJECT(object));
  auto *o = static_cast<YObject *>(object);
  va_list args;
  va_start(args, first_property_name);
  for (const char *name = first_property_name; name; name = va_arg(args, const char *)) {
    YParamSpec *pspec = lookup(__func__, o, name);
    if (!pspec) break;
    void *location = va_arg(args, void *);
    YValue value = Y_VALUE_INIT;
    y_value_init(&value, pspec->value_type);
    // An unreadable property is reported, but the loop goes on, and the location receives the
    // value as y_value_init left it.
    if (readable(__func__, o, pspec)) get_now(o, pspec, &value);
    y_value_store_to(&value, location);
    y_value_unset(&value);
  }
  va_end(args);
}

// Announces a change at once, or records it while the object is frozen. A spec is recorded once,
// with a reference of its own: setting "width" three times and "height" once under a freeze leaves
// two entries.
void y_object_notify_by_pspec(YObject *object, YParamSpec *pspec) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(pspec != nullptr);
  YObjectExtras &extras = y_object_extras(object);
  {
    std::lock_guard<std::mutex> guard(extras.lock);
    if (extras.freeze_count > 0) {
      auto &held = extras.held_notifies;
      if (std::find(held.begin(), held.end(), pspec) == held.end())
        held.push_back(y_param_spec_ref(pspec));
      return;
    }
  }
  // Emitted after the lock is released, because handlers may notify, freeze or thaw the same
  // object, which takes that lock again.
  emit_notify(object, pspec);
}

void y_object_notify(YObject *object, const char *property_name) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(property_name != nullptr);
  if (YParamSpec *pspec = lookup(__func__, object, property_name))
    y_object_notify_by_pspec(object, pspec);
}

void y_object_freeze_notify(YObject *object) {
  y_return_if_fail(Y_IS_OBJECT(object));
  YObjectExtras &extras = y_object_extras(object);
  std::lock_guard<std::mutex> guard(extras.lock);
  extras.freeze_count++;
}

// Undoes one y_object_freeze_notify. Freezes nest: after two, the first thaw only lowers the count
// to 1 and the second emits. A thaw without a freeze is reported and changes nothing.
void y_object_thaw_notify(YObject *object) {
  y_return_if_fail(Y_IS_OBJECT(object));
  YObjectExtras &extras = y_object_extras(object);
  std::vector<YParamSpec *> held;
  {
    std::lock_guard<std::mutex> guard(extras.lock);
    if (extras.freeze_count == 0) {
      y_critical("%s: object of type '%s' is not frozen", __func__, type_name_of(object));
      return;
    }
    if (--extras.freeze_count > 0) return;
    // Taking the whole list under the lock leaves an empty one behind, so a handler that freezes
    // and notifies again starts a fresh list and does not alter the one being walked.
    held.swap(extras.held_notifies);
  }
  // Keeps the object alive through the loop even if a handler drops the last other reference.
  y_object_ref(object);
  for (YParamSpec *pspec : held) {
    emit_notify(object, pspec);
    y_param_spec_unref(pspec);
  }
  y_object_unref_valid(object);
}

}  // extern "C"
