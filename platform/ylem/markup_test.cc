// Tests of the markup parser: events, flags and errors, as compact logs.
#include "ylem/markup.h"

#include "ylem/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes every event as a compact line: S(name a=v) E(name) T(text) P(text).
struct Recorder {
  std::string log;
  std::string fail_on;  // element whose start fails
  // Counts calls of the error callback, apart from the error returned to the caller, so a test can
  // tell a parse that reports its failure once from one that reports it again on later calls.
  int errors_seen = 0;
};

// The event is logged before the failure check, so an element that is refused still leaves its
// S(...) as the last entry. Tests rely on this to see exactly where the parse stopped.
void rec_start(YMarkupParseContext *, const char *name, const char **names, const char **values,
               void *ud, YError **error) {
  auto *r = static_cast<Recorder *>(ud);
  r->log += "S(" + std::string(name);
  // The two arrays run in parallel and only the names are tested for the closing null, so the same
  // index is valid in both.
  for (int i = 0; names[i]; i++) r->log += " " + std::string(names[i]) + "=" + values[i];
  r->log += ")";
  if (r->fail_on == name)
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT, "no <%s> here", name);
}
void rec_end(YMarkupParseContext *, const char *name, void *ud, YError **) {
  static_cast<Recorder *>(ud)->log += "E(" + std::string(name) + ")";
}
// The length has to be passed on because the text has no terminating NUL. fail_on is compared with
// the whole run, so "bad" matches only when the parser delivers those three bytes as one call and
// not in fragments.
void rec_text(YMarkupParseContext *, const char *text, ysize len, void *ud, YError **error) {
  auto *r = static_cast<Recorder *>(ud);
  r->log += "T(" + std::string(text, len) + ")";
  if (r->fail_on == std::string(text, len))
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT, "no text here");
}
void rec_pass(YMarkupParseContext *, const char *text, ysize len, void *ud, YError **) {
  static_cast<Recorder *>(ud)->log += "P(" + std::string(text, len) + ")";
}
void rec_error(YMarkupParseContext *, YError *, void *ud) {
  static_cast<Recorder *>(ud)->errors_seen++;
}

// The initializers are positional and must follow the field order of YMarkupParser: start, end,
// text, passthrough, error.
const YMarkupParser kRecorder = {rec_start, rec_end, rec_text, rec_pass, rec_error};

// Parses doc in pieces of `step` bytes (0: at once) and ends the parse.
bool parse(const std::string &doc, int flags, Recorder &r, YErrorHolder &error, size_t step = 0) {
  // The recorder belongs to the caller, hence no destroy notify: freeing the context must leave it
  // readable for the checks that follow.
  YMarkupParseContext *c = y_markup_parse_context_new(&kRecorder, flags, &r, nullptr);
  bool ok = true;
  if (step == 0) {
    ok = y_markup_parse_context_parse(c, doc.data(), doc.size(), error.out());
  } else {
    // The last piece is cut to what is left: 10 bytes with a step of 3 go in as 3, 3, 3 and 1.
    // Testing ok first stops the feeding at the first failure, so that error is the one reported.
    // An empty document makes no parse call at all here and is judged by the end call alone.
    for (size_t i = 0; ok && i < doc.size(); i += step)
      ok = y_markup_parse_context_parse(c, doc.data() + i, std::min(step, doc.size() - i),
                                        error.out());
  }
  // The end call is skipped after a failed parse, which keeps the first error; the context is
  // freed on both paths.
  ok = ok && y_markup_parse_context_end_parse(c, error.out());
  y_markup_parse_context_free(c);
  return ok;
}

