// ylem-genmarshal: reading signature lines ("VOID:INT,BOOL") and turning
// each into its comment, marshaller and alias define.
#include "genmarshal.h"

#include "ylem/log.h"

// Reads signature lines through a token scanner and drives the generator for each. The
// configuration here makes newlines and punctuation visible as tokens, which the line grammar
// relies on. process_signatures loops over the input, parse_line fills a fresh Signature, and
// process_signature resolves its types, builds the names and writes the output. The run's set of
// names ties these steps to the generator and keeps a name from being defined twice. A syntax
// error ends the input, while an unknown type costs only its own line.
const YScannerConfig scanner_config_template = [] {
  YScannerConfig c;
  // Newline is left out on purpose: parse_line needs it as a token to find the end of a signature.
  c.cset_skip_characters = " \t\r";
  c.cset_identifier_first = "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  c.cset_identifier_nth = "abcdefghijklmnopqrstuvwxyz_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  c.cpair_comment_single = "#\n";
  c.case_sensitive = false;
  c.skip_comment_multi = true;
  c.skip_comment_single = true;
  c.scan_comment_multi = true;
  c.scan_identifier = true;
  c.scan_identifier_1char = false;
  c.scan_identifier_NULL = false;
  c.scan_symbols = true;
  c.scan_binary = false;
  c.scan_octal = true;
  c.scan_float = true;
  c.scan_hex = true;
  c.scan_hex_dollar = false;
  c.scan_string_sq = true;
  c.scan_string_dq = true;
  c.numbers_2_int = true;
  c.int_2_float = false;
  c.identifier_2_string = false;
  // parse_line compares tokens directly with ':', ',' and '\n', so single characters have to
  // arrive as their own token values.
  c.char_2_token = true;
  c.symbol_2_token = false;
  c.scope_0_fallback = false;
  c.store_int64 = false;
  return c;
}();

namespace {

// The platform's own marshallers; two are spelled with BOOL, which no
// canonical name uses, so those two are never matched.
const char *const yobject_marshallers[] = {
    "y_cclosure_marshal_VOID__VOID",
    "y_cclosure_marshal_VOID__BOOLEAN",
    "y_cclosure_marshal_VOID__CHAR",
    "y_cclosure_marshal_VOID__UCHAR",
    "y_cclosure_marshal_VOID__INT",
    "y_cclosure_marshal_VOID__UINT",
    "y_cclosure_marshal_VOID__LONG",
    "y_cclosure_marshal_VOID__ULONG",
    "y_cclosure_marshal_VOID__ENUM",
    "y_cclosure_marshal_VOID__FLAGS",
    "y_cclosure_marshal_VOID__FLOAT",
    "y_cclosure_marshal_VOID__DOUBLE",
    "y_cclosure_marshal_VOID__STRING",
    "y_cclosure_marshal_VOID__PARAM",
    "y_cclosure_marshal_VOID__BOXED",
    "y_cclosure_marshal_VOID__POINTER",
    "y_cclosure_marshal_VOID__OBJECT",
    "y_cclosure_marshal_VOID__VARIANT",
    "y_cclosure_marshal_VOID__UINT_POINTER",
    "y_cclosure_marshal_BOOL__FLAGS",
    "y_cclosure_marshal_STRING__OBJECT_POINTER",
    "y_cclosure_marshal_BOOL__BOXED_BOXED",
};

}  // namespace

// Has to run before signatures are processed, since generate_marshal looks these names up to
// choose between an alias and new code.
void add_standard_marshallers(GenmarshalRun &run) {
  for (const char *name : yobject_marshallers) run.marshallers.insert(name);
}

