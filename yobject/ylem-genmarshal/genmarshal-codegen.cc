// ylem-genmarshal: the type tables and the text of the generated code.
#include "genmarshal.h"

#include "ylem/log.h"

#include <cstdarg>
#include <cstring>

// Turns a parsed signature into C text for closure marshallers. Keywords are first resolved
// against two constant tables, which supply the C types, getters, setters and copy and release
// functions that the templates paste in. generate_marshal then decides, from the names already in
// the run's set, whether a signature needs a macro, a prototype, a function body or nothing. The
// templates write through put, whose character counts feed indent so that parameters line up. The
// getter macros are written separately, and the generated bodies depend on them.
const char *const std_marshaller_prefix = "y_cclosure_marshal";

namespace {

// Columns: keyword, sig_name, ctype, promoted_ctype, getter, box, unbox,
// box_ignores_static, box_takes_type. NONE and BOOL are aliases.
const InArgument in_args[] = {
    {"VOID", "VOID", "void", "void", nullptr, nullptr, nullptr, false, false},
    {"BOOLEAN", "BOOLEAN", "yboolean", "yboolean", "y_marshal_value_peek_boolean", nullptr, nullptr,
     false, false},
    {"CHAR", "CHAR", "ychar", "yint", "y_marshal_value_peek_char", nullptr, nullptr, false, false},
    {"UCHAR", "UCHAR", "yuchar", "yuint", "y_marshal_value_peek_uchar", nullptr, nullptr, false,
     false},
    {"INT", "INT", "yint", "yint", "y_marshal_value_peek_int", nullptr, nullptr, false, false},
    {"UINT", "UINT", "yuint", "yuint", "y_marshal_value_peek_uint", nullptr, nullptr, false, false},
    {"LONG", "LONG", "ylong", "ylong", "y_marshal_value_peek_long", nullptr, nullptr, false, false},
    {"ULONG", "ULONG", "yulong", "yulong", "y_marshal_value_peek_ulong", nullptr, nullptr, false,
     false},
    {"INT64", "INT64", "yint64", "yint64", "y_marshal_value_peek_int64", nullptr, nullptr, false,
     false},
    {"UINT64", "UINT64", "yuint64", "yuint64", "y_marshal_value_peek_uint64", nullptr, nullptr,
     false, false},
    {"ENUM", "ENUM", "yint", "yint", "y_marshal_value_peek_enum", nullptr, nullptr, false, false},
    {"FLAGS", "FLAGS", "yuint", "yuint", "y_marshal_value_peek_flags", nullptr, nullptr, false,
     false},
    {"FLOAT", "FLOAT", "yfloat", "ydouble", "y_marshal_value_peek_float", nullptr, nullptr, false,
     false},
    {"DOUBLE", "DOUBLE", "ydouble", "ydouble", "y_marshal_value_peek_double", nullptr, nullptr,
     false, false},
    {"STRING", "STRING", "ypointer", "ypointer", "y_marshal_value_peek_string", "y_strdup",
     "y_free", false, false},
    {"PARAM", "PARAM", "ypointer", "ypointer", "y_marshal_value_peek_param", "y_param_spec_ref",
     "y_param_spec_unref", false, false},
    {"BOXED", "BOXED", "ypointer", "ypointer", "y_marshal_value_peek_boxed", "y_boxed_copy",
     "y_boxed_free", false, true},
    {"POINTER", "POINTER", "ypointer", "ypointer", "y_marshal_value_peek_pointer", nullptr, nullptr,
     false, false},
    {"OBJECT", "OBJECT", "ypointer", "ypointer", "y_marshal_value_peek_object", "y_object_ref",
     "y_object_unref", true, false},
    {"VARIANT", "VARIANT", "ypointer", "ypointer", "y_marshal_value_peek_variant",
     "y_variant_ref_sink", "y_variant_unref", false, false},
    {"NONE", "VOID", "void", "void", nullptr, nullptr, nullptr, false, false},
    {"BOOL", "BOOLEAN", "yboolean", "yboolean", "y_marshal_value_peek_boolean", nullptr, nullptr,
     false, false},
};

// Row order does not matter for lookup, but the first match wins. STRING, PARAM, BOXED, OBJECT and
// VARIANT use a y_value_take_* setter, and the generated code does nothing further with v_return
// after that call. A null setter, as for VOID and NONE, makes the templates leave out v_return and
// the check of return_value.
const OutArgument out_args[] = {
    {"VOID", "VOID", "void", nullptr},
    {"BOOLEAN", "BOOLEAN", "yboolean", "y_value_set_boolean"},
    {"CHAR", "CHAR", "ychar", "y_value_set_char"},
    {"UCHAR", "UCHAR", "yuchar", "y_value_set_uchar"},
    {"INT", "INT", "yint", "y_value_set_int"},
    {"UINT", "UINT", "yuint", "y_value_set_uint"},
    {"LONG", "LONG", "ylong", "y_value_set_long"},
    {"ULONG", "ULONG", "yulong", "y_value_set_ulong"},
    {"INT64", "INT64", "yint64", "y_value_set_int64"},
    {"UINT64", "UINT64", "yuint64", "y_value_set_uint64"},
    {"ENUM", "ENUM", "yint", "y_value_set_enum"},
    {"FLAGS", "FLAGS", "yuint", "y_value_set_flags"},
    {"FLOAT", "FLOAT", "yfloat", "y_value_set_float"},
    {"DOUBLE", "DOUBLE", "ydouble", "y_value_set_double"},
    {"STRING", "STRING", "ychar*", "y_value_take_string"},
    {"PARAM", "PARAM", "YParamSpec*", "y_value_take_param"},
    {"BOXED", "BOXED", "ypointer", "y_value_take_boxed"},
    {"POINTER", "POINTER", "ypointer", "y_value_set_pointer"},
    {"OBJECT", "OBJECT", "YObject*", "y_value_take_object"},
    {"VARIANT", "VARIANT", "YVariant*", "y_value_take_variant"},
    {"NONE", "VOID", "void", nullptr},
    {"BOOL", "BOOLEAN", "yboolean", "y_value_set_boolean"},
};

// The value kinds of the getter block and the storage field each reads.
struct ValueKind {
  // Suffix of both the y_marshal_value_peek_* macro and, except for char, the y_value_get_*
  // function.
  const char *kind;
  const char *field;
};
// Every getter named in in_args needs a row here, because the generated bodies call these macros
// by name.
const ValueKind value_kinds[] = {
    {"boolean", "v_int"},     {"char", "v_int"},        {"uchar", "v_uint"},
    {"int", "v_int"},         {"uint", "v_uint"},       {"long", "v_long"},
    {"ulong", "v_ulong"},     {"int64", "v_int64"},     {"uint64", "v_uint64"},
    {"enum", "v_long"},       {"flags", "v_ulong"},     {"float", "v_float"},
    {"double", "v_double"},   {"string", "v_pointer"},  {"param", "v_pointer"},
    {"boxed", "v_pointer"},   {"pointer", "v_pointer"}, {"object", "v_pointer"},
    {"variant", "v_pointer"},
};

// Writes to fout and returns the number of characters written, which the
// templates use to line continuation lines up under the first parameter.
unsigned put(GenmarshalRun &run, const char *format, ...) Y_GNUC_PRINTF(2, 3);
// A failed write counts as 0 characters, so a negative vfprintf result can never wrap into a huge
// indent.
unsigned put(GenmarshalRun &run, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(run.fout, format, args);
  va_end(args);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

// The trailing space belongs to the marker, since callers add the returned text's length to the
// column of the first parameter.
const char *storage_marker(GenmarshalRun &run) {
  return run.options.gen_internal ? "Y_GNUC_INTERNAL " : "extern ";
}

// Drops arguments that have no getter, so "VOID:VOID" gives an empty list and the generated
// function takes just the instance and the data. The pointers refer to elements of sig->args,
// which must not be resized while the result is in use.
std::vector<const InArgument *> value_args(const Signature *sig) {
  std::vector<const InArgument *> out;
  for (const InArgument &arg : sig->args)
    if (arg.getter) out.push_back(&arg);
  return out;
}

// The column is the sum of the pieces put on the first line. With the default prefix and
// VOID__INT, "extern " is 7, "void " is 5 and the name with " (" is 35, so the following lines are
// indented by 47.
void put_prototype(GenmarshalRun &run, const char *signame) {
  unsigned ind = put(run, "%s", storage_marker(run));
  ind += put(run, "void ");
  ind += put(run, "%s_%s (", run.options.marshaller_prefix.c_str(), signame);
  put(run, "YClosure     *closure,\n");
  put(run, "%sYValue       *return_value,\n", indent(ind));
  put(run, "%syuint         n_param_values,\n", indent(ind));
  put(run, "%sconst YValue *param_values,\n", indent(ind));
  put(run, "%sypointer      invocation_hint,\n", indent(ind));
  put(run, "%sypointer      marshal_data);\n", indent(ind));
}

// Same column arithmetic as put_prototype, with a "v" added to the name. The parameter list must
// agree with the definition that put_valist_marshaller writes, or the generated header and body
// will conflict.
void put_valist_prototype(GenmarshalRun &run, const char *signame) {
  unsigned ind = put(run, "%s", storage_marker(run));
  ind += put(run, "void ");
  ind += put(run, "%s_%sv (", run.options.marshaller_prefix.c_str(), signame);
  put(run, "YClosure     *closure,\n");
  put(run, "%sYValue       *return_value,\n", indent(ind));
  put(run, "%sypointer      instance,\n", indent(ind));
  put(run, "%sva_list       args,\n", indent(ind));
  put(run, "%sypointer      marshal_data,\n", indent(ind));
  put(run, "%sint           n_params,\n", indent(ind));
  put(run, "%sYType        *param_types);\n", indent(ind));
}

// Writes the choice of which pointer the callback gets first. Normally data1 is the instance and
// data2 the closure's data; for a swapped closure they change places. The instance argument is a C
// expression pasted in as text, because the two marshaller forms reach the instance differently.
void put_swap_block(GenmarshalRun &run, const char *instance) {
  put(run, "  if (Y_CCLOSURE_SWAP_DATA (closure))\n    {\n");
  put(run, "      data1 = closure->data;\n");
  put(run, "      data2 = %s;\n", instance);
  put(run, "    }\n  else\n    {\n");
  put(run, "      data1 = %s;\n", instance);
  put(run, "      data2 = closure->data;\n");
  put(run, "    }\n");
}

// Writes the form that takes its arguments as an array of YValue. The order of the pieces follows
// C's needs: typedef first, then the variables that use it, then the checks, the callback choice
// and the call.
void put_marshaller(GenmarshalRun &run, const char *signame, const Signature *sig) {
  const OutArgument &rarg = *sig->rarg;
  std::vector<const InArgument *> args = value_args(sig);

  put(run, "void\n");
  unsigned ind = put(run, "%s_%s (", run.options.marshaller_prefix.c_str(), signame);
  put(run, "YClosure     *closure,\n");
  put(run, "%sYValue       *return_value Y_GNUC_UNUSED,\n", indent(ind));
  put(run, "%syuint         n_param_values,\n", indent(ind));
  put(run, "%sconst YValue *param_values,\n", indent(ind));
  put(run, "%sypointer      invocation_hint Y_GNUC_UNUSED,\n", indent(ind));
  put(run, "%sypointer      marshal_data)\n", indent(ind));
  put(run, "{\n");

  // The typedef's parameters must match the call written below: data1, the value arguments, then
  // data2. For "VOID:INT" that is ypointer data1, yint arg_1, ypointer data2.
  ind = put(run, "  typedef %s (*YMarshalFunc_%s) (", rarg.ctype, signame);
  put(run, "%s data1,\n", pad(run, "ypointer"));
  int a = 1;
  for (const InArgument *arg : args) {
    put(run, "%s", indent(ind));
    put(run, "%s arg_%d,\n", pad(run, arg->ctype), a++);
  }
  put(run, "%s", indent(ind));
  put(run, "%s data2);\n", pad(run, "ypointer"));

  put(run, "  register YMarshalFunc_%s callback;\n", signame);
  put(run, "  register YCClosure *cc = (YCClosure*) closure;\n");
  put(run, "  register ypointer data1, data2;\n");
  // A variable of type void is not valid C, so v_return is declared just when there is a value to
  // store.
  if (rarg.setter) put(run, "  %s v_return;\n", rarg.ctype);

  put(run, "\n");
  if (rarg.setter) put(run, "  y_return_if_fail (return_value != NULL);\n");
  // The extra one is the instance in param_values[0]. "VOID:INT,BOOL" therefore checks for 3
  // values and "VOID:VOID" for 1.
  put(run, "  y_return_if_fail (n_param_values == %u);\n", static_cast<unsigned>(args.size() + 1));

  put(run, "\n");
  put_swap_block(run, "y_value_peek_pointer (param_values + 0)");
  // In the generated code a non-null marshal_data takes precedence over the closure's own
  // callback.
  put(run, "  callback = (YMarshalFunc_%s) (marshal_data ? marshal_data : cc->callback);\n",
      signame);
  put(run, "\n");

  // The filler keeps a two-space indent in both cases: an empty one gives "  callback (" and the
  // other "  v_return = callback (". The count returned is 12 or 23, which is where the remaining
  // arguments are aligned.
  ind = put(run, " %s callback (", rarg.setter ? " v_return =" : "");
  put(run, "data1,\n");
  // Counting restarts at 1 because param_values + 0 is the instance, already read by the swap
  // block.
  a = 1;
  for (const InArgument *arg : args)
    put(run, "%s%s (param_values + %d),\n", indent(ind), arg->getter, a++);
  put(run, "%sdata2);\n", indent(ind));

  if (rarg.setter) {
    put(run, "\n");
    put(run, "  %s (return_value, v_return);\n", rarg.setter);
  }
  put(run, "}\n");
}

// The guard in front of a copy or a release of argument k.
void put_copy_guard(GenmarshalRun &run, const InArgument *arg, int k) {
  // Ends in a newline and two spaces; the caller's statement starts with two more, which puts it
  // four columns in, under the if. Exactly one statement must follow, as no braces are written.
  put(run, "  if (");
  // A type that ignores static scope, here OBJECT, is guarded by the null test alone, so its
  // reference is taken even when the parameter is marked static.
  if (!arg->box_ignores_static)
    put(run, "(param_types[%i] & Y_SIGNAL_TYPE_STATIC_SCOPE) == 0 && ", k);
  put(run, "arg%i != NULL)\n  ", k);
}

// Writes the form that pulls its arguments from a va_list. Values whose type has a box function
// are copied or referenced before the callback runs and released after it returns, so they stay
// valid during the call even if the callback causes the caller's own reference to go.
void put_valist_marshaller(GenmarshalRun &run, const char *signame, const Signature *sig) {
  const OutArgument &rarg = *sig->rarg;
  std::vector<const InArgument *> args = value_args(sig);

  put(run, "void\n");
  unsigned ind = put(run, "%s_%sv (", run.options.marshaller_prefix.c_str(), signame);
  put(run, "YClosure     *closure,\n");
  put(run, "%sYValue       *return_value,\n", indent(ind));
  put(run, "%sypointer      instance,\n", indent(ind));
  put(run, "%sva_list       args,\n", indent(ind));
  put(run, "%sypointer      marshal_data,\n", indent(ind));
  put(run, "%sint           n_params,\n", indent(ind));
  put(run, "%sYType        *param_types)\n", indent(ind));
  put(run, "{\n");

  ind = put(run, "  typedef %s (*YMarshalFunc_%s) (", rarg.ctype, signame);
  put(run, "%s instance", pad(run, "ypointer"));
  // Arguments count from 0 here, not from 1 as in put_marshaller, because the instance is a
  // parameter of its own and k also indexes param_types.
  int k = 0;
  for (const InArgument *arg : args) {
    put(run, ",\n%s", indent(ind));
    put(run, "%s arg_%d", pad(run, arg->ctype), k++);
  }
  put(run, ",\n%s", indent(ind));
  put(run, "%s data);\n", pad(run, "ypointer"));

  put(run, "  YCClosure *cc = (YCClosure*) closure;\n");
  put(run, "  ypointer data1, data2;\n");
  put(run, "  YMarshalFunc_%s callback;\n", signame);
  k = 0;
  for (const InArgument *arg : args) put(run, "  %s arg%i;\n", arg->ctype, k++);
  // The declaration, the Y_VA_COPY and the va_end share the same condition, so a signature without
  // values mentions args_copy nowhere.
  if (!args.empty()) put(run, "  va_list args_copy;\n");
  if (rarg.setter) put(run, "  %s v_return;\n", rarg.ctype);

  if (rarg.setter) {
    put(run, "\n");
    put(run, "  y_return_if_fail (return_value != NULL);\n");
  }

  if (!args.empty()) {
    put(run, "\n");
    // Reading from a copy leaves the caller's args at its starting position.
    put(run, "  Y_VA_COPY (args_copy, args);\n");
    k = 0;
    for (const InArgument *arg : args) {
      // C promotes small integers and float when they are passed through "...", so va_arg has to
      // name the promoted type and the result is cast back. FLOAT gives "arg0 = (yfloat) va_arg
      // (args_copy, ydouble);".
      put(run, "  arg%i = (%s) va_arg (args_copy, %s);\n", k, arg->ctype, arg->promoted_ctype);
      if (arg->box) {
        put_copy_guard(run, arg, k);
        // BOXED functions need the type as well. The static-scope flag is masked out first,
        // because it is a mark on the parameter and not part of the type.
        if (arg->box_takes_type)
          put(run, "  arg%i = %s (param_types[%i] & ~Y_SIGNAL_TYPE_STATIC_SCOPE, arg%i);\n", k,
              arg->box, k, k);
        else
          put(run, "  arg%i = %s (arg%i);\n", k, arg->box, k);
      }
      // Advances for arguments without a box too, keeping argN and param_types[N] in step; the
      // release loop does the same.
      ++k;
    }
    put(run, "  va_end (args_copy);\n");
  }

  put(run, "\n");
  put_swap_block(run, "instance");
  put(run, "  callback = (YMarshalFunc_%s) (marshal_data ? marshal_data : cc->callback);\n",
      signame);
  put(run, "\n");

  ind = put(run, " %s callback (", rarg.setter ? " v_return =" : "");
  put(run, "data1");
  for (k = 0; k < static_cast<int>(args.size()); ++k) put(run, ",\n%sarg%i", indent(ind), k);
  put(run, ",\n%sdata2);\n", indent(ind));

  k = 0;
  for (const InArgument *arg : args) {
    if (arg->unbox) {
      // Must be the same guard as the one before the copy. An argument is then released exactly
      // when it was copied; changing one side alone would leak or release something that is not
      // held.
      put_copy_guard(run, arg, k);
      if (arg->box_takes_type)
        put(run, "  %s (param_types[%i] & ~Y_SIGNAL_TYPE_STATIC_SCOPE, arg%i);\n", arg->unbox, k,
            k);
      else
        put(run, "  %s (arg%i);\n", arg->unbox, k);
    }
    ++k;
  }

  if (rarg.setter) {
    put(run, "\n");
    put(run, "  %s (return_value, v_return);\n", rarg.setter);
  }
  put(run, "}\n\n");
}

}  // namespace

// Sets the keyword only. The other fields stay null until complete_out_arg finds the table row, so
// the record must not reach the templates before that.
std::unique_ptr<OutArgument> new_out_arg(const char *keyword) {
  auto arg = std::make_unique<OutArgument>();
  arg->keyword = keyword;
  return arg;
}

InArgument new_in_arg(const char *keyword) {
  InArgument arg;
  arg.keyword = keyword;
  return arg;
}

// The comparison is exact, including case. An alias keeps its own keyword and takes the canonical
// sig_name: BOOL stays BOOL but gets BOOLEAN, which is how process_signature can build both names.
bool complete_out_arg(OutArgument *arg) {
  y_return_val_if_fail(arg != nullptr, false);
  for (const OutArgument &row : out_args) {
    if (arg->keyword == row.keyword) {
      arg->sig_name = row.sig_name;
      arg->ctype = row.ctype;
      arg->setter = row.setter;
      return true;
    }
  }
  return false;
}

// Copies the whole row, so a new column in InArgument needs no change here, unlike
// complete_out_arg, which copies field by field.
bool complete_in_arg(InArgument *arg) {
  y_return_val_if_fail(arg != nullptr, false);
  for (const InArgument &row : in_args) {
    if (arg->keyword == row.keyword) {
      std::string keyword = std::move(arg->keyword);
      *arg = row;
      arg->keyword = std::move(keyword);
      return true;
    }
  }
  return false;
}

// Pads a type name to 12 columns, so "ypointer" gets 4 spaces. A string of 12 or more still gets
// one space, which keeps the generated C valid, but it warns and sets bit 2 of the exit status.
// The static buffer means two calls in one put would both yield the later text.
const char *pad(GenmarshalRun &run, const char *string) {
  static std::string buffer;
  constexpr size_t kPadLength = 12;
  size_t length = strlen(string);
  buffer = string;
  if (length < kPadLength) {
    buffer.append(kPadLength - length, ' ');
  } else {
    buffer += ' ';
    y_warning("overfull string (%u bytes) for padspace", static_cast<unsigned>(length));
    run.exit_status |= 2;
  }
  return buffer.c_str();
}

// Its buffer is separate from pad's, so one put may use a result of each, but not two different
// results of indent.
const char *indent(unsigned n) {
  static std::string buffer;
  buffer.assign(n, ' ');
  return buffer.c_str();
}

// Writes two sets of macros with the same names: with Y_ENABLE_DEBUG they call the accessor
// functions, otherwise they read the YValue storage directly. Both loops walk value_kinds, so the
// sets cannot drift apart.
void put_marshal_value_getters(GenmarshalRun &run) {
  put(run, "\n");
  put(run, "#ifdef Y_ENABLE_DEBUG\n");
  for (const ValueKind &v : value_kinds) {
    // The longest of these, such as the one for boolean, is 39 characters, so the width of 41
    // leaves at least two spaces before the expansion.
    std::string name = std::string("#define y_marshal_value_peek_") + v.kind + "(v)";
    // Two kinds break the y_value_get_<kind> pattern: char is read through y_value_get_schar, and
    // string needs a cast to char*.
    if (strcmp(v.kind, "char") == 0)
      put(run, "%-41s%s\n", name.c_str(), "y_value_get_schar (v)");
    else if (strcmp(v.kind, "string") == 0)
      put(run, "%-41s%s\n", name.c_str(), "(char*) y_value_get_string (v)");
    else
      put(run, "%-41sy_value_get_%s (v)\n", name.c_str(), v.kind);
  }
  put(run, "#else /* !Y_ENABLE_DEBUG */\n");
  put(run, "/* WARNING: This code accesses YValues directly, which is UNSUPPORTED API.\n");
  put(run, " *          Do not access YValues directly in your code. Instead, use the\n");
  put(run, " *          y_value_get_*() functions\n");
  put(run, " */\n");
  for (const ValueKind &v : value_kinds) {
    std::string name = std::string("#define y_marshal_value_peek_") + v.kind + "(v)";
    put(run, "%-41s(v)->data[0].%s\n", name.c_str(), v.field);
  }
  put(run, "#endif /* !Y_ENABLE_DEBUG */\n");
  put(run, "\n");
}

// signame is the canonical name, such as VOID__INT_BOOLEAN. Signatures that differ only in aliases
// therefore share one marshaller, and a repeat returns before writing anything.
void generate_marshal(GenmarshalRun &run, const char *signame, const Signature *sig) {
  std::string name = run.options.marshaller_prefix + "_" + signame;
  if (run.marshallers.count(name)) return;
  // Looked up before the new name goes in: with the standard prefix as the
  // user's prefix, the new name must not count as a standard marshaller.
  bool have_std_marshaller =
      run.options.std_includes &&
      run.marshallers.count(std::string(std_marshaller_prefix) + "_" + signame) != 0;
  run.marshallers.insert(name);
  const char *prefix = run.options.marshaller_prefix.c_str();

  // A standard marshaller costs a macro in the header and nothing in the body. With prefix "foo",
  // VOID__INT becomes a define of foo_VOID__INT as y_cclosure_marshal_VOID__INT.
  if (run.options.gen_cheader && have_std_marshaller)
    put(run, "#define %s_%s\t%s_%s\n", prefix, signame, std_marshaller_prefix, signame);
  if (run.options.gen_cheader && !have_std_marshaller) put_prototype(run, signame);
  if (run.options.gen_cbody && !have_std_marshaller) put_marshaller(run, signame, sig);

  // The "v" variant follows the decision made for the plain name and has no entry of its own in
  // the set, so the two are always written or skipped together.
  if (run.options.gen_valist) {
    if (run.options.gen_cheader && have_std_marshaller)
      put(run, "#define %s_%sv\t%s_%sv\n", prefix, signame, std_marshaller_prefix, signame);
    if (run.options.gen_cheader && !have_std_marshaller) put_valist_prototype(run, signame);
    if (run.options.gen_cbody && !have_std_marshaller) put_valist_marshaller(run, signame, sig);
  }
}
