// The introspection XML parser, on expat. Records are built bottom-up: each
// open element keeps its children in vectors that become the record's
// null-terminated lists when the element closes.
#include <expat.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "yio/dbus-introspection.h"
#include "yio/dbus-names.h"
#include "ylem/error.h"
#include "ylem/log.h"

namespace {

enum class Kind { Node, Interface, Method, Signal, Property, Arg, Annotation };

// An element that is open. It owns its record and the finished children in the vectors until end()
// joins them, or discard_top() releases both.
struct Frame {
  Frame(Kind k, void *r) : kind(k), record(r) {}
  Kind kind;
  void *record;
  bool in_method = false;  // for args: direction "in" inside a method
  std::vector<YDBusAnnotationInfo *> annotations;
  std::vector<YDBusInterfaceInfo *> interfaces;
  std::vector<YDBusNodeInfo *> nodes;
  std::vector<YDBusMethodInfo *> methods;
  std::vector<YDBusSignalInfo *> signals;
  std::vector<YDBusPropertyInfo *> properties;
  std::vector<YDBusArgInfo *> in_args;
  std::vector<YDBusArgInfo *> out_args;
};

// Moves the pointers into a zeroed array with one slot more than there are items, so two items
// give three slots and the last is the null terminator. No items give null, not an empty array.
// Clearing the vector matters: the references now belong to the array.
template <typename T>
T **to_list(std::vector<T *> &items) {
  if (items.empty()) return nullptr;
  T **list = static_cast<T **>(calloc(items.size() + 1, sizeof(T *)));
  for (size_t i = 0; i < items.size(); ++i) list[i] = items[i];
  items.clear();
  return list;
}

// Releases children that never reached a record; T is the record type that the given function
// takes.
template <typename T>
void unref_all(std::vector<T *> &items, void (*unref)(T *)) {
  for (T *item : items) unref(item);
  items.clear();
}

// Makes a zeroed record with one reference. The zeros leave every list and string null, so a
// record that is only partly filled can still be released through its unref function.
template <typename T>
T *new_record() {
  T *r = static_cast<T *>(calloc(1, sizeof(T)));
  r->ref_count = 1;
  return r;
}

char *dup_or_null(const char *s) { return s ? strdup(s) : nullptr; }

// Open elements, recorded and skipped together: 256 may be open at once and the 257th is an error.
constexpr size_t kMaxDepth = 256;

// Used for a single text. Expat calls start() and end() while parse() feeds it; they push and pop
// frames until the root closes and becomes result_. The first failure sets message_, which stops
// all further work.
class Parser {
 public:
  Parser() : xml_(XML_ParserCreate("UTF-8")) {
    XML_SetUserData(xml_, this);
    XML_SetElementHandler(xml_, &Parser::on_start, &Parser::on_end);
  }
  // After a failure the stack still holds the open elements, and they are released from the
  // innermost outwards. After a success the stack is empty and result_ has been handed over.
  ~Parser() {
    while (!stack_.empty()) discard_top();
    if (result_) y_dbus_node_info_unref(result_);
    XML_ParserFree(xml_);
  }

  // Returns a reference that the caller owns, or null with an error.
  YDBusNodeInfo *parse(const char *data, YError **error) {
    // expat takes int lengths: feed large texts in pieces.
    constexpr size_t kChunk = 1 << 20;
    size_t len = strlen(data);
    XML_Status status = XML_STATUS_OK;
    // Runs at least once, so an empty text still reaches expat as a final piece and is rejected
    // there. A text of 2.5 MiB goes in three calls of 1, 1 and 0.5 MiB, with only the last marked
    // final.
    for (size_t off = 0; status == XML_STATUS_OK;) {
      size_t n = len - off < kChunk ? len - off : kChunk;
      bool last = off + n == len;
      status = XML_Parse(xml_, data + off, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
      off += n;
      if (last) break;
    }
    if (status != XML_STATUS_OK) {
      // A message from start() is kept: expat would then only report that parsing was aborted.
      // Without one, the text is malformed XML and expat's own description is used.
      if (message_.empty()) fail("%s", XML_ErrorString(XML_GetErrorCode(xml_)));
      y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_DATA, message_.c_str());
      return nullptr;
    }
    if (!result_) {
      y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_DATA,
                          "Introspection data has no <node> element");
      return nullptr;
    }
    // Clearing result_ passes the reference to the caller; otherwise the destructor would release
    // it.
    YDBusNodeInfo *r = result_;
    result_ = nullptr;
    return r;
  }

