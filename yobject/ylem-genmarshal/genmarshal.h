// ylem-genmarshal: the settings shared by the driver and the code
// generator, the signature records and the generator's entry points.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ylem/scanner.h"

// Settings, fixed by the command line before any input is read.
extern bool gen_cheader;
extern bool gen_cbody;
extern bool gen_internal;
extern bool gen_valist;
extern bool skip_ploc;
extern bool std_includes;
extern std::string marshaller_prefix;
extern const char *const std_marshaller_prefix;

// Every full marshaller name defined or aliased so far in this run.
extern std::unordered_set<std::string> marshallers;
extern FILE *fout;
// Bit 1: an input or type error; bit 2: a padded field overflowed.
extern int exit_status;

// The return type. Borrowed fields point into the type table.
struct OutArgument {
  std::string keyword;
  const char *sig_name = nullptr;
  const char *ctype = nullptr;
  const char *setter = nullptr;  // null: no return value is stored
};

// One argument type. An argument without a getter carries no value.
struct InArgument {
  std::string keyword;
  const char *sig_name = nullptr;
  const char *ctype = nullptr;
  const char *promoted_ctype = nullptr;
  const char *getter = nullptr;
  const char *box = nullptr;
  const char *unbox = nullptr;
  bool box_ignores_static = false;
  bool box_takes_type = false;
};

struct Signature {
  std::string ploc;  // "NAME:LINE" of the return type
  std::unique_ptr<OutArgument> rarg;
  std::vector<InArgument> args;
};

std::unique_ptr<OutArgument> new_out_arg(const char *keyword);
InArgument new_in_arg(const char *keyword);

// Fill the borrowed fields from the table row of the record's keyword;
// false, with the record unchanged, when the keyword is not in the table.
bool complete_out_arg(OutArgument *arg);
bool complete_in_arg(InArgument *arg);

// The scanner settings signature lines are read with.
extern const YScannerConfig scanner_config_template;

// Adds the platform's standard marshallers to `marshallers`, so signatures
// that have one get only an alias.
void add_standard_marshallers();

// Reads every signature line of the scanner's input and writes what each
// one makes; a syntax error is reported and abandons the rest of the input.
// Problems set bits of exit_status.
void process_signatures(YScanner *scanner);

void put_marshal_value_getters();
void generate_marshal(const char *signame, const Signature *sig);

// Each result stays valid until the next call of the same function.
const char *pad(const char *string);
const char *indent(unsigned n);
