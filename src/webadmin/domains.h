// Creation and changing of domains.
#pragma once

#include "foundation/str.h"
#include "web/http_session.h"

// Creates a domain (session variable "domain" empty or 0) or changes the
// domain it names. The primary name and the blank-separated alias names are
// lower-cased and must pass valid_domain_name (else dom_name, primary_name
// and alias_name are set and 0 returned), and no other domain may have any of
// them (else dom_exists and the two texts, 0). A new domain gets the default
// star codes and the mailbox defaults; a changed one loses all its host
// names first. Then the domain's name becomes the primary name and one
// domain_alias row is written per name, primary first. Sets dom_created and
// dom_primary (removing primary_name and alias_name for a new domain, setting
// them for a changed one), pushes the domain's trunks again and rebuilds the
// account indexes. Returns the domain row. Caller holds ctrl_run_mutex.
int create_domain(http_session& session, const str& primary,
                  const str& aliases);

// Writes the 39 default star codes into the domains row, saved once.
void set_default_star_codes(int domain);
