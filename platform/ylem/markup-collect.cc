// The attribute collector of the markup parser.
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/markup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <iterator>
#include <span>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// One attribute the caller asked for, as read from the variable arguments: kind is the type with
// its flags masked off, and a null target means the value is checked and then dropped. collect
// pairs these entries with the attributes present, so that found[k] there belongs to wanted[k].
struct Wanted {
  int kind;
  bool optional;
  const char *name;
  void *target;
};

// The comparison ignores case but takes whole words, so "YES" and "y" pass while "ye" does not.
// When it returns false, out is left as it was.
bool parse_boolean(const char *text, bool *out) {
  static const char *const truths[] = {"true", "t", "yes", "y", "on", "1"};
  static const char *const lies[] = {"false", "f", "no", "n", "off", "0"};
  for (const char *w : truths)
    if (strcasecmp(text, w) == 0) return *out = true, true;
  for (const char *w : lies)
    if (strcasecmp(text, w) == 0) return *out = false, true;
  return false;
}

// Puts a target into its absent state, which for a tristate is -1 so that it differs from a false
// 0. The target must already hold a valid value, because the copy kind is freed here.
void reset_target(const Wanted &w) {
  if (!w.target) return;
  switch (w.kind) {
    case Y_MARKUP_COLLECT_STRING: *static_cast<const char **>(w.target) = nullptr; break;
    case Y_MARKUP_COLLECT_STRDUP: {
      char **p = static_cast<char **>(w.target);
      free(*p);
      *p = nullptr;
      break;
    }
    case Y_MARKUP_COLLECT_BOOLEAN: *static_cast<yboolean *>(w.target) = FALSE; break;
    case Y_MARKUP_COLLECT_TRISTATE: *static_cast<int *>(w.target) = -1; break;
    default: break;
  }
}

// Fills one target from the attribute's value (null: absent).
bool store(const char *element, const Wanted &w, const char *value, YError **error) {
  if (!value) {
    reset_target(w);
    return true;
  }
  if (w.kind == Y_MARKUP_COLLECT_BOOLEAN || w.kind == Y_MARKUP_COLLECT_TRISTATE) {
    bool b;
    if (!parse_boolean(value, &b)) {
      y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                  _("element “%s”, attribute “%s”, value “%s” cannot be parsed as a boolean "
                    "value"),
                  element, w.name, value);
      return false;
    }
    // Tested only after parsing, so a malformed boolean is an error even when the caller has no
    // use for the value.
    if (!w.target) return true;
    if (w.kind == Y_MARKUP_COLLECT_BOOLEAN)
      *static_cast<yboolean *>(w.target) = b ? TRUE : FALSE;
    else
      *static_cast<int *>(w.target) = b ? 1 : 0;
    return true;
  }
  if (!w.target) return true;
  // A string target borrows the pointer from the values array and lives no longer than that
  // string, while the copy kind gets memory of its own, to be released with free.
  if (w.kind == Y_MARKUP_COLLECT_STRING)
    *static_cast<const char **>(w.target) = value;
  else
    *static_cast<char **>(w.target) = strdup(value);
  return true;
}

// Attribute names are a few bytes long and mostly differ in their first
// one: a plain loop beats a call into strcmp.
bool same_name(const char *a, const char *b) {
  for (; *a == *b; a++, b++)
    if (*a == '\0') return true;
  return false;
}

