// The items of one request that the dispatcher takes once and hands to
// every family of answers (logins, file answers, AJAX, click-to-dial).
#pragma once

#include <map>

#include "foundation/str.h"
#include "web/http_head.h"

struct request_items {
  str message;                   // the whole request
  str header_block;              // message_headers of it
  http_head head;                // its header fields
  str body;                      // message_body
  str content_type;              // Content-Type up to ";", trimmed, lower case
  str method;                    // "GET", "POST", ...
  str target;                    // second word of the request line
  str path;                      // target without one leading "/"
  str page_path;                 // path up to its first "?"
  str first_segment;             // page path up to its first "/"
  std::map<str, str> arguments;  // query overlaid by a url-encoded body
  str cookie_value;              // the "session" parameter of Cookie
  str session_id;                // its first word
  str page;                      // page path, or the default page
  // The "Host" value up to its first ":".
  str host_name() const;
};
