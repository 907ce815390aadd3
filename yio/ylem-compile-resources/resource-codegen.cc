// The generated C header and source that embed a bundle in a program.
#include <cstring>
#include <string>

#include "ylem/path.h"
#include "ylem/strfuncs.h"
#include "resource-compiler.h"

namespace {

// Writes the C text that puts a finished bundle into a program: a header that declares the
// accessor, and a source that holds the bytes and registers them. A prefix from derive_c_name ties
// the two together, so both writers must be given the same c_name, linkage and manual_register for
// one resource. write_resource_source sends the byte list through write_bytes and, unless
// registration is manual, pastes in the constructor macros held here. The functions write to a
// stdio stream without looking at the results, so the caller has to check the stream afterwards.
const char yconstructor_code[] =
    "/* Y_HAS_CONSTRUCTORS is defined when the compiler supports constructors and\n"
    " * destructors that run when a program or library is loaded and unloaded.\n"
    " * Some compilers need a #pragma for them, which a macro cannot produce, so\n"
    " * write them like this:\n"
    " *\n"
    " * #ifdef Y_DEFINE_CONSTRUCTOR_NEEDS_PRAGMA\n"
    " * #pragma Y_DEFINE_CONSTRUCTOR_PRAGMA_ARGS(my_constructor)\n"
    " * #endif\n"
    " * Y_DEFINE_CONSTRUCTOR(my_constructor)\n"
    " * static void my_constructor(void) {\n"
    " *  ...\n"
    " * }\n"
    " */\n"
    "\n"
    "#if  __GNUC__ > 2 || (__GNUC__ == 2 && __GNUC_MINOR__ >= 7)\n"
    "\n"
    "#define Y_HAS_CONSTRUCTORS 1\n"
    "\n"
    "#define Y_DEFINE_CONSTRUCTOR(_func) static void __attribute__((constructor)) _func (void);\n"
    "#define Y_DEFINE_DESTRUCTOR(_func) static void __attribute__((destructor)) _func (void);\n"
    "\n"
    "#elif defined (_MSC_VER) && (_MSC_VER >= 1500)\n"
    "/* Visual studio 2008 and later has _Pragma */\n"
    "\n"
    "#define Y_HAS_CONSTRUCTORS 1\n"
    "\n"
    "#define Y_DEFINE_CONSTRUCTOR(_func) \\\n"
    "  static void _func(void); \\\n"
    "  static int _func ## _wrapper(void) { _func(); return 0; } \\\n"
    "  __pragma(section(\".CRT$XCU\",read)) \\\n"
    "  __declspec(allocate(\".CRT$XCU\")) static int (* _array ## _func)(void) = _func ## "
    "_wrapper;\n"
    "\n"
    "#define Y_DEFINE_DESTRUCTOR(_func) \\\n"
    "  static void _func(void); \\\n"
    "  static int _func ## _constructor(void) { atexit (_func); return 0; } \\\n"
    "  __pragma(section(\".CRT$XCU\",read)) \\\n"
    "  __declspec(allocate(\".CRT$XCU\")) static int (* _array ## _func)(void) = _func ## "
    "_constructor;\n"
    "\n"
    "#elif defined (_MSC_VER)\n"
    "\n"
    "#define Y_HAS_CONSTRUCTORS 1\n"
    "\n"
    "/* Pre Visual studio 2008 must use #pragma section */\n"
    "#define Y_DEFINE_CONSTRUCTOR_NEEDS_PRAGMA 1\n"
    "#define Y_DEFINE_DESTRUCTOR_NEEDS_PRAGMA 1\n"
    "\n"
    "#define Y_DEFINE_CONSTRUCTOR_PRAGMA_ARGS(_func) \\\n"
    "  section(\".CRT$XCU\",read)\n"
    "#define Y_DEFINE_CONSTRUCTOR(_func) \\\n"
    "  static void _func(void); \\\n"
    "  static int _func ## _wrapper(void) { _func(); return 0; } \\\n"
    "  __declspec(allocate(\".CRT$XCU\")) static int (*p)(void) = _func ## _wrapper;\n"
    "\n"
    "#define Y_DEFINE_DESTRUCTOR_PRAGMA_ARGS(_func) \\\n"
    "  section(\".CRT$XCU\",read)\n"
    "#define Y_DEFINE_DESTRUCTOR(_func) \\\n"
    "  static void _func(void); \\\n"
    "  static int _func ## _constructor(void) { atexit (_func); return 0; } \\\n"
    "  __declspec(allocate(\".CRT$XCU\")) static int (* _array ## _func)(void) = _func ## "
    "_constructor;\n"
    "\n"
    "#elif defined(__SUNPRO_C)\n"
    "\n"
    "/* This branch has not been tried with a real compiler. */\n"
    "\n"
    "#define Y_HAS_CONSTRUCTORS 1\n"
    "\n"
    "#define Y_DEFINE_CONSTRUCTOR_NEEDS_PRAGMA 1\n"
    "#define Y_DEFINE_DESTRUCTOR_NEEDS_PRAGMA 1\n"
    "\n"
    "#define Y_DEFINE_CONSTRUCTOR_PRAGMA_ARGS(_func) \\\n"
    "  init(_func)\n"
    "#define Y_DEFINE_CONSTRUCTOR(_func) \\\n"
    "  static void _func(void);\n"
    "\n"
    "#define Y_DEFINE_DESTRUCTOR_PRAGMA_ARGS(_func) \\\n"
    "  fini(_func)\n"
    "#define Y_DEFINE_DESTRUCTOR(_func) \\\n"
    "  static void _func(void);\n"
    "\n"
    "#else\n"
    "\n"
    "/* constructors not supported for this compiler */\n"
    "\n"
    "#endif\n"
    "\n";

// Writes the bundle bytes in the fixed layout (eight per line, "0x%2.2x",
// ", " between them) without one formatted call per byte.
void write_bytes(FILE *file, const unsigned char *data, std::size_t count) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // Text gathers up to 1 MiB before a write. One pass adds at most 8 characters (indent, "0x", two
  // digits, comma and space), so the 64 spare ones keep the string from growing past its reserve.
  // A full line is 51 characters, which puts a flush at about every 164,000 bundle bytes.
  constexpr std::size_t kFlush = 1 << 20;
  out.reserve(kFlush + 64);
  // With count 9, bytes 0 to 7 make one line that ends in ", " and a newline, and byte 8 makes a
  // second line with no comma after it. A byte of 0x2f picks hex[2] and hex[15], giving "0x2f".
  for (std::size_t i = 0; i < count; i++) {
    if (i % 8 == 0) out += "  ";
    out += '0';
    out += 'x';
    out += hex[data[i] >> 4];
    out += hex[data[i] & 15];
    bool last = i + 1 == count;
    if (!last) out += ", ";
    if (i % 8 == 7 || last) out += '\n';
    if (out.size() >= kFlush) {
      fwrite(out.data(), 1, out.size(), file);
      out.clear();
    }
  }
  // Writes what is left below the flush size; with a count of zero this is nothing.
  fwrite(out.data(), 1, out.size(), file);
}

}  // namespace

