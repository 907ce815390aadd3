// The scoped builder: what it builds, and that leaving early frees what was
// added (the sanitizer build reports a leak otherwise).
#include <gtest/gtest.h>

#include "ylem/variant.h"

namespace {

TEST(VariantBuilderGuard, EndHandsOverTheValue) {
  YVariantPtr value;
  {
    YVariantBuilderGuard builder(Y_VARIANT_TYPE("as"));
    y_variant_builder_add(builder.get(), "s", "one");
    y_variant_builder_add(builder.get(), "s", "two");
    value = YVariantPtr(builder.end());
  }
  EXPECT_EQ(y_variant_print_string(value.get(), false), "['one', 'two']");
}

TEST(VariantBuilderGuard, LeavingWithoutEndFreesTheChildren) {
  YVariantPtr kept(y_variant_new_string("kept"));
  {
    YVariantBuilderGuard builder(Y_VARIANT_TYPE("(sv)"));
    y_variant_builder_add_value(builder.get(), kept.get());
    y_variant_builder_open(builder.get(), Y_VARIANT_TYPE_VARIANT);
  }
  // The builder's reference to the shared child is gone again.
  EXPECT_EQ(y_variant_print_string(kept.get(), false), "'kept'");
}

}  // namespace
