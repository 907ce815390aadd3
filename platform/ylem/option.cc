// The option parser: groups of entries, long and short forms, and removal
// of what was parsed from the argument vector.
#include "ylem/option.h"

#include <libintl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/option-private.h"
#include "ylem/output.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

// Parses a command line against tables of options held in groups, which a context owns. A parser
// object walks the words from left to right, finds the entry for each option, and keeps converted
// values aside. Once the whole vector has been accepted, the values are written to the caller's
// variables and the public functions compact the vector. Callbacks are the exception: they run
// during the walk, in command-line order. Help switches print and end the process as soon as they
// are met, before any value is stored.
const char *_YOptionGroup::translate(const char *text) const {
  // An empty text must not reach gettext, which answers an empty msgid with the catalog's header.
  if (!text || !*text || domain.empty()) return text;
  return dgettext(domain.c_str(), text);
}

// Creates the main group at first use, so the domain may be set before any entries are added and a
// parse works without any.
YOptionGroup &_YOptionContext::main() {
  if (!main_group) main_group.reset(new YOptionGroup);
  return *main_group;
}

YQuark y_option_error_quark(void) {
  static YQuark q = y_quark_from_static_string("y-option-context-error-quark");
  return q;
}

// ---- contexts and groups

YOptionContext *y_option_context_new(const char *parameter_string) {
  auto *ctx = new YOptionContext;
  if (parameter_string) {
    ctx->parameter_string = parameter_string;
    // Keeps a null parameter string apart from an empty one, since both are stored as "".
    ctx->has_parameter_string = true;
  }
  return ctx;
}

// The groups are held by unique_ptr, so they go too, and each group's destroy function runs on its
// user_data.
void y_option_context_free(YOptionContext *context) { delete context; }

void y_option_context_set_summary(YOptionContext *context, const char *summary) {
  y_return_if_fail(context != nullptr);
  context->summary = summary ? summary : "";
}

void y_option_context_set_description(YOptionContext *context, const char *description) {
  y_return_if_fail(context != nullptr);
  context->description = description ? description : "";
}

// The domain is kept in the main group. Null clears it and turns translation off, whereas a null
// domain in y_option_context_add_main_entries leaves the current one alone.
void y_option_context_set_translation_domain(YOptionContext *context, const char *domain) {
  y_return_if_fail(context != nullptr);
  context->main().domain = domain ? domain : "";
}

void y_option_context_set_help_enabled(YOptionContext *context, yboolean help_enabled) {
  y_return_if_fail(context != nullptr);
  context->help_enabled = help_enabled;
}

void y_option_context_set_ignore_unknown_options(YOptionContext *context, yboolean ignore) {
  y_return_if_fail(context != nullptr);
  context->ignore_unknown = ignore;
}

void y_option_context_add_main_entries(YOptionContext *context, const YOptionEntry *entries,
                                       const char *translation_domain) {
  y_return_if_fail(context != nullptr);
  // Entries are appended, so repeated calls add up.
  y_option_group_add_entries(&context->main(), entries);
  if (translation_domain) context->main().domain = translation_domain;
}

void y_option_context_add_group(YOptionContext *context, YOptionGroup *group) {
  y_return_if_fail(context != nullptr);
  y_return_if_fail(group != nullptr);
  // The name forms both --help-NAME and the --NAME-OPTION alias, so a group without one is
  // refused.
  y_return_if_fail(!group->name.empty());
  // From here the context owns the group, and the caller must not free it or add it to another
  // context.
  context->groups.emplace_back(group);
}

YOptionGroup *y_option_group_new(const char *name, const char *description,
                                 const char *help_description, ypointer user_data,
                                 YDestroyNotify destroy) {
  auto *g = new YOptionGroup;
  g->name = name ? name : "";
  g->description = description ? description : "";
  g->help_description = help_description ? help_description : "";
  g->user_data = user_data;
  g->destroy = destroy;
  return g;
}

