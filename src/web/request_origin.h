// Whether a request that changes state was sent by a page of this server,
// by the headers a browser adds to it: Sec-Fetch-Site, Origin and, without
// an Origin, Referer. A request with none of them (a script) passes. Pure;
// any thread.
#pragma once

#include "foundation/str.h"
#include "web/http_head.h"

// The origin of an absolute URL or an Origin value: "scheme://host:port"
// with scheme and host in lower case and the port always written (80 for
// http, 443 for https when none is given). Empty when the text has no
// "scheme://", no host, or a port that is not a number from 1 to 65535
// (so the opaque "null" has none).
str url_origin(const str& url);

// The request's own origin: its scheme (https when secure) and its Host
// header; empty without a Host.
str request_own_origin(const http_head& head, bool secure);

// True when the head lets the request change state: Sec-Fetch-Site absent,
// "same-origin" or "none", and the Origin (or, without one, the Referer)
// absent or of the request's own origin. When false, `refused` gets the
// text that refused it for the log: the Origin or Referer as sent, else
// "Sec-Fetch-Site: " and its value.
bool request_from_own_origin(const http_head& head, bool secure, str& refused);
