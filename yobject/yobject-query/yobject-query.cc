// yobject-query: prints the registered type hierarchy as an indented tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "yio/yio-types.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/output.h"
#include "yobject/type.h"

namespace {

YType root = Y_TYPE_OBJECT;
unsigned spacing = 1;
const char *indent_inc = nullptr;
bool recursion = true;
FILE *f_out = stdout;

void show_nodes(YType type, YType sibling, const char *indent) {
  if (!type) return;
  YType *children = y_type_children(type, nullptr);

  if (type != root)
    for (unsigned i = 0; i < spacing; i++) fprintf(f_out, "%s%s\n", indent, "|");

  const char *name = y_type_name(type);
  if (!name) name = "";
  const char *connector = sibling ? "+" : (type != root ? "`" : " ");
  fprintf(f_out, "%s%s%s%s", indent, connector, "", name);
  for (size_t i = strlen(name); i <= strlen(indent_inc); i++) fputc('_', f_out);
  fputc('\n', f_out);

  if (children[0] && recursion) {
    std::string child_indent = std::string(indent) + (sibling ? "|" : " ") + indent_inc;
    for (YType *child = children; *child; child++)
      show_nodes(child[0], child[1], child_indent.c_str());
  }
  free(children);
}

int help(const char *arg) {
  fprintf(stderr, "usage: yobject-query <qualifier> [-r <type>] [-{i|b} \"\"] [-s #] [-{h|x|y}]\n");
  fprintf(stderr, "       -r       specifiy root type\n");
  fprintf(stderr, "       -n       don't descend type tree\n");
  fprintf(stderr, "       -h       guess what ;)\n");
  fprintf(stderr, "       -b       specify indent string\n");
  fprintf(stderr, "       -i       specify incremental indent string\n");
  fprintf(stderr, "       -s       specify line spacing\n");
  fprintf(stderr, "qualifiers:\n");
  fprintf(stderr, "       froots   iterate over fundamental roots\n");
  fprintf(stderr, "       tree     print type tree\n");
  // Help that was asked for but never arrived is no success.
  if (fflush(stderr) != 0 || ferror(stderr)) return 1;
  return arg != nullptr;
}

// The leading decimal digits of `text`; 0 when there are none (so a
// negative count does not wrap into billions of lines).
unsigned leading_count(const char *text) {
  unsigned long value = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    value = value * 10 + static_cast<unsigned long>(*text - '0');
    if (value > 0xFFFFFFFFul) value = 0xFFFFFFFFul;
  }
  return static_cast<unsigned>(value);
}

}  // namespace

int main(int argc, char **argv) {
  y_exit_on_out_of_memory("yobject-query");
  bool gen_froots = false, gen_tree = false;
  const char *iindent = "";
  std::string spaces;

  YLogLevelFlags fatal_mask = y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
  y_log_set_always_fatal(fatal_mask | Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL);
  y_type_ensure(Y_TYPE_OBJECT);
  y_io_types_ensure();

  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (strcmp(arg, "-s") == 0) {
      if (i + 1 < argc) spacing = leading_count(argv[++i]);
    } else if (strcmp(arg, "-i") == 0) {
      if (i + 1 < argc) {
        spaces.assign(strlen(argv[++i]), ' ');
        indent_inc = spaces.c_str();
      }
    } else if (strcmp(arg, "-b") == 0) {
      if (i + 1 < argc) iindent = argv[++i];
    } else if (strcmp(arg, "-r") == 0) {
      if (i + 1 < argc) root = y_type_from_name(argv[++i]);
    } else if (strcmp(arg, "-n") == 0) {
      recursion = false;
    } else if (strcmp(arg, "froots") == 0) {
      gen_froots = true;
    } else if (strcmp(arg, "tree") == 0) {
      gen_tree = true;
    } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
      return help(nullptr);
    } else {
      return help(arg);
    }
  }

  if (!gen_froots && !gen_tree) return help(argv[0]);
  if (!indent_inc) indent_inc = " ";

  if (gen_tree) show_nodes(root, 0, iindent);
  if (gen_froots) {
    root = ~static_cast<YType>(0);
    for (YType type = 0; type <= Y_TYPE_FUNDAMENTAL_MAX; type += Y_TYPE_MAKE_FUNDAMENTAL(1))
      if (y_type_name(type)) show_nodes(type, 0, iindent);
  }
  return y_exit_status_checked(0);
}
