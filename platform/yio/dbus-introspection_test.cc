// Tests of the introspection parser: the records it builds from XML and
// the documents it refuses.
#include "yio/dbus-introspection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ylem/error.h"

namespace {

using NodePtr = YDBusNodeInfoPtr;

// Runs the introspection parser on whole XML documents and checks the records through the look-up
// functions and by direct list access. parse_ok() and count() serve the tests that expect success,
// while the refusal tests call the parser directly to inspect its error. kFull is the shared
// sample, and nested() builds documents of a chosen depth. parse_ok() records a failure without
// stopping the test and then returns a null node.
NodePtr parse_ok(const char *xml) {
  YErrorHolder error;
  NodePtr node(y_dbus_node_info_new_for_xml(xml, error.out()));
  EXPECT_TRUE(node) << (error ? error->message : "");
  return node;
}

// Counts a null list as zero, because the parser leaves a list null when it has no entries.
template <typename T>
size_t count(T **list) {
  size_t n = 0;
  while (list && list[n]) ++n;
  return n;
}

// Covers the cases checked below: an annotation inside an annotation, a method without arguments,
// an argument with neither name nor direction, three kinds of access, and a foreign element whose
// method must not show up. RecordsOutliveTheirParent takes the first interface by index, so the
// order matters too.
const char kFull[] =
    R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node name="/org/example/Obj">
  <annotation name="org.example.NodeNote" value="n"/>
  <interface name="org.example.Iface">
    <annotation name="org.freedesktop.DBus.Deprecated" value="true">
      <annotation name="org.example.Nested" value="deep"/>
    </annotation>
    <method name="Ping">
      <arg name="text" type="s" direction="in"/>
      <arg name="result" type="i" direction="out">
        <annotation name="org.example.ArgNote" value="a"/>
      </arg>
    </method>
    <method name="Nothing"/>
    <method name="Implicit"><arg type="a{sv}"/></method>
    <signal name="Changed"><arg name="what" type="s"/></signal>
    <property name="Name" type="s" access="readwrite"/>
    <property name="Count" type="u" access="read"/>
    <property name="Secret" type="ay" access="write"/>
    <doc:doc xmlns:doc="urn:example"><method name="Ignored"/><doc:para>text</doc:para></doc:doc>
  </interface>
  <interface name="org.example.Empty"/>
  <node name="Child1"/>
  <node name="Child2"><interface name="org.example.Sub"/></node>
</node>)";

TEST(DBusIntrospection, ParsesEveryRecord) {
  NodePtr node = parse_ok(kFull);
  ASSERT_TRUE(node);
  EXPECT_STREQ(node->path, "/org/example/Obj");
  ASSERT_EQ(count(node->annotations), 1u);
  EXPECT_STREQ(y_dbus_annotation_info_lookup(node->annotations, "org.example.NodeNote"), "n");
  ASSERT_EQ(count(node->interfaces), 2u);
  ASSERT_EQ(count(node->nodes), 2u);
  EXPECT_STREQ(node->nodes[0]->path, "Child1");
  // A child without interfaces has a null list, not an empty array.
  EXPECT_EQ(node->nodes[0]->interfaces, nullptr);
  EXPECT_EQ(count(node->nodes[1]->interfaces), 1u);

  YDBusInterfaceInfo *iface = y_dbus_node_info_lookup_interface(node.get(), "org.example.Iface");
  ASSERT_NE(iface, nullptr);
  ASSERT_EQ(count(iface->annotations), 1u);
  EXPECT_STREQ(iface->annotations[0]->value, "true");
  ASSERT_EQ(count(iface->annotations[0]->annotations), 1u);
  EXPECT_STREQ(iface->annotations[0]->annotations[0]->key, "org.example.Nested");
  EXPECT_EQ(count(iface->methods), 3u);  // the one inside <doc:doc> is skipped
  EXPECT_EQ(y_dbus_interface_info_lookup_method(iface, "Ignored"), nullptr);

  YDBusMethodInfo *ping = y_dbus_interface_info_lookup_method(iface, "Ping");
  ASSERT_NE(ping, nullptr);
  // Ping declares both arguments in one run; the parser sorts them by direction into two lists of
  // one entry each.
  ASSERT_EQ(count(ping->in_args), 1u);
  ASSERT_EQ(count(ping->out_args), 1u);
  EXPECT_STREQ(ping->in_args[0]->name, "text");
  EXPECT_STREQ(ping->in_args[0]->signature, "s");
  EXPECT_STREQ(ping->out_args[0]->signature, "i");
  EXPECT_EQ(count(ping->out_args[0]->annotations), 1u);

  YDBusMethodInfo *nothing = y_dbus_interface_info_lookup_method(iface, "Nothing");
  ASSERT_NE(nothing, nullptr);
  EXPECT_EQ(nothing->in_args, nullptr);
  EXPECT_EQ(nothing->out_args, nullptr);
  YDBusMethodInfo *implicit = y_dbus_interface_info_lookup_method(iface, "Implicit");
  ASSERT_EQ(count(implicit->in_args), 1u);  // direction defaults to "in"
  // The name of an argument is optional and comes out as null when absent, not as an empty string.
  EXPECT_EQ(implicit->in_args[0]->name, nullptr);

  YDBusSignalInfo *changed = y_dbus_interface_info_lookup_signal(iface, "Changed");
  ASSERT_NE(changed, nullptr);
  ASSERT_EQ(count(changed->args), 1u);
  EXPECT_STREQ(changed->args[0]->name, "what");

  // The flags are compared as plain bits: read is 1, write is 2, and readwrite is both, 3.
  struct {
    const char *name, *signature;
    int flags;
  } props[] = {{"Name", "s", 3}, {"Count", "u", 1}, {"Secret", "ay", 2}};
  for (const auto &p : props) {
    YDBusPropertyInfo *info = y_dbus_interface_info_lookup_property(iface, p.name);
    ASSERT_NE(info, nullptr) << p.name;
    EXPECT_STREQ(info->signature, p.signature);
    EXPECT_EQ(int(info->flags), p.flags);
  }

  YDBusInterfaceInfo *empty = y_dbus_node_info_lookup_interface(node.get(), "org.example.Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->methods, nullptr);
  EXPECT_EQ(empty->signals, nullptr);
  EXPECT_EQ(empty->properties, nullptr);
  EXPECT_EQ(y_dbus_node_info_lookup_interface(node.get(), "org.example.Missing"), nullptr);
}

// A missing name gives a null path and absent children give null lists, so code that walks records
// has to accept both.
TEST(DBusIntrospection, EmptyNodeHasNoLists) {
  NodePtr node = parse_ok("<node/>");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->path, nullptr);
  EXPECT_EQ(node->interfaces, nullptr);
  EXPECT_EQ(node->nodes, nullptr);
  EXPECT_EQ(node->annotations, nullptr);
}