// Takes the base name up to its first dot, turns '-' into '_' and drops other characters that C
// names do not allow: "data/my-app.yresource.xml" gives "my-app", then "my_app". A name that
// starts with a dot gives an empty prefix.
std::string derive_c_name(const char *srcfile) {
  char *base = y_path_get_basename(srcfile);
  std::string name = base;
  y_free(base);
  if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);

  static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
  static const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  std::string c_name;
  for (std::size_t i = 0; i < name.size(); i++) {
    char c = name[i];
    // strchr counts the closing zero of its string as a match, hence the test for a zero character
    // first. Digits are missing from the set used at position 0, so "9lives" becomes "lives".
    if (c != '\0' && strchr(i == 0 ? first : rest, c))
      c_name += c;
    else if (c == '-')
      c_name += '_';
  }
  return c_name;
}

// The prefix goes into the include guard with its case unchanged, so "my_app" gives
// __RESOURCE_my_app_H__. The names declared here have to match the ones write_resource_source
// defines, or the program will not link.
void write_resource_header(FILE *file, const char *c_name, const char *linkage,
                           bool manual_register) {
  y_fprintf(file,
            "#ifndef __RESOURCE_%s_H__\n#define __RESOURCE_%s_H__\n\n#include <yio/yio.h>\n\n"
            "%s YResource *%s_get_resource (void);\n",
            c_name, c_name, linkage, c_name);
  if (manual_register)
    y_fprintf(file,
              "\n%s void %s_register_resource (void);\n%s void %s_unregister_resource (void);\n\n",
              linkage, c_name, linkage, c_name);
  y_fprintf(file, "#endif\n");
}

