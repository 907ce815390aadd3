// A private settings world for running ysettings: a schema directory
// compiled with the real schema compiler, and XDG, lock and backend
// variables pointing into a temporary directory.
#pragma once

#include "cli.h"
#include "process.h"

#include <memory>
#include <string>
#include <vector>

namespace settings_cli {

// The schemas most tests use: enumerated, flags, choices, ranges, a
// localised default, relocatable and fixed children, inheritance.
extern const char *const kSchemas;

class World {
 public:
  // Compiles `schemas` (the body of a schemalist) into schemadir().
  explicit World(const std::string &schemas = kSchemas);

  std::string schemadir() const { return dir_.file("schemas"); }
  std::string settings_file() const { return dir_.file("config/ylem/settings.ini"); }
  std::string locks_file() const { return dir_.file("locks"); }
  std::string file(const std::string &name) const { return dir_.file(name); }
  const cli::Options &options() const { return options_; }
  cli::Options &options() { return options_; }

  // ysettings --schemadir DIR ARGS...
  cli::Result run(const std::vector<std::string> &args) const;
  // The argument vector of ysettings --schemadir DIR ARGS...
  std::vector<std::string> argv(const std::vector<std::string> &args) const;
  // ysettings --schemadir DIR ARGS... as another user than root (the spare
  // uid 65534), for whom permissions count: the world's directory is made
  // searchable for it. Without setpriv a run as root reports status -1.
  cli::Result run_as_spare_user(const std::vector<std::string> &args);
  // ysettings ARGS... (no --schemadir).
  cli::Result run_plain(const std::vector<std::string> &args) const;
  // Starts ysettings --schemadir DIR ARGS... alongside the test.
  std::unique_ptr<cli::Process> start(const std::vector<std::string> &args) const;

 private:
  cli::TempDir dir_;
  cli::Options options_;
};

}  // namespace settings_cli
