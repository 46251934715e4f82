// One HTTP or HTTPS exchange of the client thread: connect, send the
// request, read until a final response is whole, the server closes or the
// idle wait runs out. Runs with ctrl_run_mutex released; the socket, the
// TLS session and the buffers are the thread's own.
#include <poll.h>

#include <memory>

#include "foundation/ip_address.h"
#include "foundation/ip_port.h"
#include "foundation/log.h"
#include "records/http_client.h"
#include "records/http_response.h"
#include "tls/tls_session.h"
#include "transport/dns_resolver.h"
#include "transport/hostport.h"
#include "transport/tcp_connection.h"

int web_client_idle_ms = web_client_default_idle_ms;

namespace {

constexpr int http_default_port = 80;
constexpr int status_interim_low = 100;
constexpr int status_interim_high = 199;

void log_too_large(const str& address) {
  if (log_enabled(log_http_client, 2))
    log_write(log_http_client, 2,
              str::format("HTTP client: Response from %s too large, dropped",
                          &address),
              str::null);
}

// Sends bytes: through the TLS session when there is one.
bool send_out(tcp_connection& conn, tls_session* tls, const str& bytes) {
  if (!tls) return conn.send(bytes);
  tls->write(bytes);
  str out = tls->take_output();
  return out.empty() ? true : conn.send(out);
}

}  // namespace

ip_port web_client_resolve(const str& address) {
  str host = hostport_host(address);
  str ip = dns_services.resolve_blocking(host);
  ip_port to;
  to.address = ip_from_text(ip);
  to.port = hostport_port(address).to_int();
  if (to.port == 0) to.port = http_default_port;
  if (log_enabled(log_http_client, 8)) {
    str shown = ip_port_to_text(to);
    log_write(log_http_client, 8,
              str::format("HTTP client: Connect to %s", &shown), str::null);
  }
  return to;
}

int carry_http(const web_request& r, str& body, str& content_type) {
  body = str::null;
  content_type = str::null;
  ip_port to = web_client_resolve(r.address);
  tcp_connection conn;
  if (!conn.connect_body(to, false)) return 0;
  std::unique_ptr<tls_session> tls;
  if (r.mode == web_mode_https) {
    tls = std::make_unique<tls_session>(true);
    tls->set_peer_name(hostport_host(r.address));
    tls->set_peer_label(r.address);
  }
  if (!send_out(conn, tls.get(), web_request_text(r))) {
    conn.close();
    return 0;
  }
  web_response_parser parser(r.large_body ? web_large_body_limit
                                          : web_body_limit);
  int status = 0;
  bool done = false;
  while (!done) {
    struct pollfd p = {conn.fd(), POLLIN, 0};
    if (conn.has_pending_output()) p.events |= POLLOUT;
    int n = ::poll(&p, 1, web_client_idle_ms);
    if (n <= 0) {
      if (log_enabled(log_http_client, 4))
        log_write(log_http_client, 4, "HTTP client: Timeout", str::null);
      status = 0;
      break;
    }
    if ((p.revents & POLLOUT) && !conn.send(str::null)) break;
    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
    str got;
    int count = conn.receive(got);
    if (count == 0) continue;
    bool final = count < 0;
    str plain = got;
    if (tls && !final) {
      tls->process(got);
      plain = tls->take_input();
      str out = tls->take_output();
      if (!out.empty()) conn.send(out);
      if (tls->is_closed()) final = true;
    }
    web_response_parser::result res =
        parser.add(plain.data(), static_cast<size_t>(plain.length()), final);
    for (;;) {
      if (res == web_response_parser::too_large) {
        log_too_large(r.address);
        status = 0;
        done = true;
        break;
      }
      if (res == web_response_parser::incomplete) {
        if (final) {
          status = 0;  // cut before the body was whole
          done = true;
        }
        break;
      }
      str header(parser.header.data(), static_cast<int>(parser.header.size()));
      status = web_response_status(header);
      if (parser.body_cut) {
        status = 0;
        done = true;
        break;
      }
      if (status >= status_interim_low && status <= status_interim_high &&
          !final) {
        parser.start_next();
        res = parser.add(nullptr, 0, false);
        continue;
      }
      body = str(parser.body.data(), static_cast<int>(parser.body.size()));
      content_type = web_response_content_type(header);
      done = true;
      break;
    }
    if (final) done = true;
  }
  conn.close();
  if (status == 0) {
    body = str::null;
    content_type = str::null;
  }
  return status;
}
