// The HTTP client thread: the outgoing HTTP and HTTPS requests, and plain
// texts written to a bare TCP connection. Callers on the application side
// queue a request with a completion function and return at once; the thread
// carries up to web_client_max_exchanges requests at once, at most one per
// destination (the address text), each destination's in queue order, and a
// job on http_thread_queue calls the completion on the application event
// thread.
//
// The queues and the counter are guarded by ctrl_run_mutex: every queueing
// call, process_web and the size queries need it held.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "foundation/mutex.h"
#include "foundation/str.h"
#include "foundation/timeout.h"

// Called once per finished exchange with the request's tag, address and path
// and the response's status (0: no status line arrived), body and content
// type. The texts live only for the call.
typedef void (*web_completion)(const str& tag, const str& address,
                               const str& path, int status, const str& body,
                               const str& content_type);

// Request modes.
constexpr int32_t web_mode_http = 0;
constexpr int32_t web_mode_https = 1;
constexpr int32_t web_mode_plain = 2;

struct web_request {
  str tag;      // handed back unchanged
  str address;  // host ":" port; a host without a port connects to 80
  str path;     // request target
  str method;   // "GET", "POST", ...
  str body;     // the body; for a plain request the whole text to send
  str headers;  // extra header lines, each ending in CRLF
  web_completion completion = nullptr;
  int32_t mode = web_mode_http;
  bool large_body = false;  // a configuration download: bodies up to 16 MiB
  // Longest the whole exchange may take, lookup and connect to last byte;
  // 0: only the idle wait bounds it.
  int deadline_ms = 0;
};

struct web_response {
  str tag;
  str address;
  str path;
  int32_t status = 0;
  str body;
  str content_type;
  web_completion completion = nullptr;
};

// Requests not yet taken by the thread, oldest first.
extern std::list<web_request> web_requests;
// Finished exchanges not yet delivered, keyed by web_response_counter.
extern std::map<int, web_response> web_responses;
// Key of the next finished exchange; starts at 1.
extern int web_response_counter;
// Signalled once per queued request; wakes the thread.
extern semaphore web_client_sema;
// The one job that runs process_web on http_thread_queue.
extern timeout web_client_timer;

// The deadline of a whole exchange, from its start (lookup, connect) to the
// last byte of the response: a server that trickles its answer holds its
// destination's queue at most this long. Downloads (http_get) have none.
constexpr int web_client_exchange_deadline_ms = 10000;

// Queues a request: mode 1 for the scheme "https", mode 0 for any other
// scheme text; the exchange ends with status 0 once deadline_ms have passed
// since it started. An empty address logs "HTTP address is empty" (category
// 11, level 2) and queues nothing; the completion is then never called.
void http_client_request(const str& tag, const str& scheme, const str& address,
                         const str& path, const str& method, const str& body,
                         const str& headers, web_completion completion,
                         int deadline_ms = web_client_exchange_deadline_ms);

// Queues the text for a bare TCP connection to the address (mode 2). The
// completion gets 200 when the whole text was written, 0 when the connection
// or the write failed. An empty address logs "Plain address is empty"
// (category 11, level 2) and queues nothing.
void plain_client_request(const str& tag, const str& address, const str& text,
                          web_completion completion);

// Splits an "http://" or "https://" URL (case-sensitive prefixes) into the
// scheme, the address (with ":80" or ":443" added when it has no port) and
// the path ("/" when empty). Address and path are emptied first; the scheme
// is left untouched for any other URL, which gives an empty address.
void url_split(const str& url, str& scheme, str& address, str& path);

// GET of a URL with the header "Accept: */*", bodies up to 16 MiB and no
// deadline beyond the idle wait. A URL that gives no address
// logs "HTTP client: Cannot resolve URL %s" (category 11, level 4) and
// queues nothing.
void http_get(const str& tag, const str& url, web_completion completion);

// The delivery job (argument ignored): calls the completion of every finished
// exchange in the order they were filed. Caller holds ctrl_run_mutex.
void process_web(int unused);

// Entries of web_requests and of web_responses, the object report's lines
// "web_requests" and "web_responses". Caller holds ctrl_run_mutex.
int http_client_queue_size();
int http_client_done_size();

// The most exchanges the thread carries at once, and the most requests
// that wait for one destination: a request beyond that is filed at once with
// status 0 and "HTTP client: Too many requests for %s, request dropped"
// (category 11, level 2).
constexpr int web_client_max_exchanges = 32;
constexpr int web_client_max_waiting = 1000;

// Carries the requests of web_requests until none waits and none is under
// way: takes each destination's first request while fewer than
// web_client_max_exchanges run and none runs for it; resolves (the cache
// looked at every 500 ms, at most 120 times per question), connects, sends
// web_request_text and reads until a final response is whole, all without
// blocking, waiting in one poll; files each result as it finishes and sets
// web_client_timer. Status 0 and empty texts when the lookup gives no
// address, the connection fails, the idle wait runs out ("HTTP client:
// Timeout", category 11, level 4), the request's deadline passes ("HTTP
// client: No complete response from %s in %d ms", category 11, level 4),
// the body is cut short or the response is
// too large ("HTTP client: Response from %s too large, dropped", category
// 11, level 2); interim responses (100 to 199) are skipped; a plain request
// gets 200 once its whole text is written. Called and returns with
// ctrl_run_mutex held; releases it while it waits and works on the sockets.
void web_client_serve_queue();

// The idle wait of an exchange: one with no event for this long ends with
// "HTTP client: Timeout" and status 0. Tests may lower it before the thread
// starts.
constexpr int web_client_default_idle_ms = 60000;
extern int web_client_idle_ms;

// For the queue and the thread (ctrl_run_mutex held): the request leaves
// the waiting count of its destination; a finished request's response is
// filed for process_web; the thread's wait ends early (any thread, no
// lock); exchanges under way.
void web_client_request_taken(const web_request& r);
void web_client_file_response(const web_request& r, int status, const str& body,
                              const str& content_type);
void web_client_wake();
int web_client_exchange_count();

// Body of the HTTP client thread: waits on web_client_sema (at most 60 s)
// while the queue is empty, serves it otherwise. Never returns.
void run_web_client();
