/* Variant values: immutable, typed, reference-counted values with a text
 * form (y_variant_parse / y_variant_print) and a serialised form (bytes that
 * y_variant_new_from_data reads back without copying).
 *
 * Types are type strings: the D-Bus signature letters plus "m" (maybe), "r"
 * (any tuple), "*" (any type) and "?" (any basic type). A const YVariantType *
 * points at one complete type, often inside a longer string; types made by
 * y_variant_type_new and _copy own their text (free with y_variant_type_free).
 *
 * Values: every constructor returns a floating reference, which the first
 * container that takes the value, or y_variant_ref_sink, takes over: their
 * comments say "Floating (transfer none)". Functions that hand out existing
 * values or their children give a full reference; y_variant_unref releases
 * one. Strings passed in must be valid
 * UTF-8. Calling a function with a value of the wrong type, or with a
 * malformed format string, is a programming error: it is reported as a
 * critical message and the function returns its failure value.
 *
 *   YVariant *v = y_variant_new ("(si)", "volume", 70);
 *   const char *name; yint32 level;
 *   y_variant_get (v, "(&si)", &name, &level);
 *   y_variant_unref (y_variant_ref_sink (v));
 *
 * Serialised form: the D-Bus marshalling of a message body holding the one
 * value, little-endian, alignment counted from the start of the value's own
 * buffer (a stored value should start 8-aligned), padding bytes zero (the
 * normal form). Beyond D-Bus: a maybe "mT" is stored as an array "aT" of
 * zero or one element, a lone dictionary entry as a tuple, the unit tuple
 * "()" takes no bytes (one zero byte as an element of an array or maybe),
 * and arrays are not limited to 64 MiB. */
#ifndef YLEM_YVARIANT_H
#define YLEM_YVARIANT_H

#include <stdarg.h>
#include <ylem/ybytes.h>
#include <ylem/yerror.h>
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef struct _YVariantType YVariantType;
typedef struct _YVariant YVariant;

#define Y_VARIANT_TYPE(type_string) ((const YVariantType *)(const void *)(type_string))
#define Y_VARIANT_TYPE_BOOLEAN Y_VARIANT_TYPE("b")
#define Y_VARIANT_TYPE_BYTE Y_VARIANT_TYPE("y")
#define Y_VARIANT_TYPE_INT16 Y_VARIANT_TYPE("n")
#define Y_VARIANT_TYPE_UINT16 Y_VARIANT_TYPE("q")
#define Y_VARIANT_TYPE_INT32 Y_VARIANT_TYPE("i")
#define Y_VARIANT_TYPE_UINT32 Y_VARIANT_TYPE("u")
#define Y_VARIANT_TYPE_INT64 Y_VARIANT_TYPE("x")
#define Y_VARIANT_TYPE_UINT64 Y_VARIANT_TYPE("t")
#define Y_VARIANT_TYPE_HANDLE Y_VARIANT_TYPE("h")
#define Y_VARIANT_TYPE_DOUBLE Y_VARIANT_TYPE("d")
#define Y_VARIANT_TYPE_STRING Y_VARIANT_TYPE("s")
#define Y_VARIANT_TYPE_OBJECT_PATH Y_VARIANT_TYPE("o")
#define Y_VARIANT_TYPE_SIGNATURE Y_VARIANT_TYPE("g")
#define Y_VARIANT_TYPE_VARIANT Y_VARIANT_TYPE("v")
#define Y_VARIANT_TYPE_ANY Y_VARIANT_TYPE("*")
#define Y_VARIANT_TYPE_BASIC Y_VARIANT_TYPE("?")
#define Y_VARIANT_TYPE_MAYBE Y_VARIANT_TYPE("m*")
#define Y_VARIANT_TYPE_ARRAY Y_VARIANT_TYPE("a*")
#define Y_VARIANT_TYPE_TUPLE Y_VARIANT_TYPE("r")
#define Y_VARIANT_TYPE_UNIT Y_VARIANT_TYPE("()")
#define Y_VARIANT_TYPE_DICT_ENTRY Y_VARIANT_TYPE("{?*}")
#define Y_VARIANT_TYPE_DICTIONARY Y_VARIANT_TYPE("a{?*}")
#define Y_VARIANT_TYPE_STRING_ARRAY Y_VARIANT_TYPE("as")
#define Y_VARIANT_TYPE_OBJECT_PATH_ARRAY Y_VARIANT_TYPE("ao")
#define Y_VARIANT_TYPE_BYTESTRING Y_VARIANT_TYPE("ay")
#define Y_VARIANT_TYPE_BYTESTRING_ARRAY Y_VARIANT_TYPE("aay")
#define Y_VARIANT_TYPE_VARDICT Y_VARIANT_TYPE("a{sv}")

