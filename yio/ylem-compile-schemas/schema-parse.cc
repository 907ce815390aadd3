// Reading schema sources: the markup callbacks and the element grammar.
#include "schema-parse.h"

#include "schema-errors.h"
#include "ylem/fileutils.h"
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/markup.h"
#include "ylem/strfuncs.h"

#include <cstring>

namespace {

// An attribute collected with kString has to be present, while one collected with kOptional may be
// absent and then leaves its variable null. This is why the variables below start as null and are
// tested before use.
constexpr int kString = Y_MARKUP_COLLECT_STRING;
constexpr int kOptional = Y_MARKUP_COLLECT_STRING | Y_MARKUP_COLLECT_OPTIONAL;

// Called for every element against each name the grammar knows: the first
// byte settles most comparisons.
bool is(const char *a, const char *b) { return a && a[0] == b[0] && std::strcmp(a, b) == 0; }

const char *or_null(const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; }

void warn(ParseState &, const std::string &text) { y_printerr("%s", text.c_str()); }

// Each schema's "extends" was checked to exist when it was defined, and a
// schema can only extend an earlier one, so the chain ends.
bool is_subclass(const ParseState &state, const char *class_name, const char *possible_parent) {
  // The names are compared before any lookup, so a schema counts as a subclass of itself. If c
  // extends b and b extends a, asking about c and a steps from c to b to a and gives true; asking
  // about a and c stops at a, which extends nothing, and gives false.
  while (std::strcmp(class_name, possible_parent) != 0) {
    const SchemaState *schema = parse_state_find_schema(state, class_name);
    if (!schema || !schema->extends_name) return false;
    class_name = schema->extends_name->c_str();
  }
  return true;
}

// Works only inside a function that has element_name, attribute_names, attribute_values and error
// in scope. It is true when the attributes fit the list; when it is false, the error has been set
// and the action must not run. The closing Y_MARKUP_COLLECT_INVALID ends the list, so a list that
// starts with it accepts no attributes.
#define COLLECT(...)                                                                               \
  y_markup_collect_attributes(element_name, attribute_names, attribute_values, error, __VA_ARGS__, \
                              Y_MARKUP_COLLECT_INVALID)

// Returns true when the element was one the container accepts (its action
// has run, successfully or not); false for a misplaced element.
bool start_known_element(ParseState &state, const char *container, const char *element_name,
                         const char **attribute_names, const char **attribute_values,
                         YError **error) {
  // A null container means the element stands at the top level, where only schemalist is accepted.
  // Its domain is kept in the state as the fallback for schemas inside it.
  if (container == nullptr) {
    if (!is(element_name, "schemalist")) return false;
    const char *domain = nullptr;
    if (COLLECT(kOptional, "gettext-domain", &domain)) {
      if (domain)
        state.schemalist_domain = domain;
      else
        state.schemalist_domain.reset();
    }
    return true;
  }

  // Each container is tested together with the state pointer its actions need. If the pointer is
  // null, control falls through to the final return and the element is reported as misplaced
  // instead of a null pointer being used.
  if (is(container, "schemalist")) {
    if (is(element_name, "schema")) {
      const char *id = nullptr, *path = nullptr, *domain = nullptr, *extends = nullptr,
                 *list_of = nullptr;
      // A schema's own gettext-domain wins over that of the schemalist. With "b" on the schema and
      // "a" on the list it gets "b"; without its own it gets "a"; with neither it gets null.
      if (COLLECT(kString, "id", &id, kOptional, "path", &path, kOptional, "gettext-domain",
                  &domain, kOptional, "extends", &extends, kOptional, "list-of", &list_of))
        parse_state_start_schema(state, id, path,
                                 domain ? domain : or_null(state.schemalist_domain), extends,
                                 list_of, error);
      return true;
    }
    if (is(element_name, "enum") || is(element_name, "flags")) {
      const char *id = nullptr;
      if (COLLECT(kString, "id", &id))
        parse_state_start_enum(state, id, is(element_name, "flags"), error);
      return true;
    }
    return false;
  }

  if (is(container, "schema") && state.schema_state) {
    if (is(element_name, "key")) {
      const char *name = nullptr, *type = nullptr, *enum_type = nullptr, *flags_type = nullptr;
      if (COLLECT(kString, "name", &name, kOptional, "type", &type, kOptional, "enum", &enum_type,
                  kOptional, "flags", &flags_type)) {
        // The type is resolved here because schema_state_add_key sees only the schema and not the
        // tables. A name that is not found arrives there as null beside a non-null enum_type or
        // flags_type, which it reports as not yet defined. If both attributes are given, only the
        // enum is looked up, and the call then refuses the combination.
        const EnumState *named_type = enum_type    ? parse_state_find_type(state, false, enum_type)
                                      : flags_type ? parse_state_find_type(state, true, flags_type)
                                                   : nullptr;
        state.key_state = schema_state_add_key(*state.schema_state, named_type, name, type,
                                               enum_type, flags_type, error);
      }
      return true;
    }
    if (is(element_name, "child")) {
      const char *name = nullptr, *schema = nullptr;
      if (COLLECT(kString, "name", &name, kString, "schema", &schema))
        schema_state_add_child(*state.schema_state, name, schema, error);
      return true;
    }
    if (is(element_name, "override")) {
      const char *name = nullptr, *l10n = nullptr, *context = nullptr;
      // An override holds its value as direct text, not in a nested default element. The call
      // therefore receives both the current key and the text buffer, and the end of the override
      // completes the value.
      if (COLLECT(kString, "name", &name, kOptional, "l10n", &l10n, kOptional, "context", &context))
        schema_state_add_override(*state.schema_state, &state.key_state, &state.string, name, l10n,
                                  context, error);
      return true;
    }
    return false;
  }

  // The key_state pointer is also set while an override is open, but the container name then
  // differs, so an override accepts no child elements.
  if (is(container, "key") && state.key_state) {
    KeyState &key = *state.key_state;
    if (is(element_name, "default")) {
      const char *l10n = nullptr, *context = nullptr;
      if (COLLECT(kOptional, "l10n", &l10n, kOptional, "context", &context))
        key_state_start_default(key, l10n, context, &state.string, error);
      return true;
    }
    if (is(element_name, "summary") || is(element_name, "description")) {
      // An engaged string makes the text callback collect instead of complain. For these two
      // elements the collected text is used by nothing: end_element drops it.
      if (COLLECT(Y_MARKUP_COLLECT_INVALID, nullptr, nullptr)) state.string.emplace();
      return true;
    }
    if (is(element_name, "range")) {
      const char *min = nullptr, *max = nullptr;
      if (COLLECT(kOptional, "min", &min, kOptional, "max", &max))
        key_state_set_range(key, min, max, error);
      return true;
    }
    if (is(element_name, "choices")) {
      if (COLLECT(Y_MARKUP_COLLECT_INVALID, nullptr, nullptr)) key_state_start_choices(key, error);
      return true;
    }
    if (is(element_name, "aliases")) {
      if (COLLECT(Y_MARKUP_COLLECT_INVALID, nullptr, nullptr)) key_state_start_aliases(key, error);
      return true;
    }
    return false;
  }

  if (is(container, "choices") && state.key_state) {
    if (!is(element_name, "choice")) return false;
    const char *value = nullptr;
    if (COLLECT(kString, "value", &value)) key_state_add_choice(*state.key_state, value, error);
    return true;
  }

  if (is(container, "aliases") && state.key_state) {
    if (!is(element_name, "alias")) return false;
    const char *value = nullptr, *target = nullptr;
    if (COLLECT(kString, "value", &value, kString, "target", &target))
      key_state_add_alias(*state.key_state, value, target, error);
    return true;
  }

  // Enum and flags share one branch, since enum_state_new was told which of the two is open.
  if ((is(container, "enum") || is(container, "flags")) && state.enum_state) {
    if (!is(element_name, "value")) return false;
    const char *nick = nullptr, *value = nullptr;
    if (COLLECT(kString, "nick", &nick, kString, "value", &value))
      enum_state_add_value(*state.enum_state, nick, value, error);
    return true;
  }
  return false;
}

void start_element(YMarkupParseContext *context, const char *element_name,
                   const char **attribute_names, const char **attribute_values, void *user_data,
                   YError **error) {
  ParseState &state = *static_cast<ParseState *>(user_data);
  const char *container = y_markup_parse_context_get_parent_element(context);
  // A true result can still mean failure, with the error already set by the action or by COLLECT.
  // Returning here keeps a second error from being put on top of it; only misplaced elements get
  // the messages below.
  if (start_known_element(state, container, element_name, attribute_names, attribute_values, error))
    return;
  if (container)
    schema_error_code(error, Y_MARKUP_ERROR_UNKNOWN_ELEMENT,
                      _("Element <%s> not allowed inside <%s>"), element_name, container);
  else
    schema_error_code(error, Y_MARKUP_ERROR_UNKNOWN_ELEMENT,
                      _("Element <%s> not allowed at the top level"), element_name);
}

// Closes what start_known_element opened. The null checks matter because elements with these names
// can end without a matching object in the state. Whichever branch runs, the text buffer is
// dropped at the end.
void end_element(YMarkupParseContext *, const char *element_name, void *user_data, YError **error) {
  ParseState &state = *static_cast<ParseState *>(user_data);
  if (is(element_name, "schemalist")) {
    state.schemalist_domain.reset();
  } else if (is(element_name, "enum") || is(element_name, "flags")) {
    if (state.enum_state) enum_state_end(&state.enum_state, error);
  } else if (is(element_name, "schema")) {
    // Closing the schema also records its size estimate, which is possible now because all its
    // keys, children and overrides are in place.
    schema_state_end(&state.schema_state);
  } else if (is(element_name, "override")) {
    if (state.key_state) override_state_end(&state.key_state, &state.string, error);
  } else if (is(element_name, "key")) {
    KeyState *key = state.key_state;
    // Cleared before the check for a default, so the state stops pointing at the key whether or
    // not the check fails.
    state.key_state = nullptr;
    if (key && !key->has_default) schema_error(error, "element <default> is required in <key>");
  } else if (is(element_name, "default")) {
    if (state.key_state && state.string)
      key_state_end_default(*state.key_state, &state.string, error);
  } else if (is(element_name, "choices")) {
    if (state.key_state) key_state_end_choices(*state.key_state, error);
  } else if (is(element_name, "aliases")) {
    if (state.key_state) key_state_end_aliases(*state.key_state, error);
  }
  // With the string disengaged, text between elements is again held to the whitespace rule.
  // Leaving it engaged would let stray text after a summary, for example, pass unnoticed.
  state.string.reset();
}

void text(YMarkupParseContext *context, const char *text, ysize text_len, void *user_data,
          YError **error) {
  ParseState &state = *static_cast<ParseState *>(user_data);
  if (state.string) {
    // Appends because the text of one element may arrive in several calls. Whitespace is kept as
    // it comes.
    state.string->append(text, text_len);
    return;
  }
  // Outside a collecting element, indentation and line breaks are let through, and the first other
  // character is an error naming the element around it.
  for (ysize i = 0; i < text_len; i++) {
    if (!y_ascii_isspace(text[i])) {
      const char *element = y_markup_parse_context_get_element(context);
      schema_error(error, _("text may not appear inside <%s>"), element ? element : "");
      return;
    }
  }
}

const YMarkupParser kParser = {start_element, end_element, text, nullptr, nullptr};

// Forgets everything that belongs to one file but keeps the tables, the base and the reader. It
// runs before a parse for a clean start and again after a successful one, when clearing the id
// lists is what makes the definitions permanent: a later rollback no longer finds them.
void start_file(ParseState &state) {
  state.this_file_schemas.clear();
  state.this_file_flagss.clear();
  state.this_file_enums.clear();
  state.schemalist_domain.reset();
  state.schema_state = nullptr;
  state.key_state = nullptr;
  state.enum_state = nullptr;
  state.string.reset();
}

// Creates the reader on first use, so callers can rely on a reference and never see a null reader.
SchemaReader &reader_of(ParseState &state) {
  if (!state.reader) state.reader = std::make_shared<SchemaReader>();
  return *state.reader;
}

// Erases by the recorded ids, so start_file has to come last: it clears those lists. It also nulls
// schema_state, key_state and enum_state, which may point into entries just erased. Schemas
// extending an erased one go too, because they can only have come later in the same file.
void roll_back_file(ParseState &state) {
  for (const std::string &id : state.this_file_schemas) state.schema_table.erase(id);
  for (const std::string &id : state.this_file_flagss) state.flags_table.erase(id);
  for (const std::string &id : state.this_file_enums) state.enum_table.erase(id);
  start_file(state);
}

}  // namespace

