// The links of web pages and e-mails that start a click-to-dial call.
// ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// The setting c2d_root when set; else the scheme (pref_http_scheme, where
// empty or "https" means https when an HTTPS port is open, else http) and
// the web base address towards the public side.
str click_to_dial_root();
// With pac: "pac_remote_call.htm?dest=D"; else "remote_call.htm?user=U&dest=D"
// relative (root "-") or after the root and "/"; U the account's SIP URI
// without its scheme, both url_encoded.
str click_to_dial_url(int account, const str& destination, bool pac);