/* ---- types ---- */

/** Whether the whole string is exactly one complete type. */
yboolean y_variant_type_string_is_valid(const ychar *type_string);
/** Scans one complete type at the start of string (not beyond limit when
 * limit is not NULL); on success sets *endptr (may be NULL) just after it.
 * Text after the type is allowed. */
yboolean y_variant_type_string_scan(const ychar *string, const ychar *limit, const ychar **endptr);
/** A new type from a valid type string. (transfer full) */
YVariantType *y_variant_type_new(const ychar *type_string);
/** A new type with the same text as type. (transfer full) */
YVariantType *y_variant_type_copy(const YVariantType *type);
/** Frees a type made by y_variant_type_new or _copy (NULL is allowed). */
void y_variant_type_free(YVariantType *type);
/** The type's text, not nul-terminated in general: its length is
 * y_variant_type_get_string_length. (transfer none) */
const ychar *y_variant_type_peek_string(const YVariantType *type);
/** The length in bytes of the type's text. */
ysize y_variant_type_get_string_length(const YVariantType *type);
/** The type's text in a new nul-terminated string (y_free). (transfer full) */
ychar *y_variant_type_dup_string(const YVariantType *type);
/** Whether two types have the same text. */
yboolean y_variant_type_equal(const YVariantType *a, const YVariantType *b);
/** Whether the type has no "*", "?" or "r" anywhere in it. */
yboolean y_variant_type_is_definite(const YVariantType *type);
/** Whether every value of type is also one of supertype ("i" of "?", "ai" of
 * "a*"). */
yboolean y_variant_type_is_subtype_of(const YVariantType *type, const YVariantType *supertype);
/** Whether the type is basic: one of "bynqiuxthdsog?". */
yboolean y_variant_type_is_basic(const YVariantType *type);
/** Whether the type is a maybe type ("mT"). */
yboolean y_variant_type_is_maybe(const YVariantType *type);
/** Whether the type is an array type ("aT"). */
yboolean y_variant_type_is_array(const YVariantType *type);
/** Whether the type is a dictionary entry type ("{KV}"). */
yboolean y_variant_type_is_dict_entry(const YVariantType *type);
/** The element type of an array or maybe type, pointing into type.
 * (transfer none) */
const YVariantType *y_variant_type_element(const YVariantType *type);
/** The first member of a tuple or dictionary entry type (NULL for "()"),
 * pointing into type. (transfer none) */
const YVariantType *y_variant_type_first(const YVariantType *type);
/** The member after type inside its tuple or dictionary entry type, NULL
 * after the last. (transfer none) */
const YVariantType *y_variant_type_next(const YVariantType *type);
/** The number of members of a tuple or dictionary entry type. */
ysize y_variant_type_n_items(const YVariantType *type);
/** The key type of a dictionary entry type. (transfer none) */
const YVariantType *y_variant_type_key(const YVariantType *type);
/** The value type of a dictionary entry type. (transfer none) */
const YVariantType *y_variant_type_value(const YVariantType *type);

/* ---- reference counting and type of a value ---- */