// Besides plain events, the table fixes some less obvious results: an empty element gives both a
// start and an end, whitespace between elements is reported as text, and an XML declaration comes
// out with double quotes even when written with single ones. A declared ISO-8859-1 encoding does
// not change the bytes: \xc3\xa9 arrives as it was fed.
TEST(Markup, EventsInDocumentOrder) {
  struct Case {
    const char *doc;
    int flags;
    const char *events;
  } cases[] = {
      {"<a x='1' y=\"2\">hi</a>", 0, "S(a x=1 y=2)T(hi)E(a)"},
      {"<a>x &amp; &lt;y&gt; &#x41;&#66;</a>", 0, "S(a)T(x & <y> AB)E(a)"},
      {"<a>one\ntwo &quot;q&quot;\n</a>", 0, "S(a)T(one\ntwo \"q\"\n)E(a)"},
      {"<a><b/>\n  <c>t</c></a>", 0, "S(a)S(b)E(b)T(\n  )S(c)T(t)E(c)E(a)"},
      {"<a><![CDATA[<raw> & ]]></a>", Y_MARKUP_TREAT_CDATA_AS_TEXT, "S(a)T(<raw> & )E(a)"},
      {"<a><![CDATA[x]]></a>", 0, "S(a)P(<![CDATA[x]]>)E(a)"},
      {"<?xml version=\"1.0\"?><!-- c --><a><?pi data?></a>", 0,
       "P(<?xml version=\"1.0\"?>)P(<!-- c -->)S(a)P(<?pi data?>)E(a)"},
      {"<a xmlns:x='u' x:k='1' k='2'><x:b>gone<c/></x:b><c/></a>", Y_MARKUP_IGNORE_QUALIFIED,
       "S(a k=2)S(c)E(c)E(a)"},
      {"<a x:k='1'><x:b/></a>", 0, "S(a x:k=1)S(x:b)E(x:b)E(a)"},
      {"<?xml version='1.0' encoding='ISO-8859-1'?><a>\xc3\xa9</a>", 0,
       "P(<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>)S(a)T(\xc3\xa9)E(a)"},
  };
  for (const Case &c : cases) {
    // Step 1 cuts inside tags, entities such as &amp; and the two bytes of \xc3\xa9; step 3 puts
    // the cuts elsewhere, for example "<a>", "x &", "amp". The log must be the same each time, so
    // text fed as "h" and "i" still has to appear as one T(hi).
    for (size_t step : {0, 1, 3}) {
      Recorder r;
      YErrorHolder error;
      EXPECT_TRUE(parse(c.doc, c.flags, r, error, step))
          << c.doc << ": " << (error ? error->message : "");
      EXPECT_EQ(r.log, c.events) << c.doc << " in pieces of " << step;
    }
  }
}

// No flags are set, so the positions in these messages come from the parser itself and do not
// depend on Y_MARKUP_PREFIX_ERROR_POSITION. They point at the offending name: in "<b></a>" the
// closing tag starts at character 4 and its "a" is character 6; in "<a x='1' x='2'/>" the second x
// is character 10.
TEST(Markup, MalformedInputIsAPositionedError) {
  struct Case {
    const char *doc;
    int code;
    const char *message;  // a part of the message
  } cases[] = {
      {"", Y_MARKUP_ERROR_EMPTY, "Document was empty or contained only whitespace"},
      {"  \n ", Y_MARKUP_ERROR_EMPTY, "empty"},
      {"<a><b>", Y_MARKUP_ERROR_PARSE, "“b” was the last element opened"},
      {"<a>\n<b></a>", Y_MARKUP_ERROR_PARSE, "Error on line 2 char 6: mismatched tag"},
      {"<a x='1' x='2'/>", Y_MARKUP_ERROR_PARSE, "Error on line 1 char 10: duplicate attribute"},
      {"<a>\xff</a>", Y_MARKUP_ERROR_BAD_UTF8, "Error on line 1 char 4: Invalid UTF-8"},
      {"<a>\xc3</a>", Y_MARKUP_ERROR_BAD_UTF8, "Invalid UTF-8"},
      {"<a>\xe2\x82</a>", Y_MARKUP_ERROR_BAD_UTF8, "Invalid UTF-8"},
      {"<a>\xed\xa0\x80</a>", Y_MARKUP_ERROR_BAD_UTF8, "Invalid UTF-8"},
      {"<a>\xc3", Y_MARKUP_ERROR_BAD_UTF8, "Invalid UTF-8"},
      {"<a>&nope;</a>", Y_MARKUP_ERROR_PARSE, "undefined entity"},
      {"<a></a><b/>", Y_MARKUP_ERROR_PARSE, "junk after document element"},
      {"text", Y_MARKUP_ERROR_PARSE, "Error on line 1 char 1:"},
      {"<a", Y_MARKUP_ERROR_PARSE, "unclosed token"},
      {"<!DOCTYPE a [<!ENTITY e 'xxxxxxxx'>]><a>&e;</a>", Y_MARKUP_ERROR_PARSE,
       "entity declarations are not supported"},
  };
  for (const Case &c : cases) {
    // Feeding single bytes checks that an error is the same when its cause is spread over calls.
    // Cases such as "<a" or a lone \xc3 at the end could still be continued, so they become errors
    // only when the parse is ended.
    for (size_t step : {0, 1}) {
      Recorder r;
      YErrorHolder error;
      EXPECT_FALSE(parse(c.doc, 0, r, error, step)) << c.doc;
      // An assertion that leaves the test, because the checks below dereference the error.
      ASSERT_TRUE(error) << c.doc;
      EXPECT_TRUE(y_error_matches(error.get(), Y_MARKUP_ERROR, c.code))
          << c.doc << ": " << error->code << " " << error->message;
      EXPECT_NE(std::string(error->message).find(c.message), std::string::npos)
          << c.doc << ": " << error->message;
      EXPECT_EQ(r.errors_seen, 1) << c.doc;
    }
  }
}

