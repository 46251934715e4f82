// The rows of the dial-plan editor (html_dial_plan_entries, declared in
// webadmin/list_pages.h) and the row builder it uses. Field names per rule
// index i: dpz (hidden rule row, 0 for the new rule), dpa preference, dpb
// trunk, dpc pattern, dpd replacement; the save action reads them back.
// Caller holds ctrl_run_mutex.
#pragma once

#include <map>

#include "foundation/str.h"

// Trunk row to name: the trunks a rule may choose.
typedef std::map<int, str> trunk_choices;

// Labels of the trunk values "-", "+", "*" and of a value none of those.
struct dial_plan_labels {
  str minus, plus, other, star;
};

// The four cells of one rule: hidden row and preference, the trunk select
// (the choices, "-", "+", "*", then the rule's own value labelled other
// when it is none of these), pattern, replacement; every value escaped.
str html_dial_plan_entry_row(const str& row, int index, const str& preference,
                             const str& trunk, const str& pattern,
                             const str& replacement, const dial_plan_labels& l,
                             const trunk_choices& choices);
