// What plug and play needs of the web server above it: the web files, the
// one file-name safety test, the query-string decoder and the web ports.
// Set once at start-up by the web server (register_web) before the threads
// run; the defaults find nothing and refuse every name.
#pragma once

#include <map>

#include "foundation/str.h"

struct pnp_web_call_table {
  // The web file of that name (disk "html/" first, then built in), or empty.
  str (*web_file)(const str& name);
  // Whether a requested name may be used below a fixed directory.
  bool (*safe_file_name)(const str& name);
  // Adds the pairs of a query string (names lower-cased, values trimmed).
  void (*parse_query_string)(const str& text, std::map<str, str>& arguments);
  // The HTTP (secure false) or HTTPS port towards the raw address, as
  // decimal text; empty when none is open.
  str (*http_port_for)(bool secure, const str& address);
};

extern pnp_web_call_table pnp_web;
