// Markup parser throughput on a large schema-like document against expat
// driven directly with handlers that count the same events: the ratio is
// what the element stack, text coalescing and callback dispatch cost over
// the XML tokenizer underneath.
#include "ylem/markup.h"

#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Builds one synthetic document in memory and parses it with both parsers, each filling a Counts
// through handlers that only add. The first parse of each is a check: main prints timings only if
// both saw the same starts, ends and text bytes. Each parser then gets five timed rounds over the
// same string, and its best round gives the throughput and the ratio. A round includes creating
// and freeing the parser, not building the document.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each key adds four elements (key, default, summary, range) inside two outer ones, so 40000 keys
// give 160002 starts and as many ends. The empty range element counts as both, and the &amp; makes
// the parsers decode an entity inside a text run.
std::string make_document(int keys) {
  std::string doc =
      "<?xml version=\"1.0\"?>\n<schemalist gettext-domain=\"app\">\n"
      "  <schema id=\"org.example.app\" path=\"/org/example/app/\">\n";
  for (int i = 0; i < keys; i++) {
    std::string n = std::to_string(i);
    doc += "    <key name=\"key-" + n + "\" type=\"i\">\n      <default>" + n +
           "</default>\n      <summary>Key number " + n +
           " &amp; its summary</summary>\n      <range min=\"0\" max=\"100\"/>\n    </key>\n";
  }
  return doc + "  </schema>\n</schemalist>\n";
}

// Text is compared by total length, not by number of calls, because expat may deliver one run of
// text in several pieces.
struct Counts {
  size_t starts = 0, ends = 0, text_bytes = 0;
};

void m_start(YMarkupParseContext *, const char *, const char **, const char **, void *ud,
             YError **) {
  static_cast<Counts *>(ud)->starts++;
}
void m_end(YMarkupParseContext *, const char *, void *ud, YError **) {
  static_cast<Counts *>(ud)->ends++;
}
void m_text(YMarkupParseContext *, const char *, ysize len, void *ud, YError **) {
  static_cast<Counts *>(ud)->text_bytes += len;
}

Counts parse_markup(const std::string &doc) {
  static const YMarkupParser parser = {m_start, m_end, m_text, nullptr, nullptr};
  Counts counts;
  YMarkupParseContext *c =
      y_markup_parse_context_new(&parser, Y_MARKUP_PREFIX_ERROR_POSITION, &counts, nullptr);
  // The whole document goes in as one chunk, and end_parse then closes the input, as XML_TRUE does
  // for expat. A failure aborts, since counts from a partial parse would be useless.
  if (!y_markup_parse_context_parse(c, doc.data(), static_cast<yssize>(doc.size()), nullptr) ||
      !y_markup_parse_context_end_parse(c, nullptr))
    std::abort();
  y_markup_parse_context_free(c);
  return counts;
}

void XMLCALL x_start(void *ud, const XML_Char *, const XML_Char **) {
  static_cast<Counts *>(ud)->starts++;
}
void XMLCALL x_end(void *ud, const XML_Char *) { static_cast<Counts *>(ud)->ends++; }
void XMLCALL x_text(void *ud, const XML_Char *, int len) {
  static_cast<Counts *>(ud)->text_bytes += static_cast<size_t>(len);
}

Counts parse_expat(const std::string &doc) {
  Counts counts;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetUserData(p, &counts);
  XML_SetElementHandler(p, x_start, x_end);
  XML_SetCharacterDataHandler(p, x_text);
  if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), XML_TRUE) != XML_STATUS_OK)
    std::abort();
  XML_ParserFree(p);
  return counts;
}

// Keeps the minimum, as other load on the machine can only lengthen a round. The start value of
// 1e9 seconds is there to be replaced by the first round.
template <typename F>
double best_of(int rounds, F f) {
  double best = 1e9;
  for (int i = 0; i < rounds; i++) {
    auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

}  // namespace

int main() {
  const std::string doc = make_document(40000);
  Counts a = parse_markup(doc), b = parse_expat(doc);
  if (a.starts != b.starts || a.ends != b.ends || a.text_bytes != b.text_bytes) {
    std::fprintf(stderr, "the two parsers disagree\n");
    return 1;
  }
  double ours = best_of(5, [&] { parse_markup(doc); });
  double peer = best_of(5, [&] { parse_expat(doc); });
  double mb = static_cast<double>(doc.size()) / 1e6;
  std::printf("markup parser: %.1f MB in %.3f s (%.0f MB/s)\n", mb, ours, mb / ours);
  std::printf("plain expat:   %.1f MB in %.3f s (%.0f MB/s)\n", mb, peer, mb / peer);
  // Above 1 means the markup parser is slower: 0.030 s against 0.020 s prints 1.50.
  std::printf("ratio markup/expat: %.2f\n", ours / peer);
  return 0;
}
