// The header fields of one HTTP request head, read in one pass over its
// lines. Pure; any thread.
#pragma once

#include "foundation/str.h"

struct http_head {
  str request_line;
  str content_type;    // whole value of Content-Type (compact "c")
  str cookie;          // Cookie
  str host;            // Host
  str user_agent;      // User-Agent
  str connection;      // Connection
  str if_none_match;   // If-None-Match, untouched
  str expect;          // Expect
  str origin;          // Origin
  str referer;         // Referer
  str sec_fetch_site;  // Sec-Fetch-Site
  str content_length;  // value of the first Content-Length (compact "l")
  int content_length_count = 0;         // how many such headers
  bool content_length_differs = false;  // a later one differs
  bool transfer_encoding = false;       // any Transfer-Encoding header
  // The name, as written, of the first header that a proxy adds (Forwarded,
  // X-Forwarded-For, X-Forwarded-Host, X-Forwarded-Proto, X-Real-IP, Via);
  // empty when there is none.
  str forwarded_by;
};

// Reads the head (the request line, header lines, the empty line). Values
// are trimmed of blanks, tabs, CR and LF; folded lines continue a value.
http_head parse_http_head(const str& head);

// The announced body length: -1 when the Content-Length value is not all
// digits after trimming or does not fit in an int; 0 when absent.
int http_content_length(const http_head& head);
