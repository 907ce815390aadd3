// The programs that write an output file, each with a fixture that makes it
// write one to a path the test chooses: the tables of this folder run every
// case on each of them.
#pragma once

#include <string>
#include <vector>

#include "cli.h"

namespace faults {

struct Writer {
  const char *name;
  // Fills `dir` with the program's input and returns the arguments that make
  // it write its output to `output` (a path in another directory).
  std::vector<std::string> (*prepare)(const cli::TempDir &dir, const std::string &output);
  // Where the output goes for the arguments of prepare(): the programs that
  // name it after their input directory cannot be told another name.
  std::string (*output_in)(const cli::TempDir &out);
};

const std::vector<Writer> &writers();

}  // namespace faults