/** The class of a value: the first character of its type string. */
typedef enum {
  Y_VARIANT_CLASS_BOOLEAN = 'b',
  Y_VARIANT_CLASS_BYTE = 'y',
  Y_VARIANT_CLASS_INT16 = 'n',
  Y_VARIANT_CLASS_UINT16 = 'q',
  Y_VARIANT_CLASS_INT32 = 'i',
  Y_VARIANT_CLASS_UINT32 = 'u',
  Y_VARIANT_CLASS_INT64 = 'x',
  Y_VARIANT_CLASS_UINT64 = 't',
  Y_VARIANT_CLASS_HANDLE = 'h',
  Y_VARIANT_CLASS_DOUBLE = 'd',
  Y_VARIANT_CLASS_STRING = 's',
  Y_VARIANT_CLASS_OBJECT_PATH = 'o',
  Y_VARIANT_CLASS_SIGNATURE = 'g',
  Y_VARIANT_CLASS_VARIANT = 'v',
  Y_VARIANT_CLASS_MAYBE = 'm',
  Y_VARIANT_CLASS_ARRAY = 'a',
  Y_VARIANT_CLASS_TUPLE = '(',
  Y_VARIANT_CLASS_DICT_ENTRY = '{'
} YVariantClass;

/** Adds a reference and returns value. (transfer full) */
YVariant *y_variant_ref(YVariant *value);
/** Takes over the floating reference, or adds one when the value is not
 * floating. (transfer full) */
YVariant *y_variant_ref_sink(YVariant *value);
/** Turns a floating reference into a full one, the caller's; a value that
 * is not floating is returned as it is (no reference added). (transfer full) */
YVariant *y_variant_take_ref(YVariant *value);
/** Releases a reference; the last one frees the value. */
void y_variant_unref(YVariant *value);
/** Whether the value still has its floating reference. */
yboolean y_variant_is_floating(YVariant *value);
/** The value's type. (transfer none) */
const YVariantType *y_variant_get_type(YVariant *value);
/** The value's type string, nul-terminated. (transfer none) */
const ychar *y_variant_get_type_string(YVariant *value);
/** Whether the value's type is a subtype of type. */
yboolean y_variant_is_of_type(YVariant *value, const YVariantType *type);
/** Whether the value is a variant, maybe, array, tuple or dictionary entry. */
yboolean y_variant_is_container(YVariant *value);
/** The value's class: the first character of its type string. */
YVariantClass y_variant_classify(YVariant *value);

/* ---- basic values ---- */

/** A new boolean value. Floating (transfer none). */
YVariant *y_variant_new_boolean(yboolean value);
/** A new byte value. Floating (transfer none). */
YVariant *y_variant_new_byte(yuint8 value);
/** A new int16 value. Floating (transfer none). */
YVariant *y_variant_new_int16(yint16 value);
/** A new uint16 value. Floating (transfer none). */
YVariant *y_variant_new_uint16(yuint16 value);
/** A new int32 value. Floating (transfer none). */
YVariant *y_variant_new_int32(yint32 value);
/** A new uint32 value. Floating (transfer none). */
YVariant *y_variant_new_uint32(yuint32 value);
/** A new int64 value. Floating (transfer none). */
YVariant *y_variant_new_int64(yint64 value);
/** A new uint64 value. Floating (transfer none). */
YVariant *y_variant_new_uint64(yuint64 value);
/** A new handle value (an index into a message's descriptors). Floating (transfer none). */
YVariant *y_variant_new_handle(yint32 value);
/** A new double value. Floating (transfer none). */
YVariant *y_variant_new_double(ydouble value);
/** A new string value; NULL (with a critical report) when string is not
 * valid UTF-8. Floating (transfer none). */
YVariant *y_variant_new_string(const ychar *string);
/** A new object path value; the text must be a valid object path ("/a/b").
 * Floating (transfer none). */
YVariant *y_variant_new_object_path(const ychar *object_path);
/** A new signature value; the text must be a valid signature ("a{sv}").
 * Floating (transfer none). */
YVariant *y_variant_new_signature(const ychar *signature);
/** Whether string follows the D-Bus object path rules. */
yboolean y_variant_is_object_path(const ychar *string);
/** Whether string is a valid D-Bus signature (zero or more complete types). */
yboolean y_variant_is_signature(const ychar *string);

