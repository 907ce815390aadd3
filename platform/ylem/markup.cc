// The markup parser on expat: start, end and text events, the element
// stack, and errors with line and column.
#include "ylem/markup.h"

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"

#include <expat.h>
#include <sys/random.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

// Turns expat's events into calls on a caller's YMarkupParser. feed hands each chunk to XML_Parse,
// which runs the handlers; these gather text, keep the stack of open elements and pass events
// through dispatch to the parser in the last frame, or to the one below when a pushed parser's
// element ends. An error from a callback is parked in callback_error, stops expat and comes out
// through feed and report. After a failure or a finished document the context refuses more input
// until it is reset.
YQuark y_markup_error_quark() {
  static YQuark q = y_quark_from_static_string("y-markup-error-quark");
  return q;
}

namespace {

// A parser with its user data. The first frame is set at creation and stays for the life of the
// context; push adds frames on top of it, and the last one receives the events.
struct Frame {
  const YMarkupParser *parser;
  void *user_data;
  size_t depth;  // element stack size when the frame was pushed
};

// Offset of the first byte that cannot start or continue a UTF-8 sequence,
// or len. A sequence cut off by the end of the chunk counts as valid.
size_t first_bad_utf8(const unsigned char *s, size_t len) {
  size_t i = 0;
  while (i < len) {
    unsigned char c = s[i];
    size_t n;
    unsigned min;
    if (c < 0x80) {
      i++;
      continue;
    }
    if (c >= 0xc2 && c <= 0xdf) {
      n = 1;
      min = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
      n = 2;
      min = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
      n = 3;
      min = 0x10000;
    } else
      return i;
    // The shift leaves the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for one, two or three
    // continuation bytes. So e2 82 ac gives 2, then 0x82, then 0x20ac.
    unsigned cp = c & (0x3f >> n);
    for (size_t k = 1; k <= n; k++) {
      if (i + k >= len) return len;
      if ((s[i + k] & 0xc0) != 0x80) return i;
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    // min rejects overlong forms, such as e0 80 80 for zero; surrogates have no valid UTF-8 form
    // either.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return i;
    i += n + 1;
  }
  return len;
}

}  // namespace

// The state of one document in progress. Once failed is set, the handlers make no more parser
// callbacks and feed refuses input, until a reset.
struct YMarkupParseContext {
  XML_Parser xml = nullptr;
  // expat's hash salt (its defence against crafted attribute names), drawn
  // once per context rather than by expat for every document; 0: expat draws.
  unsigned long hash_salt = 0;
  int flags = 0;
  void *user_data = nullptr;
  YDestroyNotify user_data_dnotify = nullptr;

  std::vector<Frame> frames;
  std::vector<std::string> stack;        // outermost first
  std::vector<const char *> stack_view;  // innermost first, null-terminated
  std::vector<const char *> attr_names, attr_values;
  size_t ignored_depth = 0;  // > 0 inside a skipped qualified element
  size_t active_frame = 0;   // frame whose callback runs now

  std::string text;  // text waiting for the next piece of markup
  std::string cdata;
  bool in_cdata = false;
  bool seen_element = false;

  YError *callback_error = nullptr;  // set by a callback, not yet handed out
  bool failed = false;
  bool finished = false;

  // Absolute offset of the chunk being parsed, to place encoding errors.
  long long chunk_start = 0;
  // Points into the caller's buffer during XML_Parse, for expat_error, which needs the raw bytes
  // around the failing one.
  const unsigned char *chunk = nullptr;
  size_t chunk_len = 0;
  // Three bytes are enough: a UTF-8 sequence has at most four, so a chunk boundary can leave no
  // more than three of them behind.
  unsigned char tail[3] = {};  // last bytes fed before this chunk
  size_t tail_len = 0;

