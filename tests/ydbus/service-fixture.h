// A private bus with the test service on it, and a way to run ydbus there.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "private-bus.h"
#include "process.h"

class ServiceTest : public ::testing::Test {
 protected:
  // Starts a test service owning name; returns its unique name.
  std::string start_service(const std::string &name = "org.example.Svc",
                            std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {YDBUS_TEST_SERVICE, "--address", bus.address(), "--name",
                                     name};
    argv.insert(argv.end(), extra.begin(), extra.end());
    services.push_back(std::make_unique<cli::Process>(argv, bus.options()));
    cli::Process &p = *services.back();
    EXPECT_TRUE(p.wait_for_output("\n")) << p.err();
    std::string line = p.out();
    size_t space = line.rfind(' ');
    return line.substr(space + 1, line.find('\n') - space - 1);
  }

  cli::Result ydbus(const std::vector<std::string> &args, cli::Options options = {}) {
    std::vector<std::string> argv = {cli::tool("ydbus")};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli::run(argv, bus.options(options));
  }

  // "ydbus complete LINE CURSOR" with the cursor at the end of the line.
  cli::Result complete(const std::string &line) {
    return ydbus({"complete", line, std::to_string(line.size())});
  }

  cli::PrivateBus bus;
  std::vector<std::unique_ptr<cli::Process>> services;
};