/** The value of a boolean. */
yboolean y_variant_get_boolean(YVariant *value);
/** The value of a byte. */
yuint8 y_variant_get_byte(YVariant *value);
/** The value of an int16. */
yint16 y_variant_get_int16(YVariant *value);
/** The value of a uint16. */
yuint16 y_variant_get_uint16(YVariant *value);
/** The value of an int32. */
yint32 y_variant_get_int32(YVariant *value);
/** The value of a uint32. */
yuint32 y_variant_get_uint32(YVariant *value);
/** The value of an int64. */
yint64 y_variant_get_int64(YVariant *value);
/** The value of a uint64. */
yuint64 y_variant_get_uint64(YVariant *value);
/** The value of a handle. */
yint32 y_variant_get_handle(YVariant *value);
/** The value of a double. */
ydouble y_variant_get_double(YVariant *value);
/** For "s", "o" and "g": the text, owned by the value; *length (may be NULL)
 * gets its length in bytes. (transfer none) */
const ychar *y_variant_get_string(YVariant *value, ysize *length);
/** For "s", "o" and "g": the text in a new string (y_free). (transfer full) */
ychar *y_variant_dup_string(YVariant *value, ysize *length);

/* ---- containers ---- */

/** A "v" holding value (sunk). Floating (transfer none). */
YVariant *y_variant_new_variant(YVariant *value);
/** The value inside a "v". (transfer full) */
YVariant *y_variant_get_variant(YVariant *value);
/** A maybe: child_type may be NULL when child is given; a NULL child is
 * nothing. The child is sunk. Floating (transfer none). */
YVariant *y_variant_new_maybe(const YVariantType *child_type, YVariant *child);
/** The child of a maybe, or NULL for nothing. (transfer full) */
YVariant *y_variant_get_maybe(YVariant *value);
/** An array of n_children values of one type (each sunk); child_type may be
 * NULL when n_children > 0. Floating (transfer none). */
YVariant *y_variant_new_array(const YVariantType *child_type, YVariant *const *children,
                              ysize n_children);
/** A tuple of the values in order (each sunk); none gives the unit "()".
 * Floating (transfer none). */
YVariant *y_variant_new_tuple(YVariant *const *children, ysize n_children);
/** A dictionary entry; the key must be of a basic type (both sunk).
 * Floating (transfer none). */
YVariant *y_variant_new_dict_entry(YVariant *key, YVariant *value);
/** An "as" from a string vector (length -1: NULL-terminated). Floating (transfer none). */
YVariant *y_variant_new_strv(const ychar *const *strv, yssize length);
/** An "ao" from a vector of object paths (length -1: NULL-terminated).
 * Floating (transfer none). */
YVariant *y_variant_new_objv(const ychar *const *strv, yssize length);
/** The strings of an "as", "ao" or "ag" in a new NULL-terminated array that
 * the caller frees with y_free; the strings stay the value's; *length (may
 * be NULL) gets their number. (transfer container) */
const ychar **y_variant_get_strv(YVariant *value, ysize *length);
/** The strings of an "as", "ao" or "ag" copied into a new NULL-terminated
 * array (y_strfreev); *length (may be NULL) gets their number.
 * (transfer full) */
ychar **y_variant_dup_strv(YVariant *value, ysize *length);
/** An "ay" holding the bytes of string and its terminating nul.
 * Floating (transfer none). */
YVariant *y_variant_new_bytestring(const ychar *string);
/** The bytes of an "ay" as a C string: its data when it ends in a nul and
 * has no other nul, else "". (transfer none) */
const ychar *y_variant_get_bytestring(YVariant *value);
/** An array of n_elements elements of a fixed-size basic type ("ay", "ai",
 * "ad", ...) copied from elements; element_size must be that type's size.
 * Floating (transfer none). */
YVariant *y_variant_new_fixed_array(const YVariantType *element_type, yconstpointer elements,
                                    ysize n_elements, ysize element_size);
