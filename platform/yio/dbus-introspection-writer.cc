// Introspection XML written from the records, as exported objects answer
// Introspect.
#include <cstdlib>
#include <string>

#include "yio/dbus-introspection.h"
#include "ylem/markup.h"

namespace {

// Turns an interface record into indented XML appended to the caller's string. interface() walks
// the record depth first, writing an element's annotations before its members and following each
// list to its null entry. All output goes through line(), which open(), close(), args() and
// annotations() use. They share indent_, which each level raises by two and must lower again
// before its closing tag, so that the tags line up.
class Writer {
 public:
  Writer(std::string &out, int indent) : out_(out), indent_(indent) {}

  void interface(const YDBusInterfaceInfo *info) {
    open("interface", info->name,
         info->annotations != nullptr || info->methods || info->signals || info->properties);
    indent_ += 2;
    annotations(info->annotations);
    if (info->methods)
      for (YDBusMethodInfo **m = info->methods; *m; ++m) {
        // The content test must match the one given to close() below: a method with nothing inside
        // becomes one self-closing tag and gets no end tag.
        open("method", (*m)->name, (*m)->in_args || (*m)->out_args || (*m)->annotations);
        indent_ += 2;
        annotations((*m)->annotations);
        args((*m)->in_args, "in");
        args((*m)->out_args, "out");
        indent_ -= 2;
        close("method", (*m)->in_args || (*m)->out_args || (*m)->annotations);
      }
    if (info->signals)
      for (YDBusSignalInfo **s = info->signals; *s; ++s) {
        open("signal", (*s)->name, (*s)->args || (*s)->annotations);
        indent_ += 2;
        annotations((*s)->annotations);
        // Signal arguments have no direction, so null makes args() leave that attribute out.
        args((*s)->args, nullptr);
        indent_ -= 2;
        close("signal", (*s)->args || (*s)->annotations);
      }
    if (info->properties)
      for (YDBusPropertyInfo **p = info->properties; *p; ++p) {
        bool r = (*p)->flags & Y_DBUS_PROPERTY_INFO_FLAGS_READABLE;
        bool w = (*p)->flags & Y_DBUS_PROPERTY_INFO_FLAGS_WRITABLE;
        // Both flags give readwrite and the writable flag alone gives write; a property with
        // neither flag is written as read.
        line("<property type=\"" + escape((*p)->signature) + "\" name=\"" + escape((*p)->name) +
             "\" access=\"" +
             (r && w ? "readwrite"
              : w    ? "write"
                     : "read") +
             "\"" + ((*p)->annotations ? ">" : "/>"));
        indent_ += 2;
        annotations((*p)->annotations);
        indent_ -= 2;
        if ((*p)->annotations) line("</property>");
      }
    indent_ -= 2;
    close("interface", true);
  }

 private:
  static std::string escape(const char *text) {
    // The escaped text is a separate allocation, released here once result holds a copy.
    char *escaped = y_markup_escape_text(text, -1);
    std::string result = escaped;
    free(escaped);
    return result;
  }

  void line(const std::string &text) { out_ += std::string(indent_, ' ') + text + "\n"; }

  void open(const char *element, const char *name, bool has_content) {
    line(std::string("<") + element + " name=\"" + escape(name) + "\"" +
         (has_content ? ">" : "/>"));
  }
  void close(const char *element, bool has_content) {
    if (has_content) line(std::string("</") + element + ">");
  }

  void args(YDBusArgInfo **list, const char *direction) {
    if (!list) return;
    for (YDBusArgInfo **a = list; *a; ++a) {
      std::string text = "<arg type=\"" + escape((*a)->signature) + "\"";
      // An argument may be unnamed; the attribute is then left out rather than written empty.
      if ((*a)->name) text += " name=\"" + escape((*a)->name) + "\"";
      if (direction) text += std::string(" direction=\"") + direction + "\"";
      line(text + ((*a)->annotations ? ">" : "/>"));
      indent_ += 2;
      annotations((*a)->annotations);
      indent_ -= 2;
      if ((*a)->annotations) line("</arg>");
    }
  }

  void annotations(YDBusAnnotationInfo **list) {
    if (!list) return;
    for (YDBusAnnotationInfo **a = list; *a; ++a) {
      line("<annotation name=\"" + escape((*a)->key) + "\" value=\"" + escape((*a)->value) + "\"" +
           ((*a)->annotations ? ">" : "/>"));
      indent_ += 2;
      // Annotations can carry annotations, so this recurses as deep as the record goes.
      annotations((*a)->annotations);
      indent_ -= 2;
      if ((*a)->annotations) line("</annotation>");
    }
  }

  std::string &out_;
  int indent_;
};

}  // namespace

void ylem_dbus::append_interface_xml(const YDBusInterfaceInfo *info, int indent, std::string &out) {
  Writer(out, indent).interface(info);
}
