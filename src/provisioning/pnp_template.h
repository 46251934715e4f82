// The plug-and-play template processor: placeholders between braces replaced
// by values for the requesting phone and its bound accounts, loops over the
// accounts and the address book, conditions and included parameter values.
// Reads tables, settings and the network view: caller holds ctrl_run_mutex.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

// Bounds of one generated file: the text produced and the template text
// processed (each included value counted at every inclusion) stay below
// pnp_work_limit, inclusion below pnp_include_depth.
constexpr int pnp_work_limit = 1048576;
constexpr int pnp_include_depth = 8;

// The work of one file, shared by every nested call.
struct pnp_work {
  long long processed = 0;
  bool too_big = false;
  bool nested_logged = false;
  std::vector<str> secrets;  // password-like values inserted, as written
};

// The file for the template: text, the entry name (empty result when no
// entry has it), the entry's encoding ("xml" escapes values), the accounts
// (first one fills the file), the request variables ("ip" raw address,
// "mac" and the request's pairs) and the loop counter (1 for a file). A
// file beyond the bounds gives the empty text and "PnP file %s too big"
// (category 10, level 3); work reports that and the secrets inserted.
str pnp_template(const str& text, const str& entry, const str& encoding,
                 const std::vector<int>& accounts,
                 const std::map<str, str>& variables, int counter,
                 pnp_work& work);
// The same with a work record of its own.
str pnp_template(const str& text, const str& entry, const str& encoding,
                 const std::vector<int>& accounts,
                 const std::map<str, str>& variables, int counter);

// The value XML-escaped when encoding is exactly "xml", else unchanged.
str pnp_encode(const str& value, const str& encoding);