// Symbols carry c_name, while the ELF section name takes c_name_no_underscores. The double and
// pointer members of the union are there for alignment, since SECTION expands to nothing on other
// targets. The two opening braces start the union and then its array, and "} };" closes both after
// the bytes.
void write_resource_source(FILE *file, const unsigned char *data, std::size_t data_size,
                           const char *c_name, const char *c_name_no_underscores,
                           const char *linkage, bool manual_register) {
  y_fprintf(file,
            "#include <yio/yio.h>\n\n"
            "#if defined (__ELF__) && ( __GNUC__ > 2 || (__GNUC__ == 2 && __GNUC_MINOR__ >= 6))\n"
            "# define SECTION __attribute__ ((section (\".yresource.%s\"), aligned (8)))\n"
            "#else\n# define SECTION\n#endif\n\n"
            "static const SECTION union { const yuint8 data[%u]; const double alignment; void * "
            "const ptr;}  %s_resource_data = { {\n",
            c_name_no_underscores, static_cast<unsigned>(data_size), c_name);
  write_bytes(file, data, data_size);
  y_fprintf(file, "} };\n");
  // Has to follow the data, whose name and sizeof it uses. The linkage word stands on a prototype
  // ahead of the definition, which is then written without it.
  y_fprintf(file,
            "\nstatic YStaticResource static_resource = { %s_resource_data.data, sizeof "
            "(%s_resource_data.data), NULL, NULL, NULL };\n"
            "%s YResource *%s_get_resource (void);\n"
            "YResource *%s_get_resource (void)\n{\n"
            "  return y_static_resource_get_resource (&static_resource);\n}\n",
            c_name, c_name, linkage, c_name, c_name);
  // With manual registration the program calls the register and unregister functions itself, so
  // the early return leaves out the constructor macros and the code built on them.
  if (manual_register) {
    y_fprintf(file,
              "\n%s void %s_unregister_resource (void);\n"
              "void %s_unregister_resource (void)\n{\n"
              "  y_static_resource_fini (&static_resource);\n}\n\n"
              "%s void %s_register_resource (void);\n"
              "void %s_register_resource (void)\n{\n"
              "  y_static_resource_init (&static_resource);\n}\n",
              linkage, c_name, c_name, linkage, c_name, c_name);
    return;
  }
  // Goes through "%s" so that the macro text is copied as it is and not read as a format.
  y_fprintf(file, "%s", yconstructor_code);
  y_fprintf(file,
            "\n#ifdef Y_HAS_CONSTRUCTORS\n\n"
            "#ifdef Y_DEFINE_CONSTRUCTOR_NEEDS_PRAGMA\n"
            "#pragma Y_DEFINE_CONSTRUCTOR_PRAGMA_ARGS(resource_constructor)\n#endif\n"
            "Y_DEFINE_CONSTRUCTOR(resource_constructor)\n"
            "#ifdef Y_DEFINE_DESTRUCTOR_NEEDS_PRAGMA\n"
            "#pragma Y_DEFINE_DESTRUCTOR_PRAGMA_ARGS(resource_destructor)\n#endif\n"
            "Y_DEFINE_DESTRUCTOR(resource_destructor)\n\n"
            "#else\n"
            "#warning \"Constructor not supported on this compiler, linking in resources will not "
            "work\"\n#endif\n\n"
            "static void resource_constructor (void)\n{\n"
            "  y_static_resource_init (&static_resource);\n}\n\n"
            "static void resource_destructor (void)\n{\n"
            "  y_static_resource_fini (&static_resource);\n}\n");
}