/** The elements of such an array, in place (no copy); *n_elements gets their
 * number; NULL when empty. element_size must be the element type's size.
 * (transfer none) */
yconstpointer y_variant_get_fixed_array(YVariant *value, ysize *n_elements, ysize element_size);
/** The number of children: a "v" has one, a maybe none or one, an array its
 * elements, tuples and dictionary entries their members, basic values none. */
ysize y_variant_n_children(YVariant *value);
/** The child at index (below y_variant_n_children). (transfer full) */
YVariant *y_variant_get_child_value(YVariant *value, ysize index);
/** In an "a{s*}" or "a{o*}": the value of key (unboxed from its "v" in an
 * "a{sv}"), checked against expected_type when that is not NULL; NULL when
 * missing or of another type. (transfer full) */
YVariant *y_variant_lookup_value(YVariant *dictionary, const ychar *key,
                                 const YVariantType *expected_type);
/** In an "a{s*}" or "a{o*}": takes the value of key apart with a format
 * string as y_variant_get does. FALSE, with nothing written, when the key is
 * missing or its value does not fit the format. */
yboolean y_variant_lookup(YVariant *dictionary, const ychar *key, const ychar *format, ...);

/* ---- comparison ---- */

/** Whether a and b have the same type and the same value. */
yboolean y_variant_equal(YVariant *a, YVariant *b);
/** A hash of type and value: equal values hash alike. */
yuint y_variant_hash(YVariant *value);
/** For two values of one basic type: negative, zero or positive in numeric
 * order (strings byte-wise). Other types are a precondition failure (0). */
yint y_variant_compare(YVariant *a, YVariant *b);

/* ---- serialised form ---- */

/** The size in bytes of the value's serialised form. */
ysize y_variant_get_size(YVariant *value);
/** The value's serialised form, computed once and kept by the value (NULL
 * when it takes no bytes). (transfer none) */
yconstpointer y_variant_get_data(YVariant *value);
/** The serialised form as a buffer that keeps the value alive (no copy).
 * (transfer full) */
YBytes *y_variant_get_data_as_bytes(YVariant *value);
/** Writes the y_variant_get_size bytes of the serialised form to data. */
void y_variant_store(YVariant *value, ypointer data);
/** A value of the definite type over the size bytes at data, without copying
 * them: the bytes must stay unchanged until the value, and every child taken
 * from it, is gone; then notify (may be NULL) is called with user_data.
 * Malformed bytes never make a read go outside them: a part that does not
 * decode reads as the default of its type (false, 0, "", "/", empty,
 * nothing), and y_variant_is_normal_form tells whether the bytes were
 * exactly the normal form. The bounds checks are kept whatever trusted says.
 * Floating (transfer none). */
YVariant *y_variant_new_from_data(const YVariantType *type, yconstpointer data, ysize size,
                                  yboolean trusted, YDestroyNotify notify, ypointer user_data);
/** The same over the bytes of a buffer, of which the value keeps a
 * reference. Floating (transfer none). */
YVariant *y_variant_new_from_bytes(const YVariantType *type, YBytes *bytes, yboolean trusted);
/** Whether the value is in normal form: FALSE only for a value read from
 * bytes that were not exactly the normal form. */
yboolean y_variant_is_normal_form(YVariant *value);
/** The value in normal form: malformed parts replaced by their defaults.
 * May be value itself. (transfer full) */
YVariant *y_variant_get_normal_form(YVariant *value);
/** The same structure with every multi-byte number it holds in the other
 * byte order (0x0102 becomes 0x0201); swapping twice gives the value back.
 * The stored form's own length words stay little-endian. (transfer full) */
YVariant *y_variant_byteswap(YVariant *value);

