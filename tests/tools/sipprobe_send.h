// The send command of sipprobe:
//   sipprobe send URI [--method M] [--proxy P] [--route R] [--flow F]
//                 [--contact C] [--sdp] [--user U] [--fake-auth]
//                 [--timeout-ms N] [--wait S] [--sip-port N] [--log]
// Opens the SIP UDP and TCP ports on 5060 (or N; no TLS port), runs the SIP
// network and work-queue threads and sends one request as a client transaction.
// Prints one line per response that reaches the owner:
//   "response CODE REASON SECONDS" (" made-up" before the seconds for a
//   final the transaction layer made up), and for a DISCOVER one line
//   "trusted TRANSPORT:ADDRESS:PORT" per destination and "finish". Ends
//   after the first final response, or after --wait seconds (default 40).
// --fake-auth answers a challenge with "Authorization: Digest fake" (U is the
// user name the request carries, "probe" by default).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "sip/methods.h"
#include "sip/sip_packet.h"
#include "sip/transport_name.h"
#include "transport/dispatch_hooks.h"
#include "transport/pending_packet.h"
#include "transport/sip_network.h"

namespace probe_send {

constexpr int setting_ip_sip_udp_port = 58;
constexpr int setting_ip_sip_tcp_port = 59;
constexpr int setting_ip_sip_tls_port = 60;

inline semaphore& done() {
  static semaphore& s = *new semaphore;
  return s;
}
inline rtimestamp& sent_at() {
  static rtimestamp t;
  return t;
}
inline double seconds_since_send() {
  return double(rtimestamp::now().value - sent_at().value) / 1e9;
}

inline int owner_port(const str&) { return 0; }
inline void owner_response(int, sip_packet& r) {
  printf("response %d %.*s%s %.3f\n", r.code, r.reason.length(),
         r.reason.data(), r.made_up ? " made-up" : "", seconds_since_send());
  fflush(stdout);
  if (r.code >= 200) done().signal();
}
inline void trusted(const str&, int transport, const ip_port& a) {
  str t = transport_ip_port_to_text(transport, a);
  printf("trusted %.*s\n", t.length(), t.data());
}
inline void finish(const str&) {
  printf("finish\n");
  fflush(stdout);
  done().signal();
}
inline bool fake_auth(sip_packet& request, const std::vector<str>&,
                      const std::vector<str>&, const str& user, const str&,
                      int) {
  request.append_header("Authorization",
                        str("Digest username=\"") + user + "\",fake");
  return true;
}

inline int send(int argc, char** argv) {
  if (argc < 3) return 1;
  str target(argv[2]), method("OPTIONS"), proxy, route, flow, contact, user;
  bool sdp = false, show_log = false, fake = false;
  int timeout_ms = 0, wait_s = 40;
  str sip_port("5060");
  for (int i = 3; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (!strcmp(a, "--method"))
      method = v, ++i;
    else if (!strcmp(a, "--proxy"))
      proxy = v, ++i;
    else if (!strcmp(a, "--route"))
      route = v, ++i;
    else if (!strcmp(a, "--flow"))
      flow = v, ++i;
    else if (!strcmp(a, "--contact"))
      contact = v, ++i;
    else if (!strcmp(a, "--user"))
      user = v, ++i;
    else if (!strcmp(a, "--timeout-ms"))
      timeout_ms = atoi(v), ++i;
    else if (!strcmp(a, "--wait"))
      wait_s = atoi(v), ++i;
    else if (!strcmp(a, "--sip-port"))
      sip_port = v, ++i;
    else if (!strcmp(a, "--sdp"))
      sdp = true;
    else if (!strcmp(a, "--fake-auth"))
      fake = true;
    else if (!strcmp(a, "--log"))
      show_log = true;
  }
  log_up = true;
  set_log_level(9);
  set_log_category(log_sip, true);
  set_log_length(-1);
  settings_assign_defaults();
  set_setting_raw(setting_ip_sip_udp_port, sip_port);
  set_setting_raw(setting_ip_sip_tcp_port, sip_port);
  set_setting_raw(setting_ip_sip_tls_port, "0");
  read_network_config(str::null);
  dispatch_hooks.call_port_find = owner_port;
  dispatch_hooks.call_port_receive_response = owner_response;
  transaction_hooks.add_to_trusted = trusted;
  transaction_hooks.finish_trusted_address = finish;
  if (fake) transaction_hooks.answer_challenge = fake_auth;
  single_thread_mode = false;
  std::thread(run_pbxsrv_sip).detach();
  std::thread(run_sip_work_queue).detach();
  usleep(200000);  // the network thread opens the ports

  sip_packet r(method, name_addr("<sip:probe@{x-pre-adr}>"),
               name_addr(str("<") + target + ">"),
               secret_random_alnum(16) + "@probe", method);
  r.from.set_tag(secret_random_alnum(10));
  r.request_uri = target;
  r.outbound_proxy = proxy;
  r.flow = flow;
  r.request_timeout = timeout_ms;
  r.trunk_name = "probe";
  if (!route.empty()) r.routes.push_back(name_addr(route));
  if (!contact.empty())
    r.contacts.push_back(name_addr(str("<") + contact + ">"));
  if (fake || !user.empty()) {
    r.auth_username = user.empty() ? str("probe") : user;
    r.auth_password = "probe";
  }
  if (sdp) {
    r.content_type = "application/sdp";
    r.bodies().push_back(
        sip_body{"application/sdp",
                 "v=0\r\no=- 1 1 IN {x-pre-ipv} {x-pre-adrs}\r\ns=-\r\n"
                 "c=IN {x-pre-ipv} {x-pre-adrs}\r\nt=0 0\r\nm=audio 4000 "
                 "RTP/AVP 0\r\n"});
  }
  srv_run_mutex.lock();
  sent_at() = rtimestamp::now();
  send_request_packet(r);
  srv_run_mutex.unlock();
  int rc = done().wait(wait_s * 1000) == 2 ? 0 : 3;
  fflush(stdout);
  if (show_log) {
    log_mutex.lock();
    for (const log_entry& e : log_entries)
      fprintf(stderr, "log %d %.*s\n", e.level, e.text.length(), e.text.data());
    log_mutex.unlock();
  }
  fflush(stderr);
  _exit(rc);
}

}  // namespace probe_send