// The three documents differ in what follows the text: a start tag, an end tag and a comment. Each
// of these ends the run and triggers the text callback, so its error must take effect before the
// markup that triggered it is reported; no S(b), E(a) or P(...) may follow T(bad).
TEST(Markup, TextCallbackErrorStopsBeforeTheNextElement) {
  for (const char *doc : {"<a>bad<b/></a>", "<a>bad</a>", "<a>bad<!-- c --></a>"}) {
    Recorder r;
    r.fail_on = "bad";
    YErrorHolder error;
    EXPECT_FALSE(parse(doc, 0, r, error)) << doc;
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->message, "no text here");
    EXPECT_EQ(r.log, "S(a)T(bad)") << doc;
  }
}

TEST(Markup, CallbackErrorStopsTheParse) {
  const char *doc = "<a>\n  <b>t</b><c/></a>";
  for (bool prefix : {false, true}) {
    Recorder r;
    r.fail_on = "b";
    YErrorHolder error;
    YMarkupParseContext *c = y_markup_parse_context_new(
        &kRecorder, prefix ? Y_MARKUP_PREFIX_ERROR_POSITION : 0, &r, nullptr);
    EXPECT_FALSE(y_markup_parse_context_parse(c, doc, -1, error.out()));
    ASSERT_TRUE(error);
    EXPECT_TRUE(y_error_matches(error.get(), Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT));
    // The second line is two spaces and then <b>, so the tag opens at character 3. Only the
    // message gains the prefix; the domain and code checked above stay those set by the callback.
    EXPECT_STREQ(error->message, prefix ? "Error on line 2 char 3: no <b> here" : "no <b> here");
    EXPECT_EQ(r.log, "S(a)T(\n  )S(b)");
    EXPECT_EQ(r.errors_seen, 1);
    // The context stays failed.
    EXPECT_FALSE(y_markup_parse_context_parse(c, "<x/>", -1, error.out()));
    EXPECT_FALSE(y_markup_parse_context_end_parse(c, error.out()));
    // The refused calls must not deliver events either: an S(x) here would mean that the failed
    // context went on parsing.
    EXPECT_EQ(r.log, "S(a)T(\n  )S(b)");
    y_markup_parse_context_free(c);
  }
}

// One call for the whole document gives the events and the error (code,
// text, position) that a parse followed by its end gives, for every prefix
// of a document with each kind of markup, a mismatched tag and bad UTF-8.
TEST(Markup, WholeDocumentCallMatchesParseAndEnd) {
  const std::string full =
      "<?xml version=\"1.0\"?>\n<!-- c --><a k='1'>\n  <b>x &amp; y</b><?pi d?>\n"
      "  <![CDATA[<raw>]]><c/>\n</a>\n";
  std::vector<std::string> docs;
  // The bound is inclusive, so the list runs from the empty document to the complete one and cuts
  // every tag, entity and section at each of its bytes.
  for (size_t n = 0; n <= full.size(); n++) docs.push_back(full.substr(0, n));
  docs.push_back("<a>\n<b></a>");
  docs.push_back("<a>\n\xc3</a>");
  docs.push_back("<a>\n\xc3");
  docs.push_back("<a></a>\n<b/>");
  const int flags = Y_MARKUP_PREFIX_ERROR_POSITION | Y_MARKUP_TREAT_CDATA_AS_TEXT;
  for (const std::string &doc : docs) {
    Recorder pieces, whole;
    // Refusing <c> makes the documents that reach it fail with a callback's error, while the
    // shorter prefixes fail with the parser's own. Both kinds are thus compared between the two
    // ways of parsing.
    pieces.fail_on = whole.fail_on = "c";
    YErrorHolder pieces_error, whole_error;
    bool pieces_ok = parse(doc, flags, pieces, pieces_error);
    YMarkupParseContext *c = y_markup_parse_context_new(&kRecorder, flags, &whole, nullptr);
    bool whole_ok = y_markup_parse_context_parse_document(
        c, doc.data(), static_cast<yssize>(doc.size()), whole_error.out());
    // The single call also ends the document, so further input must be refused. This is done
    // before the logs and error counts are compared, so a stray event or a second error report
    // from this call would show up there.
    EXPECT_FALSE(y_markup_parse_context_parse(c, "<x/>", -1, nullptr)) << doc;
    y_markup_parse_context_free(c);
    EXPECT_EQ(whole_ok, pieces_ok) << doc;
    EXPECT_EQ(whole.log, pieces.log) << doc;
    EXPECT_EQ(whole.errors_seen, pieces.errors_seen) << doc;
    // Both holders must agree on having an error before either one is dereferenced below.
    ASSERT_EQ(bool(whole_error), bool(pieces_error)) << doc;
    if (whole_error) {
      EXPECT_EQ(whole_error->code, pieces_error->code) << doc;
      EXPECT_STREQ(whole_error->message, pieces_error->message) << doc;
    }
  }
}

