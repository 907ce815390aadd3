// Exported objects: registration, and the answers to method calls on them.
// The connection's filter hands every incoming method call here before
// sd-bus sees it, so the registered interfaces, Introspectable and
// Properties are all answered from the introspection records, and a call
// reaches a handler only with the arguments its method declares.
#include "yio/dbus-export.h"

#include <systemd/sd-bus.h>

#include "yio/sd-bus-loader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "yio/dbus-connection-private.h"
#include "yio/dbus-error.h"
#include "yio/dbus-introspection.h"
#include "yio/dbus-message.h"
#include "yio/dbus-names.h"
#include "ylem/error.h"
#include "ylem/log.h"
#include "ylem/variant.h"

namespace ylem_dbus {
namespace {

// Answers method calls on registered objects from their introspection records. dispatch collects
// the registrations at the call's path and passes them to introspect, properties or method; the
// first two send the reply themselves, while method checks the arguments and gives the handler an
// invocation to answer through. The connection's table owns the registrations, and a handler may
// remove them, so whatever is needed during a handler is first copied into a Target. Failed checks
// end in reply_error, which sends the caller a D-Bus error.
constexpr const char kIntrospectable[] = "org.freedesktop.DBus.Introspectable";
constexpr const char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr const char kPeer[] = "org.freedesktop.DBus.Peer";
constexpr const char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char kUnknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr const char kUnknownProperty[] = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char kReadOnly[] = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr const char kAccessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char kFailed[] = "org.freedesktop.DBus.Error.Failed";

// What the connection itself serves on every exported object.
constexpr const char kStandardInterfaces[] =
    "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "    <method name=\"Get\">\n"
    "      <arg type=\"s\" name=\"interface_name\" direction=\"in\"/>\n"
    "      <arg type=\"s\" name=\"property_name\" direction=\"in\"/>\n"
    "      <arg type=\"v\" name=\"value\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"GetAll\">\n"
    "      <arg type=\"s\" name=\"interface_name\" direction=\"in\"/>\n"
    "      <arg type=\"a{sv}\" name=\"properties\" direction=\"out\"/>\n"
    "    </method>\n"
    "    <method name=\"Set\">\n"
    "      <arg type=\"s\" name=\"interface_name\" direction=\"in\"/>\n"
    "      <arg type=\"s\" name=\"property_name\" direction=\"in\"/>\n"
    "      <arg type=\"v\" name=\"value\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <signal name=\"PropertiesChanged\">\n"
    "      <arg type=\"s\" name=\"interface_name\"/>\n"
    "      <arg type=\"a{sv}\" name=\"changed_properties\"/>\n"
    "      <arg type=\"as\" name=\"invalidated_properties\"/>\n"
    "    </signal>\n"
    "  </interface>\n";
// Separate from the block above because it is also shown for a path that merely has objects below
// it, where Properties is not served. Introspect is answered in this code, but dispatch leaves
// calls to Peer to sd-bus.
constexpr const char kIntrospectableInterfaces[] =
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg type=\"s\" name=\"xml_data\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "    <method name=\"GetMachineId\">\n"
    "      <arg type=\"s\" name=\"machine_uuid\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n";

// What a handler is called with: copied out of the registration, which the
// handler may end.
struct Target {
  // Takes its own reference to the info, so the names and the method and property records in it
  // stay valid even if the handler unregisters the object.
  explicit Target(const Registration &r)
      : info(y_dbus_interface_info_ref(r.info)), vtable(r.vtable), user_data(r.user_data) {}
  ~Target() { y_dbus_interface_info_unref(info); }
  // A copy would drop the same reference to info a second time.
  Target(const Target &) = delete;
  Target &operator=(const Target &) = delete;
  YDBusInterfaceInfo *info;
  YDBusInterfaceVTable vtable;
  // Only the pointer is copied; user_data_free still runs when the registration goes.
  ypointer user_data;
};

// One incoming call as the functions below pass it around. The pointers are borrowed, path and
// sender from the message, and hold only during dispatch. The sender is null when the message
// names none, as on a direct connection to a peer. The signature has no outer parentheses and is
// empty for a call without arguments.
struct Call {
  YDBusConnection *connection;
  sd_bus_message *message;
  const char *path;
  const char *sender;
  std::string signature;
};

// An object has one registration for each interface, so a path can have several. The pointers are
// borrowed from the table and go stale once a registration is removed.
std::vector<const Registration *> registered_at(YDBusConnection *c, const std::string &path) {
  std::vector<const Registration *> found;
  for (const auto &[id, r] : c->registrations)
    if (r->path == path) found.push_back(r.get());
  return found;
}

// The next path segment of each registered object below path, each once.
std::vector<std::string> children_of(YDBusConnection *c, const std::string &path) {
  // The root already ends in a slash; adding another would give "//", which no path starts with.
  std::string prefix = path == "/" ? "/" : path + "/";
  std::vector<std::string> children;
  for (const auto &[id, r] : c->registrations) {
    // The trailing slash in the prefix keeps "/ab" from counting as below "/a", and the length
    // test leaves out the object itself.
    if (r->path.size() <= prefix.size() || r->path.compare(0, prefix.size(), prefix) != 0) continue;
    // For path "/a" and the object "/a/b/c" the prefix has 3 characters and the next slash is at
    // 4, so the child is the one character "b". If no slash follows, as in "/a/b", the count
    // becomes huge and substr stops at the end of the string.
    std::string child =
        r->path.substr(prefix.size(), r->path.find('/', prefix.size()) - prefix.size());
    if (std::find(children.begin(), children.end(), child) == children.end())
      children.push_back(child);
  }
  return children;
}

// A null name finds nothing, so callers need not check for it.
const Registration *find_interface(const std::vector<const Registration *> &regs,
                                   const char *name) {
  for (const auto *r : regs)
    if (name && strcmp(r->info->name, name) == 0) return r;
  return nullptr;
}

// Both signatures are put in parentheses here, so callers pass the bare form: "i" against "s" is
// reported as '(i)' and '(s)'.
void reply_invalid_signature(const Call &call, const std::string &expected) {
  std::string text = "Type of message, '(" + call.signature +
                     ")', does not match expected type '(" + expected + ")'";
  reply_error(call.message, kInvalidArgs, text.c_str());
}

void reply_unknown_method(const Call &call, const char *member) {
  std::string text = std::string("No such method '") + member + "'";
  reply_error(call.message, kUnknownMethod, text.c_str());
}

void introspect(const Call &call, const std::vector<const Registration *> &regs) {
  if (!call.signature.empty()) return reply_invalid_signature(call, "");
  std::string xml =
      "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
      "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
      "<node>\n";
  // The same condition under which dispatch serves Properties, so the XML offers only what is
  // answered.
  if (!regs.empty()) xml += kStandardInterfaces;
  xml += kIntrospectableInterfaces;
  for (const auto *r : regs) append_interface_xml(r->info, 2, xml);
  // Path segments are letters, digits and underscores: nothing to escape.
  for (const auto &child : children_of(call.connection, call.path))
    xml += "  <node name=\"" + child + "\"/>\n";
  xml += "</node>\n";
  YVariant *s = y_variant_new_string(xml.c_str());
  reply(call.connection, call.message, y_variant_new_tuple(&s, 1));
}

// A property's value from the handler, checked against its declared type;
// null after an error reply when there is none.
YVariantPtr read_property(const Call &call, const Target &t, const YDBusPropertyInfo *p,
                          bool reply_on_failure) {
  // This covers a property not declared readable as well as a handler table without a getter.
  // GetAll passes false for reply_on_failure: a call gets one reply, so GetAll leaves such a
  // property out and still returns the others.
  if (!(p->flags & Y_DBUS_PROPERTY_INFO_FLAGS_READABLE) || !t.vtable.get_property) {
    if (reply_on_failure) {
      std::string text = std::string("Property '") + p->name + "' is not readable";
      reply_error(call.message, kAccessDenied, text.c_str());
    }
    return {};
  }
  YErrorHolder error;
  // A new reference, floating or not.
  YVariant *got = t.vtable.get_property(call.connection, call.sender, call.path, t.info->name,
                                        p->name, error.out(), t.user_data);
  // Sinking turns a floating reference into a full one that adopt can own. A value that is not
  // floating already carries a full reference, and taking another would leak it.
  if (got && y_variant_is_floating(got)) y_variant_ref_sink(got);
  YVariantPtr value = YVariantPtr::adopt(got);
  // The handler broke its own declaration, so the mismatch is logged on this side. The caller gets
  // only a general failure, or with GetAll a dictionary without the entry.
  if (value && strcmp(y_variant_get_type_string(value.get()), p->signature) != 0) {
    y_warning("Value of type '%s' for the property '%s' of '%s', declared '%s'",
              y_variant_get_type_string(value.get()), p->name, t.info->name, p->signature);
    if (reply_on_failure)
      reply_error(call.message, kFailed, "The property's value has the wrong type");
    return {};
  }
  // The handler's own error is preferred, because reply_yerror keeps its name and text; returning
  // null without an error is answered too, so the caller is not left waiting.
  if (!value && reply_on_failure) {
    if (error)
      reply_yerror(call.message, error.get());
    else
      reply_error(call.message, kFailed, "The property has no value");
  }
  return value;
}

// Serves Get, GetAll and Set for one registered interface. Checks run from the outside in: member,
// argument types, interface, property, access, and for Set the type of the new value. The first
// that fails sends the error and ends the call.
void properties(const Call &call, const char *member,
                const std::vector<const Registration *> &regs) {
  bool get = strcmp(member, "Get") == 0, set = strcmp(member, "Set") == 0,
       get_all = strcmp(member, "GetAll") == 0;
  if (!get && !set && !get_all) return reply_unknown_method(call, member);
  const char *expected = get ? "ss" : set ? "ssv" : "s";
  // With the signature settled here, the children below can be taken by index and read as strings
  // or a variant without further checks.
  if (call.signature != expected) return reply_invalid_signature(call, expected);
  YErrorHolder error;
  YVariantPtr args = YVariantPtr::adopt(y_dbus_message_read_body(call.message, error.out()));
  if (!args) return reply_error(call.message, kInvalidArgs, error->message);
  YVariantPtr iface_name = YVariantPtr::adopt(y_variant_get_child_value(args.get(), 0));
  // The string belongs to iface_name, which has to live as long as iface is used.
  const char *iface = y_variant_get_string(iface_name.get(), nullptr);
  const Registration *reg = find_interface(regs, iface);
  // An unknown interface is InvalidArgs here, since it is an argument of the call; method answers
  // with UnknownInterface when the call itself is addressed to one.
  if (!reg) {
    std::string text = std::string("No such interface '") + iface + "'";
    return reply_error(call.message, kInvalidArgs, text.c_str());
  }
  // From here on t is used instead of reg, because a getter or setter may remove the registration.
  Target t(*reg);

  if (get_all) {
    // The list of properties ends with a null pointer and may be missing altogether, in which case
    // the reply is an empty dictionary.
    YVariantBuilderGuard all(Y_VARIANT_TYPE("a{sv}"));
    if (t.info->properties)
      for (YDBusPropertyInfo **p = t.info->properties; *p; ++p)
        if (YVariantPtr value = read_property(call, t, *p, false))
          y_variant_builder_add_value(all.get(),
                                      y_variant_new_dict_entry(y_variant_new_string((*p)->name),
                                                               y_variant_new_variant(value.get())));
    YVariant *dict = all.end();
    return reply(call.connection, call.message, y_variant_new_tuple(&dict, 1));
  }

  YVariantPtr prop_name = YVariantPtr::adopt(y_variant_get_child_value(args.get(), 1));
  const char *name = y_variant_get_string(prop_name.get(), nullptr);
  const YDBusPropertyInfo *p = y_dbus_interface_info_lookup_property(t.info, name);
  if (!p) {
    std::string text = std::string("No such property '") + name + "'";
    return reply_error(call.message, kUnknownProperty, text.c_str());
  }
  if (get) {
    if (YVariantPtr value = read_property(call, t, p, true)) {
      // Get is declared to return a variant, so the value is boxed first: an integer 5 goes out as
      // (<5>,), not (5,).
      YVariant *boxed = y_variant_new_variant(value.get());
      reply(call.connection, call.message, y_variant_new_tuple(&boxed, 1));
    }
    return;
  }
  if (!(p->flags & Y_DBUS_PROPERTY_INFO_FLAGS_WRITABLE) || !t.vtable.set_property) {
    std::string text = std::string("Property '") + name + "' is not writable";
    return reply_error(call.message, kReadOnly, text.c_str());
  }
  // The third argument is a variant, so its content has to be taken out before its type can be
  // compared. Setting a property declared "s" to <5> is refused with "Expected type 's' but got
  // 'i'", and the setter does not see the value.
  YVariantPtr boxed = YVariantPtr::adopt(y_variant_get_child_value(args.get(), 2));
  YVariantPtr value = YVariantPtr::adopt(y_variant_get_variant(boxed.get()));
  if (strcmp(y_variant_get_type_string(value.get()), p->signature) != 0) {
    std::string text = std::string("Error setting property '") + name + "': Expected type '" +
                       p->signature + "' but got '" + y_variant_get_type_string(value.get()) + "'";
    return reply_error(call.message, kInvalidArgs, text.c_str());
  }
  if (!t.vtable.set_property(call.connection, call.sender, call.path, t.info->name, name,
                             value.get(), error.out(), t.user_data)) {
    if (error) return reply_yerror(call.message, error.get());
    return reply_error(call.message, kFailed, "The property was not set");
  }
  // A successful Set returns no values; the null tuple stands for an empty body.
  reply(call.connection, call.message, nullptr);
}

// Finds the declared method, checks the arguments against it and calls the handler. No success
// reply is sent here: the handler gives it through the invocation.
void method(const Call &call, const char *iface, const char *member,
            const std::vector<const Registration *> &regs) {
  const Registration *reg = nullptr;
  const YDBusMethodInfo *m = nullptr;
  if (iface) {
    reg = find_interface(regs, iface);
    if (!reg) {
      std::string text =
          std::string("No such interface '") + iface + "' at object path '" + call.path + "'";
      return reply_error(call.message, kUnknownInterface, text.c_str());
    }
    m = y_dbus_interface_info_lookup_method(reg->info, member);
  } else {
    // Without an interface the first one that has the method answers.
    for (const auto *r : regs)
      if ((m = y_dbus_interface_info_lookup_method(r->info, member))) {
        reg = r;
        break;
      }
  }
  // reg is set whenever m is, so testing m first keeps a null reg from being followed. A
  // registration without a method handler answers as if the method did not exist.
  if (!m || !reg->vtable.method_call) return reply_unknown_method(call, member);
  std::string expected = signature_of(m->in_args);
  // Compares the types alone, so a handler can read its arguments by position without checking
  // them.
  if (call.signature != expected) return reply_invalid_signature(call, expected);
  YErrorHolder error;
  YVariantPtr args = YVariantPtr::adopt(y_dbus_message_read_body(call.message, error.out()));
  if (!args) return reply_error(call.message, kInvalidArgs, error->message);
  // Copied before the handler runs. The reference to the info that t holds also keeps m and its
  // name valid during the call below, even if the handler unregisters the object.
  Target t(*reg);
  YDBusMethodInvocation *invocation =
      new_invocation(call.connection, call.message, t.info, m, args.get());
  t.vtable.method_call(call.connection, call.sender, call.path, t.info->name, m->name, args.get(),
                       invocation, t.user_data);
}

}  // namespace

// Runs when the table gives up the registration, and this is where the user data given at
// registration is released.
Registration::~Registration() {
  y_dbus_interface_info_unref(info);
  if (user_data_free) user_data_free(user_data);
}

// Returns false to leave the message to sd-bus and true once the call has been taken here, also
// when the answer was an error or is still up to the handler.
bool dispatch(YDBusConnection *connection, sd_bus_message *message) {
  const char *path = y__sd_bus_message_get_path(message);
  const char *member = y__sd_bus_message_get_member(message);
  if (!path || !member) return false;
  auto regs = registered_at(connection, path);
  // A path without an object of its own is still handled when objects lie below it, so that a
  // client can walk down to them by introspection.
  if (regs.empty() && children_of(connection, path).empty()) return false;
  const char *iface = y__sd_bus_message_get_interface(message);
  if (iface && strcmp(iface, kPeer) == 0) return false;

  // The argument 1 asks for the signature of the whole message rather than of the container being
  // read.
  const char *signature = y__sd_bus_message_get_signature(message, 1);
  Call call{connection, message, path, y__sd_bus_message_get_sender(message),
            signature ? signature : ""};
  y_object_ref(connection);  // a handler may drop the last reference
  if (iface && strcmp(iface, kIntrospectable) == 0) {
    if (strcmp(member, "Introspect") == 0)
      introspect(call, regs);
    else
      reply_unknown_method(call, member);
  } else if (iface && strcmp(iface, kProperties) == 0 && !regs.empty()) {
    properties(call, member, regs);
  } else {
    // Properties calls on a path that only has children also land here and end as
    // UnknownInterface, because regs is empty. A call without an interface is matched against
    // registered interfaces only, so a bare "Introspect" does not reach introspect.
    method(call, iface, member, regs);
  }
  y_object_unref(connection);
  return true;
}

bool is_exported(YDBusConnection *connection, const char *path, const char *interface_name) {
  return find_interface(registered_at(connection, path), interface_name) != nullptr;
}

}  // namespace ylem_dbus