 private:
  // Expat takes plain functions, so these two find the parser through the user data set in the
  // constructor.
  static void on_start(void *data, const XML_Char *name, const XML_Char **attrs) {
    static_cast<Parser *>(data)->start(name, attrs);
  }
  static void on_end(void *data, const XML_Char *name) { static_cast<Parser *>(data)->end(name); }

  // Records the first problem with its position and stops expat. Later calls change nothing, so
  // the message names the original cause. The format is argument 2 for the attribute because the
  // hidden this pointer is argument 1.
  void fail(const char *format, ...) Y_GNUC_PRINTF(2, 3) {
    if (!message_.empty()) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // Expat counts columns from 0, so 1 is added; lines already start at 1.
    message_ = "Error on line " + std::to_string(XML_GetCurrentLineNumber(xml_)) + " char " +
               std::to_string(XML_GetCurrentColumnNumber(xml_) + 1) + ": " + buf;
    // The false argument makes the stop final. Expat may still deliver a pending handler call,
    // which is why start() and end() check message_ first.
    XML_StopParser(xml_, XML_FALSE);
  }

  // The array alternates names and values and ends with null, hence the step of two. The result
  // points into expat's memory and must be copied to outlive the handler.
  static const char *attr(const XML_Char **attrs, const char *name) {
    for (const XML_Char **a = attrs; *a; a += 2)
      if (strcmp(a[0], name) == 0) return a[1];
    return nullptr;
  }

  // On null the failure is already recorded, so callers just return.
  const char *required(const XML_Char **attrs, const char *element, const char *name) {
    const char *v = attr(attrs, name);
    if (!v) fail("Element <%s> requires the attribute '%s'", element, name);
    return v;
  }

  // False on an empty stack, so it also rejects elements outside the root.
  bool parent_is(Kind k) const { return !stack_.empty() && stack_.back().kind == k; }

  void wrong_place(const char *element) { fail("Element <%s> is not allowed here", element); }

