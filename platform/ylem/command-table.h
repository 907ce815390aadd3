// Command tables of the tools that take a command word (ydbus, ysettings,
// yresource, yapplication): one row per command, from which the tool's
// dispatch, its general help, each command's help with its argument block
// and the list of commands offered for completion all come. The texts are
// the tool's own; this only lays them out.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "ylem/i18n.h"
#include "ylem/strfuncs.h"

// One line of a command's argument block. With a description, the word and
// the description are laid out in columns (the word column as wide as the
// command's longest word); without, the word is the whole line, laid out by
// its translator. Both are untranslated here.
struct YCommandArgument {
  const char *word;
  const char *description = nullptr;
};

// A row of a command table. Run is the tool's handler type.
template <typename Handler>
struct YCommand {
  using Run = Handler;
  const char *name;
  const char *synopsis;     // untranslated argument words; "" or null for none
  const char *description;  // untranslated; the text of the command's own help
  const char *summary;  // untranslated line in the general help; null: neither listed nor offered
  int min_words;        // the command word included
  int max_words;        // kYCommandAnyWords: no limit
  Run run;              // null: the tool answers the command itself (help)
  std::span<const YCommandArgument> arguments = {};
  int listing_rank = 0;  // place in the general help; ties keep the table's order
};

inline constexpr int kYCommandAnyWords = 1 << 30;

template <typename Run>
class YCommandTable {
 public:
  using Row = YCommand<Run>;

  constexpr explicit YCommandTable(std::span<const Row> rows) : rows_(rows) {}

  // The row named name, whatever the number of words; null when none is.
  const Row *find(const char *name) const {
    if (!name) return nullptr;
    for (const Row &row : rows_)
      if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
  }

  // The row named name when it takes n_words words; null otherwise.
  const Row *find(const char *name, int n_words) const {
    const Row *row = find(name);
    return row && accepts(*row, n_words) ? row : nullptr;
  }

  static bool accepts(const Row &row, int n_words) {
    return n_words >= row.min_words && n_words <= row.max_words;
  }

  // The listed commands in the order of the general help.
  std::vector<const Row *> listed() const {
    std::vector<const Row *> out;
    for (const Row &row : rows_)
      if (row.summary) out.push_back(&row);
    std::stable_sort(out.begin(), out.end(),
                     [](const Row *a, const Row *b) { return a->listing_rank < b->listing_rank; });
    return out;
  }

  // The general help's command lines: "  NAME" padded to width (0: the
  // longest listed name), gap, the translated summary.
  std::string summaries(int width, const char *gap) const {
    std::vector<const Row *> rows = listed();
    if (width == 0)
      for (const Row *row : rows) width = std::max(width, static_cast<int>(std::strlen(row->name)));
    std::string text;
    for (const Row *row : rows)
      text += y_str_printf("  %-*s%s%s\n", width, row->name, gap, _(row->summary));
    return text;
  }

  // The words completion offers in place of a command, in table order.
  std::vector<const char *> completions() const {
    std::vector<const char *> out;
    for (const Row &row : rows_)
      if (row.summary) out.push_back(row.name);
    return out;
  }

  // The argument block of row's help, without its heading: each argument's
  // line, translated; columns are separated by gap.
  static std::string arguments(const Row &row, const char *gap) {
    int width = 0;
    for (const YCommandArgument &argument : row.arguments)
      if (argument.description)
        width = std::max(width, static_cast<int>(std::strlen(_(argument.word))));
    std::string text;
    for (const YCommandArgument &argument : row.arguments) {
      if (argument.description)
        text += y_str_printf("  %-*s%s%s\n", width, _(argument.word), gap, _(argument.description));
      else
        text += _(argument.word);
    }
    return text;
  }

 private:
  std::span<const Row> rows_;
};
