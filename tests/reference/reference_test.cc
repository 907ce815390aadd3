// The reference built from the public headers: Doxygen finds a /** ... */
// comment for every public function, and the comment of each function that
// returns a pointer names its ownership in exactly one fixed phrase.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cli.h"

namespace {

namespace fs = std::filesystem;

const char *const kPhrases[] = {"(transfer full)", "(transfer none)", "(transfer container)"};

int phrases_in(const std::string &comment) {
  int n = 0;
  for (const char *phrase : kPhrases)
    for (size_t at = comment.find(phrase); at != std::string::npos;
         at = comment.find(phrase, at + 1))
      ++n;
  return n;
}

TEST(Reference, EveryPublicFunctionIsDocumented) {
#ifndef YLEM_REFERENCE_WARNINGS
  GTEST_SKIP() << "Doxygen was not found when the build was configured";
#else
  std::string warnings = cli::read_file(YLEM_REFERENCE_WARNINGS);
  const std::regex undocumented(
      R"(warning: Member (\w+)\(.*\) \(function\) of file (\S+) is not documented)");
  std::vector<std::string> names;
  for (std::sregex_iterator m(warnings.begin(), warnings.end(), undocumented), end; m != end; ++m)
    names.push_back((*m)[1].str() + " (" + (*m)[2].str() + ")");
  std::string listed;
  for (const std::string &name : names) listed += "  " + name + "\n";
  EXPECT_TRUE(names.empty()) << names.size() << " public functions without a /** */ comment:\n"
                             << listed;
#endif
}

TEST(Reference, PointersReturnedSayWhoOwnsThem) {
  // The declaration a comment documents runs from its end to the next ';',
  // '{' or '#'; the return type is what stands before the function's name.
  const std::regex declaration(R"(^\s*([^/]*?)\b(y_\w+)\s*\()");
  std::vector<std::string> faults;
  for (const auto &entry : fs::recursive_directory_iterator(YLEM_SOURCE_DIR "/include")) {
    if (entry.path().extension() != ".h") continue;
    std::string text = cli::read_file(entry.path());
    std::string header = fs::relative(entry.path(), YLEM_SOURCE_DIR "/include");
    for (size_t open = text.find("/**"); open != std::string::npos;
         open = text.find("/**", open + 3)) {
      size_t close = text.find("*/", open + 3);
      if (close == std::string::npos) break;
      std::string comment = text.substr(open, close - open);
      size_t after = close + 2;
      std::string decl = text.substr(after, text.find_first_of(";{#", after) - after);
      std::smatch m;
      if (!std::regex_search(decl, m, declaration)) continue;
      std::string returns = m[1], function = m[2];
      int n = phrases_in(comment);
      if (returns.find('*') != std::string::npos && n != 1)
        faults.push_back(function + " (" + header + ") returns a pointer and has " +
                         std::to_string(n) + " ownership phrases");
      else if (n > 1)
        faults.push_back(function + " (" + header + ") has " + std::to_string(n) +
                         " ownership phrases");
    }
  }
  std::string listed;
  for (const std::string &fault : faults) listed += "  " + fault + "\n";
  EXPECT_TRUE(faults.empty()) << listed;
}

}  // namespace