  // Checks that the element is allowed in its parent, reads its attributes and pushes a frame.
  // Each record is created only after all its checks have passed, so an early return has nothing
  // to release.
  void start(const char *name, const XML_Char **attrs) {
    if (!message_.empty()) return;
    // The records are freed and printed by recursion: a peer must not be
    // able to nest them deeper than a small stack allows.
    if (stack_.size() + static_cast<size_t>(skip_depth_) >= kMaxDepth)
      return fail("Elements are nested deeper than %zu levels", kMaxDepth);
    // Inside a skipped element nothing is looked at, not even known names; only the depth is
    // counted so that end() finds the matching close.
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return;
    }
    if (stack_.empty() && (result_ || strcmp(name, "node") != 0)) {
      fail("Expected <node> as the root element, not <%s>", name);
      return;
    }
    if (strcmp(name, "node") == 0) {
      // A node is either the root or the direct child of another node.
      if (!stack_.empty() && !parent_is(Kind::Node)) return wrong_place(name);
      auto *n = new_record<YDBusNodeInfo>();
      n->path = dup_or_null(attr(attrs, "name"));
      stack_.push_back(Frame(Kind::Node, n));
    } else if (strcmp(name, "interface") == 0) {
      if (!parent_is(Kind::Node)) return wrong_place(name);
      const char *iname = required(attrs, name, "name");
      if (!iname) return;
      auto *i = new_record<YDBusInterfaceInfo>();
      i->name = strdup(iname);
      stack_.push_back(Frame(Kind::Interface, i));
    } else if (strcmp(name, "method") == 0 || strcmp(name, "signal") == 0) {
      if (!parent_is(Kind::Interface)) return wrong_place(name);
      const char *mname = required(attrs, name, "name");
      if (!mname) return;
      // Only "method" and "signal" reach this point, so the first letter tells them apart.
      if (name[0] == 'm') {
        auto *m = new_record<YDBusMethodInfo>();
        m->name = strdup(mname);
        stack_.push_back(Frame(Kind::Method, m));
      } else {
        auto *s = new_record<YDBusSignalInfo>();
        s->name = strdup(mname);
        stack_.push_back(Frame(Kind::Signal, s));
      }
    } else if (strcmp(name, "property") == 0) {
      if (!parent_is(Kind::Interface)) return wrong_place(name);
      const char *pname = required(attrs, name, "name");
      // Each attribute is looked up only if the one before was found, so the error names the first
      // missing one and a single null test on access covers all three.
      const char *type = pname ? required(attrs, name, "type") : nullptr;
      const char *access = type ? required(attrs, name, "access") : nullptr;
      if (!access) return;
      if (!y_dbus_is_single_type_signature(type))
        return fail("'%s' is not a valid D-Bus type", type);
      int flags;
      if (strcmp(access, "read") == 0)
        flags = Y_DBUS_PROPERTY_INFO_FLAGS_READABLE;
      else if (strcmp(access, "write") == 0)
        flags = Y_DBUS_PROPERTY_INFO_FLAGS_WRITABLE;
      else if (strcmp(access, "readwrite") == 0)
        flags = Y_DBUS_PROPERTY_INFO_FLAGS_READABLE | Y_DBUS_PROPERTY_INFO_FLAGS_WRITABLE;
      else
        return fail("Unknown value '%s' of the property access attribute", access);
      auto *p = new_record<YDBusPropertyInfo>();
      p->name = strdup(pname);
      p->signature = strdup(type);
      p->flags = static_cast<YDBusPropertyInfoFlags>(flags);
      stack_.push_back(Frame(Kind::Property, p));
    } else if (strcmp(name, "arg") == 0) {
      bool in_method = parent_is(Kind::Method);
      if (!in_method && !parent_is(Kind::Signal)) return wrong_place(name);
      const char *type = required(attrs, name, "type");
      if (!type) return;
      if (!y_dbus_is_single_type_signature(type))
        return fail("'%s' is not a valid D-Bus type", type);
      const char *direction = attr(attrs, "direction");
      // Without a direction, a method's argument counts as input and a signal's as output. An
      // explicit "in" on a signal's argument also ends up as output, because in_method is false
      // there.
      bool is_in = in_method;
      if (direction) {
        if (strcmp(direction, "in") == 0)
          is_in = in_method;
        else if (strcmp(direction, "out") == 0)
          is_in = false;
        else
          return fail("Unknown value '%s' of the argument direction attribute", direction);
      }
      auto *a = new_record<YDBusArgInfo>();
      a->name = dup_or_null(attr(attrs, "name"));
      a->signature = strdup(type);
      Frame f{Kind::Arg, a};
      f.in_method = is_in;
      stack_.push_back(std::move(f));
    } else if (strcmp(name, "annotation") == 0) {
      // Annotations may sit in any recorded element, including another annotation.
      if (stack_.empty()) return wrong_place(name);
      const char *key = required(attrs, name, "name");
      const char *value = key ? required(attrs, name, "value") : nullptr;
      if (!value) return;
      auto *a = new_record<YDBusAnnotationInfo>();
      a->key = strdup(key);
      a->value = strdup(value);
      stack_.push_back(Frame(Kind::Annotation, a));
    } else {
      // Documentation and other extensions: skipped with everything inside.
      skip_depth_ = 1;
    }
  }

  // The name is not needed: expat reports an error for mismatched tags, so the closing element is
  // always the top frame.
  void end(const char *) {
    if (!message_.empty()) return;
    if (skip_depth_ > 0) {
      --skip_depth_;
      return;
    }
    y_assert(!stack_.empty());
    // The frame is taken off the stack before the parent is looked up, so that back() is the
    // enclosing element.
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    // Null only for the root node. start() lets every other kind in only below a parent, so the
    // cases below use the pointer without a test.
    Frame *parent = stack_.empty() ? nullptr : &stack_.back();
    switch (f.kind) {
      // A nested node joins its parent's children; the root becomes the result of the whole parse.
      case Kind::Node: {
        auto *n = static_cast<YDBusNodeInfo *>(f.record);
        n->interfaces = to_list(f.interfaces);
        n->nodes = to_list(f.nodes);
        n->annotations = to_list(f.annotations);
        if (parent)
          parent->nodes.push_back(n);
        else
          result_ = n;
        break;
      }
      case Kind::Interface: {
        auto *i = static_cast<YDBusInterfaceInfo *>(f.record);
        i->methods = to_list(f.methods);
        i->signals = to_list(f.signals);
        i->properties = to_list(f.properties);
        i->annotations = to_list(f.annotations);
        parent->interfaces.push_back(i);
        break;
      }
      case Kind::Method: {
        auto *m = static_cast<YDBusMethodInfo *>(f.record);
        m->in_args = to_list(f.in_args);
        m->out_args = to_list(f.out_args);
        m->annotations = to_list(f.annotations);
        parent->methods.push_back(m);
        break;
      }
      case Kind::Signal: {
        auto *s = static_cast<YDBusSignalInfo *>(f.record);
        // Signal arguments were filed as outputs by start(), so in_args is empty here.
        s->args = to_list(f.out_args);
        s->annotations = to_list(f.annotations);
        parent->signals.push_back(s);
        break;
      }
      case Kind::Property: {
        auto *p = static_cast<YDBusPropertyInfo *>(f.record);
        p->annotations = to_list(f.annotations);
        parent->properties.push_back(p);
        break;
      }
      case Kind::Arg: {
        auto *a = static_cast<YDBusArgInfo *>(f.record);
        // The direction settled in start() picks the parent's list; the order within each list
        // follows the document.
        a->annotations = to_list(f.annotations);
        (f.in_method ? parent->in_args : parent->out_args).push_back(a);
        break;
      }
      case Kind::Annotation: {
        auto *a = static_cast<YDBusAnnotationInfo *>(f.record);
        a->annotations = to_list(f.annotations);
        parent->annotations.push_back(a);
        break;
      }
    }
  }

  // Releases the top frame without finishing it. The children in its vectors are not yet attached
  // to the record, so each has to be released separately from it.
  void discard_top() {
    Frame &f = stack_.back();
    unref_all(f.annotations, y_dbus_annotation_info_unref);
    unref_all(f.interfaces, y_dbus_interface_info_unref);
    unref_all(f.nodes, y_dbus_node_info_unref);
    unref_all(f.methods, y_dbus_method_info_unref);
    unref_all(f.signals, y_dbus_signal_info_unref);
    unref_all(f.properties, y_dbus_property_info_unref);
    unref_all(f.in_args, y_dbus_arg_info_unref);
    unref_all(f.out_args, y_dbus_arg_info_unref);
    switch (f.kind) {
      case Kind::Node: y_dbus_node_info_unref(static_cast<YDBusNodeInfo *>(f.record)); break;
      case Kind::Interface:
        y_dbus_interface_info_unref(static_cast<YDBusInterfaceInfo *>(f.record));
        break;
      case Kind::Method: y_dbus_method_info_unref(static_cast<YDBusMethodInfo *>(f.record)); break;
      case Kind::Signal: y_dbus_signal_info_unref(static_cast<YDBusSignalInfo *>(f.record)); break;
      case Kind::Property:
        y_dbus_property_info_unref(static_cast<YDBusPropertyInfo *>(f.record));
        break;
      case Kind::Arg: y_dbus_arg_info_unref(static_cast<YDBusArgInfo *>(f.record)); break;
      case Kind::Annotation:
        y_dbus_annotation_info_unref(static_cast<YDBusAnnotationInfo *>(f.record));
        break;
    }
    stack_.pop_back();
  }

  XML_Parser xml_;
  // The path from the root to the innermost open element; skipped elements are not on it.
  std::vector<Frame> stack_;
  // Number of open elements inside and including a skipped one; 0 means elements are being
  // recorded.
  int skip_depth_ = 0;
  // The finished root, owned here until parse() hands it out.
  YDBusNodeInfo *result_ = nullptr;
  // Empty as long as nothing has failed; it doubles as the failure flag.
  std::string message_;
};

}  // namespace

// The parser lives only for this call, and its destructor frees whatever a failed parse has left
// behind.
YDBusNodeInfo *y_dbus_node_info_new_for_xml(const char *xml_data, YError **error) {
  y_return_val_if_fail(xml_data != nullptr, nullptr);
  Parser parser;
  return parser.parse(xml_data, error);
}
