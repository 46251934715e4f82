// Plug-and-play file generation and MAC binding: which accounts a phone
// belongs to, and its generated file. Caller holds ctrl_run_mutex.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

// Largest generated file copied to "generated/" (tftp_log "true").
constexpr int pnp_copy_limit = 262143;
// Bytes of a generated file logged whole (tftp_log not "true").
constexpr int pnp_log_limit = 2048;

// The accounts of the phone with the MAC (12 upper-case hex digits), the
// first one filling the file: the accounts macs lists for it, in alias
// order; else the first "*" extension, bound for good ("TFTP: Bound
// (permanent) %s to %s", category 10, level 3); else the first "?"
// extension without a registration, for this request ("TFTP: Bound
// (temporarily) %s to %d"). domain 0 takes any domain; another restricts
// every step to that domain's accounts. Empty MAC: empty list.
std::vector<int> pnp_bind_mac(const str& mac, int domain);

// The accounts that macs binds to the MAC (of the domain, 0 any), in
// ascending order of their primary aliases; nothing new is bound.
std::vector<int> pnp_bound_accounts(const str& mac, int domain);

// The file of the entry for the accounts and request variables ("ip" raw,
// "mac", the request's pairs): its template (web file of the entry's name)
// run through pnp_template; empty when there is no entry, no template or
// nothing comes out. With tftp_log "true" a copy goes to
// "generated/DOMAIN/ALIAS/ENTRY" per account (at most pnp_copy_limit
// bytes), else the file is logged (category 10, level 8; the first
// pnp_log_limit bytes) with its passwords masked.
str pnp_generate(const std::vector<int>& accounts, const str& entry,
                 const std::map<str, str>& variables);
