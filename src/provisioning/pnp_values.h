// The names of the template language that produce values (the phone, the
// system as the phone reaches it, the bound account, its domain, settings,
// the request and the address book). Used by pnp_template only; caller holds
// ctrl_run_mutex.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"
#include "provisioning/pnp_template.h"

// What a value name sees of the call that meets it.
struct pnp_scope {
  const str& encoding;
  const std::vector<int>& accounts;  // first: the account (or adrbook row)
  const std::map<str, str>& variables;
  pnp_work& work;
};

// When name (lower case) is a value name: sets value to what it appends
// (escaped where the name is) and returns true; false for other names.
// content is the whole trimmed placeholder.
bool pnp_named_value(const pnp_scope& scope, const str& name,
                     const str& content, str& value);

// The first pnp_parms row named exactly name; 0 when none.
int pnp_parameter_row(const str& name);
// "PnP parameter %s not found" (category 10, level 7).
void log_missing_parameter(const str& name);
