// Domains and accounts by name, account-type tests, name checks and the
// cleaning of typed phone numbers. Results are row numbers, 0 when not
// found. Single table lookups; callers hold ctrl_run_mutex.
#pragma once

#include "foundation/str.h"

// The domain of a host name: the domain_alias row whose name equals the host
// name in lower case, else the one named "localhost"; its domain column as a
// number; 0 when neither exists.
int find_domain(const str& host);
// The same without the "localhost" fallback.
int find_domain_exact(const str& host);

// The user of the first user_alias row whose name equals the text exactly,
// in any domain; 0 when none.
int find_account_global(const str& name);
// The user of the user_alias row of that domain and exact name; when none,
// find_account_global of the name when global is set, else 0.
int find_account(int domain, const str& name, bool global);

// Account not 0 and its users.type is "extensions" / "acds".
bool is_extension_account(int account);
bool is_acd_account(int account);

// Domain names: a-z and 0-9; "." not first and not after "."; "-" not first,
// not last and not next to "." on either side. Empty is invalid.
bool valid_domain_name(const str& name);
// Account names: "+" and digits only when longer than one character and
// starting with "+"; otherwise a-z, 0-9, "_", "+", "-", ".". Empty is invalid.
bool valid_account_name(const str& name);

// A typed number: digits kept, "-", "(", ")", " ", "/" and "." dropped, a
// "+" kept only as the very first character; any other character (or a
// later "+") returns the text unchanged. The kept characters go through
// to_global_number for the domain.
str clean_phone_number(int domain, const str& text);

// The column of the extensions row named by the account's users.id; empty
// when there is none or the account is no extension (the users.id of other
// types names a row of their own table).
str get_extension_setting(int account, const str& column);

class uri;

// The account of "user@host": the host's domain (find_domain, with the
// "localhost" fallback) and the user_alias of that name there; else, with
// global, find_account_global of the user part. An empty user part or host
// gives 0.
int find_account_by_address(const str& address, bool global);
// domain = find_domain of the URI's host, always; account = find_account of
// that domain and the URI's user part without fallback (0 when the domain is
// 0), and 0 for an extension whose extensions row does not exist. True when
// an account was found.
bool find_account_by_sip_uri(const uri& target, int& account, int& domain);
// find_account_by_sip_uri of the URI of an address header value.
bool find_account_by_uri(const str& header, int& account, int& domain);
// "<sip:USER@DOMAIN-NAME>".
str make_sip_address(int domain, const str& user);
// a-z, A-Z, 0-9, space, "+", "-", "." and "_": the characters of dial-plan
// and trunk names.
bool valid_name_char(char c);
// True for an empty filter, else when the text in lower case (ASCII) holds
// the filter (taken as it is).
bool matches_filter(const str& filter, const str& text);