// Returns the id to unregister with, or 0 on failure. When it fails, user_data_free is not called
// and the user data stays with the caller.
yuint y_dbus_connection_register_object(YDBusConnection *connection, const char *object_path,
                                        YDBusInterfaceInfo *interface_info,
                                        const YDBusInterfaceVTable *vtable, ypointer user_data,
                                        YDestroyNotify user_data_free, YError **error) {
  y_return_val_if_fail(connection != nullptr, 0);
  y_return_val_if_fail(interface_info != nullptr, 0);
  if (!object_path || !y_variant_is_object_path(object_path)) {
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_ARGUMENT, "'%s' is not a valid object path",
                object_path ? object_path : "(null)");
    return 0;
  }
  // One path can carry several interfaces, but each just once; otherwise find_interface could
  // reach only one of the two.
  if (ylem_dbus::is_exported(connection, object_path, interface_info->name)) {
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_EXISTS,
                "An object is already exported for the interface %s at %s", interface_info->name,
                object_path);
    return 0;
  }
  yuint id = connection->next_registration_id++;
  auto reg = std::make_unique<ylem_dbus::Registration>();
  reg->path = object_path;
  reg->info = y_dbus_interface_info_ref(interface_info);
  // The table is copied, so the caller's need not outlive this call. Without one, all handlers are
  // null: methods are answered as unknown and properties as not readable or not writable, while
  // introspection still works.
  reg->vtable = vtable ? *vtable : YDBusInterfaceVTable{};
  reg->user_data = user_data;
  reg->user_data_free = user_data_free;
  connection->registrations[id] = std::move(reg);
  return id;
}

