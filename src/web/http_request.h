// One HTTP or HTTPS connection accepted on a web listening port and the
// request being answered on it. The object belongs to the connection thread
// that the main loop starts for the connection and lives as long as the
// connection; it is used only on that thread, with ctrl_run_mutex held
// (released only in slowdown, in the TLS work of receive and send, and in
// send_redirect's wait).
#pragma once

#include <map>

#include "foundation/clock.h"
#include "foundation/str.h"
#include "tls/tls_session.h"
#include "transport/tcp_connection.h"
#include "web/http_session.h"

// The most unprocessed input a connection keeps before the over-long check.
constexpr int http_default_max_request_length = 0x100000;
// A header block that has not ended within this many bytes gets 431.
constexpr int http_max_header_block = 65536;
// A request head must be complete this long after its first byte (after the
// accept for the first request of a connection) ...
constexpr int http_head_seconds = 5;
// ... and the whole request one more second per this many announced bytes.
constexpr int http_body_bytes_per_second = 65536;
// A streamed file goes out in reads of at most this many bytes.
constexpr int http_file_chunk = 30000;

typedef std::map<str, str> http_arguments;

// The sleep of http_request::slowdown (tests replace it; no lock held).
extern void (*http_slowdown_sleep)(int seconds);

class http_request {
 public:
  // Accepts the pending connection of the listener (a peer refused by the
  // access list leaves the connection without a socket). The caller then
  // copies the listening port's secure flag into `secure`.
  explicit http_request(tcp_listener& listener);
  // Serves a connection accepted already (with its socket); the head
  // deadline of its first request counts from now.
  explicit http_request(const tcp_connection& accepted);
  // A request object without a socket (tests): answers are appended to
  // `capture` when it is set, else dropped with the connection's log line.
  http_request();
  ~http_request();
  http_request(const http_request&) = delete;
  http_request& operator=(const http_request&) = delete;

  // ---- Connection and framing (http_request.cpp) ------------------------

  // Appends received bytes (through TLS on a secure connection) to `input`
  // and answers every complete request in it, in order. A framing error
  // (bad or second Content-Length, Transfer-Encoding, a head over 64 KB, an
  // announced length over the limit) is answered and closes the connection;
  // nothing after it is read as a request. Caller holds ctrl_run_mutex.
  void receive(const str& bytes);
  // Called when `input` is longer than max_request_length: true when the
  // connection must be closed without an answer. A system administrator's
  // session (by the "session" cookie of the head at the front of `input`)
  // raises the limit to max_tcp_length for the rest of the connection.
  bool reject_large_request();
  // When the request being received must be complete: a time on the
  // monotonic clock, or 0 when nothing is awaited (between requests).
  rtimestamp request_deadline() const;
  // The deadline passed: a started request gets 408 and the connection is
  // to be closed (close_after); without any byte it closes silently.
  // Returns true when the connection must end now (nothing to send).
  bool request_late();
  // Queues response bytes (encrypted on a secure connection). Never blocks.
  void send(const str& bytes);
  // Starts streaming a disk file with a 200 head; false (nothing sent) when
  // it cannot be opened. A file still streaming is closed first.
  bool send_file(const str& path, const str& content_type);
  // The next at most 30000 bytes of the file being streamed; empty when none
  // is streamed or it has ended (it is then closed).
  str next_file_chunk();
  // Closes the streamed file, if any.
  void close_file();
  // Releases ctrl_run_mutex (held by the caller), sleeps, takes it again.
  // Sessions may be gone afterwards: look them up again by id.
  void slowdown(int seconds);
  // The peer's address as text (IPv6 in brackets).
  str peer_text() const;
  // HTTP Basic credentials ("Basic " and Base64 of "NAME[@DOMAIN]:PASSWORD";
  // without a domain the Host header of the request names it): passes with
  // the domain's prov_pass (by_provisioning_password set) or the account's
  // web_pass. A failure waits (slowdown: 5 s, doubling up to 60 s after
  // five failures of one account) before it returns false. account and
  // domain are handed back (0 when not found), also on a failure, as found
  // before the wait.
  bool check_basic_auth(const str& request_text, const str& credentials,
                        int& account, int& domain,
                        bool& by_provisioning_password);

