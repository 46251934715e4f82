#include "web/http_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/host_network.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/message_text.h"
#include "foundation/run_locks.h"
#include "web/http_head.h"
#include "web/http_responses.h"

namespace {

inline bool is_blank(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 13 || c == 32;
}

// The end of the head in p[from..n) resuming at `from`: the offset after the
// empty line, or 0 when it has not arrived (from is then where to resume).
int find_head_end(const unsigned char* p, int n, int start, int& from) {
  int i = from < start ? start : from;
  for (; i + 1 < n; ++i) {
    unsigned char c = p[i];
    if (c != '\r' && c != '\n') continue;
    if (c == '\r' && p[i + 1] == '\n') {
      if (i + 3 >= n) break;  // CR LF CR LF may still come
      if (p[i + 2] == '\r' && p[i + 3] == '\n') return i + 4;
    }
    if (p[i + 1] == c) return i + 2;
  }
  from = i;
  return 0;
}

// The session of the "session" cookie of a head when it is a system
// administrator's.
bool head_is_system_admin(const http_head& head) {
  str id = cookie_session_id(head.cookie);
  if (id.empty()) return false;
  auto it = http_sessions.find(id);
  return it != http_sessions.end() && it->second.level == level_system_admin;
}

void sleep_seconds(int seconds) { sleep(unsigned(seconds)); }

}  // namespace

void (*http_slowdown_sleep)(int seconds) = sleep_seconds;

http_request::http_request(tcp_listener& listener)
    : session(http_sessions.end()), connection(listener.accept()) {
  peer_ip = connection.remote_address().address;
  accepted_at = rtimestamp::now();
}

http_request::http_request(const tcp_connection& accepted)
    : session(http_sessions.end()), connection(accepted) {
  peer_ip = connection.remote_address().address;
  accepted_at = rtimestamp::now();
}

http_request::http_request() : session(http_sessions.end()) {
  accepted_at = rtimestamp::now();
}

http_request::~http_request() { close_file(); }

str http_request::peer_text() const { return ip_to_text(peer_ip, 1); }

void http_request::reset_framing() {
  scan_from = 0;
  head_end = 0;
  body_length = 0;
  continue_sent = false;
  started_at = rtimestamp();
}

void http_request::refuse(int code, const char* reason) {
  send_response(code, str(reason), str("text/plain"), str());
  refused = true;
  close_after = true;
  input.clear();
  reset_framing();
}

void http_request::receive(const str& bytes) {
  if (refused) return;
  if (secure) {
    ctrl_run_mutex.unlock();
    tls.process(bytes);
    str plain = tls.take_input();
    str out = tls.take_output();
    ctrl_run_mutex.lock();
    if (!out.empty()) connection.append_pdu(out);
    if (plain.empty()) return;
    input += plain;
  } else {
    input += bytes;
  }
  cut_requests();
}

bool http_request::check_head(int skip, int end) {
  http_head head = parse_http_head(input.substr(skip, end - skip));
  if (head.transfer_encoding) {
    refuse(501, "Not Implemented");
    return false;
  }
  int length = http_content_length(head);
  if (length < 0 || head.content_length_differs) {
    refuse(400, "Bad Request");
    return false;
  }
  long long limit = max_request_length;
  if (head_is_system_admin(head)) {
    long long admin_limit = get_setting(setting_max_tcp_length).to_int();
    if (admin_limit > limit) limit = admin_limit;
  }
  if ((long long)(end - skip) + length > limit) {
    refuse(413, "Payload Too Large");
    return false;
  }
  body_length = length;
  if (length > 0 && head.expect.equals_nocase("100-continue") &&
      input.length() < end + length && !continue_sent) {
    send(str("HTTP/1.1 100 Continue\r\n\r\n"));
    continue_sent = true;
  }
  return true;
}

void http_request::cut_requests() {
  while (!input.empty() && !refused && !close_after) {
    if (started_at.value == 0)
      started_at = first_request ? accepted_at : rtimestamp::now();
    int n = input.length();
    const unsigned char* p =
        reinterpret_cast<const unsigned char*>(input.data());
    int skip = 0;
    while (skip < n && is_blank(p[skip])) ++skip;
    if (skip == n) {
      input.clear();
      reset_framing();
      return;
    }
    if (head_end == 0) {
      int end = find_head_end(p, n, skip, scan_from);
      if (end == 0) {
        if (n - skip > http_max_header_block)
          refuse(431, "Request Header Fields Too Large");
        return;
      }
      if (end - skip > http_max_header_block) {
        refuse(431, "Request Header Fields Too Large");
        return;
      }
      if (!check_head(skip, end)) return;
      head_end = end;
    }
    int total = head_end + body_length;
    if (n < total) return;
    str message(input.data() + skip, total - skip);
    input = input.substr(total);
    reset_framing();
    first_request = false;
    process_request(message);
  }
}

rtimestamp http_request::request_deadline() const {
  if (refused) return rtimestamp();
  rtimestamp start = started_at;
  if (start.value == 0) {
    if (!first_request) return rtimestamp();
    start = accepted_at;
  }
  rtimestamp limit = start;
  limit += rtimestamp::from_s(http_head_seconds);
  if (head_end != 0)
    limit += rtimestamp::from_s(body_length / http_body_bytes_per_second);
  return limit;
}

bool http_request::request_late() {
  bool started = started_at.value != 0 && !input.empty();
  if (!started) return true;
  refuse(408, "Request Timeout");
  return false;
}

bool http_request::reject_large_request() {
  str head = message_headers(input);
  if (!head.empty() && head_is_system_admin(parse_http_head(head))) {
    int limit = get_setting(setting_max_tcp_length).to_int();
    if (limit > max_request_length) max_request_length = limit;
    return input.length() > limit;
  }
  return true;
}

void http_request::send(const str& bytes) {
  if (capture != nullptr) {
    *capture += bytes;
    return;
  }
  if (secure) {
    ctrl_run_mutex.unlock();
    tls.write(bytes);
    str out = tls.take_output();
    ctrl_run_mutex.lock();
    if (!out.empty()) connection.send(out);
    return;
  }
  if (!bytes.empty()) connection.send(bytes);
}

bool http_request::send_file(const str& path, const str& content_type) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close_file();
  file_fd = fd;
  struct stat st;
  long long size = fstat(fd, &st) == 0 ? (long long)st.st_size : 0;
  if (log_enabled(log_web, 6))
    log_write(log_web, 6, str::format("HTTP Request %s", &path), str::null);
  str date = web_date(0);
  str head = version;
  head += str(" 200 Ok\r\nDate: ");
  head += date;
  head += str::format("\r\nContent-Length: %d\r\n", int(size));
  head += str("Server: PBX/3.5.0.3301 (Linux)\r\nContent-Type: ");
  head += content_type;
  head += str("\r\n\r\n");
  send(head);
  if (head_only) close_file();
  return true;
}

str http_request::next_file_chunk() {
  if (file_fd < 0) return str();
  char buffer[http_file_chunk];
  ssize_t n = read(file_fd, buffer, sizeof buffer);
  if (n <= 0) {
    close_file();
    return str();
  }
  return str(buffer, int(n));
}

void http_request::close_file() {
  if (file_fd >= 0) close(file_fd);
  file_fd = -1;
}

void http_request::slowdown(int seconds) {
  ctrl_run_mutex.unlock();
  http_slowdown_sleep(seconds);
  ctrl_run_mutex.lock();
}
