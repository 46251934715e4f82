/*
 * Builds the answers of the web server as header text plus body and hands them to
 * http_request::send. Most senders end in send_answer, which drops the body for a HEAD request
 * while Content-Length still states its size. serve_page is the way in for files: pages, scripts
 * and lists are expanded as templates, other files go out unchanged with an ETag or as a 304. An
 * expansion reports back through the request's status and output members, so both are reset before
 * it and status is set back to 200 after it.
 */
#include "web/http_responses.h"

#include <time.h>

#include "config/branding.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/date_text.h"
#include "foundation/files.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/version.h"
#include "web/embedded_files.h"
#include "web/html_escape.h"
#include "web/http_request.h"
#include "web/template_expander.h"

// serve_page spells the same text out in its own header block, so a new value has to be entered
// there too.
const char* const http_server_name = "PBX/3.5.0.3301 (Linux)";

namespace {

// Indexed directly by tm_wday, where 0 is Sunday; months is indexed by tm_mon, where 0 is January.
// Fixed English names keep the headers independent of the locale.
const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed",
                                "Thu", "Fri", "Sat"};
const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

str two_digits(int n) { return str(n, 2); }

str date_text(time_t t, bool midnight) {
  struct tm tm;
  gmtime_r(&t, &tm);
  str wd(weekdays[tm.tm_wday]);
  str mo(months[tm.tm_mon]);
  str day = two_digits(tm.tm_mday);
  // tm_year counts from 1900, so 110 becomes 2010.
  str year(tm.tm_year + 1900, 1);
  // Midnight is only written into the text; the date is still that of t in GMT.
  if (midnight)
    return str::format("%s, %s %s %s 00:00:00 GMT", &wd, &day, &mo, &year);
  str h = two_digits(tm.tm_hour), m = two_digits(tm.tm_min),
      s = two_digits(tm.tm_sec);
  return str::format("%s, %s-%s-%s %s:%s:%s GMT", &wd, &day, &mo, &year, &h, &m,
                     &s);
}

// The page extension: the text between the first and the second dot, runs
// of dots counting as one.
str page_extension(const str& name) { return name.field(1, '.'); }

bool ends_with(const str& name, const char* tail) {
  str t(tail);
  // The length test comes first, so a name shorter than the tail is simply no match. The
  // comparison is case-sensitive.
  return name.length() >= t.length() && name.right(t.length()) == t;
}

struct type_row {
  const char* tail;
  const char* type;
};

// Each tail must be exactly four characters, dot included, because content_type_for compares it
// with the last four characters of the name; a ".jpeg" row would never match.
const type_row file_types[] = {
    {".gif", "image/gif"}, {".jpg", "image/jpg"},    {".tif", "image/tiff"},
    {".bmp", "image/bmp"}, {".ico", "image/x-icon"}, {".css", "text/css"},
    {".wav", "audio/wav"},
};

}  // namespace

str web_date(int offset_seconds) {
  time_t now = time(nullptr);
  // A negative offset does not go back in time: -60 gives the same text as 0, today's date at
  // 00:00:00.
  if (offset_seconds <= 0) return date_text(now, true);
  return date_text(now + offset_seconds, false);
}

str content_type_for(const str& name) {
  str tail = name.right(4);
  if (name.length() >= 4)
    for (const type_row& row : file_types)
      if (tail == row.tail) return str(row.type);
  return str("application/octet-stream");
}

str if_none_match(const str& header_block) {
  str value = header_block.header_value(str("If-None-Match"), ':', str(" \t"));
  if (value[0] == '"') value = value.substr(1);
  // A value that was a single quote is empty after the line above, so the empty test keeps the
  // index from becoming -1.
  if (!value.empty() && value[value.length() - 1] == '"')
    value = value.left(value.length() - 1);
  return value;
}

str web_file_etag(const str& name) {
  // The tag comes from the name and the version, not from the content, so serve_page can compare
  // it without hashing the file.
  return append_version(md5_hex(name).left(20));
}

str build_last_modified() {
  static const str stamp("Sat, 16 Jan 2010 06:35:54 GMT");
  return stamp;
}

str session_cookie_attributes(bool secure) {
  str a("; Path=/; HttpOnly; SameSite=Strict");
  // Browsers return a Secure cookie over HTTPS only, so with this attribute a session on plain
  // HTTP would not be kept.
  if (secure) a += str("; Secure");
  return a;
}

// ---- Senders ----------------------------------------------------------------