namespace {

// Reads one signature line; returns the kind that was expected where the
// input went wrong, or Y_TOKEN_NONE.
YTokenType parse_line(YScanner *scanner, Signature *signature) {
  // The grammar is one identifier, a colon, one or more identifiers separated by commas, and a
  // newline. "VOID:" alone is an error; a signature without arguments is written "VOID:VOID". On
  // failure the signature may be partly filled, and the caller discards it.
  if (y_scanner_get_next_token(scanner) != Y_TOKEN_IDENTIFIER) return Y_TOKEN_IDENTIFIER;
  // The keyword is copied into a std::string, so it does not depend on the scanner's token value,
  // which the next read replaces.
  signature->rarg = new_out_arg(scanner->value.v_identifier());
  signature->ploc = scanner->input_name + ":" + std::to_string(scanner->line);

  if (y_scanner_get_next_token(scanner) != ':') return static_cast<YTokenType>(':');

  for (;;) {
    if (y_scanner_get_next_token(scanner) != Y_TOKEN_IDENTIFIER) return Y_TOKEN_IDENTIFIER;
    signature->args.push_back(new_in_arg(scanner->value.v_identifier()));
    // Peeking leaves a token that is not a comma unread, so the newline check after the loop can
    // consume it.
    if (y_scanner_peek_next_token(scanner) != ',') break;
    y_scanner_get_next_token(scanner);
  }

  // The last line needs its newline too, because end of input does not match here.
  if (y_scanner_get_next_token(scanner) != '\n') return static_cast<YTokenType>('\n');
  return Y_TOKEN_NONE;
}

void process_signature(GenmarshalRun &run, Signature *sig) {
  // All types are resolved before anything is written, so an unknown keyword leaves no half-made
  // output for its signature.
  if (!complete_out_arg(sig->rarg.get())) {
    y_warning("unknown type: %s", sig->rarg->keyword.c_str());
    run.exit_status |= 1;
    return;
  }
  for (InArgument &arg : sig->args) {
    if (!complete_in_arg(&arg)) {
      y_warning("unknown type: %s", arg.keyword.c_str());
      run.exit_status |= 1;
      return;
    }
  }

  // For "VOID:INT,BOOL" the canonical pname becomes VOID__INT_BOOLEAN and sname, as spelled in the
  // input, VOID__INT_BOOL. The double underscore separates the return type from the arguments.
  std::string pname = std::string(sig->rarg->sig_name) + "_";
  std::string sname = sig->rarg->keyword + "_";
  for (const InArgument &arg : sig->args) {
    pname += std::string("_") + arg.sig_name;
    sname += "_" + arg.keyword;
  }

  fprintf(run.fout, "\n/* %s", sig->rarg->keyword.c_str());
  bool first = true;
  for (const InArgument &arg : sig->args) {
    fprintf(run.fout, "%c%s", first ? ':' : ',', arg.keyword.c_str());
    first = false;
  }
  if (!run.options.skip_ploc) fprintf(run.fout, " (%s)", sig->ploc.c_str());
  fprintf(run.fout, " */\n");

  // Must come before the alias check. It puts the canonical name in the set, so when sname equals
  // pname the alias is found there and no macro is defined as itself.
  generate_marshal(run, pname.c_str(), sig);

  std::string alias = run.options.marshaller_prefix + "_" + sname;
  if (run.options.gen_cheader && !run.marshallers.count(alias)) {
    fprintf(run.fout, "#define %s_%s\t%s_%s\n", run.options.marshaller_prefix.c_str(),
            sname.c_str(), run.options.marshaller_prefix.c_str(), pname.c_str());
    // Recording the alias keeps a repeated input line from defining it again.
    run.marshallers.insert(std::move(alias));
  }
}

}  // namespace

void process_signatures(GenmarshalRun &run, YScanner *scanner) {
  // Fills next_token before the loop first tests it; the peek at the end of the body does the same
  // for each later round. Blank lines are consumed here and never reach parse_line.
  y_scanner_peek_next_token(scanner);
  while (scanner->next_token != Y_TOKEN_EOF) {
    if (scanner->next_token == '\n') {
      y_scanner_get_next_token(scanner);
    } else {
      Signature signature;
      YTokenType expected = parse_line(scanner, &signature);
      if (expected != Y_TOKEN_NONE) {
        y_scanner_unexp_token(scanner, expected, "type name", nullptr, nullptr, nullptr, true);
        run.exit_status |= 1;
        return;
      }
      process_signature(run, &signature);
    }
    y_scanner_peek_next_token(scanner);
  }
}
