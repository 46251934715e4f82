// The phones' own dial plans (the file "dialplans.xml"): named plans, each
// with one dial-plan string per phone vendor, read once at start-up and
// handed to the provisioning templates and the web pages. They take no part
// in call routing. ctrl_run_mutex held (start-up: the only thread).
#pragma once

#include <vector>

#include "foundation/str.h"

// Fills the plan table from the file text: the root "dialplans" with its
// default attribute, "plan" children (name stored in lower case; a nameless
// one is skipped; equal names join, the plan taking the later ordinal),
// "vendor" children with their pattern and decoded text. False with the
// reason, and the table untouched, when the text holds no complete
// element, its root is not "dialplans" or a plan element does not close.
bool parse_dialplans(const str& text, str& reason);

// Loads the disk copy (its path for the log line; an empty text: there is
// none) or, when that is missing or malformed, the built-in copy. A
// malformed disk copy logs (10, 2) "Cannot load dial plans from %s: %s;
// using the built-in file"; a load logs (10, 5) "Loaded %d dial plans from
// %s". at_start false: a malformed text keeps the table, logged "Cannot
// load dial plans from %s: %s; keeping %d plans".
void load_dialplan_texts(const str& disk_text, const str& disk_path,
                         const str& builtin_text, bool at_start);

// The vendor's string of the plan (else of the default plan), the vendor
// compared without case; empty when neither plan exists, and logged (10, 7)
// "Could not find a dial plan for vendor %s" when the plan has no string
// for the vendor.
str dialplan_for_vendor(const str& plan, const str& vendor);

// The plan names in file order (by ordinal).
std::vector<str> dialplan_names();
// The default plan's name as the file gives it.
str dialplan_default_name();
// Empties the table (tests).
void clear_dialplans();