bool collect(const char *element, const char **names, const char **values,
             std::span<const Wanted> wanted, const char **found, YError **error) {
  // Each attribute goes to the first wanted entry of its name; a second
  // attribute for the same entry repeats an earlier one.
  for (size_t i = 0; names[i]; i++) {
    size_t k = 0;
    while (k < wanted.size() && !same_name(wanted[k].name, names[i])) k++;
    if (k < wanted.size() && found[k]) {
      y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                  _("attribute “%s” given multiple times for element “%s”"), names[i], element);
      return false;
    }
    if (k == wanted.size()) {
      y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_UNKNOWN_ATTRIBUTE,
                  _("attribute “%s” invalid for element “%s”"), names[i], element);
      return false;
    }
    found[k] = values[i];
  }
  // Runs only once the attributes are all matched, so an unknown or repeated one is reported
  // before a missing one, and before any target is filled.
  for (size_t k = 0; k < wanted.size(); k++) {
    const Wanted &w = wanted[k];
    // A name the caller listed twice would be matched only in its first entry and leave the second
    // looking absent, so it is refused.
    for (size_t j = 0; j < k; j++) {
      if (same_name(wanted[j].name, w.name)) {
        y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                    _("attribute “%s” given multiple times for element “%s”"), w.name, element);
        return false;
      }
    }
    const char *value = found[k];
    if (!value && !w.optional) {
      y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_MISSING_ATTRIBUTE,
                  _("element “%s” requires attribute “%s”"), element, w.name);
      return false;
    }
    if (!store(element, w, value, error)) return false;
  }
  return true;
}

}  // namespace

// The list runs type, name, target and so on, and ends with a lone Y_MARKUP_COLLECT_INVALID. A
// malformed list returns before any target is touched; a later failure leaves the targets cleared.
yboolean y_markup_collect_attributes(const char *element_name, const char **attribute_names,
                                     const char **attribute_values, YError **error, int first_type,
                                     const char *first_attr, ...) {
  y_return_val_if_fail(element_name != nullptr, FALSE);
  y_return_val_if_fail(attribute_names != nullptr && attribute_values != nullptr, FALSE);
  // Callers name a handful of attributes: those fit on the stack, more
  // spill into the vector.
  Wanted few[8];
  std::vector<Wanted> many;
  size_t n_wanted = 0;
  va_list args;
  va_start(args, first_attr);
  int type = first_type;
  const char *name = first_attr;
  bool valid = true;
  while (type != Y_MARKUP_COLLECT_INVALID) {
    void *target = va_arg(args, void *);
    int kind = type & 0xffff;
    // A tristate is never required, since -1 already tells the caller that the attribute was
    // absent.
    bool optional = (type & Y_MARKUP_COLLECT_OPTIONAL) || kind == Y_MARKUP_COLLECT_TRISTATE;
    if (kind < Y_MARKUP_COLLECT_STRING || kind > Y_MARKUP_COLLECT_TRISTATE || !name) {
      valid = false;
      break;
    }
    Wanted w{kind, optional, name, target};
    if (n_wanted < std::size(few)) {
      few[n_wanted] = w;
    } else {
      // The ninth entry brings the first eight along, so many is either empty or holds the whole
      // list, and many.empty() later tells which storage is in use.
      if (many.empty()) many.assign(few, few + n_wanted);
      many.push_back(w);
    }
    n_wanted++;
    type = va_arg(args, int);
    // No name follows the terminator, so reading one there would run past the arguments.
    if (type != Y_MARKUP_COLLECT_INVALID) name = va_arg(args, const char *);
  }
  va_end(args);
  y_return_val_if_fail(valid, FALSE);
  std::span<const Wanted> wanted =
      many.empty() ? std::span<const Wanted>(few, n_wanted) : std::span<const Wanted>(many);

  // Targets start out cleared so that a failure leaves nothing half-set.
  for (const Wanted &w : wanted) {
    if (!w.target) continue;
    // The caller's pointer may be uninitialized at this point, so it is overwritten without the
    // free that reset_target would do.
    if (w.kind == Y_MARKUP_COLLECT_STRDUP)
      *static_cast<char **>(w.target) = nullptr;
    else
      reset_target(w);
  }
  const char *few_found[std::size(few)];
  std::fill_n(few_found, many.empty() ? n_wanted : 0, nullptr);
  std::vector<const char *> many_found(many.size());
  const char **found = many.empty() ? few_found : many_found.data();
  if (collect(element_name, attribute_names, attribute_values, wanted, found, error)) return TRUE;
  // Entries ahead of the failing one may already be stored. Copy targets were nulled above, so
  // each now holds null or a strdup result that reset_target can free.
  for (const Wanted &w : wanted) reset_target(w);
  return FALSE;
}
