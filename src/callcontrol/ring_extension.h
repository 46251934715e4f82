// Ringing an extension: one secondary leg per selected registration, with
// the caller and callee presented the way the called domain wants.
// Application event thread, ctrl_run_mutex held.
#pragma once

#include <set>

#include "foundation/str.h"

// The display name of a template: $d the call domain's display, $e the
// account domain's, $n the current display name, $x $y $z the three
// parameters, $$ one "$", any other letter nothing; text after the last "$"
// is kept.
str expand_display_template(const str& templ, const str& display,
                            const str& call_domain_display,
                            const str& account_domain_display, const str& first,
                            const str& second, const str& third);

// Rings the called extension on each registrations row, in ascending order:
// a new key, StartDialog, and a calls row (reference, domain the account's
// domain, extension, picture, lang of the primary row) per registration;
// then the called account's dialog state is refreshed. Returns the new rows;
// an empty set sends and creates nothing.
std::set<int> call_extension(const std::set<int>& registrations,
                             int primary_row, const str& reference,
                             const str& from, const str& to,
                             int identity_account, int called_account,
                             bool secure, const str& alert_info,
                             const str& picture, bool analyse_dtmf);