/* ---- format strings ----
 * A format string is a type string in which also:
 *   "&s" "&o" "&g" (get) borrow the string instead of copying it;
 *   "@T" passes or takes a whole YVariant * of type T; "*", "?" and "r" do
 *        too, and "v" passes the value to put inside or takes the value
 *        inside;
 *   "^as" "^ao" "^ag" pass a NULL-terminated const char *const * to new, and
 *        get a new deep copy (char **, y_strfreev); "^a&s" "^a&o" "^a&g" get
 *        a shallow one (const char **, y_free);
 *   "^ay" passes a C string as a byte string, and gets a new copy ("^&ay"
 *        borrows it).
 * Arguments of new: b (yboolean), y n q i u h (int), x t (yint64 / yuint64),
 * d (double), s o g (const char *); an array "aT" takes a YVariantBuilder *
 * that the call ends (and unrefs when it came from y_variant_builder_new),
 * or NULL for an empty array; "mT" of a pointer item (s o g v @ * ? r a ^)
 * takes the pointer (NULL: nothing), other "mT" take a yboolean then T's
 * arguments. Tuples and dictionary entries take their members in order.
 * get takes a pointer to each of those (NULL pointers skip a part); an array
 * gives a new YVariantIter * (y_variant_iter_free); "mT" of a non-pointer
 * item gets a yboolean * then T's pointers. */

/** A new value built from a format string and its arguments. Floating (transfer none). */
YVariant *y_variant_new(const ychar *format, ...);
/** The same over a va_list; with endptr not NULL, format may go on after the
 * item read, and *endptr is set after it. Floating (transfer none). */
YVariant *y_variant_new_va(const ychar *format, const ychar **endptr, va_list *app);
/** Takes value apart with a format string into the pointers that follow;
 * the value must be of the format's type. */
void y_variant_get(YVariant *value, const ychar *format, ...);
/** The same over a va_list (endptr as for y_variant_new_va). */
void y_variant_get_va(YVariant *value, const ychar *format, const ychar **endptr, va_list *app);

/* ---- builders ----
 * Build arrays, maybes, tuples, dictionary entries and variants child by
 * child. A builder on the stack is set up with _init and released with
 * _clear (a no-op after _end); heap builders use _new, _ref and _unref. The
 * type may be indefinite ("r", "a*", ...): the children then fix it. */

/** Builder state; the members are private. */
typedef struct _YVariantBuilder {
  ypointer impl;
  ysize reserved[3];
} YVariantBuilder;

/** Sets up a builder on the caller's storage for a container of type. */
void y_variant_builder_init(YVariantBuilder *builder, const YVariantType *type);
/** Releases what a builder set up with _init holds (after _end: nothing). */
void y_variant_builder_clear(YVariantBuilder *builder);
/** A new heap builder for a container of type. (transfer full) */
YVariantBuilder *y_variant_builder_new(const YVariantType *type);
/** Adds a reference to a heap builder. (transfer full) */
YVariantBuilder *y_variant_builder_ref(YVariantBuilder *builder);
/** Drops a reference to a heap builder; the last one frees it. */
void y_variant_builder_unref(YVariantBuilder *builder);
/** Adds value (sunk) as the next child; it must fit the container's type. */
void y_variant_builder_add_value(YVariantBuilder *builder, YVariant *value);
/** Adds a child built from a format string and its arguments, as
 * y_variant_new builds it. */
void y_variant_builder_add(YVariantBuilder *builder, const ychar *format, ...);
/** Starts a nested container of type as the next child; _close ends it. */
void y_variant_builder_open(YVariantBuilder *builder, const YVariantType *type);
/** Ends the innermost container opened with _open. */
void y_variant_builder_close(YVariantBuilder *builder);
/** The finished value; the builder is then empty and may only be cleared or
 * unreffed. No container may be left open, and the children must make a
 * value of the type (a maybe at most one, a dictionary entry two, a definite
 * tuple exactly its members). Floating (transfer none). */
YVariant *y_variant_builder_end(YVariantBuilder *builder);

/* ---- iterators ----
 * Walk the children of a container in order. An iterator set up with _init
 * borrows the container (keep it alive); one from _new holds a reference. */

/** Iterator state; the members are private. */
typedef struct _YVariantIter {
  YVariant *value;
  ysize n;
  ysize i;
  ysize loop_started;
  ysize owns_value;
  ysize reserved[3];
} YVariantIter;