struct StackProbe {
  std::string seen;
};

// Adds one bracket per start event: line and column, the stack from the innermost element
// outwards, then after the bar the current element, which must equal the first stack entry.
void probe_start(YMarkupParseContext *c, const char *, const char **, const char **, void *ud,
                 YError **) {
  auto *p = static_cast<StackProbe *>(ud);
  int line, col;
  y_markup_parse_context_get_position(c, &line, &col);
  p->seen += "[" + std::to_string(line) + ":" + std::to_string(col);
  for (const char *const *s = y_markup_parse_context_get_element_stack(c); *s; s++)
    p->seen += std::string(" ") + *s;
  p->seen += std::string("|") + y_markup_parse_context_get_element(c) + "]";
  EXPECT_EQ(y_markup_parse_context_get_user_data(c), ud);
}

TEST(Markup, ElementStackIsInnermostFirst) {
  const YMarkupParser parser = {probe_start, nullptr, nullptr, nullptr, nullptr};
  StackProbe p;
  YMarkupParseContext *c = y_markup_parse_context_new(&parser, 0, &p, nullptr);
  YErrorHolder error;
  ASSERT_TRUE(y_markup_parse_context_parse(c, "<a>\n <b><c/></b>\n <d/></a>", -1, error.out()));
  ASSERT_TRUE(y_markup_parse_context_end_parse(c, error.out()));
  EXPECT_EQ(p.seen, "[1:1 a|a][2:2 b a|b][2:5 c b a|c][3:2 d a|d]");
  EXPECT_EQ(y_markup_parse_context_get_element(c), nullptr);
  y_markup_parse_context_free(c);
}

// The parent is the stack's second entry at every depth, null at the top.
void parent_probe(YMarkupParseContext *c, const char *, const char **, const char **, void *ud,
                  YError **) {
  const char *const *stack = y_markup_parse_context_get_element_stack(c);
  const char *parent = y_markup_parse_context_get_parent_element(c);
  *static_cast<std::string *>(ud) += parent ? parent : "-";
  // Reading index 1 is valid even for the root, since the stack then holds the root and its
  // closing null. The parent is null there too, and EXPECT_STREQ accepts two null pointers as
  // equal.
  EXPECT_STREQ(parent, stack[1]);
}

TEST(Markup, ParentElementIsTheEnclosingOne) {
  const YMarkupParser parser = {parent_probe, nullptr, nullptr, nullptr, nullptr};
  std::string seen;
  YMarkupParseContext *c = y_markup_parse_context_new(&parser, 0, &seen, nullptr);
  ASSERT_TRUE(y_markup_parse_context_parse_document(c, "<a><b><c/></b><d/></a>", -1, nullptr));
  // One mark per start event: a has no parent, b is inside a, c inside b, and d inside a again
  // once b has closed.
  EXPECT_EQ(seen, "-aba");
  EXPECT_EQ(y_markup_parse_context_get_parent_element(c), nullptr);
  y_markup_parse_context_free(c);
}

// A sub-parser takes the content of <sub>; the outer parser pops it at </sub>.
void outer_start(YMarkupParseContext *c, const char *name, const char **, const char **, void *ud,
                 YError **) {
  // Static, because the events for this parser come after the callback that pushes it has
  // returned.
  static const YMarkupParser inner = {rec_start, rec_end, rec_text, nullptr, nullptr};
  auto *r = static_cast<Recorder *>(ud);
  r->log += "outer-S(" + std::string(name) + ")";
  // The content goes to the recorder after the outer one, so the user data must point at the first
  // element of an array of at least two.
  if (std::strcmp(name, "sub") == 0) y_markup_parse_context_push(c, &inner, r + 1);
}
void outer_end(YMarkupParseContext *c, const char *name, void *ud, YError **) {
  auto *r = static_cast<Recorder *>(ud);
  r->log += "outer-E(" + std::string(name) + ")";
  if (std::strcmp(name, "sub") == 0) {
    // Pop hands back the user data given to the push, which is how an outer parser gets at the
    // result of the inner one.
    EXPECT_EQ(y_markup_parse_context_pop(c), r + 1);
  }
}