yboolean y_dbus_connection_unregister_object(YDBusConnection *connection, yuint registration_id) {
  y_return_val_if_fail(connection != nullptr, FALSE);
  auto it = connection->registrations.find(registration_id);
  // An id that was never given out or has already been removed changes nothing and returns FALSE.
  if (it == connection->registrations.end()) return FALSE;
  // Out of the table before user_data_free runs, which may register again.
  std::unique_ptr<ylem_dbus::Registration> gone = std::move(it->second);
  connection->registrations.erase(it);
  return TRUE;
}

namespace ylem_dbus {

void reply(YDBusConnection *connection, sd_bus_message *call, YVariant *tuple) {
  YVariantPtr args(tuple);
  // The caller may have marked the call as needing no reply. A negative result, a failed query,
  // also ends here.
  if (y__sd_bus_message_get_expect_reply(call) <= 0) return;
  sd_bus_message *reply = nullptr;
  YErrorHolder error;
  int r = y__sd_bus_message_new_method_return(call, &reply);
  // A value that D-Bus cannot carry, such as a maybe type, fails here. The half-built reply is
  // dropped and an error sent instead, so the caller does not wait for its timeout.
  if (r >= 0 && !y_dbus_message_append_body(reply, args.get(), error.out())) {
    y_warning("Cannot send the reply to %s: %s", y__sd_bus_message_get_member(call),
              error->message);
    y__sd_bus_message_unref(reply);
    return reply_error(call, kFailed, error->message);
  }
  if (r >= 0) r = y__sd_bus_send(connection->bus(), reply, nullptr);
  // sd-bus holds its own reference to a message it has queued, and unref accepts null, so this
  // fits the failure paths too.
  y__sd_bus_message_unref(reply);
}

void reply_error(sd_bus_message *call, const char *name, const char *message) {
  // D-Bus error names follow the same rules as interface names, hence this check. A bad name is
  // replaced rather than given up on, so the caller still gets an answer with the text.
  if (!name || !y_dbus_is_interface_name(name)) {
    y_warning("'%s' is not a valid D-Bus error name", name ? name : "(null)");
    name = kFailed;
  }
  // The strings are only borrowed for the call below; the 0 tells sd-bus that there is nothing for
  // it to free.
  sd_bus_error e = {name, message ? message : "", 0};
  y__sd_bus_reply_method_error(call, &e);
}

void reply_yerror(sd_bus_message *call, const YError *error) {
  // The temporary strings live until the end of the full expression, so both pointers stay valid
  // throughout the call.
  reply_error(call, error_name_for(error).c_str(), error_text_for(error).c_str());
}

}  // namespace ylem_dbus
