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

// Removes one host name (a domain_alias row). When it was the domain's
// primary name the first remaining name becomes primary; when no name is
// left the domain is deleted ("Deleting last alias, removing all domain
// data", category 5, level 2). A row that does not exist deletes nothing.
// The domain's trunks are not pushed again. Caller holds ctrl_run_mutex.
void delete_domain_alias(int alias);

// Removes the domain and what hangs on it: every account name of the domain
// (through delete_account_alias, so an account left without names goes with
// its files), its dial plans with their entries, its trunks (each reaching
// the core through the table's callback), its registrations and address
// book; then the domains row, and rebuilds every account index. Caller holds
// ctrl_run_mutex.
void delete_domain(int domain);

// Writes the 39 default star codes into the domains row, saved once.
void set_default_star_codes(int domain);
