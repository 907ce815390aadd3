// Runs yapplication with private data directories, and the desktop files
// the tests put there; never the machine's own applications or buses.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"

class AppTest : public ::testing::Test {
 protected:
  // relative to the user data directory ("user/...") or a system one ("sys/...").
  void desktop_file(const std::string &relative, const std::string &content) {
    std::filesystem::path path = std::filesystem::path(data.path()) / relative;
    std::filesystem::create_directories(path.parent_path());
    cli::write_file(path.string(), content);
  }

  cli::Options base_options(cli::Options options = {}) const {
    options.env["XDG_DATA_HOME"] = data.file("user");
    options.env["XDG_DATA_DIRS"] = data.file("sys") + ":" + data.file("sys2");
    options.env.try_emplace("DESKTOP_STARTUP_ID", std::nullopt);
    options.env.try_emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + data.file("no-bus"));
    options.env.try_emplace("XDG_RUNTIME_DIR", data.file("runtime"));
    return options;
  }

  virtual cli::Options options(cli::Options o = {}) const { return base_options(std::move(o)); }

  cli::Result app(const std::vector<std::string> &args, cli::Options o = {}) const {
    std::vector<std::string> argv = {cli::tool("yapplication")};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli::run(argv, options(std::move(o)));
  }

  cli::TempDir data;
};
