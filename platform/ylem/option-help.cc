// Help texts of the option parser: summary, groups and aligned columns.
#include <algorithm>
#include <cstring>
#include <libintl.h>

#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/option-private.h"

namespace {

// Builds the help text of an option context as one string. The main function gathers sections of
// rows first, then measures the widest left column and prints, because the padding of the first
// row depends on the last. Rows come from the entries that pass the visibility test, with texts
// translated through the group that owns them. Column widths count UTF-8 characters rather than
// bytes, by skipping continuation bytes, so translated placeholders still line up.
size_t display_width(const std::string &s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xc0) != 0x80) ++n;
  return n;
}

// An empty long name marks the entry that receives plain words. It has no switch to print, so it
// is left out like a hidden one.
bool shown(const YOptionEntry &e) {
  return !(e.flags & Y_OPTION_FLAG_HIDDEN) && e.long_name && *e.long_name;
}

struct Row {
  std::string left, text;
};

// Builds the left column with its indent, such as "  -o, --output=FILE". When some option has a
// short form, one without it gets four blanks, the width of "-o, ", so the long names line up.
std::string entry_left(const YOptionGroup &g, const YOptionEntry &e, bool any_short) {
  std::string left = "  ";
  if (e.short_name) {
    left += '-';
    left += e.short_name;
    left += ", ";
  } else if (any_short) {
    left += "    ";
  }
  left += "--";
  left += e.long_name;
  bool takes_value = e.arg != Y_OPTION_ARG_NONE &&
                     !(e.arg == Y_OPTION_ARG_CALLBACK && (e.flags & Y_OPTION_FLAG_NO_ARG));
  // An option that takes a value but has no arg_description is listed without any "=" part.
  if (takes_value && e.arg_description) {
    // An optional value is shown in brackets, as in "--color[=WHEN]", because it must be attached
    // to the switch.
    left += (e.arg == Y_OPTION_ARG_CALLBACK && (e.flags & Y_OPTION_FLAG_OPTIONAL_ARG)) ? "[=" : "=";
    left += g.translate(e.arg_description);
    if (e.arg == Y_OPTION_ARG_CALLBACK && (e.flags & Y_OPTION_FLAG_OPTIONAL_ARG)) left += "]";
  }
  return left;
}

struct Section {
  std::string title;
  std::vector<Row> rows;
};

// in_main_only restricts the rows to entries flagged for the main list; it is used to borrow such
// entries from the other groups.
void add_rows(Section &s, const YOptionGroup &g, bool any_short, bool in_main_only) {
  for (const YOptionEntry &e : g.entries) {
    if (!shown(e)) continue;
    if (in_main_only && !(e.flags & Y_OPTION_FLAG_IN_MAIN)) continue;
    s.rows.push_back(
        {entry_left(g, e, any_short), e.description ? g.translate(e.description) : ""});
  }
}

bool group_has_shown(const YOptionGroup &g) {
  return std::any_of(g.entries.begin(), g.entries.end(), shown);
}

}  // namespace

// With only set, lists that group; with main_help, the main entries plus those flagged for the
// main list; with neither, everything.
std::string y_option_help_text(YOptionContext *ctx, bool main_help, YOptionGroup *only) {
  YOptionGroup &main = ctx->main();
  std::vector<YOptionGroup *> all{&main};
  for (auto &g : ctx->groups) all.push_back(g.get());

  // The -h row already has a short form, so enabled help reserves the short column by itself.
  bool any_short = ctx->help_enabled;
  for (YOptionGroup *g : all)
    for (const YOptionEntry &e : g->entries)
      if (shown(e) && e.short_name) any_short = true;

  std::vector<Section> sections;
  if (ctx->help_enabled) {
    Section help{_("Help Options:"), {}};
    help.rows.push_back({"  -h, --help", _("Show help options")});
    // Groups whose entries are all hidden get no --help-GROUP line, and if no group has a visible
    // entry --help-all is dropped too.
    bool have_groups = std::any_of(ctx->groups.begin(), ctx->groups.end(),
                                   [](auto &g) { return group_has_shown(*g); });
    if (have_groups) {
      help.rows.push_back({std::string("  ") + (any_short ? "    " : "") + "--help-all",
                           _("Show all help options")});
      for (auto &g : ctx->groups)
        if (group_has_shown(*g))
          help.rows.push_back({std::string("  ") + (any_short ? "    " : "") + "--help-" + g->name,
                               g->translate(g->help_description.c_str())});
    }
    sections.push_back(std::move(help));
  }

  // A group without visible rows adds no section, so no bare title is printed.
  auto group_section = [&](YOptionGroup *g) {
    Section s{g->translate(g->description.c_str()), {}};
    add_rows(s, *g, any_short, false);
    if (!s.rows.empty()) sections.push_back(std::move(s));
  };
  // Without the help switches no --help-GROUP can reach the groups, so the
  // main help lists them itself.
  bool all_groups = !only && (!main_help || !ctx->help_enabled);
  if (only && only != &main) {
    group_section(only);
  } else if (all_groups) {
    for (auto &g : ctx->groups) group_section(g.get());
  }
  // The main entries are skipped just when the help of one other group was asked for.
  if (main_help || !only || only == &main) {
    Section s{_("Application Options:"), {}};
    add_rows(s, main, any_short, false);
    // When the groups have sections of their own, their flagged entries are already listed there;
    // adding them here would show them twice.
    if (main_help && !all_groups)
      for (auto &g : ctx->groups) add_rows(s, *g, any_short, true);
    if (!s.rows.empty()) sections.push_back(std::move(s));
  }

  size_t width = 0;
  for (const Section &s : sections)
    for (const Row &r : s.rows) width = std::max(width, display_width(r.left));
  // Two blanks separate the widest left column from the texts: if "  -h, --help" (12) is the
  // widest, texts start at column 14. The width spans all sections, and the padding subtraction
  // below cannot wrap since no row is wider.
  width += 2;

  // The context has a name only after a parse, so help requested earlier falls back to the
  // process-wide name.
  const char *prg = !ctx->prgname.empty() ? ctx->prgname.c_str()
                    : y_get_prgname()     ? y_get_prgname()
                                          : "<unknown>";
  std::string out = _("Usage:");
  out += "\n  ";
  out += prg;
  bool has_options = ctx->help_enabled;
  for (YOptionGroup *g : all)
    if (group_has_shown(*g)) has_options = true;
  if (has_options) {
    out += " [";
    out += _("OPTION");
    out += "\u2026]";
  }
  if (ctx->has_parameter_string) {
    out += ' ';
    out += main.translate(ctx->parameter_string.c_str());
  }
  out += "\n\n";
  if (!ctx->summary.empty()) {
    out += main.translate(ctx->summary.c_str());
    out += "\n\n";
  }
  for (const Section &s : sections) {
    out += s.title;
    out += '\n';
    for (const Row &r : s.rows) {
      out += r.left;
      if (!r.text.empty()) {
        out.append(width - display_width(r.left), ' ');
        // Continuation lines of a multi-line description line up under its start.
        for (char c : r.text) {
          out += c;
          if (c == '\n') out.append(width, ' ');
        }
      }
      out += '\n';
    }
    out += '\n';
  }
  // Like the summary, the closing description belongs to no group and is translated in the main
  // group's domain.
  if (!ctx->description.empty()) {
    out += main.translate(ctx->description.c_str());
    out += '\n';
  }
  return out;
}
