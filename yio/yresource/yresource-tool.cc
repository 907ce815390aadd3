// yresource: lists and extracts the entries of a resource bundle file.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ylem/error.h"
#include "ylem/fd.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/output.h"
#include "ylem/strfuncs.h"
#include "yio/resource-file.h"
#include "yio/resource-zlib.h"
#include "yio/resource.h"

namespace {

// An opened bundle file: its descriptor (entries are copied out of the file
// itself), its bytes and the resource read from them.
struct Bundle {
  Fd fd;
  bool regular = false;
  YBytesPtr bytes;
  YResourcePtr resource;
};

// The pages are not read in ahead: a copy of one entry needs few of them,
// and a walk over every entry is faster taking them as it goes.
bool get_resource(const char *file, Bundle *bundle) {
  bundle->fd.reset(open(file, O_RDONLY | O_CLOEXEC));
  if (!bundle->fd) return false;
  struct stat st;
  bundle->regular = fstat(bundle->fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  bundle->bytes.reset(y_resource_map_fd(bundle->fd.get(), file, false, nullptr));
  if (!bundle->bytes) return false;
  bundle->resource.reset(y_resource_new_from_data(bundle->bytes.get(), nullptr));
  return bundle->resource != nullptr;
}

bool open_or_complain(const char *file, Bundle *bundle) {
  if (get_resource(file, bundle)) return true;
  y_printerr("Don't know how to handle %s\n", file);
  y_printerr("yresource is built without elf support\n");
  return false;
}

bool write_out(const void *data, std::size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Standard output of a listing: lines gather in one buffer that goes out
// with write(2) when full, so a listing of many entries costs a few dozen
// system calls and no stdio call per line. A terminal still gets each line
// as it is made, as it would from stdio.
class ListingOutput {
 public:
  ListingOutput() : line_buffered_(isatty(STDOUT_FILENO)) {}
  ListingOutput(const ListingOutput &) = delete;
  ListingOutput &operator=(const ListingOutput &) = delete;
  ~ListingOutput() { flush(); }

  void append(std::string_view bytes) {
    if (bytes.size() > sizeof buffer_ - used_) {
      flush();
      if (bytes.size() > sizeof buffer_) return put_out(bytes.data(), bytes.size());
    }
    memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void put(char c) {
    if (used_ == sizeof buffer_) flush();
    buffer_[used_++] = c;
  }
  void end_line() {
    put('\n');
    if (line_buffered_) flush();
  }
  // The line `dir` `name`, with one check for room.
  void path_line(std::string_view dir, std::string_view name) {
    std::size_t size = dir.size() + name.size() + 1;
    if (size > sizeof buffer_ - used_) {
      append(dir);
      append(name);
      return end_line();
    }
    char *at = buffer_ + used_;
    memcpy(at, dir.data(), dir.size());
    memcpy(at + dir.size(), name.data(), name.size());
    at[size - 1] = '\n';
    used_ += size;
    if (line_buffered_) flush();
  }
  // Before anything else is printed (to standard error, which may be the
  // same file), so what went before it is not left behind.
  void flush() {
    put_out(buffer_, used_);
    used_ = 0;
  }

 private:
  void put_out(const char *data, std::size_t size) {
    if (failed_ || size == 0) return;
    if (!write_out(data, size)) {
      // The exit status reports it; the rest of the listing has nowhere to go.
      y_stdout_note_failure(errno);
      failed_ = true;
    }
  }

  char buffer_[64 * 1024];
  std::size_t used_ = 0;
  bool line_buffered_;
  bool failed_ = false;
};

// `size` as printf's "%6u" gives it.
void append_size(ListingOutput &out, yuint32 size) {
  char digits[10];
  int n = 0;
  do digits[n++] = static_cast<char>('0' + size % 10);
  while ((size /= 10) != 0);
  for (int pad = 6 - n; pad > 0; pad--) out.put(' ');
  while (n > 0) out.put(digits[--n]);
}

// Whether `dir` and `name` joined start as much of `prefix` as they are long.
bool matches_prefix(std::string_view dir, std::string_view name, std::string_view prefix) {
  std::size_t n = std::min(dir.size(), prefix.size());
  if (dir.compare(0, n, prefix.substr(0, n)) != 0) return false;
  prefix.remove_prefix(n);
  n = std::min(name.size(), prefix.size());
  return name.compare(0, n, prefix.substr(0, n)) == 0;
}

// Depth first, children in the facility's order. An explicit stack keeps a
// deep (hostile) tree from exhausting the call stack; each child is read
// once, from the listing of its directory, and a file's path goes straight
// from its directory's path and its name to the output.
void list_resource(YResource *resource, const char *path, const char *section, const char *prefix,
                   bool details, ListingOutput &out) {
  struct Frame {
    std::size_t path_length;
    std::vector<YResourceChild> children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::string dir = path;
  auto enter = [&] {
    YErrorHolder error;
    auto children = y_resource_list_entries(resource, dir, error.out());
    if (!children) {
      out.flush();
      y_printerr("%s\n", error->message);
      return;
    }
    stack.push_back(Frame{dir.size(), std::move(*children), 0});
  };

  std::string_view wanted(prefix);
  std::string_view section_name(section);
  enter();
  while (!stack.empty()) {
    Frame &top = stack.back();
    dir.resize(top.path_length);
    // The files of a directory go out in one run, up to its next
    // subdirectory.
    const YResourceChild *subdirectory = nullptr;
    while (top.next < top.children.size()) {
      const YResourceChild &child = top.children[top.next++];
      if (!wanted.empty() && !matches_prefix(dir, child.name, wanted)) continue;
      if (!child.is_file) {
        subdirectory = &child;
        break;
      }
      if (details) {
        out.append(section_name);
        if (!section_name.empty()) out.put(' ');
        append_size(out, child.size);
        out.append((child.flags & Y_RESOURCE_FLAGS_COMPRESSED) ? " c " : " u ");
      }
      out.path_line(dir, child.name);
    }
    if (!subdirectory) {
      stack.pop_back();
      continue;
    }
    dir += subdirectory->name;
    enter();
  }
}

// Where `n` bytes at `data` lie in the bundle file, when they are the
// file's own bytes (and not a copy made while reading the entry).
bool file_offset_of(const Bundle &bundle, const void *data, std::size_t n, off_t *offset) {
  const char *base = static_cast<const char *>(y_bytes_get_data(bundle.bytes.get(), nullptr));
  const char *p = static_cast<const char *>(data);
  std::size_t size = y_bytes_get_size(bundle.bytes.get());
  if (!bundle.regular || !base || p < base || p > base + size || n > size - (p - base))
    return false;
  *offset = p - base;
  return true;
}

// How far a copy of a stored entry got.
enum class Copied { kAll, kInputEnded, kOutputFailed };

// Copies `*size` bytes of the bundle from `*offset` to standard output
// through one large buffer, advancing both as it reads.
Copied copy_through_buffer(int from, off_t *offset, std::size_t *size) {
  constexpr std::size_t kStep = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[std::min(*size, kStep)]);
  while (*size > 0) {
    ssize_t n = pread(from, buffer.get(), std::min(*size, kStep), *offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Copied::kInputEnded;
    *offset += n;
    *size -= static_cast<std::size_t>(n);
    if (!write_out(buffer.get(), static_cast<std::size_t>(n))) return Copied::kOutputFailed;
  }
  return Copied::kAll;
}

// The same with sendfile, which moves the bundle's pages into a pipe or
// socket without copying them in user space.
bool send_file(int from, off_t *offset, std::size_t *size) {
  while (*size > 0) {
    ssize_t n = sendfile(STDOUT_FILENO, from, offset, *size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    *size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A stored entry goes from the bundle file to standard output without
// being read into memory whole. Into a regular file, large reads and writes
// are the faster way: the kernel's file-to-file copies go page by page, and
// take about 40% longer when the entry does not start on a page boundary of
// the bundle, as entries seldom do.
bool copy_stored(const Bundle &bundle, const YResourceEntry &entry) {
  const char *base = static_cast<const char *>(y_bytes_get_data(bundle.bytes.get(), nullptr));
  const char *data = static_cast<const char *>(entry.data);
  std::size_t size = entry.size;
  off_t offset = 0;
  if (file_offset_of(bundle, data, size, &offset)) {
    struct stat st;
    bool into_file = fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    if (into_file) {
      Copied copied = copy_through_buffer(bundle.fd.get(), &offset, &size);
      if (copied != Copied::kInputEnded) return copied == Copied::kAll;
    } else if (send_file(bundle.fd.get(), &offset, &size)) {
      return true;
    }
    // Standard output cannot take it this way (or the file shrank): what is
    // left goes through write.
    data = base + offset;
  }
  return write_out(data, size);
}

// A compressed entry is inflated in small steps, each written at once.
YInflateResult copy_compressed(const Bundle &bundle, const YResourceEntry &entry) {
  const auto *data = static_cast<const unsigned char *>(entry.data);
  off_t offset = 0;
  bool in_file = file_offset_of(bundle, data, entry.n_data, &offset);
  std::size_t left = entry.n_data;
  // Read from the file rather than the mapping, so the stream's pages do
  // not stay in memory once inflated.
  auto in = [&](unsigned char *buffer, std::size_t room) -> long {
    std::size_t want = std::min(room, left);
    if (want == 0) return 0;
    ssize_t n;
    if (in_file) {
      do n = pread(bundle.fd.get(), buffer, want, offset);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return -1;
    } else {
      memcpy(buffer, data + (entry.n_data - left), want);
      n = static_cast<ssize_t>(want);
    }
    offset += n;
    left -= static_cast<std::size_t>(n);
    return n;
  };
  return y_resource_zlib_inflate_stream(in, entry.size, write_out);
}

int extract_resource(const Bundle &bundle, const char *path) {
  YResourceEntry entry;
  YErrorHolder error;
  if (!y_resource_find_entry(bundle.resource.get(), path, &entry, error.out())) {
    if (y_error_matches(error.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND)) {
      y_printerr("Can't find resource path %s\n", path);
      return 0;
    }
    y_printerr("%s\n", error->message);
    return 1;
  }
  if (!(entry.flags & Y_RESOURCE_FLAGS_COMPRESSED)) {
    if (copy_stored(bundle, entry)) return 0;
    y_printerr("Data truncated\n");
    return 1;
  }
  switch (copy_compressed(bundle, entry)) {
    case YInflateResult::kDone: return 0;
    case YInflateResult::kOutputFailed: y_printerr("Data truncated\n"); return 1;
    case YInflateResult::kDamaged: break;
  }
  y_printerr(_("The resource at '%s' is damaged"), path);
  y_printerr("\n");
  return 1;
}

struct Invocation {
  const char *file;
  const char *section;
  const char *path;  // null when not given
};

int cmd_sections(const Invocation &args) {
  Bundle bundle;
  open_or_complain(args.file, &bundle);
  return 0;
}

int list_with(const Invocation &args, bool details) {
  Bundle bundle;
  if (!open_or_complain(args.file, &bundle)) return 0;
  // A bundle file has no sections, so the section given makes no difference.
  ListingOutput out;
  list_resource(bundle.resource.get(), "/", "", args.path ? args.path : "", details, out);
  return 0;
}

int cmd_list(const Invocation &args) { return list_with(args, false); }
int cmd_details(const Invocation &args) { return list_with(args, true); }

int cmd_extract(const Invocation &args) {
  Bundle bundle;
  if (!open_or_complain(args.file, &bundle)) return 0;
  return extract_resource(bundle, args.path);
}

// One row per command: its name, the words it takes (the command word
// included), its help texts and what runs it. Help and dispatch both read
// this table.
struct Tool {
  const char *name;
  int min_words;
  int max_words;
  bool has_section;
  const char *synopsis;
  const char *description;
  int (*handler)(const Invocation &args);  // null for help itself
};

constexpr int kAnyWords = 1 << 30;

const Tool kTools[] = {
    {"help", 1, kAnyWords, false, N_("[COMMAND]"), N_("Print help"), nullptr},
    {"sections", 2, 2, false, N_("FILE"), N_("List sections containing resources in an elf FILE"),
     cmd_sections},
    {"list", 2, 3, true, N_("FILE [PATH]"),
     N_("List resources\nIf SECTION is given, only list resources in this section\nIf PATH is "
        "given, only list matching resources"),
     cmd_list},
    {"details", 2, 3, true, N_("FILE [PATH]"),
     N_("List resources with details\nIf SECTION is given, only list resources in this "
        "section\nIf PATH is given, only list matching resources\nDetails include the section, "
        "size and compression"),
     cmd_details},
    {"extract", 3, 3, true, N_("FILE PATH"), N_("Extract a resource file to stdout"), cmd_extract},
};

const Tool *find_tool(const char *word) {
  if (!word) return nullptr;
  for (const Tool &tool : kTools)
    if (strcmp(word, tool.name) == 0) return &tool;
  return nullptr;
}

std::string command_help(const Tool &tool) {
  std::string option;
  if (tool.has_section) option = y_str_printf("[--section %s]", _("SECTION"));
  const char *synopsis = tool.synopsis[0] ? _(tool.synopsis) : "";
  std::string text =
      y_str_printf(_("Usage:\n  yresource %s%s%s %s\n\n%s\n\n"), option.c_str(),
                   option.empty() ? "" : " ", tool.name, synopsis, _(tool.description));
  text += _("Arguments:\n");
  if (!option.empty()) text += _("  SECTION   An (optional) elf section name\n");
  if (strstr(synopsis, _("[COMMAND]")))
    text += _("  COMMAND   The (optional) command to explain\n");
  if (strstr(synopsis, _("FILE"))) {
    if (strcmp(tool.name, "sections") == 0)
      text += _("  FILE      An elf file (a binary or a shared library)\n");
    else
      text +=
          _("  FILE      An elf file (a binary or a shared library)\n"
            "            or a compiled resource file\n");
  }
  if (strstr(synopsis, _("[PATH]")))
    text += _("  PATH      An (optional) resource path (may be partial)\n");
  else if (strstr(synopsis, _("PATH")))
    text += _("  PATH      A resource path\n");
  text += "\n";
  return text;
}

int cmd_help(bool requested, const char *command) {
  std::string text;
  const Tool *known = find_tool(command);
  if (command && !known) {
    text += y_str_printf(_("Unknown command %s\n\n"), command);
    requested = false;
  }
  if (known) {
    text += command_help(*known);
  } else {
    text +=
        _("Usage:\n"
          "  yresource [--section SECTION] COMMAND [ARGS...]\n"
          "\n"
          "Commands:\n"
          "  help                      Show this information\n"
          "  sections                  List resource sections\n"
          "  list                      List resources\n"
          "  details                   List resources with details\n"
          "  extract                   Extract a resource\n"
          "\n"
          "Use 'yresource help COMMAND' to get detailed help.\n\n");
  }
  if (requested) {
    fputs(text.c_str(), stdout);
    return 0;
  }
  fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

int run(int argc, char **argv) {
  if (argc < 2) return cmd_help(false, nullptr);

  std::vector<const char *> args(argv + 1, argv + argc);
  const char *section = nullptr;
  if (args.size() >= 3 && strcmp(args[0], "--section") == 0) {
    section = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }

  const Tool *tool = find_tool(args[0]);
  if (tool && !tool->handler) return cmd_help(true, args.size() > 1 ? args[1] : nullptr);
  int words = static_cast<int>(args.size());
  if (!tool || words < tool->min_words || words > tool->max_words) return cmd_help(false, args[0]);
  return tool->handler(Invocation{args[1], section, words > 2 ? args[2] : nullptr});
}

}  // namespace

int main(int argc, char **argv) {
  y_i18n_init();
  y_exit_on_out_of_memory("yresource");
  y_stdout_use_large_buffer();
  return y_exit_status_checked(run(argc, argv));
}