/** Sets up an iterator on the caller's storage over the children of value;
 * returns their number. */
ysize y_variant_iter_init(YVariantIter *iter, YVariant *value);
/** A new iterator over the children of value, holding a reference to it.
 * (transfer full) */
YVariantIter *y_variant_iter_new(YVariant *value);
/** Frees an iterator made by _new or given by a get (NULL is allowed). */
void y_variant_iter_free(YVariantIter *iter);
/** The number of children the iterator walks. */
ysize y_variant_iter_n_children(YVariantIter *iter);
/** The next child, or NULL after the last. (transfer full) */
YVariant *y_variant_iter_next_value(YVariantIter *iter);
/** Takes the next child apart with a format string into new copies the
 * caller owns; FALSE after the last (nothing written). */
yboolean y_variant_iter_next(YVariantIter *iter, const ychar *format, ...);
/** Like _next, but each call first releases what the previous call wrote
 * into the same pointers ("&" borrows excepted), and the final FALSE
 * releases the last ones too; leaving the loop early leaves them to the
 * caller. */
yboolean y_variant_iter_loop(YVariantIter *iter, const ychar *format, ...);

/* ---- text form ---- */

/** The quark of the domain of parse errors. */
YQuark y_variant_parse_error_quark(void);
#define Y_VARIANT_PARSE_ERROR (y_variant_parse_error_quark())
typedef enum {
  Y_VARIANT_PARSE_ERROR_FAILED,
  Y_VARIANT_PARSE_ERROR_BASIC_TYPE_EXPECTED,
  Y_VARIANT_PARSE_ERROR_CANNOT_INFER_TYPE,
  Y_VARIANT_PARSE_ERROR_DEFINITE_TYPE_EXPECTED,
  Y_VARIANT_PARSE_ERROR_INPUT_NOT_AT_END,
  Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER,
  Y_VARIANT_PARSE_ERROR_INVALID_FORMAT_STRING,
  Y_VARIANT_PARSE_ERROR_INVALID_OBJECT_PATH,
  Y_VARIANT_PARSE_ERROR_INVALID_SIGNATURE,
  Y_VARIANT_PARSE_ERROR_INVALID_TYPE_STRING,
  Y_VARIANT_PARSE_ERROR_NO_COMMON_TYPE,
  Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE,
  Y_VARIANT_PARSE_ERROR_NUMBER_TOO_BIG,
  Y_VARIANT_PARSE_ERROR_TYPE_ERROR,
  Y_VARIANT_PARSE_ERROR_UNEXPECTED_TOKEN,
  Y_VARIANT_PARSE_ERROR_UNKNOWN_KEYWORD,
  Y_VARIANT_PARSE_ERROR_UNTERMINATED_STRING_CONSTANT,
  Y_VARIANT_PARSE_ERROR_VALUE_EXPECTED,
  Y_VARIANT_PARSE_ERROR_RECURSION
} YVariantParseError;

/** Parses the text form ("[1, 2]", "{'a': <true>}", "@as []", ...). type
 * (may be NULL or indefinite) is the type expected from context. With limit
 * NULL the text ends at its nul; with endptr NULL the whole text must be one
 * value, else *endptr is set where the value ended. NULL with an error in
 * Y_VARIANT_PARSE_ERROR whose message starts with the failing byte range
 * ("START-END:") when the text does not parse. Floating (transfer none). */
YVariant *y_variant_parse(const YVariantType *type, const ychar *text, const ychar *limit,
                          const ychar **endptr, YError **error);
/** The error's message, then the line of source_str that failed with carets
 * under the failing range, in a new string (y_free). (transfer full) */
ychar *y_variant_parse_error_print_context(YError *error, const ychar *source_str);
/** The text form in a new string (y_free); with type_annotate the text also
 * keeps the value's type without context ("uint32 7", "@as []").
 * (transfer full) */
ychar *y_variant_print(YVariant *value, yboolean type_annotate);

Y_END_DECLS

#endif