// Entry 0 records the outer parser and entry 1 the pushed one. The tags of <sub> themselves belong
// to the outer log, its content to the inner log alone, and <y/> shows that the outer parser is
// back in charge after the pop.
TEST(Markup, PushedParserTakesTheContent) {
  const YMarkupParser outer = {outer_start, outer_end, nullptr, nullptr, nullptr};
  Recorder r[2];
  YMarkupParseContext *c = y_markup_parse_context_new(&outer, 0, &r[0], nullptr);
  YErrorHolder error;
  ASSERT_TRUE(y_markup_parse_context_parse(c, "<a><sub><x>t</x></sub><y/></a>", -1, error.out()));
  ASSERT_TRUE(y_markup_parse_context_end_parse(c, error.out()));
  EXPECT_EQ(r[0].log, "outer-S(a)outer-S(sub)outer-E(sub)outer-S(y)outer-E(y)outer-E(a)");
  EXPECT_EQ(r[1].log, "S(x)T(t)E(x)");
  y_markup_parse_context_free(c);
}

void count_destroy(void *p) { ++*static_cast<int *>(p); }

// The document is left open on purpose: freeing must run the destroy notify exactly once without
// the parse having been ended. The parser with all callbacks null also shows that events without a
// receiver are simply passed over.
TEST(Markup, FreeReleasesUserData) {
  const YMarkupParser none = {};
  int destroyed = 0;
  YMarkupParseContext *c = y_markup_parse_context_new(&none, 0, &destroyed, count_destroy);
  EXPECT_TRUE(y_markup_parse_context_parse(c, "<a>", -1, nullptr));
  y_markup_parse_context_free(c);
  EXPECT_EQ(destroyed, 1);
}

// A reset context reads the next document as a new one would, whatever
// state the last one left it in: ended, failed in a callback, malformed,
// cut off inside an element or inside a CDATA section.
TEST(Markup, ResetContextReadsTheNextDocumentAfresh) {
  const int flags = Y_MARKUP_PREFIX_ERROR_POSITION | Y_MARKUP_TREAT_CDATA_AS_TEXT;
  const char *const firsts[] = {"<a>x</a>", "<a><bad/></a>", "<a><b></a>", "<a><b>",
                                "<a><![CDATA[open"};
  const std::string second = "<r k='v'>t<![CDATA[c]]></r>";
  // The log of a newly created context is the reference that each reused one has to match.
  Recorder fresh;
  YErrorHolder fresh_error;
  ASSERT_TRUE(parse(second, flags, fresh, fresh_error));
  for (const char *first : firsts) {
    Recorder r;
    // Matches only in the second of the first documents, which is the one that must fail inside a
    // callback; the next document has no such element or text.
    r.fail_on = "bad";
    YMarkupParseContext *c = y_markup_parse_context_new(&kRecorder, flags, &r, nullptr);
    YErrorHolder ignored;
    if (y_markup_parse_context_parse(c, first, -1, ignored.out()))
      y_markup_parse_context_end_parse(c, ignored.out());
    y_markup_parse_context_reset(c, &r);
    // The same recorder serves both documents, so the events of the first are dropped before the
    // comparison.
    r.log.clear();
    YErrorHolder error;
    EXPECT_TRUE(y_markup_parse_context_parse(c, second.data(), second.size(), error.out()) &&
                y_markup_parse_context_end_parse(c, error.out()))
        << first << ": " << (error ? error->message : "");
    EXPECT_EQ(r.log, fresh.log) << first;
    EXPECT_EQ(y_markup_parse_context_get_element(c), nullptr) << first;
    // Positions count from the new document's start.
    y_markup_parse_context_reset(c, &r);
    YErrorHolder positioned;
    EXPECT_FALSE(y_markup_parse_context_parse(c, "<r>\n<", -1, positioned.out()) &&
                 y_markup_parse_context_end_parse(c, positioned.out()));
    ASSERT_TRUE(positioned);
    EXPECT_NE(std::string(positioned->message).find("line 2"), std::string::npos)
        << positioned->message;
    y_markup_parse_context_free(c);
  }
}

}  // namespace
