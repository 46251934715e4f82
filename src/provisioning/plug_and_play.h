// Plug and play: the phone descriptions of the plug-and-play file, and the
// questions the TFTP server, the web server's provisioning path and the
// ua-profile answer ask of them. The loader and the lookups run under
// ctrl_run_mutex; the server core reads pnp_entries under srv_run_mutex
// alone, so the loader takes srv_run_mutex around its update.
#pragma once

#include <map>
#include <vector>

#include "foundation/str.h"

// One entry of the plug-and-play file; a plain value.
struct pnp_entry {
  str encoding;  // "xml": inserted values are XML-escaped
  str pattern;   // file-name pattern: "?" any byte, "#" a hex digit
  str vendor;    // the family's vendor; its parameters are stored under it
  str pnp_vendor, pnp_model, pnp_version;  // ua-profile patterns
  str pnp_url;           // URL template of the ua-profile NOTIFY
  str pnp_content_type;  // content type of that NOTIFY
  bool tftp = true, http = true, https = true;
};

// The entries by name (also the name of each entry's template file).
extern std::map<str, pnp_entry> pnp_entries;
// User-agent patterns of phones, in file order.
extern std::vector<str> pnp_user_agents;
// MAC prefix as written in the file to vendor.
extern std::map<str, str> pnp_mac_ranges;

// Reads a plug-and-play text (root "plug-and-play"): entries are replaced by
// name and never removed, the user agents and MAC ranges are refilled, and
// pnp_parms rows are created for new parameters and marked active as the
// file lists them. Another root or an empty text changes nothing. Caller
// holds ctrl_run_mutex (or runs before the threads); takes srv_run_mutex.
void load_pnp_entries(const str& text);

// True for 0-9, a-f and A-F.
bool is_hex_digit(unsigned char c);
// Whether the name matches the pattern byte for byte ("?" any byte, "#" a
// hex digit), both of the same length.
bool pnp_name_matches(const str& name, const str& pattern);
// The entry serving the file name over the protocol ("tftp", "http" or
// "https"): the first entry in name order whose pattern matches decides;
// empty when none does or it lacks the protocol.
str pnp_find_entry(const str& name, const str& protocol);
// The vendor of a MAC by its first six characters upper-cased; empty when
// the prefix is not listed.
str vendor_for_mac(const str& mac);
// True when one of the user-agent patterns (an expression or a substitution
// rule) gives a result for the user agent.
bool pnp_known_user_agent(const str& user_agent);

int pnp_entry_count();
int pnp_user_agent_count();
