// ylem-genmarshal: a run's settings and state, which the driver hands to
// the code generator, the signature records and the generator's entry points.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "ylem/scanner.h"

// The settings of a run, fixed by the command line before any input is read.
struct GenmarshalOptions {
  bool gen_cheader = false;
  bool gen_cbody = false;
  bool gen_internal = false;
  bool gen_valist = false;
  bool skip_ploc = false;
  bool std_includes = true;
  std::string marshaller_prefix = "y_cclosure_user_marshal";
};

// One run of the generator: its settings, where the code goes and what it
// has written so far.
struct GenmarshalRun {
  GenmarshalOptions options;
  // Every full marshaller name defined or aliased so far.
  std::unordered_set<std::string> marshallers;
  FILE *fout = nullptr;
  // Bit 1: an input or type error; bit 2: a padded field overflowed.
  int exit_status = 0;
};

// The prefix of the platform's standard marshallers.
extern const char *const std_marshaller_prefix;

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

// Adds the platform's standard marshallers to the run's `marshallers`, so signatures
// that have one get only an alias.
void add_standard_marshallers(GenmarshalRun &run);

// Reads every signature line of the scanner's input and writes what each
// one makes; a syntax error is reported and abandons the rest of the input.
// Problems set bits of the run's exit_status.
void process_signatures(GenmarshalRun &run, YScanner *scanner);

void put_marshal_value_getters(GenmarshalRun &run);
void generate_marshal(GenmarshalRun &run, const char *signame, const Signature *sig);

// Each result stays valid until the next call of the same function.
const char *pad(GenmarshalRun &run, const char *string);
const char *indent(unsigned n);
