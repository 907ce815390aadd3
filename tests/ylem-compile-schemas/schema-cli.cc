// Running ylem-compile-schemas on small source directories.
#include "schema-cli.h"

#include <gtest/gtest.h>

namespace schema_cli {

cli::Result compile(const std::vector<std::string> &args, const std::string &cwd) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(cli::tool("ylem-compile-schemas"));
  for (const std::string &arg : args) argv.push_back(arg);
  cli::Options options;
  options.env.emplace("LC_ALL", std::string("C"));
  options.env["LANGUAGE"] = std::nullopt;
  options.cwd = cwd;
  return cli::run(argv, options);
}

std::string schemalist(const std::string &body) {
  std::string text = "<?xml version=\"1.0\"?>\n<schemalist>";
  text.append(body);
  text.append("</schemalist>\n");
  return text;
}

::testing::AssertionResult FileFailed(const std::string &err, const std::string &path,
                                      const std::string &message, bool strict) {
  std::string head = path;
  head.append(": Error on line ");
  std::string tail = ": ";
  tail.append(message);
  tail.append(".  ");
  tail.append(strict ? "--strict was specified; exiting.\n"
                     : "This entire file has been ignored.\n");
  if (err.compare(0, head.size(), head) == 0 && err.size() >= head.size() + tail.size() &&
      err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "standard error was:\n"
                                       << err << "\nexpected:\n"
                                       << head << "L char C" << tail;
}

}  // namespace schema_cli