  bool cdata_as_text() const { return flags & Y_MARKUP_TREAT_CDATA_AS_TEXT; }
  bool ignore_qualified() const { return flags & Y_MARKUP_IGNORE_QUALIFIED; }
  const YMarkupParser *parser_at(size_t i) const { return frames[i].parser; }
};

namespace {

void position(YMarkupParseContext *c, int *line, int *col) {
  *line = static_cast<int>(XML_GetCurrentLineNumber(c->xml));
  *col = static_cast<int>(XML_GetCurrentColumnNumber(c->xml)) + 1;
}

// Takes the error a callback left and stops expat at once.
void fail_from_callback(YMarkupParseContext *c, YError *error) {
  if (c->flags & Y_MARKUP_PREFIX_ERROR_POSITION) {
    int line, col;
    position(c, &line, &col);
    y_prefix_error(&error, _("Error on line %d char %d: "), line, col);
  }
  // Kept in the context because expat's handlers cannot return an error; feed picks it up once
  // XML_Parse is back.
  c->callback_error = error;
  c->failed = true;
  // XML_FALSE makes the stop final. Expat may still deliver a few events after this call, which is
  // why the handlers test failed.
  XML_StopParser(c->xml, XML_FALSE);
}

// Runs one callback through frame i; a filled error ends the parse.
template <typename Call>
void dispatch(YMarkupParseContext *c, size_t frame, Call call) {
  if (c->failed) return;
  YError *error = nullptr;
  size_t saved = c->active_frame;
  c->active_frame = frame;
  // The callback may push or pop frames, so the parser and user data are read before it runs and
  // no reference into frames is held across it.
  call(c->frames[frame].parser, c->frames[frame].user_data, &error);
  c->active_frame = saved;
  if (error) fail_from_callback(c, error);
}

// Whether the current parser takes passthrough text at all: its source form
// is only put together for one that does.
bool wants_passthrough(YMarkupParseContext *c) {
  return c->parser_at(c->frames.size() - 1)->passthrough != nullptr;
}

void emit_passthrough(YMarkupParseContext *c, const std::string &s) {
  size_t f = c->frames.size() - 1;
  if (!c->parser_at(f)->passthrough) return;
  dispatch(c, f, [&](const YMarkupParser *p, void *ud, YError **e) {
    p->passthrough(c, s.data(), s.size(), ud, e);
  });
}

void emit_text(YMarkupParseContext *c, const std::string &s) {
  size_t f = c->frames.size() - 1;
  if (!c->parser_at(f)->text) return;
  dispatch(c, f, [&](const YMarkupParser *p, void *ud, YError **e) {
    p->text(c, s.data(), s.size(), ud, e);
  });
}

// Expat may split one run of text over several events, so on_chars gathers it and the next tag,
// comment, instruction or CDATA section sends it on in one piece. An empty run sends nothing.
void flush_text(YMarkupParseContext *c) {
  if (c->text.empty()) return;
  emit_text(c, c->text);
  c->text.clear();
}

bool is_qualified(const char *name) { return std::strchr(name, ':') != nullptr; }

void XMLCALL on_start(void *ud, const XML_Char *name, const XML_Char **atts) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed) return;
  flush_text(c);
  if (c->failed) return;
  c->seen_element = true;
  // Inside a skipped element each start counts, qualified or not, so that on_end can find the
  // matching end: x:a holding b takes the count through 1, 2, 1, 0.
  if (c->ignored_depth > 0 || (c->ignore_qualified() && is_qualified(name))) {
    c->ignored_depth++;
    return;
  }
  // expat never calls back into us while a callback runs, so one buffer serves.
  std::vector<const char *> &names = c->attr_names, &values = c->attr_values;
  names.clear();
  values.clear();
  for (size_t i = 0; atts[i]; i += 2) {
    if (c->ignore_qualified() && is_qualified(atts[i])) continue;
    names.push_back(atts[i]);
    values.push_back(atts[i + 1]);
  }
  names.push_back(nullptr);
  values.push_back(nullptr);
  // Pushed before the callback, so that get_element already names this element there and a parser
  // pushed from it records a depth that includes it.
  c->stack.emplace_back(name);
  size_t f = c->frames.size() - 1;
  if (!c->parser_at(f)->start_element) return;
  dispatch(c, f, [&](const YMarkupParser *p, void *pud, YError **e) {
    p->start_element(c, name, names.data(), values.data(), pud, e);
  });
}

