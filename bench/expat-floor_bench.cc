// The floor the schema compiler is measured against: read each file named on
// the command line and run it through expat with element and text handlers
// that only count, one parser reset between files. Prints nothing unless a
// file fails (then exits 1).
#include <expat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Counts {
  unsigned long elements = 0;
  unsigned long text_bytes = 0;
};

void XMLCALL on_start(void *data, const XML_Char *, const XML_Char **) {
  static_cast<Counts *>(data)->elements++;
}
void XMLCALL on_end(void *, const XML_Char *) {}
void XMLCALL on_text(void *data, const XML_Char *, int len) {
  static_cast<Counts *>(data)->text_bytes += static_cast<unsigned long>(len);
}

bool read_file(const char *path, std::string &out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

}  // namespace

int main(int argc, char **argv) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  Counts counts;
  std::string contents;
  for (int i = 1; i < argc; i++) {
    if (i > 1) XML_ParserReset(parser, "UTF-8");
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    if (!read_file(argv[i], contents) ||
        XML_Parse(parser, contents.data(), static_cast<int>(contents.size()), XML_TRUE) !=
            XML_STATUS_OK) {
      std::fprintf(stderr, "%s: cannot be parsed\n", argv[i]);
      return 1;
    }
  }
  XML_ParserFree(parser);
  return counts.elements > 0 ? 0 : 1;
}