// Copies the entry records, but their strings and arg_data stay borrowed and must outlive the
// group. The loop stops at a null long_name; an empty one is a real entry, the receiver of plain
// words.
void y_option_group_add_entries(YOptionGroup *group, const YOptionEntry *entries) {
  y_return_if_fail(group != nullptr);
  y_return_if_fail(entries != nullptr);
  for (const YOptionEntry *e = entries; e->long_name; ++e) {
    // A short name must be a plain printable letter that is not a dash.
    if (e->short_name && (e->short_name == '-' || !y_ascii_isprint(e->short_name))) {
      y_warning("ignoring invalid short option '%c' (%d) in entry %s:%s", e->short_name,
                e->short_name, group->name.c_str(), e->long_name);
      // The entry is kept without its short name, so its long form still works. The caller's const
      // table is not altered.
      YOptionEntry copy = *e;
      copy.short_name = 0;
      group->entries.push_back(copy);
      continue;
    }
    group->entries.push_back(*e);
  }
}

void y_option_group_set_translation_domain(YOptionGroup *group, const char *domain) {
  y_return_if_fail(group != nullptr);
  group->domain = domain ? domain : "";
}

char *y_option_context_get_help(YOptionContext *context, yboolean main_help, YOptionGroup *group) {
  y_return_val_if_fail(context != nullptr, nullptr);
  std::string text = y_option_help_text(context, main_help, group);
  // The result is a separate C string, because the std::string ends with this function.
  return y_strndup(text.data(), text.size());
}

// ---- parsing

namespace {

// The result of a lookup; a null entry means nothing matched. The group comes along because
// callbacks receive its user_data.
struct Found {
  YOptionGroup *group = nullptr;
  const YOptionEntry *entry = nullptr;
};

// Values are collected here and stored only once the whole vector parsed,
// so a failed parse leaves the caller's variables as they were.
struct Pending {
  // Selects which of the value fields below is meaningful, and the type target is cast to when the
  // value is stored.
  YOptionArg arg = Y_OPTION_ARG_NONE;
  void *target = nullptr;
  yboolean flag = FALSE;
  yint64 integer = 0;
  double real = 0;
  std::string text;
  std::vector<std::string> list;
};

// One walk over one argument vector. It marks words as used but leaves the vector itself alone;
// the caller applies kept() and rewritten after run succeeds.
class Parser {
 public:
  Parser(YOptionContext *ctx, std::vector<char *> &words) : ctx_(ctx), words_(words) {
    // The main group comes first, so its entries win over equal names in other groups, and
    // find_long relies on it being at index 0.
    groups_.push_back(&ctx->main());
    for (auto &g : ctx->groups) groups_.push_back(g.get());
    used_.assign(words.size(), false);
  }

  bool run(YError **error);
  // The words left: argv[0] and those not used, in order.
  std::vector<size_t> kept() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < words_.size(); ++i)
      if (i == 0 || !used_[i]) out.push_back(i);
    return out;
  }
  // Words rewritten in place (a short-option cluster that kept unknown letters).
  std::map<size_t, std::string> rewritten;

 private:
  bool parse_long(size_t &i, YError **error);
  bool parse_short(size_t &i, YError **error);
  bool take(const Found &f, const std::string &shown_name, const char *value, YError **error);
  bool store(const YOptionEntry &e, const std::string &name, const char *value, YError **error);
  // The lookups return pointers into the groups' entry vectors. No entries may be added while a
  // parse is running, for instance from a callback, or these pointers and the keys of pending_
  // would dangle.
  Found find_long(const std::string &name) const;
  Found find_short(char c) const;
  Found find_remaining() const;
  [[noreturn]] void print_help_and_exit(bool main_help, YOptionGroup *group);
  void commit();

  YOptionContext *ctx_;
  std::vector<char *> &words_;
  std::vector<bool> used_;
  std::vector<YOptionGroup *> groups_;
  // One record per entry, however often the option is given: a repeated scalar replaces its value,
  // a repeated array option appends.
  std::map<const YOptionEntry *, Pending> pending_;
};

// The flag for taking no value counts just for callbacks; on other types it is ignored.
bool takes_value(const YOptionEntry &e) {
  if (e.arg == Y_OPTION_ARG_NONE) return false;
  if (e.arg == Y_OPTION_ARG_CALLBACK && (e.flags & Y_OPTION_FLAG_NO_ARG)) return false;
  return true;
}

// Since this holds for callbacks alone, a null value never reaches store for a type that has to
// convert it.
bool optional_value(const YOptionEntry &e) {
  return e.arg == Y_OPTION_ARG_CALLBACK && (e.flags & Y_OPTION_FLAG_OPTIONAL_ARG);
}