void parse_state_share_reader(ParseState &to, ParseState &from) {
  // Makes sure there is a reader to share; otherwise both states would go on to create their own.
  // Once shared, the two states must not parse at the same time, as they use one parser and one
  // buffer.
  reader_of(from);
  to.reader = from.reader;
}

// Looks in the state's own table first and then along the chain of bases. The table keeps
// ownership, so the pointer is good only while the entry stays, which a rollback may end.
SchemaState *parse_state_find_schema(const ParseState &state, std::string_view id) {
  for (const ParseState *s = &state; s; s = s->base) {
    auto it = s->schema_table.find(id);
    if (it != s->schema_table.end()) return it->second.get();
  }
  return nullptr;
}

EnumState *parse_state_find_type(const ParseState &state, bool is_flags, std::string_view id) {
  for (const ParseState *s = &state; s; s = s->base) {
    // Flags and enums live in separate tables, so a flags type and an enum may have the same id.
    const EnumTable &table = is_flags ? s->flags_table : s->enum_table;
    auto it = table.find(id);
    if (it != table.end()) return it->second.get();
  }
  return nullptr;
}

// Every check runs before anything is created, so a refused schema leaves neither a table entry
// nor a recorded id. The referenced schemas must already be known, here or in a base.
bool parse_state_start_schema(ParseState &state, const char *id, const char *path,
                              const char *gettext_domain, const char *extends_name,
                              const char *list_of, YError **error) {
  // The empty key names the list of schemas in the compiled file.
  if (id[0] == '\0') {
    schema_error(error, _("empty schema ids are not permitted"));
    return false;
  }
  if (parse_state_find_schema(state, id)) {
    schema_error(error, _("<schema id='%s'> already specified"), id);
    return false;
  }
  SchemaState *extends = nullptr;
  if (extends_name) {
    extends = parse_state_find_schema(state, extends_name);
    if (!extends) {
      schema_error(error, _("<schema id='%s'> extends not yet existing schema '%s'"), id,
                   extends_name);
      return false;
    }
  }
  if (list_of) {
    const SchemaState *list_schema = parse_state_find_schema(state, list_of);
    if (!list_schema) {
      schema_error(error, _("<schema id='%s'> is list of not yet existing schema '%s'"), id,
                   list_of);
      return false;
    }
    if (list_schema->path) {
      schema_error(error, _("Can not be a list of a schema with a path"));
      return false;
    }
  }
  if (extends) {
    if (extends->path) {
      schema_error(error, _("Can not extend a schema with a path"));
      return false;
    }
    if (list_of) {
      if (!extends->list_of) {
        schema_error(
            error, _("<schema id='%s'> is a list, extending <schema id='%s'> which is not a list"),
            id, extends_name);
        return false;
      }
      // An extending list may narrow its element type but not change it to an unrelated one. If
      // the parent is a list of a, then list-of b is accepted when b is a or extends it.
      if (!is_subclass(state, list_of, extends->list_of->c_str())) {
        schema_error(error,
                     _("<schema id='%s' list-of='%s'> extends <schema id='%s' list-of='%s'> but "
                       "'%s' does not extend '%s'"),
                     id, list_of, extends_name, extends->list_of->c_str(), list_of,
                     extends->list_of->c_str());
        return false;
      }
    } else {
      // Without its own list-of the schema inherits the parent's. The pointer refers to the
      // parent's string, which lives long enough because schema_state_new makes a copy. Being set
      // before the path check, an inherited list-of also brings in the ':/' rule.
      list_of = or_null(extends->list_of);
    }
  }
  if (path) {
    if (!y_str_has_prefix(path, "/") || !y_str_has_suffix(path, "/")) {
      schema_error(error, _("a path, if given, must begin and end with a slash"));
      return false;
    }
    // For a list, "/a/b:/" passes and "/a/b/" is refused; for other schemas both are accepted.
    if (list_of && !y_str_has_suffix(path, ":/")) {
      schema_error(error, _("the path of a list must end with ':/'"));
      return false;
    }
    if (y_str_has_prefix(path, "/apps/") || y_str_has_prefix(path, "/desktop/") ||
        y_str_has_prefix(path, "/system/"))
      warn(state, y_str_printf("warning: Schema '%s' has path '%s'.  Paths starting with '/apps/', "
                               "'/desktop/' or '/system/' are deprecated.\n",
                               id, path));
  }
  SchemaStatePtr schema = schema_state_new(path, gettext_domain, extends, extends_name, list_of);
  // Taken before the move below empties the owning pointer. The move hands over ownership without
  // relocating the schema, so this address stays right.
  state.schema_state = schema.get();
  auto inserted = state.schema_table.emplace(id, std::move(schema));
  state.this_file_schemas.push_back(inserted.first->first);
  return true;
}