void XMLCALL on_end(void *ud, const XML_Char *name) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed) return;
  flush_text(c);
  if (c->failed) return;
  if (c->ignored_depth > 0) {
    c->ignored_depth--;
    return;
  }
  // The end of the element a parser was pushed for goes to the outer parser.
  size_t depth = c->stack.size();
  size_t f = c->frames.size() - 1;
  // With a parser pushed at the start of a, at depth 1, the end of a child b arrives at depth 2
  // and stays with the pushed parser. The end of a arrives at depth 1 and goes to the frame below.
  bool closes_frame = f > 0 && c->frames[f].depth == depth;
  if (closes_frame) f--;
  if (c->parser_at(f)->end_element) {
    dispatch(c, f, [&](const YMarkupParser *p, void *pud, YError **e) {
      p->end_element(c, name, pud, e);
    });
  }
  // The callback may have called pop itself to fetch the user data, so the frame is removed here
  // only if it is still on top.
  if (closes_frame && c->frames.size() - 1 > f && c->frames.back().depth == depth)
    c->frames.pop_back();
  // Comes last, so that get_element still names the closing element during its callback.
  if (!c->stack.empty()) c->stack.pop_back();
}

void XMLCALL on_chars(void *ud, const XML_Char *s, int len) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed || c->ignored_depth > 0) return;
  (c->in_cdata ? c->cdata : c->text).append(s, static_cast<size_t>(len));
}

void XMLCALL on_cdata_start(void *ud) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed) return;
  flush_text(c);
  if (c->failed) return;
  c->in_cdata = true;
  c->cdata.clear();
}

void XMLCALL on_cdata_end(void *ud) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  // Cleared ahead of the test below, because a section inside a skipped element ends too; text
  // after that element would otherwise land in cdata.
  c->in_cdata = false;
  if (c->failed || c->ignored_depth > 0) return;
  std::string s;
  s.swap(c->cdata);
  if (c->cdata_as_text())
    emit_text(c, s);
  else
    emit_passthrough(c, "<![CDATA[" + s + "]]>");
}

void XMLCALL on_comment(void *ud, const XML_Char *data) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed || c->ignored_depth > 0) return;
  // Done whether or not the parser takes comments, so a comment splits the text around it: ab, a
  // comment and cd give two text calls.
  flush_text(c);
  if (c->failed || !wants_passthrough(c)) return;
  emit_passthrough(c, std::string("<!--") + data + "-->");
}

void XMLCALL on_pi(void *ud, const XML_Char *target, const XML_Char *data) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed || c->ignored_depth > 0) return;
  flush_text(c);
  if (c->failed || !wants_passthrough(c)) return;
  std::string s = std::string("<?") + target;
  if (data && *data) s += std::string(" ") + data;
  emit_passthrough(c, s + "?>");
}

void XMLCALL on_xml_decl(void *ud, const XML_Char *version, const XML_Char *encoding,
                         int standalone) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed || !wants_passthrough(c)) return;
  std::string s = "<?xml";
  if (version) s += std::string(" version=\"") + version + "\"";
  if (encoding) s += std::string(" encoding=\"") + encoding + "\"";
  if (standalone >= 0) s += standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
  emit_passthrough(c, s + "?>");
}

// Entity declarations would let a small document expand without bound or
// pull in outside files; the documents we read never need them.
void XMLCALL on_entity_decl(void *ud, const XML_Char *, int, const XML_Char *, int,
                            const XML_Char *, const XML_Char *, const XML_Char *,
                            const XML_Char *) {
  auto *c = static_cast<YMarkupParseContext *>(ud);
  if (c->failed) return;
  int line, col;
  position(c, &line, &col);
  // Carries the position whether or not Y_MARKUP_PREFIX_ERROR_POSITION is set, unlike errors from
  // callbacks, and leaves through feed by the same path as those.
  c->callback_error =
      y_error_new(Y_MARKUP_ERROR, Y_MARKUP_ERROR_PARSE, _("Error on line %d char %d: %s"), line,
                  col, _("entity declarations are not supported"));
  c->failed = true;
  XML_StopParser(c->xml, XML_FALSE);
}

