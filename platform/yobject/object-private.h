// What the object, property and signal code share about an instance: the
// steps of its life and the bookkeeping it carries besides its struct.
#pragma once

#include <ylem-object.h>

#include <mutex>
#include <string>
#include <vector>

// Everything an object carries besides its struct, made on first need and
// freed as the object is finalised (YObject::qdata points to it).
struct YObjectExtras {
  void *handlers = nullptr;  // the signal code's handler list, under its lock

  std::mutex lock;  // guards the rest
  struct Data {
    std::string key;
    ypointer data;
    YDestroyNotify destroy;
  };
  std::vector<Data> data;
  struct WeakRef {
    YWeakNotify notify;
    ypointer data;
  };
  std::vector<WeakRef> weak_refs;
  int freeze_count = 0;
  std::vector<YParamSpec *> held_notifies;  // each once, with a reference
};

// The instance's extras, or null when it has none yet.
YObjectExtras *y_object_peek_extras(YObject *object);
// The instance's extras, made when missing.
YObjectExtras &y_object_extras(YObject *object);

// y_object_unref without the checks.
void y_object_unref_valid(YObject *object);

// The class set-up of the root object type: default dispose and finalize,
// and the "notify" signal.
void y_object_class_init_root(ypointer klass, ypointer class_data);

// Property steps y_object_new uses: sets the property (already found and
// checked to be writable) from a value of its type without notifying.
bool y_object_set_property_now(YObject *object, YParamSpec *pspec, const YValue *value,
                               bool notify);
