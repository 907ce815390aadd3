// yresource: lists and extracts the entries of a resource bundle file.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include "yio/resource.h"
#include "yio/resource-file.h"

namespace {

// Runs one command on a bundle file: main picks a row of kCommands by word and word count, and the
// row's handler opens the bundle, walks or extracts its entries and drops the resource again.
// Results go to standard output and complaints to standard error. Opening yields a reference the
// caller must release, or null once the complaint has been printed. Handlers return nothing, so a
// matched command ends with status 0, while usage errors end in cmd_help with status 1.
YResource *get_resource(const char *file) {
  YBytes *bytes = y_resource_map_file(file, nullptr);
  if (!bytes) return nullptr;
  YResource *resource = y_resource_new_from_data(bytes, nullptr);
  y_bytes_unref(bytes);
  return resource;
}

YResource *open_or_complain(const char *file) {
  YResource *resource = get_resource(file);
  if (!resource) {
    y_printerr("Don't know how to handle %s\n", file);
    y_printerr("yresource is built without elf support\n");
  }
  return resource;
}

// Depth first, children in the facility's order. An explicit stack keeps a
// deep (hostile) tree from exhausting the call stack.
void list_resource(YResource *resource, const char *path, const char *section, const char *prefix,
                   bool details) {
  // One directory being walked: its path, the names of its children and the index of the child to
  // take next, so the walk can resume here after a subdirectory is done.
  struct Frame {
    std::string path;
    std::vector<std::string> children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  auto enter = [&](const std::string &dir) {
    YErrorHolder error;
    char **children = y_resource_enumerate_children(resource, dir.c_str(),
                                                    Y_RESOURCE_LOOKUP_FLAGS_NONE, error.out());
    // A directory that cannot be listed is reported and gets no frame, so the walk goes on with
    // its siblings. If it is the starting path, the stack stays empty and the loop never runs.
    if (!children) {
      y_printerr("%s\n", error->message);
      return;
    }
    Frame frame{dir, {}, 0};
    for (char **c = children; *c; c++) frame.children.emplace_back(*c);
    y_strfreev(children);
    stack.push_back(std::move(frame));
  };

  std::size_t prefix_len = strlen(prefix);
  enter(path);
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    // The names are joined with no separator, so a directory's path has to end in a slash, as the
    // starting "/" does. The index moves on before any descent, and the path is a copy of its own
    // because enter may reallocate the stack and leave `top` dangling.
    std::string child_path = top.path + top.children[top.next++];
    // Only the shorter length is compared, so directories on the way to the prefix pass as well.
    // With prefix "/a/b", "/a/" agrees in its 3 bytes and is entered, "/a/bc" agrees in 4 and is
    // listed, and "/c/" is skipped with everything below it.
    std::size_t n = std::min(child_path.size(), prefix_len);
    if (memcmp(child_path.data(), prefix, n) != 0) continue;
    ysize size = 0;
    yuint32 flags = 0;
    // This lookup also tells files from directories: a path with no entry information is taken for
    // a directory and entered.
    if (y_resource_get_info(resource, child_path.c_str(), Y_RESOURCE_LOOKUP_FLAGS_NONE, &size,
                            &flags, nullptr)) {
      // With an empty section, an uncompressed entry of 1234 bytes gives two spaces of padding,
      // then "1234 u" and its path.
      if (details)
        fprintf(stdout, "%s%s%6u %s %s\n", section, section[0] ? " " : "",
                static_cast<unsigned>(size), (flags & Y_RESOURCE_FLAGS_COMPRESSED) ? "c" : "u",
                child_path.c_str());
      else
        fprintf(stdout, "%s\n", child_path.c_str());
    } else {
      enter(child_path);
    }
  }
}

void extract_resource(YResource *resource, const char *path) {
  YBytes *bytes = y_resource_lookup_data(resource, path, Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) {
    y_printerr("Can't find resource path %s\n", path);
    return;
  }
  ysize size = 0;
  const char *data = static_cast<const char *>(y_bytes_get_data(bytes, &size));
  // One write as far as the system allows; a pipe may take it in parts.
  ysize written = 0;
  // If a pipe takes 60 of 100 bytes, the next write starts at byte 60 and asks for 40. An empty
  // entry skips the loop and prints no message.
  while (written < size) {
    ssize_t n = write(STDOUT_FILENO, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<ysize>(n);
  }
  if (written < size) y_printerr("Data truncated\n");
  y_bytes_unref(bytes);
}

// Opening the file is the whole job: a bundle that loads prints nothing, one that does not gets
// the complaint.
void cmd_sections(const char *file, const char *, const char *, bool) {
  if (YResource *resource = open_or_complain(file)) y_resource_unref(resource);
}

void cmd_list(const char *file, const char *, const char *path, bool details) {
  YResource *resource = open_or_complain(file);
  if (!resource) return;
  // A bundle file has no sections, so the section given makes no difference.
  list_resource(resource, "/", "", path ? path : "", details);
  y_resource_unref(resource);
}

// The path is not null here, because the table gives this command exactly three words.
void cmd_extract(const char *file, const char *, const char *path, bool) {
  YResource *resource = open_or_complain(file);
  if (!resource) return;
  extract_resource(resource, path);
  y_resource_unref(resource);
}

// A row drives both dispatch and help. The word limits count the command word itself, so "list
// FILE" is 2 words, and `details` lets two commands share one handler.
struct Command {
  const char *name;
  int min_words;
  int max_words;
  void (*handler)(const char *file, const char *section, const char *path, bool details);
  bool details;
  bool has_section;
  const char *synopsis;
  const char *description;
};

const Command kCommands[] = {
    {"extract", 3, 3, cmd_extract, false, true, N_("FILE PATH"),
     N_("Extract a resource file to stdout")},
    {"sections", 2, 2, cmd_sections, false, false, N_("FILE"),
     N_("List sections containing resources in an elf FILE")},
    {"list", 2, 3, cmd_list, false, true, N_("FILE [PATH]"),
     N_("List resources\nIf SECTION is given, only list resources in this section\nIf PATH is "
        "given, only list matching resources")},
    {"details", 2, 3, cmd_list, true, true, N_("FILE [PATH]"),
     N_("List resources with details\nIf SECTION is given, only list resources in this "
        "section\nIf PATH is given, only list matching resources\nDetails include the section, "
        "size and compression")},
};

// Kept out of kCommands because it has no handler: the dispatch loop calls the handler of
// whichever row it matches.
const Command kHelpCommand = {"help", 1, 1 << 30, nullptr, false, false, N_("[COMMAND]"),
                              N_("Print help")};

const Command *find_command(const char *word) {
  if (!word) return nullptr;
  if (strcmp(word, kHelpCommand.name) == 0) return &kHelpCommand;
  for (const auto &command : kCommands)
    if (strcmp(word, command.name) == 0) return &command;
  return nullptr;
}

// With no command the general help is printed, with a known one its own. An unknown command clears
// `requested`, so even "help nosuch" goes to standard error and returns 1.
int cmd_help(bool requested, const char *command) {
  std::string text;
  const Command *known = find_command(command);
  if (command && !known) {
    text += y_str_printf(_("Unknown command %s\n\n"), command);
    requested = false;
  }
  if (known) {
    std::string option;
    if (known->has_section) option = y_str_printf("[--section %s]", _("SECTION"));
    const char *synopsis = known->synopsis[0] ? _(known->synopsis) : "";
    text += y_str_printf(_("Usage:\n  yresource %s%s%s %s\n\n%s\n\n"), option.c_str(),
                         option.empty() ? "" : " ", known->name, synopsis, _(known->description));
    text += _("Arguments:\n");
    if (!option.empty()) text += _("  SECTION   An (optional) elf section name\n");
    // These searches run on the translated synopsis with translated words, so a translation must
    // spell each word the same in both places or its argument line drops out.
    if (strstr(synopsis, _("[COMMAND]"))) text += _("  COMMAND   The (optional) command to explain\n");
    if (strstr(synopsis, _("FILE"))) {
      if (strcmp(known->name, "sections") == 0)
        text += _("  FILE      An elf file (a binary or a shared library)\n");
      else
        text += _("  FILE      An elf file (a binary or a shared library)\n"
                  "            or a compiled resource file\n");
    }
    // The bracketed form is tried first, since "PATH" is also found inside "[PATH]".
    if (strstr(synopsis, _("[PATH]")))
      text += _("  PATH      An (optional) resource path (may be partial)\n");
    else if (strstr(synopsis, _("PATH")))
      text += _("  PATH      A resource path\n");
    text += "\n";
  } else {
    text += _("Usage:\n"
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
    fprintf(stdout, "%s", text.c_str());
    return 0;
  }
  fprintf(stderr, "%s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  y_i18n_init();
  if (argc < 2) return cmd_help(false, nullptr);

  std::vector<const char *> args(argv + 1, argv + argc);
  const char *section = nullptr;
  // Three words are required so that a command is left after the two are removed. "--section X"
  // alone stays in place and is reported as an unknown command.
  if (args.size() >= 3 && strcmp(args[0], "--section") == 0) {
    section = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }

  if (strcmp(args[0], "help") == 0) return cmd_help(true, args.size() > 1 ? args[1] : nullptr);

  int words = static_cast<int>(args.size());
  for (const auto &command : kCommands) {
    // A wrong word count is treated like no match: "list" without a file is 1 word, below its
    // minimum of 2, and falls through to the help for "list" on standard error.
    if (strcmp(args[0], command.name) != 0 || words < command.min_words ||
        words > command.max_words)
      continue;
    // Reading args[1] relies on each row of kCommands asking for at least 2 words; a third word is
    // the path, null when absent.
    command.handler(args[1], section, words > 2 ? args[2] : nullptr, command.details);
    return 0;
  }
  return cmd_help(false, args[0]);
}