// Shows the error to the innermost parser's error callback, then hands it to the caller's out. The
// callback must not free it, as it is still passed on afterwards.
void report(YMarkupParseContext *c, YError *error, YError **out) {
  c->failed = true;
  size_t f = c->frames.size() - 1;
  if (c->parser_at(f)->error) c->parser_at(f)->error(c, error, c->frames[f].user_data);
  y_propagate_error(out, error);
}

// What expat says about a document, in the suite's catalogue: expat's own
// texts are English only. Codes a document cannot cause keep expat's text.
const char *expat_message(XML_Error code) {
  static const struct {
    XML_Error code;
    const char *text;
  } messages[] = {
      {XML_ERROR_NO_MEMORY, N_("out of memory")},
      {XML_ERROR_SYNTAX, N_("syntax error")},
      {XML_ERROR_NO_ELEMENTS, N_("no element found")},
      {XML_ERROR_INVALID_TOKEN, N_("not well-formed (invalid token)")},
      {XML_ERROR_UNCLOSED_TOKEN, N_("unclosed token")},
      {XML_ERROR_PARTIAL_CHAR, N_("partial character")},
      {XML_ERROR_TAG_MISMATCH, N_("mismatched tag")},
      {XML_ERROR_DUPLICATE_ATTRIBUTE, N_("duplicate attribute")},
      {XML_ERROR_JUNK_AFTER_DOC_ELEMENT, N_("junk after document element")},
      {XML_ERROR_PARAM_ENTITY_REF, N_("illegal parameter entity reference")},
      {XML_ERROR_UNDEFINED_ENTITY, N_("undefined entity")},
      {XML_ERROR_RECURSIVE_ENTITY_REF, N_("recursive entity reference")},
      {XML_ERROR_ASYNC_ENTITY, N_("asynchronous entity")},
      {XML_ERROR_BAD_CHAR_REF, N_("reference to invalid character number")},
      {XML_ERROR_BINARY_ENTITY_REF, N_("reference to binary entity")},
      {XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF, N_("reference to external entity in attribute")},
      {XML_ERROR_MISPLACED_XML_PI, N_("XML or text declaration not at start of entity")},
      {XML_ERROR_UNKNOWN_ENCODING, N_("unknown encoding")},
      {XML_ERROR_INCORRECT_ENCODING, N_("encoding specified in XML declaration is incorrect")},
      {XML_ERROR_UNCLOSED_CDATA_SECTION, N_("unclosed CDATA section")},
      {XML_ERROR_EXTERNAL_ENTITY_HANDLING, N_("error in processing external entity reference")},
      {XML_ERROR_NOT_STANDALONE, N_("document is not standalone")},
      {XML_ERROR_ENTITY_DECLARED_IN_PE, N_("entity declared in parameter entity")},
      {XML_ERROR_UNBOUND_PREFIX, N_("unbound prefix")},
      {XML_ERROR_UNDECLARING_PREFIX, N_("must not undeclare prefix")},
      {XML_ERROR_INCOMPLETE_PE, N_("incomplete markup in parameter entity")},
      {XML_ERROR_XML_DECL, N_("XML declaration not well-formed")},
      {XML_ERROR_TEXT_DECL, N_("text declaration not well-formed")},
      {XML_ERROR_PUBLICID, N_("illegal character(s) in public id")},
  };
  for (const auto &m : messages)
    if (m.code == code) return _(m.text);
  return XML_ErrorString(code);
}