TEST(DBusIntrospection, RecordsOutliveTheirParent) {
  NodePtr node = parse_ok(kFull);
  // The extra reference must be taken before reset() drops the node's own. Taken afterwards, the
  // pointer would already refer to a freed record.
  YDBusInterfaceInfo *iface = y_dbus_interface_info_ref(node->interfaces[0]);
  node.reset();
  EXPECT_STREQ(iface->name, "org.example.Iface");
  EXPECT_STREQ(iface->methods[0]->name, "Ping");
  y_dbus_interface_info_unref(iface);
}

// open repeated n times, then close n times.
std::string nested(const std::string &open, int n, const std::string &close) {
  std::string xml;
  for (int i = 0; i < n; ++i) xml += open;
  for (int i = 0; i < n; ++i) xml += close;
  return xml;
}

TEST(DBusIntrospection, NestingUpToTheLimit) {
  NodePtr node = parse_ok(nested("<node>", 256, "</node>").c_str());
  ASSERT_TRUE(node);
  // The root counts as level 1, so following the first child until a node has none must end at
  // 256, the deepest nesting accepted.
  int depth = 1;
  for (YDBusNodeInfo *n = node.get(); n->nodes; n = n->nodes[0]) ++depth;
  EXPECT_EQ(depth, 256);
  // Far deeper than any stack would take by recursion: refused, not a crash.
  YErrorHolder error;
  EXPECT_EQ(y_dbus_node_info_new_for_xml(nested("<node>", 300000, "</node>").c_str(), error.out()),
            nullptr);
  ASSERT_TRUE(error);
}

// Each case pairs a document with a piece of the error text it must cause, so a refusal for the
// wrong reason fails as well.
TEST(DBusIntrospection, RejectsBadInput) {
  struct {
    // Holds its own text because the last cases are built by nested(), whose temporaries are gone
    // before the loop runs.
    std::string xml;
    const char *message_part;
  } cases[] = {
      {"", "line 1"},
      {"<node><interface name='a.b'></node>", "mismatched tag"},
      {"<node>", "line 1"},
      {"<interface name='a.b'/>", "Expected <node>"},
      {"<node/><node/>", "junk"},
      {"<node><method name='M'/></node>", "<method> is not allowed"},
      {"<node><interface/></node>", "requires the attribute 'name'"},
      {"<node><interface name='a.b'><property name='P' type='s'/></interface></node>", "'access'"},
      {"<node><interface name='a.b'><property name='P' type='s' access='rw'/></interface></node>",
       "access"},
      {"<node><interface name='a.b'><method name='M'><arg type='q(' /></method></interface></node>",
       "not a valid D-Bus type"},
      {"<node><interface name='a.b'><method name='M'><arg type='s' direction='up'/></method>"
       "</interface></node>",
       "direction"},
      {"<node><annotation name='k'/></node>", "'value'"},
      {"<node><arg type='s'/></node>", "<arg> is not allowed"},
      {nested("<node>", 257, "</node>"), "nested deeper than 256"},
      {"<node>" + nested("<annotation name='k' value='v'>", 256, "</annotation>") + "</node>",
       "nested deeper than 256"},
      {"<node>" + nested("<doc>", 256, "</doc>") + "</node>", "nested deeper than 256"},
  };
  // The last three cases are all 257 levels deep: 257 nodes, or one node around 256 annotations or
  // 256 unknown elements. The last shows that skipped content counts towards the limit too.
  for (const auto &c : cases) {
    YErrorHolder error;
    YDBusNodeInfo *node = y_dbus_node_info_new_for_xml(c.xml.c_str(), error.out());
    EXPECT_EQ(node, nullptr) << c.xml;
    // Has work to do only when a document was accepted by mistake; it keeps that failure from
    // leaking the node.
    if (node) y_dbus_node_info_unref(node);
    // An ASSERT, because the checks below dereference the error; a failure here ends the test and
    // skips the remaining cases.
    ASSERT_TRUE(error) << c.xml;
    EXPECT_NE(std::string(error->message).find(c.message_part), std::string::npos)
        << c.xml << " -> " << error->message;
    // With position 0, rfind() can match only at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(error->message).rfind("Error on line ", 0), 0u) << error->message;
  }
}

}  // namespace