// Exact names in all groups are tried before any alias. With a group "net" holding "port", both
// --port and --net-port find it, but an entry literally named "net-port" in any group takes
// precedence.
Found Parser::find_long(const std::string &name) const {
  for (YOptionGroup *g : groups_)
    for (const YOptionEntry &e : g->entries)
      if (*e.long_name && name == e.long_name) return {g, &e};
  // Entries of a named group also answer to --GROUP-NAME.
  for (size_t k = 1; k < groups_.size(); ++k) {
    YOptionGroup *g = groups_[k];
    std::string prefix = g->name + "-";
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    for (const YOptionEntry &e : g->entries)
      if (*e.long_name && !(e.flags & Y_OPTION_FLAG_NOALIAS) &&
          name.substr(prefix.size()) == e.long_name)
        return {g, &e};
  }
  return {};
}

Found Parser::find_short(char c) const {
  // The entry for plain words is skipped even if it has a short name.
  for (YOptionGroup *g : groups_)
    for (const YOptionEntry &e : g->entries)
      if (e.short_name == c && *e.long_name) return {g, &e};
  return {};
}

// The first such entry found, looking in the main group first, receives all the plain words.
Found Parser::find_remaining() const {
  for (YOptionGroup *g : groups_)
    for (const YOptionEntry &e : g->entries)
      if (!*e.long_name) return {g, &e};
  return {};
}

void Parser::print_help_and_exit(bool main_help, YOptionGroup *group) {
  std::string text = y_option_help_text(ctx_, main_help, group);
  // The text goes through "%s" because a percent sign in a description must not be read as a
  // format.
  y_print("%s", text.c_str());
  exit(y_exit_status_checked(0));
}

// Converts value by the entry's type and keeps it in pending_. A failure may leave a half-filled
// record there, which is harmless because a failed run never reaches commit.
bool Parser::store(const YOptionEntry &e, const std::string &name, const char *value,
                   YError **error) {
  Pending &p = pending_[&e];
  p.arg = e.arg;
  p.target = e.arg_data;
  switch (e.arg) {
    case Y_OPTION_ARG_NONE: p.flag = (e.flags & Y_OPTION_FLAG_REVERSE) ? FALSE : TRUE; return true;
    case Y_OPTION_ARG_STRING:
    case Y_OPTION_ARG_FILENAME:
      // File names skip the UTF-8 check, since they may hold arbitrary bytes.
      if (e.arg == Y_OPTION_ARG_STRING && !y_utf8_validate(value, -1, nullptr)) {
        y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE,
                    _("Value for %s is not valid UTF-8"), name.c_str());
        return false;
      }
      p.text = value;
      return true;
    case Y_OPTION_ARG_STRING_ARRAY:
    case Y_OPTION_ARG_FILENAME_ARRAY:
      if (e.arg == Y_OPTION_ARG_STRING_ARRAY && !y_utf8_validate(value, -1, nullptr)) {
        y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE,
                    _("Value for %s is not valid UTF-8"), name.c_str());
        return false;
      }
      p.list.emplace_back(value);
      return true;
    case Y_OPTION_ARG_INT:
    case Y_OPTION_ARG_INT64: {
      char *end = nullptr;
      errno = 0;
      // Base 0 takes the base from the prefix: "0x10" is 16 and "010" is 8.
      yint64 v = y_ascii_strtoll(value, &end, 0);
      // Refuses an empty value, trailing characters as in "12k", and leading white space, which
      // the conversion would otherwise skip.
      if (!*value || *end || y_ascii_isspace(*value)) {
        y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE,
                    _("Cannot parse integer value '%s' for %s"), value, name.c_str());
        return false;
      }
      // Values are read as 64 bits, so the narrower type needs its own check: 3000000000 fits an
      // INT64 option but exceeds INT32_MAX, 2147483647.
      if (errno == ERANGE || (e.arg == Y_OPTION_ARG_INT && (v < INT32_MIN || v > INT32_MAX))) {
        y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE,
                    _("Integer value '%s' for %s out of range"), value, name.c_str());
        return false;
      }
      p.integer = v;
      return true;
    }
    case Y_OPTION_ARG_DOUBLE: {
      char *end = nullptr;
      errno = 0;
      double v = y_ascii_strtod(value, &end);
      if (!*value || *end || y_ascii_isspace(*value)) {
        y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE,
                    _("Cannot parse double value '%s' for %s"), value, name.c_str());
        return false;
      }
      // Overflow alone is refused. A number too small to represent also sets ERANGE, but its
      // result, zero or nearly so, is accepted.
      if (errno == ERANGE && std::isinf(v)) {
        y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE,
                    _("Double value '%s' for %s out of range"), value, name.c_str());
        return false;
      }
      p.real = v;
      return true;
    }
    case Y_OPTION_ARG_CALLBACK: break;
  }
  // Callbacks are handled in take and every other type returns above.
  y_assert_not_reached();
}