// Turns expat's verdict on the input into our error.
YError *expat_error(YMarkupParseContext *c) {
  XML_Error code = XML_GetErrorCode(c->xml);
  int line, col;
  position(c, &line, &col);
  // Expat uses one code both for input without any element and for input that ends too early;
  // seen_element and the stack tell them apart. If only skipped elements are open, the stack is
  // empty and the general message at the end is used.
  if (code == XML_ERROR_NO_ELEMENTS && !c->seen_element)
    return y_error_new_literal(Y_MARKUP_ERROR, Y_MARKUP_ERROR_EMPTY,
                               _("Document was empty or contained only whitespace"));
  if (code == XML_ERROR_NO_ELEMENTS && !c->stack.empty())
    return y_error_new(Y_MARKUP_ERROR, Y_MARKUP_ERROR_PARSE,
                       _("Document ended unexpectedly with elements still open — “%s” was "
                         "the last element opened"),
                       c->stack.back().c_str());
  if (code == XML_ERROR_INVALID_TOKEN || code == XML_ERROR_PARTIAL_CHAR) {
    // expat points at the offending byte; it may belong to the previous chunk.
    long long at = XML_GetCurrentByteIndex(c->xml);
    unsigned char window[4];
    size_t n = 0;
    for (long long i = at; i < at + 4; i++) {
      long long in_chunk = i - c->chunk_start;
      // With chunk_start 10 and a tail of 3, byte 9 gives in_chunk -1 and in_tail 2, the last byte
      // of the chunk before.
      long long in_tail = i - (c->chunk_start - static_cast<long long>(c->tail_len));
      if (in_chunk >= 0 && static_cast<size_t>(in_chunk) < c->chunk_len)
        window[n++] = c->chunk[in_chunk];
      else if (in_chunk < 0 && in_tail >= 0)
        window[n++] = c->tail[in_tail];
      else
        break;
    }
    // A window counts as an encoding error only if it is bad from its first byte. Valid UTF-8 that
    // is merely out of place, such as a stray character in a tag, keeps expat's message.
    bool bad = code == XML_ERROR_PARTIAL_CHAR || (n > 0 && first_bad_utf8(window, n) == 0);
    if (bad)
      return y_error_new(Y_MARKUP_ERROR, Y_MARKUP_ERROR_BAD_UTF8, _("Error on line %d char %d: %s"),
                         line, col, _("Invalid UTF-8 encoded text"));
  }
  return y_error_new(Y_MARKUP_ERROR, Y_MARKUP_ERROR_PARSE, _("Error on line %d char %d: %s"), line,
                     col, expat_message(code));
}

bool feed(YMarkupParseContext *c, const char *text, size_t len, bool final, YError **error) {
  if (c->failed) {
    y_set_error_literal(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_PARSE,
                        _("The document was already found to be invalid"));
    return false;
  }
  if (c->finished) {
    y_set_error_literal(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_PARSE,
                        _("The document was already ended"));
    return false;
  }
  // The body must run once even for no bytes, since ending a document means calling XML_Parse with
  // a length of 0 and last set.
  do {
    // XML_Parse takes an int length, so longer input goes in pieces, and only the last piece may
    // end the document.
    int piece = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    bool last = final && static_cast<size_t>(piece) == len;
    c->chunk = reinterpret_cast<const unsigned char *>(text);
    c->chunk_len = static_cast<size_t>(piece);
    XML_Status status = XML_Parse(c->xml, text, piece, last);
    // Tested before status: XML_StopParser makes XML_Parse fail as well, and expat's own code
    // would then say only that parsing was aborted.
    if (c->callback_error) {
      YError *e = c->callback_error;
      c->callback_error = nullptr;
      report(c, e, error);
      return false;
    }
    if (status != XML_STATUS_OK) {
      YError *e = expat_error(c);
      c->chunk = nullptr;
      report(c, e, error);
      return false;
    }
    c->chunk = nullptr;
    c->chunk_start += piece;
    // Slides the newest bytes in: a tail of abc and a piece de leave cde. A short piece keeps
    // older bytes, so a sequence spread over tiny chunks can still be put together.
    for (int i = std::max(0, piece - 3); i < piece; i++) {
      if (c->tail_len == sizeof c->tail) {
        std::memmove(c->tail, c->tail + 1, sizeof c->tail - 1);
        c->tail_len--;
      }
      c->tail[c->tail_len++] = static_cast<unsigned char>(text[i]);
    }
    text += piece;
    len -= static_cast<size_t>(piece);
  } while (len > 0);
  return true;
}

}  // namespace

