// Completion as a user meets it: an interactive bash on a pseudo-terminal,
// with Debian's bash-completion loaded, gets a line typed and a Tab. Bash
// itself splits the line into COMP_WORDS and calls the tool's completion
// function; its replies are recorded and handed back.
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace completion {

struct Completion {
  std::vector<std::string> replies;  // COMPREPLY, in its order
  bool nospace = false;              // bash adds no space after a lone reply
  bool filenames = false;            // bash quotes the replies as file names
};

// Types `line` and a Tab into a bash that has sourced the completion
// script data/completion/`tool`, and returns what the script replied.
// Throws when bash does not reply in time. options.cwd and options.env are
// those of the shell.
Completion complete(const std::string &tool, const std::string &line,
                    const cli::Options &options = {});

}  // namespace completion
