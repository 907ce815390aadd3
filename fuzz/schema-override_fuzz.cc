// Arbitrary vendor override files applied to a fixed set of schemas with
// every kind of key check (ranges, choices, enums, flags, localised
// defaults, child entries), then laid out as the compiled file.
#include "schema-output.h"
#include "schema-overrides.h"
#include "schema-parse.h"

#include "ylem/error.h"
#include "ylem/keyfile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Each key brings a different check for an override to meet: i takes -5 to 50, s takes 'on' or
// 'off' with 'yes' as an alias of 'on', and e and f take nicks. Schema s names t as a child before
// t is defined, and u overrides a default it inherits from t, so the order of definitions and the
// links between schemas are covered too.
const char kSchemas[] = R"(<schemalist gettext-domain='dom'>
  <enum id='e'><value nick='red' value='0'/><value nick='green' value='1'/></enum>
  <flags id='f'><value nick='bold' value='1'/><value nick='wide' value='4'/></flags>
  <schema id='s' path='/s/'>
    <key name='i' type='i'><range min='-5' max='50'/><default>3</default></key>
    <key name='d' type='d'><range min='0' max='1'/><default>0.5</default></key>
    <key name='s' type='s'><choices><choice value='on'/><choice value='off'/></choices>
      <aliases><alias value='yes' target='on'/></aliases><default>'on'</default></key>
    <key name='e' enum='e'><default>'red'</default></key>
    <key name='f' flags='f'><default>['bold']</default></key>
    <key name='t' type='s'><default l10n='messages' context='c'>'x'</default></key>
    <key name='m' type='mas'><default>nothing</default></key>
    <key name='v' type='a{sv}'><default>{}</default></key>
    <key name='b' type='amy'><default>[]</default></key>
    <child name='c' schema='t'/>
  </schema>
  <schema id='t'><key name='k' type='(ib)'><default>(1, true)</default></key></schema>
  <schema id='u' extends='t'><override name='k'>(2, false)</override></schema>
</schemalist>)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Built afresh for each input, because overrides change the schema table and must not carry over
  // into the next run.
  ParseState state;
  YErrorHolder error;
  // The input has not been touched yet, so a failure here means the fixed schemas no longer parse.
  if (!parse_yschema_contents(state, kSchemas, error.out())) abort();
  YKeyFile *key_file = y_key_file_new();
  // The length is passed because the input has no terminating NUL. Text that does not load as a
  // key file skips the overrides, and the unchanged table is still laid out below.
  if (y_key_file_load_from_data(key_file, reinterpret_cast<const char *>(data),
                                static_cast<yssize>(size), Y_KEY_FILE_NONE, error.out()))
    set_overrides_from_key_file(state.schema_table, key_file, "fuzz.yschema.override", false);
  y_key_file_free(key_file);
  std::vector<std::uint8_t> bytes;
  // A separate holder, since the first one may already contain the load error.
  YErrorHolder write_error;
  // Whatever the overrides did, accepted or not, the table must still compile.
  if (!schema_table_get_contents(state.schema_table, false, &bytes, write_error.out())) abort();
  return 0;
}