namespace {
void set_handlers(YMarkupParseContext *c);
}  // namespace

YMarkupParseContext *y_markup_parse_context_new(const YMarkupParser *parser, int flags,
                                                void *user_data, YDestroyNotify user_data_dnotify) {
  y_return_val_if_fail(parser != nullptr, nullptr);
  auto *c = new YMarkupParseContext;
  c->flags = flags;
  c->user_data = user_data;
  c->user_data_dnotify = user_data_dnotify;
  c->frames.push_back({parser, user_data, 0});
  // The documents are UTF-8 whatever their declaration says.
  c->xml = XML_ParserCreate("UTF-8");
  if (!c->xml) y_error("%s", "cannot create an XML parser: out of memory");
  // GRND_NONBLOCK makes the call fail rather than wait while the kernel's random pool is not
  // ready; a failed or short read falls back to 0.
  if (getrandom(&c->hash_salt, sizeof c->hash_salt, GRND_NONBLOCK) != sizeof c->hash_salt)
    c->hash_salt = 0;
  set_handlers(c);
  return c;
}

// Makes the context ready for another document with the same parser, flags and salt. Pushed frames
// are dropped without their user data being handed back.
void y_markup_parse_context_reset(YMarkupParseContext *context, void *user_data) {
  y_return_if_fail(context != nullptr);
  YMarkupParseContext *c = context;
  // Resetting clears expat's handlers and user data along with the document.
  if (!XML_ParserReset(c->xml, "UTF-8")) y_error("%s", "cannot reset an XML parser");
  set_handlers(c);
  c->frames.resize(1);
  c->frames[0].user_data = user_data;
  c->stack.clear();
  c->ignored_depth = 0;
  c->active_frame = 0;
  c->text.clear();
  c->cdata.clear();
  c->in_cdata = false;
  c->seen_element = false;
  if (c->callback_error) y_error_free(c->callback_error);
  c->callback_error = nullptr;
  c->failed = false;
  c->finished = false;
  c->chunk_start = 0;
  c->chunk = nullptr;
  c->chunk_len = 0;
  c->tail_len = 0;
}

namespace {

// Shared by creation and reset, so a handler or setting that XML_ParserReset wipes belongs here,
// or it would be gone from the second document on.
void set_handlers(YMarkupParseContext *c) {
  XML_SetUserData(c->xml, c);
  XML_SetElementHandler(c->xml, on_start, on_end);
  XML_SetCharacterDataHandler(c->xml, on_chars);
  XML_SetCdataSectionHandler(c->xml, on_cdata_start, on_cdata_end);
  XML_SetCommentHandler(c->xml, on_comment);
  XML_SetProcessingInstructionHandler(c->xml, on_pi);
  XML_SetXmlDeclHandler(c->xml, on_xml_decl);
  XML_SetEntityDeclHandler(c->xml, on_entity_decl);
  XML_SetParamEntityParsing(c->xml, XML_PARAM_ENTITY_PARSING_NEVER);
  if (c->hash_salt) XML_SetHashSalt(c->xml, c->hash_salt);
}

}  // namespace

// The notify function gets the user data given at creation. User data of frames that are still
// pushed is not released here and stays with whoever pushed them.
void y_markup_parse_context_free(YMarkupParseContext *context) {
  if (!context) return;
  if (context->user_data_dnotify) context->user_data_dnotify(context->user_data);
  if (context->callback_error) y_error_free(context->callback_error);
  XML_ParserFree(context->xml);
  delete context;
}

