// Account lookups: how every service presents an account (a users row) —
// its primary number or name, domain, SIP URI, address header, display name,
// caller number on a trunk and language — plus the address-book caller name
// and the EPID. Free functions without state of their own; they read (and
// user_domain and trunk_caller_number write) table rows, so callers hold
// ctrl_run_mutex. Missing rows read as empty values; nothing is logged for
// them.
#pragma once

#include "foundation/str.h"

// The domain's name; str::null for domain 0 or a missing row.
str domain_name(int domain);

// The account's domain: users.domain when it reads as a number other than 0;
// otherwise the domain of the primary alias row, which is then stored into
// users.domain (saved, notify); 0 for account 0 or when none is found.
int user_domain(int account);

// The name of the primary alias (the user_alias row named by users.alias).
str user_alias_name(int account);
// The primary alias name, "@" and the name of the alias row's domain.
str user_at_domain(int account);
// "sip:" URI text with the alias row's name as user and the name of the
// alias row's domain as host; alias_row 0 means the primary alias.
str user_sip_uri(int account, int alias_row);

// The address header that presents the account. A non-empty given text is
// returned unchanged when the account's domain has canon "false"; otherwise
// it is ignored and the header is built from user_sip_uri(account, 0) with,
// for an extension, the display name first_name + " " + display_name.
str user_name_addr(int account, const str& given);

// The display name by users.type: extensions: first_name, blank, display_name
// (user_alias_name when both are empty); srvflags, hoots, hunts, ivrnodes,
// attendants, acds: the row's display; conferences: the row's name; any
// other type: empty.
str user_display_name(int account);

// The display texts of all of the account's aliases in row order, the
// primary one first, joined by single blanks.
str user_alias_list(int account);

// The first plain entry (no trunk name) of the account's ani list, or of its
// domain's when the account has none, cleaned with clean_phone_number;
// empty when there is none. An ani list is blank-separated entries, each a
// number or trunk name ":" number; an entry is plain when the text after its
// first colon (str::field) is empty.
str user_ani(int account);

// The caller number to present on a trunk (row 0: none). For an emergency
// call: the account's EPID when the trunk's use_epid is "true" (generated,
// stored and logged "Generated EPID %s for user %s" (category 0, level 5)
// when the account has none), else an extension's cleaned eani when not
// empty. Otherwise, over the account's (or the domain's) ani list: the number
// of the first entry naming this trunk (name without case), else the plain
// entry equal to the cleaned requested number, else the first plain entry,
// else empty. All numbers are cleaned with clean_phone_number.
str trunk_caller_number(int account, int trunk, bool emergency,
                        const str& requested);

// Ten digits, each rand() % 10, drawn again until no users row holds the
// text in epid.
str generate_epid();

// The adrbook row's first, a blank when both are non-empty, and name.
str addressbook_entry_name(int row);

// The header (an address value) without its tag, its user part in global
// form and the caller's name from the address book. The domain is the given
// one when the URI has user=phone, else the one of the URI's host
// (find_domain). With a domain the host becomes the domain's name, and a
// domain with canon "false" stops there. The personal entry of the account
// wins over the domain's entry (user empty); the found entry's cmc goes to
// cmc and its name, when not empty, becomes the display name; logged
// "Found %s in address book of user %s" / "... of domain %s" (category 3,
// level 8).
str addressbook_caller_name(const str& header, int domain, int account,
                            str& cmc);

// Languages: an extension's lang_web, else its domain's; a domain's
// lang_web, else the system's; the setting language_web, else "en".
str user_language(int account);
str domain_language(int domain);
str system_language();

// Whether the account's own row exists: the row of the table its type names
// (users column type: "extensions", "conferences", "hunts", ...) whose
// number is its users column id. False for no account, and for a type
// without a table of its own rows (a call to it has no service to start).
bool account_service_row_exists(int account);

// Whether a viewer may see an agent group's report on the web: always for
// an administrator, for an account that is no agent group and when the
// group's manager list is empty; otherwise
// only when one of its blank-separated names is the viewer's account in the
// group's domain.
bool acd_report_visible(int queue, int viewer, bool administrator);
