// Running ylem-compile-schemas on small source directories.
#pragma once

#include "cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace schema_cli {

// Runs the compiler in the C locale with the arguments given.
cli::Result compile(const std::vector<std::string> &args, const std::string &cwd = "");

// "<schemalist>BODY</schemalist>" with an XML declaration.
std::string schemalist(const std::string &body);

// A run is expected to have rolled one file back: PATH, the markup parser's
// position prefix, then MESSAGE and the "ignored" ending (or the strict one).
::testing::AssertionResult FileFailed(const std::string &err, const std::string &path,
                                      const std::string &message, bool strict = false);

}  // namespace schema_cli