// Applies one option. A callback is called at once, so its effects remain if a later word fails;
// other types wait in pending_. A callback's value points into the argument word, so it must copy
// what it wants to keep: the word may be shortened or freed after the parse.
bool Parser::take(const Found &f, const std::string &shown_name, const char *value,
                  YError **error) {
  const YOptionEntry &e = *f.entry;
  if (e.arg == Y_OPTION_ARG_CALLBACK) {
    auto func = reinterpret_cast<YOptionArgFunc>(e.arg_data);
    // A local error shows whether the callback set one, even if the caller passed a null error
    // pointer; a failure without one gets a general message.
    YError *local = nullptr;
    if (!func(shown_name.c_str(), value, f.group->user_data, &local)) {
      if (local)
        y_propagate_error(error, local);
      else
        y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_FAILED, _("Error parsing option %s"),
                    shown_name.c_str());
      return false;
    }
    if (local) y_error_free(local);  // success with an error set: the error is stale
    return true;
  }
  return store(e, shown_name, value, error);
}

// Handles "--name", "--name=value" and "--name value". i is the caller's loop index and moves on
// when the next word is consumed as the value.
bool Parser::parse_long(size_t &i, YError **error) {
  const char *word = words_[i];
  const char *eq = strchr(word + 2, '=');
  std::string name = eq ? std::string(word + 2, eq) : std::string(word + 2);

  // The help switches are tested before the entries, so an entry named "help" is out of reach
  // while help is enabled, and a group named "all" gives way to --help-all.
  if (ctx_->help_enabled) {
    if (name == "help") print_help_and_exit(true, nullptr);
    if (name == "help-all") print_help_and_exit(false, nullptr);
    // If no group has that name the search goes on, so an ordinary option may still be called
    // "help-something".
    if (name.compare(0, 5, "help-") == 0)
      for (auto &g : ctx_->groups)
        if (name.substr(5) == g->name) print_help_and_exit(false, g.get());
  }

  Found f = find_long(name);
  if (!f.entry) {
    // The word is not marked as used, so it stays in the vector.
    if (ctx_->ignore_unknown) return true;
    y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_UNKNOWN_OPTION, _("Unknown option %s"), word);
    return false;
  }
  std::string shown = "--" + name;
  // Marking before the value is checked does no harm, because the marks are read only after a
  // successful run.
  used_[i] = true;
  if (!takes_value(*f.entry)) {
    // Even an empty value, as in "--verbose=", is refused here.
    if (eq) {
      y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE,
                  _("Option %s does not take a value"), shown.c_str());
      return false;
    }
    return take(f, shown, nullptr, error);
  }
  // "--name=" passes an empty string, which string options accept and numeric ones refuse.
  if (eq) return take(f, shown, eq + 1, error);
  // An optional value is never looked for in the next word: in "--color red" the callback gets
  // null and "red" is treated as a plain word.
  if (optional_value(*f.entry)) return take(f, shown, nullptr, error);
  if (i + 1 >= words_.size()) {
    y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE, _("Missing argument for %s"),
                shown.c_str());
    return false;
  }
  // The next word is taken whatever it looks like, so "--level -3" gives "-3".
  used_[++i] = true;
  return take(f, shown, words_[i], error);
}

