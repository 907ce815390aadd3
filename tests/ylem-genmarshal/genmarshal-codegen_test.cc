// The generator's table lookups and text helpers, linked in directly: the
// parts the whole-output tests cannot reach (an overfull padded field).
#include "genmarshal.h"

#include "ylem/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> warnings;

void capture(const char *domain, YLogLevelFlags level, const char *message, void *) {
  if (level & Y_LOG_LEVEL_WARNING) warnings.push_back(std::string(domain) + ": " + message);
}

TEST(GenmarshalCodegen, PadWarnsAndSetsBitTwoWhenOverfull) {
  y_log_set_default_handler(capture, nullptr);
  warnings.clear();
  GenmarshalRun run;
  EXPECT_STREQ(pad(run, "yint"), "yint        ");
  EXPECT_STREQ(pad(run, "12345678901"), "12345678901 ");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(warnings.empty());

  EXPECT_STREQ(pad(run, "YParamSpec**"), "YParamSpec** ");
  EXPECT_EQ(run.exit_status, 2);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Ylem-Genmarshal: overfull string (12 bytes) for padspace");
  y_log_set_default_handler(nullptr, nullptr);

  EXPECT_STREQ(indent(0), "");
  EXPECT_STREQ(indent(47), std::string(47, ' ').c_str());
  EXPECT_STREQ(indent(3), "   ");
}

TEST(GenmarshalCodegen, TableLookupIsExactAndLeavesUnknownWordsAlone) {
  struct Row {
    const char *keyword;
    bool found;
    const char *sig_name, *ctype, *promoted, *box;
  };
  const Row rows[] = {
      {"BOOL", true, "BOOLEAN", "yboolean", "yboolean", nullptr},
      {"NONE", true, "VOID", "void", "void", nullptr},
      {"FLOAT", true, "FLOAT", "yfloat", "ydouble", nullptr},
      {"BOXED", true, "BOXED", "ypointer", "ypointer", "y_boxed_copy"},
      {"bool", false, nullptr, nullptr, nullptr, nullptr},
      {"INTEGER", false, nullptr, nullptr, nullptr, nullptr},
  };
  for (const Row &row : rows) {
    InArgument in = new_in_arg(row.keyword);
    EXPECT_EQ(complete_in_arg(&in), row.found) << row.keyword;
    EXPECT_EQ(in.keyword, row.keyword);
    EXPECT_STREQ(in.sig_name, row.sig_name);
    EXPECT_STREQ(in.ctype, row.ctype);
    EXPECT_STREQ(in.promoted_ctype, row.promoted);
    EXPECT_STREQ(in.box, row.box);
  }
  InArgument object = new_in_arg("OBJECT");
  ASSERT_TRUE(complete_in_arg(&object));
  EXPECT_TRUE(object.box_ignores_static);
  EXPECT_FALSE(object.box_takes_type);

  auto out = new_out_arg("STRING");
  ASSERT_TRUE(complete_out_arg(out.get()));
  EXPECT_STREQ(out->ctype, "ychar*");
  EXPECT_STREQ(out->setter, "y_value_take_string");
  auto none = new_out_arg("NONE");
  ASSERT_TRUE(complete_out_arg(none.get()));
  EXPECT_STREQ(none->sig_name, "VOID");
  EXPECT_EQ(none->setter, nullptr);
  auto unknown = new_out_arg("Void");
  EXPECT_FALSE(complete_out_arg(unknown.get()));
  EXPECT_EQ(unknown->sig_name, nullptr);
}

TEST(GenmarshalCodegen, StandardPrefixAsUserPrefixStillGeneratesNewMarshallers) {
  char *text = nullptr;
  size_t size = 0;
  GenmarshalRun run;
  run.fout = open_memstream(&text, &size);
  run.marshallers = {"y_cclosure_marshal_VOID__VOID"};
  run.options.marshaller_prefix = "y_cclosure_marshal";
  run.options.gen_cheader = true;

  Signature sig;
  sig.rarg = new_out_arg("VOID");
  ASSERT_TRUE(complete_out_arg(sig.rarg.get()));
  sig.args.push_back(new_in_arg("INT64"));
  ASSERT_TRUE(complete_in_arg(&sig.args[0]));
  generate_marshal(run, "VOID__INT64", &sig);
  generate_marshal(run, "VOID__VOID", &sig);  // already there: nothing
  fclose(run.fout);
  std::string out(text, size);
  free(text);
  EXPECT_EQ(out.rfind("extern void y_cclosure_marshal_VOID__INT64 (YClosure     *closure,\n", 0),
            0u)
      << out;
  EXPECT_EQ(out.find("#define"), std::string::npos) << out;
}

}  // namespace
