// Texts of the answers of the web server: dates, content types, the ETag.
// The senders themselves are operations of http_request (http_request.h).
// Pure, except web_date, which reads the clock.
#pragma once

#include "foundation/str.h"

// "Server" line value.
extern const char* const http_server_name;  // "PBX/3.5.0.3301 (Linux)"

// A date for headers, offset seconds from now, in GMT. Offset 0 or below:
// "Tue, 29 Dec 2026 00:00:00 GMT" (today at midnight); above 0 the real time
// with dashes: "Thu, 28-Jan-2027 12:31:05 GMT".
str web_date(int offset_seconds);
// The content type by the last four characters of a file name (exact
// case); "application/octet-stream" for anything not listed.
str content_type_for(const str& name);
// The If-None-Match value of a header block, trimmed, with one leading and
// one trailing double quote removed; empty when absent.
str if_none_match(const str& header_block);
// The ETag of a web file: 20 hex digits of md5_hex(name) and the version.
str web_file_etag(const str& name);
// The value of Last-Modified: the program's build time as an HTTP date.
str build_last_modified();
// The cookie attributes of a session cookie: "; Path=/; HttpOnly;
// SameSite=Strict", with "; Secure" on HTTPS.
str session_cookie_attributes(bool secure);
