/* Variant values: immutable, typed, reference-counted values with a text form
 * (y_variant_parse / y_variant_print).
 *
 * Types are type strings: the D-Bus signature letters plus "m" (maybe), "r"
 * (any tuple), "*" (any type) and "?" (any basic type). A const YVariantType *
 * points at one complete type, often inside a longer string; types made by
 * y_variant_type_new and _copy own their text (free with y_variant_type_free).
 *
 * Values: every constructor returns a floating reference, which the first
 * container that takes the value, or y_variant_ref_sink, takes over;
 * y_variant_unref releases a reference. Getters that return YVariant * give a
 * new full reference unless their comment says otherwise. Strings passed in
 * must be valid UTF-8. */
#ifndef YLEM_YVARIANT_H
#define YLEM_YVARIANT_H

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

/* Whether the whole string is exactly one complete type. */
yboolean y_variant_type_string_is_valid(const ychar *type_string);
/* A new type (free with y_variant_type_free); type_string must be valid. */
YVariantType *y_variant_type_new(const ychar *type_string);
YVariantType *y_variant_type_copy(const YVariantType *type);
void y_variant_type_free(YVariantType *type);
/* The type's text, not nul-terminated in general: its length is
 * y_variant_type_get_string_length. Owned by the type. */
const ychar *y_variant_type_peek_string(const YVariantType *type);
ysize y_variant_type_get_string_length(const YVariantType *type);
/* The type's text in a new string (y_free). */
ychar *y_variant_type_dup_string(const YVariantType *type);
yboolean y_variant_type_equal(const YVariantType *a, const YVariantType *b);
/* No "*", "?" or "r" anywhere in it. */
yboolean y_variant_type_is_definite(const YVariantType *type);
/* Every value of type is also one of supertype ("i" of "?", "ai" of "a*"). */
yboolean y_variant_type_is_subtype_of(const YVariantType *type, const YVariantType *supertype);

/* ---- reference counting and type of a value ---- */

YVariant *y_variant_ref(YVariant *value);
/* Takes over the floating reference, or adds one when the value is not floating. */
YVariant *y_variant_ref_sink(YVariant *value);
void y_variant_unref(YVariant *value);
yboolean y_variant_is_floating(YVariant *value);
const YVariantType *y_variant_get_type(YVariant *value); /* owned by the value */
const ychar *y_variant_get_type_string(YVariant *value); /* nul-terminated, owned */
yboolean y_variant_is_of_type(YVariant *value, const YVariantType *type);
yboolean y_variant_is_container(YVariant *value);

/* ---- basic values ---- */

YVariant *y_variant_new_boolean(yboolean value);
YVariant *y_variant_new_byte(yuint8 value);
YVariant *y_variant_new_int16(yint16 value);
YVariant *y_variant_new_uint16(yuint16 value);
YVariant *y_variant_new_int32(yint32 value);
YVariant *y_variant_new_uint32(yuint32 value);
YVariant *y_variant_new_int64(yint64 value);
YVariant *y_variant_new_uint64(yuint64 value);
YVariant *y_variant_new_handle(yint32 value);
YVariant *y_variant_new_double(ydouble value);
/* Null (with a critical report) when string is not valid UTF-8. */
YVariant *y_variant_new_string(const ychar *string);
/* The text must be a valid object path ("/a/b") / signature ("a{sv}"). */
YVariant *y_variant_new_object_path(const ychar *object_path);
YVariant *y_variant_new_signature(const ychar *signature);
yboolean y_variant_is_object_path(const ychar *string);
yboolean y_variant_is_signature(const ychar *string);

/* Each getter requires a value of its own type. */
yboolean y_variant_get_boolean(YVariant *value);
yuint8 y_variant_get_byte(YVariant *value);
yint16 y_variant_get_int16(YVariant *value);
yuint16 y_variant_get_uint16(YVariant *value);
yint32 y_variant_get_int32(YVariant *value);
yuint32 y_variant_get_uint32(YVariant *value);
yint64 y_variant_get_int64(YVariant *value);
yuint64 y_variant_get_uint64(YVariant *value);
yint32 y_variant_get_handle(YVariant *value);
ydouble y_variant_get_double(YVariant *value);
/* For "s", "o" and "g": the text, owned by the value; *length (may be NULL)
 * gets its length in bytes. */
const ychar *y_variant_get_string(YVariant *value, ysize *length);
/* The same in a new string (y_free). */
ychar *y_variant_dup_string(YVariant *value, ysize *length);

/* ---- containers ---- */

/* A "v" holding value (sunk); _get_variant returns the value inside. */
YVariant *y_variant_new_variant(YVariant *value);
YVariant *y_variant_get_variant(YVariant *value);
/* A maybe: child_type may be NULL when child is given; a NULL child is
 * nothing. _get_maybe returns the child or NULL. */
YVariant *y_variant_new_maybe(const YVariantType *child_type, YVariant *child);
YVariant *y_variant_get_maybe(YVariant *value);
/* An array of n_children values of one type (each sunk); child_type may be
 * NULL when n_children > 0. */
YVariant *y_variant_new_array(const YVariantType *child_type, YVariant *const *children,
                              ysize n_children);
/* A tuple of the values in order (each sunk); none gives the unit "()". */
YVariant *y_variant_new_tuple(YVariant *const *children, ysize n_children);
/* A dictionary entry; the key must be of a basic type (both sunk). */
YVariant *y_variant_new_dict_entry(YVariant *key, YVariant *value);
/* An "as" from a string vector (length -1: NULL-terminated). */
YVariant *y_variant_new_strv(const ychar *const *strv, yssize length);
/* The strings of an "as", "ao" or "ag" in a new NULL-terminated array that
 * the caller frees with y_free; the strings themselves stay the value's. */
const ychar **y_variant_get_strv(YVariant *value, ysize *length);
/* Children of containers: "v" has one, "m" none or one, arrays n, tuples and
 * dictionary entries their members. */
ysize y_variant_n_children(YVariant *value);
YVariant *y_variant_get_child_value(YVariant *value, ysize index);
/* In an "a{s*}" or "a{o*}": the value of key (unboxed from "v" in an
 * "a{sv}"), checked against expected_type when that is not NULL; NULL when
 * missing or of another type. */
YVariant *y_variant_lookup_value(YVariant *dictionary, const ychar *key,
                                 const YVariantType *expected_type);

/* Same type and same value. */
yboolean y_variant_equal(YVariant *a, YVariant *b);

/* ---- text form ---- */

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

/* Parses the text form ("[1, 2]", "{'a': <true>}", "@as []", ...). type (may
 * be NULL or indefinite) is the type expected from context. With limit NULL
 * the text ends at its nul; with endptr NULL the whole text must be one
 * value, else *endptr is set where the value ended. Returns a floating value,
 * or NULL with an error in Y_VARIANT_PARSE_ERROR whose message starts with
 * the failing byte range ("START-END:"). */
YVariant *y_variant_parse(const YVariantType *type, const ychar *text, const ychar *limit,
                          const ychar **endptr, YError **error);
/* A new string (y_free): the error's message, then the line of source_str
 * that failed with carets under the failing range. */
ychar *y_variant_parse_error_print_context(YError *error, const ychar *source_str);
/* The text form in a new string (y_free); with type_annotate the text also
 * keeps the value's type without context ("uint32 7", "@as []"). */
ychar *y_variant_print(YVariant *value, yboolean type_annotate);

Y_END_DECLS

#endif