// Walks a cluster of letters such as "-vx". Flags continue the walk; the first letter that takes a
// value ends it, as the rest of the word or the next word belongs to that letter.
bool Parser::parse_short(size_t &i, YError **error) {
  const char *word = words_[i];
  // Remembers the cluster's own index, since i moves on when the value is in the next word.
  size_t at = i;
  std::string unknown;  // letters left for someone else when unknown options are ignored
  for (const char *p = word + 1; *p; ++p) {
    char c = *p;
    if (ctx_->help_enabled && (c == 'h' || c == '?')) print_help_and_exit(true, nullptr);
    Found f = find_short(c);
    if (!f.entry) {
      if (ctx_->ignore_unknown) {
        unknown += c;
        continue;
      }
      y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_UNKNOWN_OPTION, _("Unknown option %s"),
                  (std::string("-") + c).c_str());
      return false;
    }
    std::string shown = std::string("-") + c;
    if (!takes_value(*f.entry)) {
      if (!take(f, shown, nullptr, error)) return false;
      continue;
    }
    // The rest of the word is the value (-ovalue), else the next word (-o value).
    bool ok;
    // What follows is passed as it stands: "-n5" gives "5", but "-n=5" gives "=5".
    if (p[1]) {
      ok = take(f, shown, p + 1, error);
    } else if (optional_value(*f.entry)) {
      ok = take(f, shown, nullptr, error);
    } else if (i + 1 < words_.size()) {
      used_[++i] = true;
      ok = take(f, shown, words_[i], error);
    } else {
      y_set_error(error, Y_OPTION_ERROR, Y_OPTION_ERROR_BAD_VALUE, _("Missing argument for %s"),
                  shown.c_str());
      return false;
    }
    if (!ok) return false;
    break;
  }
  // Fully used clusters are removed, and fully unknown ones stay as they were. A mixed one is
  // rewritten: "-avb" with just v unknown leaves one letter of three and becomes "-v".
  if (unknown.empty())
    used_[at] = true;
  else if (unknown.size() != strlen(word) - 1)
    rewritten[at] = "-" + unknown;
  return true;
}

bool Parser::run(YError **error) {
  // Looked up once, as the entries do not change during the walk. Without such an entry plain
  // words stay in the vector.
  Found remaining = find_remaining();
  bool options_done = false;
  // Starts at 1 because words_[0] is the program name.
  for (size_t i = 1; i < words_.size(); ++i) {
    const char *word = words_[i];
    // A lone "-", the customary name for standard input, and an empty word count as plain words.
    bool positional = options_done || word[0] != '-' || word[1] == '\0';
    if (!positional && strcmp(word, "--") == 0) {
      used_[i] = true;
      options_done = true;
      continue;
    }
    if (positional) {
      if (remaining.entry) {
        used_[i] = true;
        if (!take(remaining, "", word, error)) return false;
      }
      continue;
    }
    if (!(word[1] == '-' ? parse_long(i, error) : parse_short(i, error))) return false;
  }
  commit();
  return true;
}

// Writes the collected values to the caller's variables. Entries that did not occur have no
// record, so their variables keep their defaults. A string pointer already there is overwritten
// without being freed.
void Parser::commit() {
  for (auto &[entry, p] : pending_) {
    switch (p.arg) {
      case Y_OPTION_ARG_NONE: *static_cast<yboolean *>(p.target) = p.flag; break;
      case Y_OPTION_ARG_STRING:
      case Y_OPTION_ARG_FILENAME: *static_cast<char **>(p.target) = y_strdup(p.text.c_str()); break;
      case Y_OPTION_ARG_STRING_ARRAY:
      case Y_OPTION_ARG_FILENAME_ARRAY: {
        // One slot more than the strings, for the closing null that lets the caller free the
        // vector as a whole.
        auto **v = static_cast<char **>(y_malloc_n(p.list.size() + 1, sizeof(char *)));
        for (size_t k = 0; k < p.list.size(); ++k) v[k] = y_strdup(p.list[k].c_str());
        v[p.list.size()] = nullptr;
        *static_cast<char ***>(p.target) = v;
        break;
      }
      // The cast loses nothing, because store has checked the range.
      case Y_OPTION_ARG_INT: *static_cast<int *>(p.target) = static_cast<int>(p.integer); break;
      case Y_OPTION_ARG_INT64: *static_cast<yint64 *>(p.target) = p.integer; break;
      case Y_OPTION_ARG_DOUBLE: *static_cast<double *>(p.target) = p.real; break;
      case Y_OPTION_ARG_CALLBACK: break;
    }
  }
}