yboolean y_markup_parse_context_parse(YMarkupParseContext *context, const char *text,
                                      yssize text_len, YError **error) {
  y_return_val_if_fail(context != nullptr, FALSE);
  y_return_val_if_fail(text != nullptr || text_len == 0, FALSE);
  size_t len = text_len < 0 ? std::strlen(text) : static_cast<size_t>(text_len);
  // An empty chunk succeeds without reaching expat, but after a failure or the end it must go on
  // to feed, which sets the error.
  if (len == 0 && !context->failed && !context->finished) return TRUE;
  return feed(context, text ? text : "", len, false, error);
}

// The final call without bytes is where expat notices an unclosed element or an empty document.
// finished is set only on success.
yboolean y_markup_parse_context_end_parse(YMarkupParseContext *context, YError **error) {
  y_return_val_if_fail(context != nullptr, FALSE);
  if (!feed(context, "", 0, true, error)) return FALSE;
  context->finished = true;
  return TRUE;
}

yboolean y_markup_parse_context_parse_document(YMarkupParseContext *context, const char *text,
                                               yssize text_len, YError **error) {
  y_return_val_if_fail(context != nullptr, FALSE);
  y_return_val_if_fail(text != nullptr || text_len == 0, FALSE);
  size_t len = text_len < 0 ? std::strlen(text) : static_cast<size_t>(text_len);
  if (!feed(context, text ? text : "", len, true, error)) return FALSE;
  context->finished = true;
  return TRUE;
}

// Skipped qualified elements are not on the stack, so inside one this names the nearest kept
// ancestor. The pointer holds only until the next element starts or ends.
const char *y_markup_parse_context_get_element(YMarkupParseContext *context) {
  y_return_val_if_fail(context != nullptr, nullptr);
  return context->stack.empty() ? nullptr : context->stack.back().c_str();
}

const char *y_markup_parse_context_get_parent_element(YMarkupParseContext *context) {
  y_return_val_if_fail(context != nullptr, nullptr);
  const auto &stack = context->stack;
  return stack.size() < 2 ? nullptr : stack[stack.size() - 2].c_str();
}

// For b inside a the result is b, a, null. The array is a buffer of the context that the next call
// overwrites, and its names go stale when the stack changes.
const char *const *y_markup_parse_context_get_element_stack(YMarkupParseContext *context) {
  y_return_val_if_fail(context != nullptr, nullptr);
  auto &view = context->stack_view;
  view.clear();
  for (auto it = context->stack.rbegin(); it != context->stack.rend(); ++it)
    view.push_back(it->c_str());
  view.push_back(nullptr);
  return view.data();
}

void y_markup_parse_context_get_position(YMarkupParseContext *context, int *line_number,
                                         int *char_number) {
  y_return_if_fail(context != nullptr);
  int line, col;
  position(context, &line, &col);
  if (line_number) *line_number = line;
  if (char_number) *char_number = col;
}

// Inside a callback this is the data of the frame the callback runs for. If it has popped that
// frame, active_frame is past the end and the new last frame serves instead.
void *y_markup_parse_context_get_user_data(YMarkupParseContext *context) {
  y_return_val_if_fail(context != nullptr, nullptr);
  size_t f = context->active_frame < context->frames.size() ? context->active_frame
                                                            : context->frames.size() - 1;
  return context->frames[f].user_data;
}

// When called from a start_element callback, the new parser receives the element's text and
// children, while the element's own end goes to the parser below. An element must be open, because
// its depth is what tells on_end when the frame is done.
void y_markup_parse_context_push(YMarkupParseContext *context, const YMarkupParser *parser,
                                 void *user_data) {
  y_return_if_fail(context != nullptr);
  y_return_if_fail(parser != nullptr);
  y_return_if_fail(!context->stack.empty());
  context->frames.push_back({parser, user_data, context->stack.size()});
}

// Returns the user data given to push, which lets the outer parser collect a result in its
// end_element callback. The first frame cannot be popped, as the handlers rely on there being a
// last frame.
void *y_markup_parse_context_pop(YMarkupParseContext *context) {
  y_return_val_if_fail(context != nullptr, nullptr);
  y_return_val_if_fail(context->frames.size() > 1, nullptr);
  void *ud = context->frames.back().user_data;
  context->frames.pop_back();
  return ud;
}