namespace {

// Sends head and body, or only the head for a HEAD request.
void send_answer(http_request& request, str head, const str& body) {
  // The head is complete at this point, so a HEAD answer keeps the Content-Length of the body it
  // leaves out.
  if (!request.head_only) head += body;
  request.send(head);
}

str server_line() {
  str s("Server: ");
  s += str(http_server_name);
  s += str::crlf;
  return s;
}

// Whole header lines, each with its own line end: append them only where a new header line may
// start.
const char* const keep_alive_lines =
    "Connection: Keep-Alive\r\nKeep-Alive: timeout=15\r\n";

}  // namespace

void http_request::send_ok(const str& body, const str& content_type,
                           bool keep_alive) {
  str head = version;
  head += str(" 200 Ok\r\nDate: ");
  head += web_date(0);
  // web_date brings no line end, so this text starts with the one that closes the Date line.
  head += str::format("\r\nContent-Length: %d\r\n", body.length());
  head += server_line();
  if (keep_alive) head += str(keep_alive_lines);
  head += str("Cache-Control: no-cache\r\n");
  if (!content_type.empty()) {
    head += str("Content-Type: ");
    head += content_type;
    head += str::crlf;
  }
  // The empty line ends the head; a header added after it would become part of the body.
  head += str::crlf;
  send_answer(*this, head, body);
}

void http_request::send_output(const str& content_type) {
  str head = version;
  head += str(" 200 Ok\r\nDate: ");
  head += web_date(0);
  head += str("\r\nContent-Type: ");
  head += content_type;
  head += str("\r\nCache-Control: no-cache\r\nCache-Control: no-store\r\n");
  head += server_line();
  head += str::format("Content-Length: %d\r\n\r\n", output.length());
  // The body is taken out of output before the clear, and the length above had to be formatted
  // before it as well. Clearing leaves nothing behind for a later answer.
  str body = output;
  output.clear();
  send_answer(*this, head, body);
}

void http_request::send_response(int code, const str& reason,
                                 const str& content_type, const str& body) {
  // The Content-Type line is written in any case, so the caller has to pass a type, unlike in
  // send_ok.
  str head =
      str::format("%s %d %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n",
                  &version, code, &reason, &content_type, body.length());
  send_answer(*this, head, body);
}

void http_request::send_unauthorized(const str& realm) {
  str head = str::format(
      "%s 401 Unauthorized\r\nWww-Authenticate: Basic REALM=\"%s\"\r\n"
      "Content-Type: text/plain\r\nContent-Length: 22\r\n\r\n",
      &version, &realm);
  // The head states the length as a literal 22: 20 characters of text plus the line end. Change
  // both together.
  send_answer(*this, head, str("Unauthorized request\r\n"));
}

void http_request::send_method_not_allowed() {
  str body("<html>Unknown request</html>\n");
  str head = str::format(
      "%s 405 Method Not Allowed\r\nAllow: GET, HEAD, POST\r\n"
      "Content-Type: text/html\r\nContent-Length: %d\r\n\r\n",
      &version, body.length());
  send_answer(*this, head, body);
}

void http_request::send_redirect(const str& location, const str& cookie) {
  slowdown(2);
  suppress_depth = 0;
  // The location may come from the request's own path.
  str href = attribute_escape(location);
  str body = str::format(
      "<HTML><HEAD>\r\n<TITLE>Redirect</TITLE>\r\n</HEAD><BODY>\r\nIf you "
      "don't get redirected automatically, please click <a "
      "href=\"%s\">here</a>\r\n</BODY></HTML>\r\n",
      &href);
  str head = str::format(
      "%s 302 Moved Temporarily\r\nLocation: %s\r\nContent-Type: "
      "text/html\r\nCache-Control: no-cache\r\nCache-Control: no-store\r\n",
      &version, &location);
  // Without a cookie the header is left out, and the browser keeps the one it has.
  if (!cookie.empty()) {
    head += str("Set-Cookie: session=");
    head += cookie;
    // A value starting with a double quote goes out exactly as passed, so its caller supplies any
    // attributes; a plain id gets the usual ones.
    if (cookie[0] != '"') head += session_cookie_attributes(secure);
    head += str::crlf;
  }
  head += str::format("Content-Length: %d\r\n\r\n", body.length());
  send_answer(*this, head, body);
}