bool parse_state_start_enum(ParseState &state, const char *id, bool is_flags, YError **error) {
  EnumTable &table = is_flags ? state.flags_table : state.enum_table;
  // The duplicate check covers the bases as well, while the new type goes only into this state's
  // own table.
  if (parse_state_find_type(state, is_flags, id)) {
    schema_error(error, _("<%s id='%s'> already specified"), is_flags ? "flags" : "enum", id);
    return false;
  }
  EnumStatePtr type = enum_state_new(is_flags);
  state.enum_state = type.get();
  table.emplace(id, std::move(type));
  (is_flags ? state.this_file_flagss : state.this_file_enums).push_back(id);
  return true;
}

// Tables change while the text is being parsed, so a failure halfway has to be undone by
// roll_back_file, whereas success ends in start_file and keeps the definitions.
bool parse_yschema_contents(ParseState &state, std::string_view contents, YError **error) {
  start_file(state);
  SchemaReader &reader = reader_of(state);
  if (reader.markup)
    y_markup_parse_context_reset(reader.markup.get(), &state);
  else
    reader.markup.reset(y_markup_parse_context_new(
        &kParser,
        Y_MARKUP_TREAT_CDATA_AS_TEXT | Y_MARKUP_PREFIX_ERROR_POSITION | Y_MARKUP_IGNORE_QUALIFIED,
        &state, nullptr));
  YMarkupParseContext *context = reader.markup.get();
  bool ok = y_markup_parse_context_parse_document(context, contents.data(),
                                                  static_cast<yssize>(contents.size()), error);
  if (!ok)
    roll_back_file(state);
  else
    start_file(state);
  return ok;
}

bool parse_yschema_file(ParseState &state, const std::string &path, bool strict) {
  YErrorHolder error;
  // The buffer belongs to the shared reader and is reused for each file. The parse below works on
  // a view of it, so it must not be changed until the parse returns.
  std::string &contents = reader_of(state).contents;
  if (!y_file_get_contents(path.c_str(), contents, error.out())) {
    y_printerr("%s\n", error->message);
    return true;
  }
  // By the time a failure is reported, the file's definitions are already removed, so the run can
  // go on with the next file unless strict is set.
  if (parse_yschema_contents(state, contents, error.out())) return true;
  y_printerr("%s: %s.  ", path.c_str(), error->message);
  if (strict) {
    y_printerr("%s", _("--strict was specified; exiting.\n"));
    return false;
  }
  y_printerr("%s", _("This entire file has been ignored.\n"));
  return true;
}
