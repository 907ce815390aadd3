// The core of ydbus, shared by the tool, its tests and its fuzz targets:
// the command table and dispatch, the completion protocol, the connection
// options, the command preamble, the destination and object-path steps, the
// completion listers and the command handlers.
#pragma once

#include <ylem/yerror.h>

#include <set>
#include <string>

#include "yio/dbus-connection.h"
#include "ylem/option.h"
#include "ylem/strfuncs.h"

// Runs one ydbus command line (argv is null-terminated); the exit status
// before the check that standard output was not lost.
int ydbus_run(int argc, char **argv);

// What `ydbus complete LINE CURSOR` asks for: the words of LINE, the word
// under the cursor (possibly empty, or null for an empty line) and the word
// before it (or null).
struct CompletionRequest {
  YStrvPtr words;
  YCharPtr cur;
  YCharPtr prev;
};
// False when CURSOR is not a decimal number or LINE does not split into
// words the way a shell would.
bool completion_request_parse(const char *line, const char *cursor_text,
                              CompletionRequest *request);
// The word of s under the cursor (a new string; the cursor is clamped to
// the text), or null for an empty text; *out_word_begins_at (may be null)
// gets where it begins, -1 for an empty text.
char *pick_word_at(const char *s, int cursor, int *out_word_begins_at);

// Removes word num from a null-terminated argument vector (frees it).
void remove_arg(int num, int *argc, char **argv[]);
// Drops word 1 (which must be command) and makes word 0 "WORD0 COMMAND".
void modify_argv0_for_command(int *argc, char **argv[], const char *command);

YOptionGroup *connection_get_group();
YDBusConnection *connection_get_dbus_connection(YError **error);

// A walk over a peer's object tree, bounded against a peer that makes up
// children without end: each path is visited once and the walk stops after
// kMaxObjects objects.
class ObjectWalk {
 public:
  static constexpr int kMaxObjects = 10000;
  // True when path may be visited now: it is new and the limit is not
  // reached. Reaching the limit prints why the walk stops, once.
  bool visit(const std::string &path);
  bool stopped() const { return stopped_; }

 private:
  std::set<std::string> visited_;
  bool stopped_ = false;
};

// The path of a child node below parent, or "" when the child has no name
// of its own (read literally it would name the parent again).
std::string child_object_path(const char *parent, const char *child_name);

void print_names(YDBusConnection *c, bool include_unique_names);
void print_paths(YDBusConnection *c, const char *name, const char *path);
void print_methods(YDBusConnection *c, const char *name, const char *path);

// Which option left without its value at the end of a completion line asks
// for candidates.
struct CompletionRequests {
  bool names = false;
  bool paths = false;
  bool methods = false;
};

// The shared start of every command: argv[0], the option context, the
// completion pre-scan, the parse and the connection. Returns the connection
// (release with y_object_unref) or null once the command has to stop (its
// messages printed).
struct CommandSpec {
  const char *command;
  const char *summary;  // untranslated
  const YOptionEntry *entries;
  bool ignore_unknown_in_completion;
  bool prescan_dest_and_path;
  bool prescan_method;
};
YDBusConnection *command_preamble(const CommandSpec &spec, int *argc, char **argv[],
                                  bool request_completion, const char *completion_prev,
                                  CompletionRequests *requests);

// The destination and object-path steps; false when the command stops.
bool destination_step(YDBusConnection *c, const char *dest, bool request_completion,
                      const char *completion_prev, const CompletionRequests &requests);
bool object_path_step(YDBusConnection *c, const char *dest, const char *path, bool path_required,
                      bool request_completion, const char *completion_prev,
                      const CompletionRequests &requests);

// Command handlers: true on success.
bool handle_call(int *argc, char **argv[], bool request_completion, const char *completion_cur,
                 const char *completion_prev);
bool handle_emit(int *argc, char **argv[], bool request_completion, const char *completion_cur,
                 const char *completion_prev);
bool handle_introspect(int *argc, char **argv[], bool request_completion,
                       const char *completion_cur, const char *completion_prev);
bool handle_monitor(int *argc, char **argv[], bool request_completion, const char *completion_cur,
                    const char *completion_prev);
