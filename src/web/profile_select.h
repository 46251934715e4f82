// The selection list of a domain's button profiles.
#pragma once

#include "foundation/str.h"

// A select element with id and name set to name (class "cselectText"): an
// empty-valued first option with first_label when that is not empty, then
// one option per button_lists row of the domain (row number as decimal
// text) in ascending row order, the row matching selected marked
// " selected". A profile without name is offered, with unnamed_label, only
// when it is the selected one. Texts go through attribute_escape. Reads the
// tables: caller holds ctrl_run_mutex.
str html_select(const str& domain, const str& selected, const str& name,
                const str& first_label, const str& unnamed_label);
