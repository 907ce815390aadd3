// The element grammar, names, keys, types and schemas: each source either
// compiles or fails its file with exactly the expected message.
#include "schema-cli.h"

#include <gtest/gtest.h>

namespace {

using schema_cli::compile;
using schema_cli::FileFailed;
using schema_cli::schemalist;

// One row of a table of failing sources. Two tables share the type: in kFailures the message is
// compared, while kForeignFailures leaves it empty because its test does not look at it.
struct Case {
  // This becomes part of the test's name, so it may hold just letters and digits and must be
  // unique within its table.
  const char *name;
  std::string source;  // a whole document when it starts with '<', else a schemalist body
  // The bare message, without the file's path in front or the closing sentence about the ignored
  // file; the test hands it to FileFailed together with the path.
  std::string message;
};

// Turns a row's source into the text of a file. A source that starts with an XML declaration, or
// does not start with '<' at all, is written as it stands; anything else is wrapped in a
// schemalist. So "<schema id=''/>" gets wrapped, while the SchemaAtTopLevel row keeps its <schema>
// as the root by starting with "<?xml". A body for this function must not begin with white space,
// or it would go out unwrapped.
std::string doc(const std::string &source) {
  // rfind with position 0 looks at the start of the string alone, so it is a prefix test. The
  // order of the two tests does not matter, as neither has a side effect.
  return source.rfind("<?xml", 0) == 0 || source.rfind("<", 0) != 0 ? source : schemalist(source);
}

// Gives rows an enumerated type "e" with the members red and green, and a flags type "f" with bold
// and italic. It has to stay above the tables: strings like this are built at start-up in the
// order they are defined, and a table placed earlier would copy one that is not built yet. Rows
// put it in front of the schema, because a type must be defined before a key names it.
const std::string kEnums =
    "<enum id='e'><value nick='red' value='0'/><value nick='green' value='1'/></enum>"
    "<flags id='f'><value nick='bold' value='1'/><value nick='italic' value='2'/></flags>";

// Builds a schema "s" with a single key "k", for rows where just the key's attributes or its
// content matter. The content is put in as given and no <default> is added, so a row that needs
// one has to bring it. Rows that use enum='e' or flags='f' must put kEnums in front of the result.
std::string key(const std::string &attrs, const std::string &content) {
  // For example, "type='y'" with "<range min='10'/><default>5</default>" gives a byte key whose
  // default 5 lies below its minimum of 10, the RangeDefaultMaximum row.
  return "<schema id='s'><key name='k' " + attrs + ">" + content + "</key></schema>";
}

// Many rows leave out <default>, which alone is an error, so they also pin that their own check
// comes first. Limits are tested one past the edge: 1025 for names and 66 for choices and nicks.
// RangeReversedUnsigned needs an unsigned comparison, since read as signed its minimum would be -1
// and pass. The NaN rows need a check that the value lies inside the range: NaN is neither below
// the minimum nor above the maximum, so testing for those two would let it through. ValueTwice
// shows that '1' and '0x1' clash by value, not by spelling.
const Case kFailures[] = {
    {"TextInSchema", "<schema id='s'>x</schema>", "text may not appear inside <schema>"},
    {"KeyWithoutDefault", key("type='s'", ""), "element <default> is required in <key>"},
    {"ValueInChoices", key("type='s'", "<choices><value nick='aa' value='1'/></choices>"),
     "Element <value> not allowed inside <choices>"},
    {"SchemaAtTopLevel", "<?xml version='1.0'?><schema id='s'/>",
     "Element <schema> not allowed at the top level"},
    {"DefaultInOverride",
     "<schema id='p'><key name='k' type='i'><default>1</default></key></schema>"
     "<schema id='c' extends='p'><override name='k'><default>2</default></override></schema>",
     "Element <default> not allowed inside <override>"},
    {"NameUpperCase", "<schema id='s'><key name='A' type='s'/></schema>",
     "invalid name 'A': names must begin with a lowercase letter"},
    {"NameDigitFirst", "<schema id='s'><key name='1a' type='s'/></schema>",
     "invalid name '1a': names must begin with a lowercase letter"},
    {"NameUnderscore", "<schema id='s'><key name='a_b' type='s'/></schema>",
     "invalid name 'a_b': invalid character '_'; only lowercase letters, numbers and hyphen ('-') "
     "are permitted."},
    {"NameDoubleHyphen", "<schema id='s'><key name='a--b' type='s'/></schema>",
     "invalid name 'a--b': two successive hyphens ('--') are not permitted."},
    {"NameTrailingHyphen", "<schema id='s'><key name='a-' type='s'/></schema>",
     "invalid name 'a-': the last character may not be a hyphen ('-')."},
    {"NameTooLong", "<schema id='s'><key name='" + std::string(1025, 'a') + "' type='s'/></schema>",
     "invalid name '" + std::string(1025, 'a') + "': maximum length is 1024"},
    {"NameEmpty", "<schema id='s'><child name='' schema='t'/></schema>",
     "empty names are not permitted"},
    {"RangeDefaultMaximum", key("type='y'", "<range min='10'/><default>5</default>"),
     "<default> is not contained in the specified range"},
    {"RangeDefaultNaN", key("type='d'", "<range min='0.5' max='1.5'/><default>nan</default>"),
     "<default> is not contained in the specified range"},
    {"RangeDefaultNaNHalfOpen", key("type='d'", "<range min='0'/><default>nan</default>"),
     "<default> is not contained in the specified range"},
    {"RangeReversed", key("type='i'", "<range min='5' max='1'/>"),
     "<range> specified minimum is greater than maxmimum"},
    {"RangeReversedDouble", key("type='d'", "<range min='2.5' max='-1e3'/>"),
     "<range> specified minimum is greater than maxmimum"},
    {"RangeReversedUnsigned", key("type='t'", "<range min='18446744073709551615' max='1'/>"),
     "<range> specified minimum is greater than maxmimum"},
    {"RangeOnString", key("type='s'", "<range/>"), "<range> not allowed for keys of type 's'"},
    {"RangeOnByteString", key("type='ay'", "<range/>"),
     "<range> not allowed for keys of type 'ay'"},
    {"RangeTwice", key("type='i'", "<range/><range/>"), "<range/> already specified for this key"},
    {"RangeAfterDefault", key("type='q'", "<default>7</default><range min='8'/>"),
     "<default> is not contained in the specified range"},
    {"ChoicesOnIntArray", key("type='ai'", "<choices/>"),
     "<choices> not allowed for keys of type 'ai'"},
    {"ChoicesTwice", key("type='s'", "<choices><choice value='a'/></choices><choices/>"),
     "<choices> already specified for this key"},
    {"ChoicesOnEnum", kEnums + key("enum='e'", "<choices/>"),
     "<choices> cannot be specified for keys tagged as having an enumerated type"},
    {"ChoiceTwice", key("type='s'", "<choices><choice value='a'/><choice value='a'/></choices>"),
     "<choice value='a'/> already given"},
    {"ChoicesEmpty", key("type='s'", "<choices></choices>"),
     "<choices> must contain at least one <choice>"},
    {"ChoiceTooLong",
     key("type='s'", "<choices><choice value='" + std::string(66, 'c') + "'/></choices>"),
     "<choice value='" + std::string(66, 'c') + "'/> is too long: at most 65 bytes are allowed"},
    {"DefaultNotAChoice",
     key("type='s'", "<choices><choice value='a'/></choices><default>'b'</default>"),
     "<default> contains string not in <choices>"},
    {"ChoicesAfterDefault",
     key("type='as'", "<default>['b']</default><choices><choice value='a'/></choices>"),
     "<default> contains string not in <choices>"},
    {"AliasesTwice",
     key("type='s'",
         "<choices><choice value='a'/></choices><aliases><alias value='b' target='a'/>"
         "</aliases><aliases/>"),
     "<aliases> already specified for this key"},
    {"AliasesWithoutList", key("type='s'", "<aliases/>"),
     "<aliases> can only be specified for keys with enumerated or flags types or after <choices>"},
    {"AliasIsChoice",
     key("type='s'",
         "<choices><choice value='aa'/></choices><aliases><alias value='aa' "
         "target='aa'/></aliases>"),
     "<alias value='aa'/> given when <choice value='aa'/> was already given"},
    {"AliasIsEnumMember",
     kEnums + key("enum='e'", "<aliases><alias value='red' target='green'/></aliases>"),
     "<alias value='red'/> given when 'red' is already a member of the enumerated type"},
    {"AliasTwice",
     kEnums +
         key("enum='e'",
             "<aliases><alias value='zz' target='red'/><alias value='zz' target='red'/></aliases>"),
     "<alias value='zz'/> already specified"},
    {"AliasOfAlias",
     key("type='s'",
         "<choices><choice value='a'/></choices><aliases><alias value='b' target='a'/>"
         "<alias value='c' target='b'/></aliases>"),
     "alias target 'b' is not in <choices>"},
    {"AliasTargetMissingInEnum",
     kEnums + key("enum='e'", "<aliases><alias value='zz' target='blue'/></aliases>"),
     "alias target 'blue' is not in enumerated type"},
    {"AliasesEmpty", kEnums + key("enum='e'", "<aliases></aliases>"),
     "<aliases> must contain at least one <alias>"},
    {"EnumDefaultInvalid", kEnums + key("enum='e'", "<default>'blue'</default>"),
     "<default> is not a valid member of the specified enumerated type"},
    {"EnumDefaultIsAlias",
     kEnums +
         key("enum='e'",
             "<aliases><alias value='verde' target='green'/></aliases><default>'verde'</default>"),
     "<default> is not a valid member of the specified enumerated type"},
    {"FlagsDefaultInvalid", kEnums + key("flags='f'", "<default>['bold', 'wide']</default>"),
     "<default> contains string not in the specified flags type"},
    {"L10nCategory", key("type='s'", "<default l10n='money'>''</default>"),
     "unsupported l10n category: money"},
    {"L10nWithoutDomain", key("type='s'", "<default l10n='messages'>''</default>"),
     "l10n requested, but no gettext domain given"},
    {"ContextWithoutL10n", key("type='s'", "<default context='c'>''</default>"),
     "translation context given for  value without l10n enabled"},
    {"NickShort", "<enum id='e'><value nick='a' value='0'/></enum>",
     "nick must be a minimum of 2 characters"},
    {"NickTooLong", "<enum id='e'><value nick='" + std::string(66, 'n') + "' value='0'/></enum>",
     "<value nick='" + std::string(66, 'n') + "'/> is too long: at most 65 bytes are allowed"},
    {"ValueTrailingSpace", "<enum id='e'><value nick='aa' value='5 '/></enum>",
     "invalid numeric value"},
    {"ValueTrailingLetter", "<flags id='f'><value nick='aa' value='4x'/></flags>",
     "invalid numeric value"},
    {"EnumValueTooBig", "<enum id='e'><value nick='aa' value='2147483648'/></enum>",
     "invalid numeric value"},
    {"FlagsNegative", "<flags id='f'><value nick='aa' value='-5'/></flags>",
     "invalid numeric value"},
    {"FlagsTwoBits", "<flags id='f'><value nick='aa' value='3'/></flags>",
     "flags values must have at most 1 bit set"},
    {"NickTwice", "<enum id='e'><value nick='aa' value='1'/><value nick='aa' value='2'/></enum>",
     "<value nick='aa'/> already specified"},
    {"ValueTwice", "<enum id='e'><value nick='aa' value='1'/><value nick='bb' value='0x1'/></enum>",
     "value='0x1' already specified"},
    {"FlagsOnlyZero", "<flags id='f'><value nick='none' value='0'/></flags>",
     "<flags> must contain at least one <value>"},
    {"EnumEmpty", "<enum id='e'></enum>", "<enum> must contain at least one <value>"},
    {"EnumTwice", "<enum id='e'><value nick='aa' value='1'/></enum><enum id='e'/>",
     "<enum id='e'> already specified"},
    {"SchemaTwice", "<schema id='s'/><schema id='s'/>", "<schema id='s'> already specified"},
    {"SchemaEmptyId", "<schema id=''/>", "empty schema ids are not permitted"},
    {"ExtendsLater", "<schema id='b' extends='a'/><schema id='a'/>",
     "<schema id='b'> extends not yet existing schema 'a'"},
    {"ListOfMissing", "<schema id='b' list-of='a'/>",
     "<schema id='b'> is list of not yet existing schema 'a'"},
    {"ListOfSchemaWithPath", "<schema id='a' path='/a/'/><schema id='b' list-of='a'/>",
     "Can not be a list of a schema with a path"},
    {"ExtendsSchemaWithPath", "<schema id='a' path='/a/'/><schema id='b' extends='a'/>",
     "Can not extend a schema with a path"},
    {"ListExtendsNonList",
     "<schema id='a'/><schema id='b'/><schema id='c' extends='b' list-of='a'/>",
     "<schema id='c'> is a list, extending <schema id='b'> which is not a list"},
    {"ListOfNotSubclass",
     "<schema id='x'/><schema id='y'/><schema id='l1' list-of='x'/>"
     "<schema id='l2' extends='l1' list-of='y'/>",
     "<schema id='l2' list-of='y'> extends <schema id='l1' list-of='x'> but 'y' does not extend "
     "'x'"},
    {"PathWithoutSlash", "<schema id='a' path='/a/b'/>",
     "a path, if given, must begin and end with a slash"},
    {"ListPath", "<schema id='a'/><schema id='l' list-of='a' path='/a/b/'/>",
     "the path of a list must end with ':/'"},
    {"InheritedListTakesNoKeys",
     "<schema id='a'/><schema id='l' list-of='a'/>"
     "<schema id='m' extends='l'><key name='k' type='s'><default>''</default></key></schema>",
     "cannot add keys to a 'list-of' schema"},
    {"InheritedListPath",
     "<schema id='a'/><schema id='l' list-of='a'/><schema id='m' extends='l' path='/m/'/>",
     "the path of a list must end with ':/'"},
    {"KeyTwice",
     "<schema id='s'><key name='k' type='s'><default>''</default></key><key name='k' "
     "type='s'/></schema>",
     "<key name='k'> already specified"},
    {"KeyShadowsGrandparent",
     "<schema id='g'><key name='k' type='s'><default>''</default></key></schema>"
     "<schema id='p' extends='g'/><schema id='c' extends='p'><key name='k' type='s'/></schema>",
     "<key name='k'> shadows <key name='k'> in <schema id='g'>; use <override> to modify value"},
    {"KeyWithoutType", "<schema id='s'><key name='k'/></schema>",
     "exactly one of 'type', 'enum' or 'flags' must be specified as an attribute to <key>"},
    {"KeyTypeAndEnum", kEnums + "<schema id='s'><key name='k' type='s' enum='e'/></schema>",
     "exactly one of 'type', 'enum' or 'flags' must be specified as an attribute to <key>"},
    {"KeyBadType", "<schema id='s'><key name='k' type='z'/></schema>",
     "invalid YVariant type string 'z'"},
    {"KeyUnknownEnum", "<schema id='s'><key name='k' enum='nope'/></schema>",
     "<enum id='nope'> not (yet) defined."},
    {"KeyUnknownFlags", kEnums + "<schema id='s'><key name='k' flags='e'/></schema>",
     "<flags id='e'> not (yet) defined."},
    {"ChildTwice",
     "<schema id='s'><child name='c' schema='t'/><child name='c' schema='u'/></schema>",
     "<child name='c'> already specified"},
    {"OverrideWithoutExtends", "<schema id='s'><override name='k'>1</override></schema>",
     "<override> given but schema isn't extending anything"},
    {"OverrideMissingKey",
     "<schema id='p'/><schema id='c' extends='p'><override name='zz'>1</override></schema>",
     "no <key name='zz'> to override"},
    {"OverrideOfChild",
     "<schema id='p'><child name='c' schema='x'/></schema>"
     "<schema id='c' extends='p'><override name='c/'>'y'</override></schema>",
     "no <key name='c/'> to override"},
    {"OverrideTwice",
     "<schema id='p'><key name='k' type='i'><default>1</default></key></schema>"
     "<schema id='c' extends='p'><override name='k'>2</override><override "
     "name='k'>3</override></schema>",
     "<override name='k'> already specified"},
    {"OverrideOutOfRange",
     "<schema id='p'><key name='k' type='i'><range max='9'/><default>1</default></key></schema>"
     "<schema id='c' extends='p'><override name='k'>10</override></schema>",
     "<override> is not contained in the specified range"},
    {"OverrideNaN",
     "<schema id='p'><key name='k' type='d'><range min='0.5' max='1.5'/><default>1.0</default>"
     "</key></schema><schema id='c' extends='p'><override name='k'>nan</override></schema>",
     "<override> is not contained in the specified range"},
    {"OverrideNotInEnum",
     kEnums + "<schema id='p'><key name='k' enum='e'><default>'red'</default></key></schema>"
              "<schema id='c' extends='p'><override name='k'>'blue'</override></schema>",
     "<override> is not a valid member of the specified enumerated type"},
};

// The fixture holds no state of its own; its name ties the test below to the rows of kFailures.
// Each row runs as a separate test with a directory of its own, so one failing row does not hide
// the others.
class Failure : public ::testing::TestWithParam<Case> {};

// Writes the row's source as the first of two files and compiles the directory without --strict.
// The bad file must be reported with the row's message, while the run as a whole succeeds and
// writes an output. Adding a row to the table is enough to add a test.
TEST_P(Failure, RollsBackTheFileWithItsMessage) {
  cli::TempDir dir;
  const std::string path = dir.file("a.yschema.xml");
  // The bad file is named to sort before the good one, so the good source is compiled after the
  // rollback and would suffer from anything left half undone.
  cli::write_file(path, doc(GetParam().source));
  // A second, good source survives the failed one.
  cli::write_file(dir.file("b.yschema.xml"), schemalist("<schema id='ok'/>"));
  cli::Result r = compile({dir.path()});
  // Without --strict a failed file does not change the exit status, so the message below is the
  // sign that it was rejected.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // All of r.err is passed, so a row has to cause this one failure and must not draw a warning as
  // well, such as the one for paths under "/apps/".
  EXPECT_TRUE(FileFailed(r.err, path, GetParam().message));
  // The good source gives the run something to store, so the output has to exist despite the
  // failure.
  EXPECT_TRUE(cli::file_exists(dir.file("yschemas.compiled")));
}

// The function at the end names the tests after their rows, for example
// Sources/Failure.RollsBackTheFileWithItsMessage/TextInSchema, where the default would be a bare
// index. The three suites here can share the prefix "Sources" because their fixtures have
// different names.
INSTANTIATE_TEST_SUITE_P(Sources, Failure, ::testing::ValuesIn(kFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// Sources whose message comes from the markup parser, the attribute collector
// or the value parser: the file still fails and is rolled back.
const Case kForeignFailures[] = {
    {"BrokenXml", "<schemalist><schema id='s'>", ""},
    {"NotXml", "hello", ""},
    {"Empty", "", ""},
    {"AttributeOnSummary", key("type='s'", "<summary lang='en'/><default>''</default>"), ""},
    {"UnknownAttribute", "<schema id='s' colour='red'/>", ""},
    {"MissingId", "<schema/>", ""},
    {"DefaultNotParsing", key("type='i'", "<default>'text'</default>"), ""},
    {"DefaultTwoValues", key("type='i'", "<default>1 2</default>"), ""},
    {"RangeBoundNotParsing", key("type='i'", "<range min='x'/>"), ""},
    {"DeepNesting", "<schemalist>" + std::string(20000, '<'), ""},
    {"DeepElements",
     [] {
       // The text is built by a function called on the spot, as a table row needs an expression
       // and cannot hold a loop.
       std::string s = "<schemalist>";
       // This opens 5000 elements and closes none of them, so the file is bad whichever check sees
       // it first. What counts is that the tool still ends with a normal message.
       for (int i = 0; i < 5000; i++) s += "<a>";
       return s;
     }(),
     ""},
    {"BadUtf8", "<schemalist><schema id='\xff'/></schemalist>", ""},
};

// A fixture separate from Failure, although the rows have the same type, because here the wording
// of the message is not fixed and the check is looser.
class ForeignFailure : public ::testing::TestWithParam<Case> {};

// Checks the frame of the message alone: the path in front and the sentence about the ignored file
// at the end. What stands between them comes from a parser, so it may change without breaking
// these tests.
TEST_P(ForeignFailure, RollsBackTheFile) {
  cli::TempDir dir;
  const std::string path = dir.file("a.yschema.xml");
  std::string source = GetParam().source;
  // The choice differs from doc(): a source that already starts with "<schemalist" is kept, since
  // wrapping the unfinished "<schemalist><schema id='s'>" would change what is tested. "hello" and
  // the empty source are kept as well, and "<schema/>" is wrapped.
  cli::write_file(path, source.rfind("<schemalist", 0) == 0 || source.rfind("<", 0) != 0
                            ? source
                            : schemalist(source));
  // With --dry-run no output is written, and none is needed, as just the status and the message
  // are checked.
  cli::Result r = compile({"--dry-run", dir.path()});
  // The directory's one source is rejected, and even so the status is 0 without --strict.
  EXPECT_EQ(r.status, 0);
  // The tail starts with the period that ends the parser's message, so that text has to come
  // without one of its own in the two-space form used here.
  const std::string tail = ".  This entire file has been ignored.\n";
  // The path and colon must be the very first thing printed, so a warning ahead of the failure
  // would not pass.
  EXPECT_EQ(r.err.rfind(path + ": ", 0), 0u) << r.err;
  // An ASSERT, because with a shorter text the subtraction below would wrap to a huge position and
  // substr would throw.
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
}

// This covers the rows of kForeignFailures, again with the row's name at the end of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Sources, ForeignFailure, ::testing::ValuesIn(kForeignFailures),
                         [](const auto &info) { return std::string(info.param.name); });

// One row of the table of sources that must compile. There is no message, because success means
// that nothing is printed.
struct GoodCase {
  const char *name;
  // Goes into a schemalist in every case, without the test for a leading '<' that doc() makes, so
  // it may begin with white space or a comment as the WhitespaceAndComments row does.
  std::string body;
  // Options put in front of the directory; most rows leave this empty, and AnyName uses it for
  // --allow-any-name.
  std::vector<std::string> args;
};

// Many rows are the near side of a limit in kFailures: a name of 1024 bytes passes where 1025
// fails, and an override of 9 passes under a maximum of 9 where 10 fails, so the bound is
// included. Others show where a rule stops: a second <default> is accepted although a second
// <range/> is not, a key and a child may share a name, and an enum and a flags type may share an
// id. DoubleRange has a minimum alone, so infinity lies within it.
const GoodCase kAccepted[] = {
    {"Names",
     "<schema id='s'><child name='a' schema='s'/><child name='a-b' schema='s'/>"
     "<child name='a1' schema='s'/><child name='" +
         std::string(1024, 'x') + "' schema='s'/></schema>",
     {}},
    {"AnyName",
     "<schema id='s'><key name='A_b--' type='s'><default>''</default></key>"
     "<child name='1' schema='s'/></schema>",
     {"--allow-any-name"}},
    {"KeyAndChildShareName",
     "<schema id='s'><key name='k' type='s'><default>''</default></key>"
     "<child name='k' schema='s'/></schema>",
     {}},
    {"ChoicesOnStringArrays",
     "<schema id='s'><key name='a' type='as'><choices><choice "
     "value='x'/></choices><default>['x']</default></key>"
     "<key name='m' type='mas'><choices><choice "
     "value='x'/></choices><default>nothing</default></key></schema>",
     {}},
    {"FlagsChoices",
     kEnums + "<schema id='s'><key name='k' flags='f'><choices><choice value='wide'/></choices>"
              "<default>['wide', 'bold']</default></key></schema>",
     {}},
    {"EnumValueBases",
     "<enum id='e'><value nick='hex' value='0x10'/><value nick='oct' value='010'/>"
     "<value nick='neg' value='-5'/><value nick='empty' value=''/></enum>",
     {}},
    {"FlagsZero",
     "<flags id='f'><value nick='none' value='0'/><value nick='top' value='0x80000000'/></flags>",
     {}},
    {"FlagsAndEnumShareId", kEnums + "<flags id='e'><value nick='aa' value='1'/></flags>", {}},
    {"OverrideTwoLevelsUp",
     "<schema id='g'><key name='k' type='i'><range max='9'/><default>1</default></key></schema>"
     "<schema id='p' extends='g'/><schema id='c' extends='p'><override "
     "name='k'>9</override></schema>",
     {}},
    {"ListPaths",
     "<schema id='a'/><schema id='l' list-of='a' path='/a/b:/'/>"
     "<schema id='l0' list-of='a'/><schema id='m' extends='l0' path='/m:/'/>",
     {}},
    {"ListOfSubclass",
     "<schema id='x'/><schema id='y' extends='x'/><schema id='l1' list-of='x'/>"
     "<schema id='l2' extends='l1' list-of='y'/>",
     {}},
    {"DefaultReplaced",
     "<schema id='s'><key name='k' "
     "type='i'><default>1</default><default>2</default></key></schema>",
     {}},
    {"WhitespaceAndComments", "\n  <!-- c -->\n  <schema id='s'>\n  </schema>\n", {}},
    {"CdataDefault",
     "<schema id='s'><key name='k' type='s'><default><![CDATA['<x>']]></default></key></schema>",
     {}},
    {"QualifiedIgnored",
     "<schema id='s' xmlns:x='urn:x'><x:note>any <b>thing</b></x:note></schema>",
     {}},
    {"DoubleRange",
     "<schema id='s'><key name='k' type='d'><range "
     "min='-1.5'/><default>inf</default></key></schema>",
     {}},
};

// As with the failing tables, the fixture just connects the test to its rows and keeps no state.
class Accepted : public ::testing::TestWithParam<GoodCase> {};

// Compiles a single file and expects complete silence. This is stricter than a status check:
// without --strict a rejected file still gives status 0, so the empty error output is what proves
// that the source was accepted.
TEST_P(Accepted, Compiles) {
  cli::TempDir dir;
  cli::write_file(dir.file("a.yschema.xml"), schemalist(GetParam().body));
  // A copy is needed, as GetParam() returns a const reference and the directory has to be
  // appended.
  std::vector<std::string> args = GetParam().args;
  args.push_back(dir.path());
  cli::Result r = compile(args);
  EXPECT_EQ(r.status, 0);
  // Warnings count as well, so a row must not use a path that starts with "/apps/", "/desktop/" or
  // "/system/".
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

// The rows of kAccepted appear as Sources/Accepted.Compiles followed by the row's name.
INSTANTIATE_TEST_SUITE_P(Sources, Accepted, ::testing::ValuesIn(kAccepted),
                         [](const auto &info) { return std::string(info.param.name); });

// --allow-any-name lifts the rules on letters, digits and hyphens, as the AnyName row shows with
// 'A_b--', but a key still needs a name.
TEST(Grammar, AnyNameStillRejectsEmptyNames) {
  cli::TempDir dir;
  const std::string path = dir.file("a.yschema.xml");
  // The key has no <default> either, so the expected message also shows that the name is checked
  // before the end of the key is reached.
  cli::write_file(path, schemalist("<schema id='s'><key name='' type='s'/></schema>"));
  cli::Result r = compile({"--allow-any-name", dir.path()});
  EXPECT_TRUE(FileFailed(r.err, path, "empty names are not permitted"));
}

// A deprecated path is reported but is no error: the status stays 0 and the text carries neither
// the file's path nor the sentence about an ignored file.
TEST(Grammar, DeprecatedPathWarnsAndCompiles) {
  cli::TempDir dir;
  cli::write_file(dir.file("a.yschema.xml"), schemalist("<schema id='s' path='/apps/foo/'/>"));
  cli::Result r = compile({dir.path()});
  EXPECT_EQ(r.status, 0);
  // The whole error output is compared, so the warning must come exactly once and with nothing
  // after its newline.
  EXPECT_EQ(r.err,
            "warning: Schema 's' has path '/apps/foo/'.  Paths starting with '/apps/', "
            "'/desktop/' or '/system/' are deprecated.\n");
}

}  // namespace