// Runs the parse over words; fills kept with the surviving words' text
// (index into words, or a rewritten text).
bool parse_words(YOptionContext *ctx, std::vector<char *> &words,
                 std::vector<std::optional<std::string>> &rewritten_kept, std::vector<size_t> &kept,
                 YError **error) {
  if (!words.empty() && words[0]) {
    // Recorded before the walk, since a help switch prints this name on the usage line. It changes
    // even if the parse then fails.
    ctx->prgname = y_path_basename(words[0]);
    // A name the program chose for itself is not replaced.
    if (!y_get_prgname()) y_set_prgname(ctx->prgname.c_str());
  }
  YError *local = nullptr;
  bool ok = true;
  std::optional<Parser> parser;
  // An empty vector has no program name to keep and counts as a success with nothing stored.
  if (!words.empty()) {
    parser.emplace(ctx, words);
    ok = parser->run(&local);
  }
  if (!ok) {
    if (!local)
      local =
          y_error_new_literal(Y_OPTION_ERROR, Y_OPTION_ERROR_FAILED, _("Error parsing options"));
    y_propagate_error(error, local);
    return false;
  }
  if (parser) {
    kept = parser->kept();
    for (size_t k : kept) {
      auto it = parser->rewritten.find(k);
      // rewritten_kept runs parallel to kept; nullopt means the word keeps its text.
      rewritten_kept.push_back(it == parser->rewritten.end() ? std::nullopt
                                                             : std::optional(it->second));
    }
  }
  return true;
}

}  // namespace

yboolean y_option_context_parse(YOptionContext *context, int *argc, char ***argv, YError **error) {
  y_return_val_if_fail(context != nullptr, FALSE);
  std::vector<char *> words;
  if (argc && argv && *argv)
    for (int i = 0; i < *argc; ++i) words.push_back((*argv)[i]);
  std::vector<std::optional<std::string>> rewritten;
  std::vector<size_t> kept;
  // The caller's array is first written below this point, so a failure leaves it as it was.
  if (!parse_words(context, words, rewritten, kept, error)) return FALSE;
  if (words.empty()) return TRUE;
  for (size_t k = 0; k < kept.size(); ++k) {
    char *word = words[kept[k]];
    // A cluster of short options loses the letters we used; the caller's
    // string is shortened in place (it only ever gets shorter).
    if (rewritten[k]) memcpy(word, rewritten[k]->c_str(), rewritten[k]->size() + 1);
    (*argv)[k] = word;
  }
  // Only a vector that shrank gets a new terminator: the caller's array may
  // hold exactly argc words.
  if (kept.size() < words.size()) (*argv)[kept.size()] = nullptr;
  *argc = static_cast<int>(kept.size());
  return TRUE;
}

yboolean y_option_context_parse_strv(YOptionContext *context, char ***arguments, YError **error) {
  y_return_val_if_fail(context != nullptr, FALSE);
  y_return_val_if_fail(arguments != nullptr, FALSE);
  std::vector<char *> words;
  // Works on copies of the pointers, because the caller's vector is overwritten while the removed
  // words still have to be found and freed.
  for (char **p = *arguments; p && *p; ++p) words.push_back(*p);
  std::vector<std::optional<std::string>> rewritten;
  std::vector<size_t> kept;
  if (!parse_words(context, words, rewritten, kept, error)) return FALSE;
  if (words.empty()) return TRUE;
  std::vector<bool> keep(words.size(), false);
  for (size_t k = 0; k < kept.size(); ++k) {
    keep[kept[k]] = true;
    // The copy fits with its terminator, because a rewritten cluster has lost at least one letter.
    if (rewritten[k]) memcpy(words[kept[k]], rewritten[k]->c_str(), rewritten[k]->size() + 1);
    (*arguments)[k] = words[kept[k]];
  }
  (*arguments)[kept.size()] = nullptr;
  // Frees the words that were taken out. Stored values do not point into them, as store and commit
  // made copies.
  for (size_t i = 0; i < words.size(); ++i)
    if (!keep[i]) y_free(words[i]);
  return TRUE;
}