  // ---- Answers (http_responses.cpp); each ends in send ------------------

  // 200 with a body in hand, not cacheable; keep-alive lines when asked.
  void send_ok(const str& body, const str& content_type, bool keep_alive);
  // 200 with `output` as body (an expanded page), which is then cleared.
  void send_output(const str& content_type);
  // Status line, Content-Type, Content-Length and the body, nothing else.
  void send_response(int code, const str& reason, const str& content_type,
                     const str& body);
  // The 401 of Basic authorization for the realm.
  void send_unauthorized(const str& realm);
  // Waits 2 s (slowdown), then 302 to the location with "Set-Cookie" when
  // the cookie is not empty (a session id gets the cookie attributes; a
  // text beginning with a double quote is a remembered login, written as
  // given).
  void send_redirect(const str& location, const str& cookie);
  // The HTML error page for a status ("404 Not Found") and a text.
  void send_error_page(const str& status, const str& text);
  // Answers the web file `name`: pages of the template language expanded
  // and not cacheable, other files with their ETag (304 when `etag` equals
  // it); 404 for a missing file, 403 for a page whose permission test fails.
  void serve_page(const str& name, const str& etag);
  // 405 with "Allow: GET, HEAD, POST".
  void send_method_not_allowed();

  // ---- Dispatch (request_dispatch.cpp) ----------------------------------

  // Answers one complete request (head and body); called by receive.
  void process_request(const str& message);
  // Parses a multipart/form-data body and hands its fields to form_action,
  // which answers; a body without its closing delimiter gets 400.
  void parse_multipart(const str& page, const str& body, const str& boundary);
  // The request has a current session of level 0 / of level 0 or 1.
  bool is_system_admin() const;
  bool is_admin() const;
  bool has_session() const { return session != http_sessions.end(); }
  // The system administrator, or a domain administrator while the setting
  // (a setting number) is not "false"; never a user or a logged-out session.
  bool domain_admin_may(int setting) const;
  // domain_admin_may of trunk_dom_admin / of dp_dom_admin.
  bool may_edit_trunks() const;
  bool may_edit_dial_plans() const;

  // ---- State, in the order of the connection object ----------------------

  http_session_map::iterator session;  // current request's session or end
  str input;  // received bytes not yet cut into requests
  str version = str("HTTP/1.1");
  int suppress_depth = 0;    // template output dropped while not 0
  int status = 200;          // 200, or 403 when a permission test failed
  bool close_after = false;  // close once all output has been sent
  bool secure = false;       // HTTPS
  int max_request_length = http_default_max_request_length;
  tls_session tls{false};
  tcp_connection connection;
  int file_fd = -1;
  str output;  // page output buffer

  // Where answers go on an object without a socket (tests); not owned.
  str* capture = nullptr;
  // True for a HEAD request: answers go out without their body.
  bool head_only = false;
  // The request being answered (for the families that read its body).
  str request_text;
  // Its session id (the cookie's first word), for lookups after a release.
  str session_id;
  // The peer's raw address (4 or 16 bytes), taken at the accept.
  str peer_ip;

 private:
  // Framing state of the request at the front of `input`.
  void reset_framing();
  // Checks the complete head at the front; false when it was refused (the
  // answer is sent and the connection closes).
  bool check_head(int skip, int head_end);
  void refuse(int code, const char* reason);
  void cut_requests();

  int scan_from = 0;    // where the search for the head's end resumes
  int head_end = 0;     // end of the head (from the front of input), 0 unknown
  int body_length = 0;  // announced by Content-Length
  bool continue_sent = false;  // "100 Continue" answered for this request
  bool refused = false;        // a framing error closed the connection
  bool first_request = true;
  rtimestamp accepted_at;
  rtimestamp started_at;  // first byte of the current request, 0 none
};
