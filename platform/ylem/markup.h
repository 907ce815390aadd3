// Event-driven parser for the XML subset the suite reads (schema sources,
// resource specifications), the attribute collector and XML-escaping
// formatters.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <cstdarg>

#include "ylem/private-abi.h"

YQuark y_markup_error_quark();
#define Y_MARKUP_ERROR (y_markup_error_quark())
enum YMarkupError {
  Y_MARKUP_ERROR_BAD_UTF8 = 0,
  Y_MARKUP_ERROR_EMPTY = 1,
  Y_MARKUP_ERROR_PARSE = 2,
  Y_MARKUP_ERROR_UNKNOWN_ELEMENT = 3,
  Y_MARKUP_ERROR_UNKNOWN_ATTRIBUTE = 4,
  Y_MARKUP_ERROR_INVALID_CONTENT = 5,
  Y_MARKUP_ERROR_MISSING_ATTRIBUTE = 6,
};

enum YMarkupParseFlags : int {
  Y_MARKUP_DEFAULT_FLAGS = 0,
  // CDATA sections reach the text callback (else the passthrough one).
  Y_MARKUP_TREAT_CDATA_AS_TEXT = 1 << 1,
  // Errors that callbacks set get "Error on line L char C: " in front.
  Y_MARKUP_PREFIX_ERROR_POSITION = 1 << 2,
  // Elements and attributes whose name holds a ':' are dropped, elements
  // together with everything inside them.
  Y_MARKUP_IGNORE_QUALIFIED = 1 << 3,
};

struct YMarkupParseContext;

// Callbacks may be null. One that fills *error stops the parse; the error is
// what y_markup_parse_context_parse or _end_parse returns.
struct YMarkupParser {
  void (*start_element)(YMarkupParseContext *context, const char *element_name,
                        const char **attribute_names, const char **attribute_values,
                        void *user_data, YError **error);
  void (*end_element)(YMarkupParseContext *context, const char *element_name, void *user_data,
                      YError **error);
  // One call per run of text between two pieces of markup, entities decoded;
  // text is not NUL-terminated.
  void (*text)(YMarkupParseContext *context, const char *text, ysize text_len, void *user_data,
               YError **error);
  // Comments, processing instructions and (without TREAT_CDATA_AS_TEXT)
  // CDATA sections, in their source form.
  void (*passthrough)(YMarkupParseContext *context, const char *passthrough_text, ysize text_len,
                      void *user_data, YError **error);
  // Called once with the error that ends the parse.
  void (*error)(YMarkupParseContext *context, YError *error, void *user_data);
};

using YDestroyNotify = void (*)(void *data);

YMarkupParseContext *y_markup_parse_context_new(const YMarkupParser *parser, int flags,
                                                void *user_data, YDestroyNotify user_data_dnotify);
void y_markup_parse_context_free(YMarkupParseContext *context);
// Readies the context for a new document with the same parser and flags,
// whose callbacks get `user_data`, keeping the memory it has grown (many
// small documents in a row). Pushed parsers are dropped; the destroy notify
// given at creation still applies to the first user data only.
void y_markup_parse_context_reset(YMarkupParseContext *context, void *user_data);

// Feeds text_len bytes (-1: up to the NUL). Returns false with the error once
// the document is found malformed or a callback failed; every later call fails.
yboolean y_markup_parse_context_parse(YMarkupParseContext *context, const char *text,
                                      yssize text_len, YError **error);
// Checks that the document is complete: not empty, no element left open.
yboolean y_markup_parse_context_end_parse(YMarkupParseContext *context, YError **error);
// Feeds the whole (rest of the) document and ends it: what _parse followed
// by _end_parse does, events and errors alike, without the parser keeping
// its place between the two calls (a reader that holds the whole text).
yboolean y_markup_parse_context_parse_document(YMarkupParseContext *context, const char *text,
                                               yssize text_len, YError **error);

// The innermost open element, or null outside any element.
const char *y_markup_parse_context_get_element(YMarkupParseContext *context);
// The element that encloses the innermost open one, or null.
const char *y_markup_parse_context_get_parent_element(YMarkupParseContext *context);
// Open element names, innermost first (the current one included),
// null-terminated. Valid until the next event.
const char *const *y_markup_parse_context_get_element_stack(YMarkupParseContext *context);
// Line and character (both from 1) of the event being delivered.
void y_markup_parse_context_get_position(YMarkupParseContext *context, int *line_number,
                                         int *char_number);
void *y_markup_parse_context_get_user_data(YMarkupParseContext *context);

// From a start_element callback: hands the content of the current element to
// another parser until its end, whose end_element goes to the outer parser,
// which must call _pop there (an unpopped parser is removed at that point).
void y_markup_parse_context_push(YMarkupParseContext *context, const YMarkupParser *parser,
                                 void *user_data);
void *y_markup_parse_context_pop(YMarkupParseContext *context);

enum YMarkupCollectType : int {
  Y_MARKUP_COLLECT_INVALID = 0,
  Y_MARKUP_COLLECT_STRING = 1,    // const char ** pointing into attribute_values
  Y_MARKUP_COLLECT_STRDUP = 2,    // char ** with a copy; release with free()
  Y_MARKUP_COLLECT_BOOLEAN = 3,   // yboolean *
  Y_MARKUP_COLLECT_TRISTATE = 4,  // int *: -1 when absent, else 0 or 1; implies OPTIONAL
  Y_MARKUP_COLLECT_OPTIONAL = 1 << 16,
};

// Reads the attributes of one element. After the attribute arrays come
// triples (type, name, pointer-or-null) ended by Y_MARKUP_COLLECT_INVALID.
// Fails on an attribute not listed, a required one missing, one given twice
// or a malformed boolean; on failure every target is reset (copies freed).
yboolean y_markup_collect_attributes(const char *element_name, const char **attribute_names,
                                     const char **attribute_values, YError **error, int first_type,
                                     const char *first_attr, ...);

// Text escaped for XML content and attribute values: & < > ' " and control
// characters as character references. text_len -1: up to the NUL. The result
// is released with free(). The D-Bus exports of libyio call it.
extern "C" char *y_markup_escape_text(const char *text, yssize text_len)
    Y_PRIVATE_ABI(y__markup_escape_text);
// printf with every substituted argument escaped as above; released with free().
char *y_markup_printf_escaped(const char *format, ...) Y_GNUC_PRINTF(1, 2);
char *y_markup_vprintf_escaped(const char *format, va_list args) Y_GNUC_PRINTF(1, 0);