// status_text holds code and reason, as in "404 Not Found", and follows the version directly. text
// goes into the HTML as it is, so callers must escape anything taken from a request, as serve_page
// does with the file name.
void http_request::send_error_page(const str& status_text, const str& text) {
  str body = str::format(
      "<HTML><HEAD>\r\n<TITLE>Error</TITLE>\r\n</HEAD><BODY>\r\n<H1>%s</H1>\r\n"
      "Please ask your system administrator to check the log: the server's "
      "error output when it runs with --no-daemon, the file of the setting "
      "log_filename when one is set (none by default), and the log page of "
      "the administration.<P>\r\n"
      "</BODY></HTML>\r\n",
      &text);
  str head = str::format(
      "%s %s\r\nContent-Type: text/html\r\nCache-Control: "
      "no-cache\r\nCache-Control: no-store\r\nContent-Length: %d\r\n\r\n",
      &version, &status_text, body.length());
  send_answer(*this, head, body);
}

namespace {

// The logo: the file of app_logo when it has content (the name becomes the
// setting's value), else the built-in logo.
str logo_content(str& name) {
  str file = get_setting(setting_app_logo);
  if (!file.empty()) {
    str content = read_file(file, true);
    if (!content.empty()) {
      // name is the caller's variable: from here on the content type and the ETag follow the
      // configured file, not the built-in one.
      name = file;
      return content;
    }
    if (log_enabled(log_web, 6))
      log_write(log_web, 6,
                str::format("Webserver: Could not read file %s", &file),
                str::null);
  }
  return builtin_logo_gif();
}

// Expands a page into the output; the caller sends it.
void expand_page(http_request& request, const str& content, const str& name) {
  request.suppress_depth = 0;
  // The expansion may change status to refuse the page; serve_page sends the output only if it is
  // still 200.
  request.status = 200;
  request.output.clear();
  expand_template(request, content, name);
}

}  // namespace

void http_request::serve_page(const str& page, const str& etag) {
  str name = page;
  // Only this name can be replaced by a setting. logo_content may change name, so the tests below
  // must use name and not page.
  str content = name == "img/l11.gif" ? logo_content(name) : web_file(name);
  if (content.empty()) {
    // The name comes from the request: it is shown escaped.
    str shown = html_escape(name);
    send_error_page(str("404 Not Found"),
                    str::format("File %s not found", &shown));
    return;
  }
  str ext = page_extension(name);
  if (ext == "htm" || ext == "html" || ext == "xml" || ext == "txt") {
    expand_page(*this, content, name);
    if (status == 200) {
      const char* type = ext == "txt"   ? "text/plain"
                         : ext == "xml" ? "text/xml"
                                        : "text/html";
      send_output(str(type));
    } else {
      // Drops what was expanded before the refusal, so that no part of the page is sent now or
      // with a later answer.
      output.clear();
      send_error_page(str("403 Permission Denied"),
                      str("Please log in with the appropriate permissions"));
    }
    // A refusal must not carry over to the next use of this request object.
    status = 200;
    return;
  }
  // Tested at the end of the name, so "lib.min.js" is expanded too although its page extension is
  // "min".
  if (ends_with(name, ".js") || ends_with(name, ".csv")) {
    expand_page(*this, content, name);
    if (status == 200) {
      send_output(str(ends_with(name, ".js")
                          ? "application/x-javascript"
                          : "application/csv;charset=utf-8"));
    } else {
      // A list of the domain is no more public than its pages.
      output.clear();
      send_error_page(str("403 Permission Denied"),
                      str("Please log in with the appropriate permissions"));
    }
    status = 200;
    return;
  }
  str tag = web_file_etag(name);
  // etag has to come without quotes, as if_none_match returns it, because tag has none. Any
  // mismatch just sends the whole file.
  if (!etag.empty() && etag == tag) {
    str head = version;
    head += str(" 304 Not Modified\r\nDate: ");
    head += web_date(0);
    head += str::crlf;
    head += server_line();
    head += str(keep_alive_lines);
    head += str::format("ETag: \"%s\"\r\n\r\n", &etag);
    // A 304 has no body, so the head goes straight to send.
    send(head);
    return;
  }
  str head = version;
  head += str(" 200 Ok\r\nDate: ");
  head += web_date(0);
  str modified = build_last_modified();
  str type = content_type_for(name);
  // Unlike the expanded pages, which are sent as no-cache, these files may be kept by browsers and
  // shared caches and checked again by ETag.
  head += str::format(
      "\r\nServer: PBX/3.5.0.3301 (Linux)\r\nConnection: "
      "Keep-Alive\r\nKeep-Alive: timeout=15\r\nETag: \"%s\"\r\nLast-Modified: "
      "%s\r\nCache-Control: public\r\nContent-Type: %s\r\nContent-Length: "
      "%d\r\n\r\n",
      &tag, &modified, &type, content.length());
  send_answer(*this, head, content);
}
