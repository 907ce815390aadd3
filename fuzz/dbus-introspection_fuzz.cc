// Feeds arbitrary bytes to the introspection XML parser and walks what it
// returns, so every list it builds is touched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "yio/dbus-introspection.h"
#include "ylem/error.h"

namespace {

// The lists here are arrays of pointers ended by a null, and a null list counts as empty. An
// annotation can carry annotations of its own, hence the recursion.
size_t walk_annotations(YDBusAnnotationInfo **list) {
  size_t n = 0;
  for (; list && *list; ++list) n += strlen((*list)->key) + walk_annotations((*list)->annotations);
  return n;
}

// Each argument adds the length of its signature, so "as" without annotations adds 2.
size_t walk_args(YDBusArgInfo **list) {
  size_t n = 0;
  for (; list && *list; ++list)
    n += strlen((*list)->signature) + walk_annotations((*list)->annotations);
  return n;
}

// Needs a node that is not null; the lists inside it may be null. The sum has no meaning of its
// own: computing it forces a read of each string and pointer visited.
size_t walk_node(YDBusNodeInfo *node) {
  size_t n = walk_annotations(node->annotations);
  for (YDBusInterfaceInfo **i = node->interfaces; i && *i; ++i) {
    n += walk_annotations((*i)->annotations);
    for (YDBusMethodInfo **m = (*i)->methods; m && *m; ++m)
      n += walk_args((*m)->in_args) + walk_args((*m)->out_args) +
           walk_annotations((*m)->annotations);
    for (YDBusSignalInfo **s = (*i)->signals; s && *s; ++s) n += walk_args((*s)->args);
    for (YDBusPropertyInfo **p = (*i)->properties; p && *p; ++p) n += strlen((*p)->signature);
    // The lookup reads the first method's name, so a methods list that is not null must hold at
    // least one entry. A hit adds 1; a miss is not treated as a failure.
    if ((*i)->methods)
      n += y_dbus_interface_info_lookup_method(*i, (*i)->methods[0]->name) != nullptr;
  }
  for (YDBusNodeInfo **c = node->nodes; c && *c; ++c) n += walk_node(*c);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);  // stops at an inner NUL
  YErrorHolder error;
  YDBusNodeInfo *node = y_dbus_node_info_new_for_xml(text.c_str(), error.out());
  if (node) {
    // The volatile store makes the sum count as used, so the compiler cannot drop the walk and its
    // reads.
    volatile size_t sink = walk_node(node);
    (void)sink;
    y_dbus_node_info_unref(node);
  }
  return 0;
}
