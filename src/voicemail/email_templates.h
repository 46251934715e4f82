// E-mail templates: where a template comes from, the tag language of e-mail
// templates ("{lng item}", "{ssi command words}") and the subject taken from
// the expanded HTML. Callers hold ctrl_run_mutex (the dictionary and the
// tables are read; the skip depth is one counter of the process).
#pragma once

#include <map>

#include "foundation/str.h"

typedef std::map<str, str> email_variables;

// Depth of false "start" sections; while above 0 nothing is written. Set to
// 0 at the start of every expansion.
extern int email_skip_depth;

// The template text for a domain row (0 for none): the email_templates row
// of that name whose domain is the row number as decimal text, else the row
// with an empty domain, else the web file of that name (empty when none). A
// row with empty content counts as absent.
str get_email_template(int domain, const str& name);

// The expanded template. Text outside braces is copied; a tag whose first
// word is "ssi" runs run_email_ssi_command with the words after it, "lng"
// appends the translation of its second word in `section` and the language
// of the variable "lang" ("en" when absent); any other tag is copied with its
// braces; an unclosed "{" leaves the rest as it is. A section still open at
// the end logs "Template %s has an unclosed section" (4, 3). May add to the
// variable "images".
str expand_email_template(const str& text, email_variables& variables,
                          const str& section);

// The output of one "ssi" command (the tag's text after "ssi"): start, stop,
// li, file, variable, htmvar, enum, c2d, c2dcode, oem, max_calls and
// max_registrations, compared exactly; anything else gives nothing. Only
// "start" and "stop" act while email_skip_depth is above 0.
str run_email_ssi_command(const str& command, email_variables& variables,
                          const str& section, const str& language);

// The text between the first "<title>" and the first "</title>" after it
// (tags in any case), unchanged; empty with the log line "Could not find
// title tag in html document" (4, 5) when either is missing or the title is
// empty.
str html_title(const str& document);
