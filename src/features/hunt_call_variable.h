// The From text of the legs a group call rings (hunt-group members, queue
// agents), built from the caller's From by the group's rule.
#pragma once

#include "foundation/str.h"

// From text for the legs of the group call in calls row `row`, by rule:
//   "display"  display name "<display> (<caller's user>)";
//   "name"     display name the display text;
//   "cmc1"     with a client matter code: "<caller's display> (<cmc>)",
//              else unchanged;
//   "id", ""   the caller's From unchanged;
//   other      display name the rule as a template: $f the caller's user,
//              $t the user of the call's To, $g the display text, $c the
//              call's cmc, $$ a dollar sign; "$" and any other character
//              (or nothing) give nothing.
// The name is set through name_addr (quoted as needed); the URI, its
// parameters and the tag stay. A From that cannot be read is returned as
// stored. ctrl_run_mutex held.
str hunt_call_variable(int row, const str& display, const str& rule);

// The display-name template of a rule (the "other" case above).
str hunt_from_template(const str& rule, const str& from_user,
                       const str& to_user, const str& display, const str& cmc);
