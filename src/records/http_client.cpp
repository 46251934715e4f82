#include "records/http_client.h"

#include <poll.h>

#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/ip_port.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "transport/dns_resolver.h"
#include "transport/hostport.h"
#include "transport/tcp_connection.h"

std::list<web_request> web_requests;
std::map<int, web_response> web_responses;
int web_response_counter = 1;
semaphore web_client_sema;
timeout web_client_timer;

namespace {

// Requests waiting in web_requests per destination (address text).
std::map<str, int> waiting_by_destination;

void queue_request(const web_request& r) {
  // Counts of a list emptied from outside (tests) start again.
  if (web_requests.empty()) waiting_by_destination.clear();
  int& waiting = waiting_by_destination[r.address];
  if (waiting >= web_client_max_waiting) {
    if (log_enabled(log_http_client, 2))
      log_write(log_http_client, 2,
                str::format("HTTP client: Too many requests for %s, request "
                            "dropped",
                            &r.address),
                str::null);
    web_client_file_response(r, 0, str::null, str::null);
    return;
  }
  ++waiting;
  web_requests.push_back(r);
  web_client_sema.signal();
  web_client_wake();
}

}  // namespace

void http_client_request(const str& tag, const str& scheme, const str& address,
                         const str& path, const str& method, const str& body,
                         const str& headers, web_completion completion,
                         int deadline_ms) {
  assert_locked(ctrl_run_mutex, "http_client_request");
  if (address.empty()) {
    if (log_enabled(log_http_client, 2))
      log_write(log_http_client, 2, "HTTP address is empty", str::null);
    return;
  }
  web_request r;
  r.tag = tag;
  r.address = address;
  r.path = path;
  r.method = method;
  r.body = body;
  r.headers = headers;
  r.completion = completion;
  r.deadline_ms = deadline_ms;
  r.mode = scheme == "https" ? web_mode_https : web_mode_http;
  queue_request(r);
}

void plain_client_request(const str& tag, const str& address, const str& text,
                          web_completion completion) {
  assert_locked(ctrl_run_mutex, "plain_client_request");
  if (address.empty()) {
    if (log_enabled(log_http_client, 2))
      log_write(log_http_client, 2, "Plain address is empty", str::null);
    return;
  }
  web_request r;
  r.tag = tag;
  r.address = address;
  r.body = text;
  r.completion = completion;
  r.mode = web_mode_plain;
  queue_request(r);
}

void url_split(const str& url, str& scheme, str& address, str& path) {
  address = str::null;
  path = str::null;
  static const char http_prefix[] = "http://";
  static const char https_prefix[] = "https://";
  str rest;
  str found;
  if (url.left(7) == http_prefix) {
    found = "http";
    rest = url.substr(7);
  } else if (url.left(8) == https_prefix) {
    found = "https";
    rest = url.substr(8);
  } else {
    return;
  }
  scheme = found;
  int slash = -1;
  for (int i = 0; i < rest.length(); ++i)
    if (rest[i] == '/') {
      slash = i;
      break;
    }
  if (slash >= 1) {
    address = rest.left(slash);
    path = rest.substr(slash);
  } else {
    address = rest;
  }
  // hostport_port respects brackets: "[::1]" has no port.
  if (!address.empty() && hostport_port(address).empty())
    address += found == "https" ? ":443" : ":80";
  if (path.empty()) path = "/";
}

void http_get(const str& tag, const str& url, web_completion completion) {
  str scheme, address, path;
  url_split(url, scheme, address, path);
  if (address.empty()) {
    if (log_enabled(log_http_client, 4))
      log_write(log_http_client, 4,
                str::format("HTTP client: Cannot resolve URL %s", &url),
                str::null);
    return;
  }
  size_t before = web_requests.size();
  http_client_request(tag, scheme, address, path, str("GET"), str::null,
                      str("Accept: */*\r\n"), completion);
  if (web_requests.size() > before) {
    web_requests.back().large_body = true;
    web_requests.back().deadline_ms = 0;
  }
}

void process_web(int) {
  assert_locked(ctrl_run_mutex, "process_web");
  while (!web_responses.empty()) {
    auto first = web_responses.begin();
    web_response r = first->second;
    web_responses.erase(first);
    if (r.completion)
      r.completion(r.tag, r.address, r.path, r.status, r.body, r.content_type);
  }
}

int http_client_queue_size() { return static_cast<int>(web_requests.size()); }
int http_client_done_size() { return static_cast<int>(web_responses.size()); }

void web_client_request_taken(const web_request& r) {
  auto it = waiting_by_destination.find(r.address);
  if (it != waiting_by_destination.end() && --it->second <= 0)
    waiting_by_destination.erase(it);
}

void web_client_file_response(const web_request& r, int status, const str& body,
                              const str& content_type) {
  web_response& resp = web_responses[web_response_counter];
  resp.tag = r.tag;
  resp.address = r.address;
  resp.path = r.path;
  resp.status = status;
  resp.body = body;
  resp.content_type = content_type;
  resp.completion = r.completion;
  web_client_timer.set(http_thread_queue, rtimestamp(0),
                       callback(process_web, web_response_counter));
  web_response_counter =
      static_cast<int>(static_cast<unsigned>(web_response_counter) + 1u);
}
